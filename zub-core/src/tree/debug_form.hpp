#pragma once

// The one helper through which the tree's warnings print values in their
// debug form. The form is for people reading logs; nothing parses it.

#include <optional>
#include <string>
#include <string_view>

#include <zub_spec/node.hpp>

namespace zub_core::tree {

std::string debug_form(zub_spec::NodeId id);
std::string debug_form(zub_spec::GestureKind kind);
std::string debug_form(const std::optional<std::string>& text);
// A text in quotes with its quotes, backslashes and control characters escaped.
std::string debug_quoted(std::string_view text);

} // namespace zub_core::tree
