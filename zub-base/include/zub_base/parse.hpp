#pragma once

// Numbers and bytes written as text: hexadecimal digits and Base64. Each
// reader answers none for text that is not of its form, never a part of it.

#include <cstdint>
#include <optional>
#include <string_view>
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
