#pragma once

#include <optional>
#include <string>

namespace zub_base::env {

// The variable's bytes, or none when unset.
std::optional<std::string> get(const char* name);

// The variable when it is set and valid UTF-8, or none.
std::optional<std::string> get_unicode(const char* name);

} // namespace zub_base::env
