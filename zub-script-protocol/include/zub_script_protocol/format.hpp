#pragma once

// How failure texts write values: a text quoted with its quotes, backslashes
// and control characters escaped, an optional text as Some(…) or None, a
// list as [a, b], a number in its shortest decimal form.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zub_script_protocol::format {

std::string quoted(std::string_view text);
std::string optional_text(const std::optional<std::string>& text);
std::string text_list(const std::vector<std::string>& texts);
std::string number(double value);
inline std::string_view boolean(bool value) { return value ? "true" : "false"; }

} // namespace zub_script_protocol::format
