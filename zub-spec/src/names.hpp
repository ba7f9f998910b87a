#pragma once

// Looks up the fixed name of an enumeration value; a value outside the
// enumeration is a programming error.

#include <array>
#include <cstddef>
#include <string_view>

#include <fmt/format.h>

#include <zub_base/panic.hpp>

namespace zub_spec::detail {

template <class Enum, std::size_t N>
std::string_view name_of(const std::array<std::string_view, N>& names, Enum value, std::string_view type)
{
    auto index = static_cast<std::size_t>(value);
    if (index >= N)
        zub_base::panic(fmt::format("{} value {} is out of range", type, index));
    return names[index];
}

} // namespace zub_spec::detail
