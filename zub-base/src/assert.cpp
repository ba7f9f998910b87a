#include <zub_base/assert.hpp>

#include <fmt/format.h>

#include <zub_base/panic.hpp>

namespace zub_base::detail {

void assertion_failed(const char* condition, const char* file, int line, const char* function)
{
    fatal("zub_base::assert", fmt::format("assertion `{}` failed at {}:{} in {}", condition, file, line, function));
}

} // namespace zub_base::detail
