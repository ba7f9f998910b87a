#include <zub_part_preferences/pref_value.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <zub_base/parse.hpp>

namespace zub_part_preferences::typed {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

template <class T>
std::string encode_integer(T value)
{
    char buffer[24];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error; // 24 bytes hold every 64-bit integer
    return std::string(buffer, end);
}

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Checks the decimal grammar: digits with an optional point (digits may be
// missing on one side, not both), then an optional exponent. Answers the
// rough decimal exponent of the value, used to tell overflow from underflow.
std::optional<long> check_decimal(std::string_view text)
{
    std::size_t pos = 0;
    std::size_t int_begin = pos;
    while (pos < text.size() && is_digit(text[pos]))
        ++pos;
    std::size_t int_digits = pos - int_begin;
    std::size_t frac_digits = 0;
    std::size_t frac_begin = pos;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        frac_begin = pos;
        while (pos < text.size() && is_digit(text[pos]))
            ++pos;
        frac_digits = pos - frac_begin;
    }
    if (int_digits == 0 && frac_digits == 0)
        return std::nullopt;
    long exponent = 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        bool negative = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            negative = text[pos] == '-';
            ++pos;
        }
        std::size_t exp_begin = pos;
        while (pos < text.size() && is_digit(text[pos])) {
            if (exponent < 100000000)
                exponent = exponent * 10 + (text[pos] - '0');
            ++pos;
        }
        if (pos == exp_begin)
            return std::nullopt;
        if (negative)
            exponent = -exponent;
    }
    if (pos != text.size())
        return std::nullopt;

    // The position of the first significant digit relative to the point.
    long magnitude = 0;
    std::size_t first = 0;
    while (first < int_digits && text[int_begin + first] == '0')
        ++first;
    if (first < int_digits) {
        magnitude = static_cast<long>(int_digits - first);
    } else {
        std::size_t zeros = 0;
        while (zeros < frac_digits && text[frac_begin + zeros] == '0')
            ++zeros;
        magnitude = -static_cast<long>(zeros);
    }
    return magnitude + exponent;
}

} // namespace

std::string PrefValue<bool>::encode(const bool& value) { return value ? "true" : "false"; }

std::optional<bool> PrefValue<bool>::decode(std::string_view text)
{
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    return std::nullopt;
}

std::string PrefValue<std::int64_t>::encode(const std::int64_t& value) { return encode_integer(value); }
std::optional<std::int64_t> PrefValue<std::int64_t>::decode(std::string_view text)
{
    return zub_base::parse::decimal<std::int64_t>(text);
}
std::string PrefValue<std::int32_t>::encode(const std::int32_t& value) { return encode_integer(value); }
std::optional<std::int32_t> PrefValue<std::int32_t>::decode(std::string_view text)
{
    return zub_base::parse::decimal<std::int32_t>(text);
}
std::string PrefValue<std::uint32_t>::encode(const std::uint32_t& value) { return encode_integer(value); }
std::optional<std::uint32_t> PrefValue<std::uint32_t>::decode(std::string_view text)
{
    return zub_base::parse::decimal<std::uint32_t>(text);
}
std::string PrefValue<std::uint64_t>::encode(const std::uint64_t& value) { return encode_integer(value); }
std::optional<std::uint64_t> PrefValue<std::uint64_t>::decode(std::string_view text)
{
    return zub_base::parse::decimal<std::uint64_t>(text);
}

std::string PrefValue<double>::encode(const double& value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // Fixed notation with no precision given is the shortest text that reads back exactly.
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    (void)error; // 400 bytes hold every finite double in fixed notation
    return std::string(buffer, end);
}

std::optional<double> PrefValue<double>::decode(std::string_view text)
{
    bool negative = false;
    std::string_view body = text;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    std::string lower = ascii_lower(body);
    if (lower == "inf" || lower == "infinity")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (lower == "nan")
        return std::numeric_limits<double>::quiet_NaN();

    auto magnitude = check_decimal(body);
    if (!magnitude)
        return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Too large becomes infinity, too small zero, as a float read rounds them.
        value = *magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string PrefValue<std::string>::encode(const std::string& value) { return value; }
std::optional<std::string> PrefValue<std::string>::decode(std::string_view text) { return std::string(text); }

std::string PrefValue<Appearance>::encode(const Appearance& value)
{
    switch (value) {
    case Appearance::Light: return "light";
    case Appearance::Dark: return "dark";
    case Appearance::System: return "system";
    }
    return "system";
}

std::optional<Appearance> PrefValue<Appearance>::decode(std::string_view text)
{
    if (text == "light")
        return Appearance::Light;
    if (text == "dark")
        return Appearance::Dark;
    if (text == "system")
        return Appearance::System;
    return std::nullopt;
}

} // namespace zub_part_preferences::typed
