#include <zub_fluent/value.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <zub_base/saturate.hpp>

namespace zub_fluent {

namespace {

// Fraction padding of the runtime's own rendering stops here, so that a
// hostile option cannot ask for gigabytes of zeros.
constexpr std::size_t MAX_PADDING = 100;

std::optional<std::size_t> digits_option(const FluentValue& value)
{
    const FluentNumber* number = value.number();
    if (!number || !std::isfinite(number->value) || number->value < 0)
        return std::nullopt;
    return zub_base::saturating_cast<std::size_t>(number->value);
}

} // namespace

void NumberOptions::merge(const FluentArgs& named)
{
    for (const auto& [name, value] : named) {
        const std::string* text = value.string();
        if (name == "style" && text) {
            if (*text == "decimal")
                style = NumberStyle::Decimal;
            else if (*text == "currency")
                style = NumberStyle::Currency;
            else if (*text == "percent")
                style = NumberStyle::Percent;
        } else if (name == "currency" && text) {
            currency = *text;
        } else if (name == "currencyDisplay" && text) {
            if (*text == "symbol")
                currency_display = CurrencyDisplay::Symbol;
            else if (*text == "code")
                currency_display = CurrencyDisplay::Code;
            else if (*text == "name")
                currency_display = CurrencyDisplay::Name;
        } else if (name == "useGrouping" && text) {
            use_grouping = *text != "false";
        } else if (name == "type" && text) {
            if (*text == "cardinal")
                type = PluralType::Cardinal;
            else if (*text == "ordinal")
                type = PluralType::Ordinal;
        } else if (name == "minimumIntegerDigits") {
            if (auto n = digits_option(value))
                minimum_integer_digits = n;
        } else if (name == "minimumFractionDigits") {
            if (auto n = digits_option(value))
                minimum_fraction_digits = n;
        } else if (name == "maximumFractionDigits") {
            if (auto n = digits_option(value))
                maximum_fraction_digits = n;
        } else if (name == "minimumSignificantDigits") {
            if (auto n = digits_option(value))
                minimum_significant_digits = n;
        } else if (name == "maximumSignificantDigits") {
            if (auto n = digits_option(value))
                maximum_significant_digits = n;
        }
    }
}

std::string FluentNumber::as_string() const
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string out = ec == std::errc() ? std::string(buffer, end) : std::string("NaN");
    if (options.minimum_fraction_digits && *options.minimum_fraction_digits > 0) {
        std::size_t wanted = std::min(*options.minimum_fraction_digits, MAX_PADDING);
        std::size_t dot = out.find('.');
        std::size_t have = dot == std::string::npos ? 0 : out.size() - dot - 1;
        if (dot == std::string::npos)
            out.push_back('.');
        if (have < wanted)
            out.append(wanted - have, '0');
    }
    return out;
}

std::optional<FluentNumber> FluentNumber::from_literal(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    std::size_t digits_start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    if (i == digits_start)
        return std::nullopt;
    std::size_t fraction = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        fraction = i - start;
        if (fraction == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    FluentNumber number;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number.value);
    if (ec == std::errc::result_out_of_range)
        number.value = text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    else if (ec != std::errc())
        return std::nullopt;
    if (fraction > 0)
        number.options.minimum_fraction_digits = fraction;
    return number;
}

bool FluentValue::operator==(const FluentValue& other) const
{
    if (kind() != other.kind())
        return false;
    if (const FluentCustom* mine = custom())
        return mine->equals(*other.custom());
    return m_data == other.m_data;
}

void FluentArgs::set(std::string name, FluentValue value)
{
    for (auto& entry : m_entries) {
        if (entry.first == name) {
            entry.second = std::move(value);
            return;
        }
    }
    m_entries.emplace_back(std::move(name), std::move(value));
}

const FluentValue* FluentArgs::get(std::string_view name) const
{
    for (const auto& entry : m_entries) {
        if (entry.first == name)
            return &entry.second;
    }
    return nullptr;
}

} // namespace zub_fluent
