#include <zub_base/env.hpp>

#include <cstdlib>

#include <zub_base/utf8.hpp>

namespace zub_base::env {

std::optional<std::string> get(const char* name)
{
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> get_unicode(const char* name)
{
    auto value = get(name);
    if (value && !utf8::is_valid(*value))
        return std::nullopt;
    return value;
}

} // namespace zub_base::env
