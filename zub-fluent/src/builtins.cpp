#include <zub_fluent/builtins.hpp>

#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

namespace zub_fluent {

namespace {

bool parse_float(std::string_view text, double& out)
{
    // Sign, digits, fraction, exponent; nothing else (no "inf", no blanks).
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t mantissa = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i, ++mantissa;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++mantissa;
    }
    if (mantissa == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponent = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++exponent;
        if (exponent == 0)
            return false;
    }
    if (i != text.size())
        return false;
    std::string_view number = text.front() == '+' ? text.substr(1) : text;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), out);
    if (ec == std::errc::result_out_of_range) {
        out = number.front() == '-' ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    return ec == std::errc();
}

} // namespace

FluentValue number_function(std::span<const FluentValue> positional, const FluentArgs& named)
{
    if (positional.empty())
        return FluentValue::error();
    FluentNumber number;
    if (const auto* text = positional[0].string()) {
        if (!parse_float(*text, number.value))
            return FluentValue::error();
    } else if (const auto* given = positional[0].number()) {
        number = *given;
    } else {
        return FluentValue::error();
    }
    number.options.merge(named);
    return FluentValue(number);
}

} // namespace zub_fluent
