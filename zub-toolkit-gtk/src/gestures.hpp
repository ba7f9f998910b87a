#pragma once

// The CSS cursor names the backend shows.

#include <optional>
#include <string_view>

#include <zub_spec/input.hpp>

namespace zub_toolkit_gtk {

// "" for the default (the widget's own cursor); none for a name the platform
// does not know, which leaves the pointer as it is.
std::optional<std::string_view> cursor_name(const zub_spec::Cursor& cursor);

} // namespace zub_toolkit_gtk
