#pragma once

// Preferred languages from the POSIX locale environment, for a toolkit whose
// platform has no list of its own; and the route part of an application link.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/unique_function.hpp>

namespace zub_spec {

// LANGUAGE (split at ":"), LC_ALL, LC_MESSAGES, LANG, most preferred first:
// code sets dropped, "_" turned into "-", C and POSIX and repeats skipped.
std::vector<std::string> posix_locale_hints();

// The same over any lookup of variables (a variable's bytes, or none when unset).
using EnvLookup = zub_base::UniqueFunction<std::optional<std::string>(const char* name)>;
std::vector<std::string> posix_locale_hints(EnvLookup lookup);

// The text after the first "://"; the whole text when there is none.
std::string_view route_of_url(std::string_view url);

} // namespace zub_spec
