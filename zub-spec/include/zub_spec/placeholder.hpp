#pragma once

// Remembers, for the whole process, the piece kinds a backend could not render
// and showed as placeholders, warning once per kind. Safe on any thread.

#include <string>
#include <string_view>
#include <vector>

namespace zub_spec::placeholder {

inline constexpr std::string_view LOG_TARGET = "zub_spec::placeholder";

void report(std::string_view kind, std::string_view backend);
// The kinds reported so far, sorted.
std::vector<std::string> seen();

} // namespace zub_spec::placeholder
