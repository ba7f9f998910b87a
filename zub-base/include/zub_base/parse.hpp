#pragma once

// Numbers and bytes written as text: decimal and hexadecimal integers,
// ports and Base64. Each reader answers none for text that is not of its
// form, never a part of it.

#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace zub_base::parse {

// The value of one hexadecimal digit, in either case; none for any other character.
constexpr std::optional<std::uint8_t> hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

constexpr bool is_hex_digit(char c) { return hex_digit(c).has_value(); }

namespace detail {

template <std::integral T>
std::optional<T> integer(std::string_view text, int base)
{
    bool plus = text.starts_with('+');
    if (plus)
        text.remove_prefix(1);
    // One sign at most: from_chars reads a "-" of its own.
    if (text.empty() || (plus && text.front() == '-'))
        return std::nullopt;
    T value {};
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(text.data(), last, value, base);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

} // namespace detail

// An integer in decimal digits that is the whole text: one optional sign
// ("-" only where T has negative values), then one or more digits. None
// for anything else, and for a value outside T.
template <std::integral T>
std::optional<T> decimal(std::string_view text)
{
    return detail::integer<T>(text, 10);
}

// The same in hexadecimal digits of either case, without a "0x".
template <std::unsigned_integral T>
std::optional<T> hexadecimal(std::string_view text)
{
    return detail::integer<T>(text, 16);
}

// A port as a person writes one: an optional "+", then one to five digits
// from 0 to 65535.
std::optional<std::uint16_t> port(std::string_view text);

// The two Base64 forms read here.
enum class Base64 {
    // The standard alphabet, as in certificates and pins: spaces, tabs and
    // line breaks are skipped, and the first "=" ends the data.
    Standard,
    // The standard or the URL-safe alphabet ("-" and "_"), as pages write
    // it: spaces, line breaks and every "=" are skipped.
    Lenient,
};

// The bytes of the text; none when it holds a character outside its form.
// Bits left over past the last whole byte are dropped.
std::optional<std::vector<std::uint8_t>> base64(std::string_view text, Base64 form);

} // namespace zub_base::parse
