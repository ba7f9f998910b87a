#pragma once

// Saturating arithmetic and casts. Out-of-range float-to-integer casts are
// undefined behaviour in C++, so every such cast goes through here:
// NaN becomes 0 and values outside the target's range clamp to its ends.

#include <concepts>
#include <limits>
#include <type_traits>
#include <utility>

namespace zub_base {

template <std::integral To, std::floating_point From>
constexpr To saturating_cast(From value) noexcept
{
    if (value != value)
        return 0;
    // Compare in long double so that the limits convert exactly for 64-bit integers.
    using Wide = long double;
    constexpr Wide lo = static_cast<Wide>(std::numeric_limits<To>::min());
    constexpr Wide hi = static_cast<Wide>(std::numeric_limits<To>::max());
    Wide v = static_cast<Wide>(value);
    if (v <= lo)
        return std::numeric_limits<To>::min();
    if (v >= hi)
        return std::numeric_limits<To>::max();
    return static_cast<To>(value);
}

template <std::integral To, std::integral From>
constexpr To saturating_cast(From value) noexcept
{
    if (std::cmp_less(value, std::numeric_limits<To>::min()))
        return std::numeric_limits<To>::min();
    if (std::cmp_greater(value, std::numeric_limits<To>::max()))
        return std::numeric_limits<To>::max();
    return static_cast<To>(value);
}

template <std::integral T>
constexpr T saturating_add(T a, T b) noexcept
{
    T out {};
    if (!__builtin_add_overflow(a, b, &out))
        return out;
    if constexpr (std::is_signed_v<T>)
        return b < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    return std::numeric_limits<T>::max();
}

template <std::integral T>
constexpr T saturating_sub(T a, T b) noexcept
{
    T out {};
    if (!__builtin_sub_overflow(a, b, &out))
        return out;
    if constexpr (std::is_signed_v<T>)
        return b > 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    return std::numeric_limits<T>::min();
}

template <std::integral T>
constexpr T saturating_mul(T a, T b) noexcept
{
    T out {};
    if (!__builtin_mul_overflow(a, b, &out))
        return out;
    if constexpr (std::is_signed_v<T>)
        return ((a < 0) != (b < 0)) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    return std::numeric_limits<T>::max();
}

} // namespace zub_base
