#pragma once

// A text in quotes, the way failure texts and warnings show values: a quote,
// a backslash and control characters are escaped with a backslash.

#include <string>
#include <string_view>

namespace zub_base {

std::string quoted_debug(std::string_view text);

} // namespace zub_base
