// Reading numbers back: the locale's digits and separators are learnt by
// formatting known numbers, and grouping is accepted only where the
// formatter itself would put it.

#include <array>
#include <charconv>
#include <cmath>

#include <unicode/uchar.h>

#include <zub_base/utf8.hpp>
#include <zub_localization/decimal.hpp>
#include <zub_localization/state.hpp>

namespace zub_localization {

namespace {

bool is_directional_mark(char32_t c)
{
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x2066 && c <= 0x2069);
}

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

std::u32string decode(std::string_view text)
{
    std::u32string out;
    std::size_t pos = 0;
    while (pos < text.size())
        out.push_back(zub_base::utf8::decode(text, pos).value_or(zub_base::utf8::REPLACEMENT));
    return out;
}

struct Symbols {
    std::array<char32_t, 10> digits {};
    char32_t decimal = 0;
    std::optional<char32_t> grouping;

    int digit_value(char32_t c) const
    {
        if (c >= U'0' && c <= U'9')
            return static_cast<int>(c - U'0');
        for (int i = 0; i < 10; ++i) {
            if (digits[static_cast<std::size_t>(i)] == c)
                return i;
        }
        return -1;
    }
};

// The first character of the text that is not a directional mark (and, when asked, not a digit).
std::optional<char32_t> first_char(std::string_view formatted, const Symbols* skip_digits)
{
    for (char32_t c : decode(formatted)) {
        if (is_directional_mark(c))
            continue;
        if (skip_digits && skip_digits->digit_value(c) >= 0)
            continue;
        return c;
    }
    return std::nullopt;
}

std::optional<Symbols> learn(std::string_view locale)
{
    Symbols symbols;
    for (int i = 0; i < 10; ++i)
        symbols.digits[static_cast<std::size_t>(i)] = first_char(decimal::format_decimal_in(locale, 0, i), nullptr).value_or(U'0');
    auto separator = first_char(decimal::format_decimal_in(locale, 1, 1.1), &symbols);
    if (!separator)
        return std::nullopt;
    symbols.decimal = *separator;
    symbols.grouping = first_char(decimal::format_decimal_in(locale, 0, 123456789), &symbols);
    return symbols;
}

std::u32string trim(std::u32string text)
{
    std::size_t start = 0;
    while (start < text.size() && is_white_space(text[start]))
        ++start;
    std::size_t end = text.size();
    while (end > start && is_white_space(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

// The integer part as the formatter writes it: ASCII digits and "," for every other character.
std::string grouping_shape(std::string_view formatted, const Symbols& symbols)
{
    std::string out;
    for (char32_t c : decode(formatted)) {
        if (is_directional_mark(c))
            continue;
        int d = symbols.digit_value(c);
        out.push_back(d >= 0 ? static_cast<char>('0' + d) : ',');
    }
    return out;
}

} // namespace

std::optional<double> NumberFormat::parse_in(std::string_view locale, std::string_view typed) const
{
    auto symbols = learn(locale);
    if (!symbols)
        return std::nullopt;

    std::u32string text;
    for (char32_t c : decode(typed)) {
        if (!is_directional_mark(c))
            text.push_back(c);
    }
    text = trim(std::move(text));
    if (percent) {
        if (!text.empty() && (text.front() == U'%' || text.front() == U'\u066A'))
            text.erase(0, 1);
        else if (!text.empty() && (text.back() == U'%' || text.back() == U'\u066A'))
            text.pop_back();
        text = trim(std::move(text));
    }
    if (text.empty())
        return std::nullopt;
    bool negative = false;
    if (text.front() == U'-' || text.front() == U'\u2212') {
        negative = true;
        text.erase(0, 1);
    } else if (text.front() == U'+') {
        text.erase(0, 1);
    }
    if (text.empty())
        return std::nullopt;

    std::string number;
    std::string grouping = "";
    bool grouping_typed = false;
    bool in_fraction = false;
    for (char32_t c : text) {
        int d = symbols->digit_value(c);
        if (d >= 0) {
            number.push_back(static_cast<char>('0' + d));
            if (!in_fraction)
                grouping.push_back(static_cast<char>('0' + d));
            continue;
        }
        if (c == symbols->decimal && !in_fraction) {
            number.push_back('.');
            in_fraction = true;
            continue;
        }
        if (!in_fraction && symbols->grouping
            && (c == *symbols->grouping || (is_white_space(*symbols->grouping) && is_white_space(c)))) {
            grouping.push_back(',');
            grouping_typed = true;
            continue;
        }
        return std::nullopt;
    }
    if (number.empty() || number.back() == '.')
        return std::nullopt;
    double value = 0;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || ptr != number.data() + number.size() || !std::isfinite(value))
        return std::nullopt;

    if (grouping_typed) {
        std::string integer = number.substr(0, number.find('.'));
        double integer_value = 0;
        auto [p, e] = std::from_chars(integer.data(), integer.data() + integer.size(), integer_value);
        if (e != std::errc() || integer.empty())
            return std::nullopt;
        if (grouping_shape(decimal::format_decimal_in(locale, 0, integer_value), *symbols) != grouping)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (percent)
        value /= 100;
    return value;
}

std::optional<double> NumberFormat::parse(std::string_view text) const
{
    return parse_in(locale().get(), text);
}

} // namespace zub_localization
