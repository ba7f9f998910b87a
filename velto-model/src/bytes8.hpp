#pragma once

// Eight bytes of text at a time in one 64-bit value: completion reads every
// candidate's address and title on every keystroke, and a test per byte
// costs more than the reading.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velto_model::bytes8 {

constexpr std::uint64_t ONES = 0x0101010101010101u;
constexpr std::uint64_t HIGH = 0x8080808080808080u;

// Byte k of the text is byte k of the value, counted from the low end, on any
// byte order.
inline std::uint64_t load(const char* p)
{
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        x = __builtin_bswap64(x);
    return x;
}

// The same for fewer than eight bytes; the missing ones read as zero.
inline std::uint64_t load_partial(const char* p, std::size_t count)
{
    std::uint64_t x = 0;
    for (std::size_t k = 0; k < count; ++k)
        x |= std::uint64_t { static_cast<unsigned char>(p[k]) } << (8 * k);
    return x;
}

// The high bit of each byte that is at least `c`, for bytes below 0x80.
constexpr std::uint64_t at_least(std::uint64_t low, unsigned char c) { return low + (0x80 - c) * ONES; }
// The high bit of each byte that is above `c`, for bytes below 0x80.
constexpr std::uint64_t above(std::uint64_t low, unsigned char c) { return low + (0x7F - c) * ONES; }

// The high bit of each byte in `first`..`last`, both ASCII.
constexpr std::uint64_t in_range(std::uint64_t x, unsigned char first, unsigned char last)
{
    std::uint64_t low = x & ~HIGH;
    return at_least(low, first) & ~above(low, last) & ~x & HIGH;
}

// ASCII lower-casing of every byte; other bytes pass unchanged.
constexpr std::uint64_t lower(std::uint64_t x) { return x | (in_range(x, 'A', 'Z') >> 2); }

// The high bit of exactly those bytes that are zero.
constexpr std::uint64_t zero_bytes(std::uint64_t x) { return ~(((x & ~HIGH) + ~HIGH) | x) & HIGH; }
// The high bit of exactly those bytes that equal `c`.
constexpr std::uint64_t equal_bytes(std::uint64_t x, unsigned char c) { return zero_bytes(x ^ (ONES * c)); }

// The index of the byte of the lowest (highest) high bit in a non-zero mask.
constexpr std::size_t first_byte(std::uint64_t mask) { return static_cast<std::size_t>(std::countr_zero(mask)) / 8; }
constexpr std::size_t last_byte(std::uint64_t mask) { return 7 - static_cast<std::size_t>(std::countl_zero(mask)) / 8; }
// All bits of the bytes below the first high bit of `mask`; all bits when it is zero.
constexpr std::uint64_t below_first(std::uint64_t mask)
{
    return mask == 0 ? ~std::uint64_t { 0 } : ((mask & (~mask + 1)) >> 7) - 1;
}

} // namespace velto_model::bytes8

namespace velto_model::bytes8 {

// `x`, which the optimiser may no longer take for one of the few values it
// can be: it would otherwise copy the code after it once for each, with a
// branch between the copies on a value no guess can follow.
template <class T>
[[gnu::always_inline]] inline T opaque(T x)
{
#if defined(__GNUC__)
    asm("" : "+r"(x));
#endif
    return x;
}

} // namespace velto_model::bytes8
