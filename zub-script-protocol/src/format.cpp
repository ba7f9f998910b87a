#include <zub_script_protocol/format.hpp>

#include <cmath>

#include <fmt/core.h>

#include <zub_base/quote.hpp>

namespace zub_script_protocol::format {

std::string quoted(std::string_view text)
{
    return zub_base::quoted_debug(text);
}

std::string optional_text(const std::optional<std::string>& text)
{
    return text ? "Some(" + quoted(*text) + ")" : std::string("None");
}

std::string text_list(const std::vector<std::string>& texts)
{
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i)
            out += ", ";
        out += quoted(texts[i]);
    }
    out += ']';
    return out;
}

std::string number(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    // The shortest form that reads back, with its exponent written out.
    std::string shortest = fmt::format("{}", value);
    auto e = shortest.find_first_of("eE");
    if (e == std::string::npos)
        return shortest;
    std::string mantissa = shortest.substr(0, e);
    int exponent = std::stoi(shortest.substr(e + 1));
    std::string sign;
    if (!mantissa.empty() && mantissa.front() == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits;
    int point = 0; // digits before the decimal point
    for (char c : mantissa) {
        if (c == '.')
            point = static_cast<int>(digits.size());
        else
            digits += c;
    }
    if (mantissa.find('.') == std::string::npos)
        point = static_cast<int>(digits.size());
    point += exponent;
    std::string out;
    if (point <= 0)
        out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    else if (static_cast<std::size_t>(point) >= digits.size())
        out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    else
        out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    return sign + out;
}

} // namespace zub_script_protocol::format
