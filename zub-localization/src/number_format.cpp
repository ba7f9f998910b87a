// Numbers inside messages (the bundles' formatter and NUMBER) and through
// the decimal and percent helpers.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <unicode/numberformatter.h>

#include <zub_localization/decimal.hpp>

#include "exact_decimal.hpp"
#include "number_format.hpp"
#include "tls.hpp"

namespace zub_localization {

namespace {

using icu::number::LocalizedNumberFormatter;

// Significant-digit options past this are taken as this, so that an option
// cannot ask for millions of zeros (ICU's own bound is far above any real use).
constexpr std::size_t MAX_SIGNIFICANT = 21;

// Digit settings kept per formatter; past this they are prepared for each call.
constexpr std::size_t MAX_DIGIT_SETTINGS = 64;

// Per bundle: the decimal formatter for each grouping flag.
struct MemoDecimalFormatter {
    explicit MemoDecimalFormatter(const zub_fluent::LanguageIdentifier& language) : locale(icu_locale(language.to_string())) {}
    std::optional<icu::Locale> locale;
    std::map<bool, std::optional<DecimalFormatter>> formatters;

    DecimalFormatter* get(bool grouping)
    {
        auto it = formatters.find(grouping);
        if (it == formatters.end())
            it = formatters.emplace(grouping, locale ? make_decimal_formatter(*locale, grouping) : std::nullopt).first;
        return it->second ? &*it->second : nullptr;
    }
};

struct MemoLocaleName {
    explicit MemoLocaleName(const zub_fluent::LanguageIdentifier& language) : name(language.to_string()) {}
    std::string name;
};

} // namespace

std::optional<DecimalFormatter> make_decimal_formatter(const icu::Locale& locale, bool grouping)
{
    return DecimalFormatter(icu::number::NumberFormatter::withLocale(locale).grouping(grouping ? UNUM_GROUPING_AUTO : UNUM_GROUPING_OFF));
}

std::optional<std::string> DecimalFormatter::format(const ExactDecimal& value, std::size_t min_fraction, std::size_t min_integer)
{
    std::string plain = value.to_plain(min_fraction, min_integer);
    std::size_t dot = plain.find('.');
    int fraction = dot == std::string::npos ? 0 : static_cast<int>(plain.size() - dot - 1);
    std::size_t start = plain.front() == '-' ? 1 : 0;
    int integer = static_cast<int>((dot == std::string::npos ? plain.size() : dot) - start);

    auto key = std::make_pair(fraction, integer);
    auto derive = [&] {
        return m_base.precision(icu::number::Precision::minMaxFraction(fraction, fraction)).integerWidth(icu::number::IntegerWidth::zeroFillTo(integer));
    };
    std::optional<LocalizedNumberFormatter> once;
    const LocalizedNumberFormatter* formatter = nullptr;
    if (auto it = m_by_digits.find(key); it != m_by_digits.end())
        formatter = &it->second;
    else if (m_by_digits.size() < MAX_DIGIT_SETTINGS)
        formatter = &m_by_digits.emplace(key, derive()).first->second;
    else
        formatter = &once.emplace(derive());

    UErrorCode status = U_ZERO_ERROR;
    auto formatted = formatter->formatDecimal(icu::StringPiece(plain.data(), static_cast<int32_t>(plain.size())), status);
    if (U_FAILURE(status))
        return std::nullopt;
    icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::string out;
    text.toUTF8String(out);
    return out;
}

namespace intl {

std::string format_number(const zub_fluent::FluentNumber& number, zub_fluent::Memoizer& memoizer)
{
    auto decimal = ExactDecimal::from_double(number.value);
    if (!decimal)
        return number.as_string();
    const auto& options = number.options;
    bool percent = options.style == zub_fluent::NumberStyle::Percent;
    if (percent)
        decimal->shift(2);

    std::size_t min_fraction = 0;
    if (options.minimum_significant_digits || options.maximum_significant_digits) {
        long p = decimal->most_significant();
        if (options.maximum_significant_digits) {
            long n = static_cast<long>(std::clamp<std::size_t>(*options.maximum_significant_digits, 1, MAX_SIGNIFICANT));
            decimal->round_fraction(n - 1 - p);
        }
        if (options.minimum_significant_digits) {
            long m = static_cast<long>(std::clamp<std::size_t>(*options.minimum_significant_digits, 1, MAX_SIGNIFICANT));
            min_fraction = static_cast<std::size_t>(std::max(0L, m - 1 - p));
        }
    } else {
        std::size_t f = options.minimum_fraction_digits.value_or(0);
        std::size_t g = options.maximum_fraction_digits.value_or(percent ? f : std::max<std::size_t>(f, 3));
        decimal->round_fraction(static_cast<long>(std::min<std::size_t>(g, 20)));
        min_fraction = std::min<std::size_t>(f, 20);
    }
    std::size_t min_integer = 1;
    if (options.minimum_integer_digits && *options.minimum_integer_digits > 0)
        min_integer = std::min<std::size_t>(*options.minimum_integer_digits, 21);

    std::optional<std::string> text = memoizer.with<MemoDecimalFormatter>([&](MemoDecimalFormatter& memo) -> std::optional<std::string> {
        DecimalFormatter* formatter = memo.get(options.use_grouping);
        if (!formatter)
            return std::nullopt;
        return formatter->format(*decimal, min_fraction, min_integer);
    });
    if (!text)
        return number.as_string();
    if (!percent)
        return *text;
    std::string name = memoizer.with<MemoLocaleName>([](MemoLocaleName& memo) { return memo.name; });
    auto [prefix, suffix] = decimal::percent_affixes(name, *text);
    return prefix + *text + suffix;
}

std::optional<std::string> format_value(const zub_fluent::FluentValue& value, zub_fluent::Memoizer& memoizer)
{
    if (const auto* number = value.number())
        return format_number(*number, memoizer);
    return std::nullopt;
}

} // namespace intl

namespace decimal {

namespace {

DecimalFormatter* cached_formatter(std::string_view locale)
{
    auto& cache = tls().decimal_formatters;
    auto key = std::make_pair(std::string(locale), true);
    auto it = cache.find(key);
    if (it == cache.end()) {
        std::unique_ptr<DecimalFormatter> made;
        if (auto icu = icu_locale(locale)) {
            if (auto f = make_decimal_formatter(*icu, true))
                made = std::make_unique<DecimalFormatter>(std::move(*f));
        }
        it = cache.emplace(std::move(key), std::move(made)).first;
    }
    return it->second.get();
}

std::string non_finite(double value)
{
    if (std::isnan(value))
        return "NaN";
    return value < 0 ? "-inf" : "inf";
}

} // namespace

std::string format_decimal_in(std::string_view locale, std::size_t digits, double value)
{
    if (!std::isfinite(value))
        return non_finite(value);
    std::size_t d = std::min<std::size_t>(digits, 20);
    auto exact = ExactDecimal::from_double(value);
    if (auto* formatter = cached_formatter(locale)) {
        ExactDecimal rounded = *exact;
        rounded.round_fraction(static_cast<long>(d));
        if (auto text = formatter->format(rounded, d, 1))
            return *text;
    }
    std::size_t plain_digits = std::min<std::size_t>(digits, 65535);
    exact->round_fraction(static_cast<long>(plain_digits));
    return exact->to_plain(plain_digits);
}

std::string format_decimal(std::size_t digits, double value)
{
    return format_decimal_in(locale().get(), digits, value);
}

std::string format_percent_in(std::string_view locale, std::size_t digits, double value)
{
    std::string number = format_decimal_in(locale, digits, value * 100);
    if (!std::isfinite(value))
        return number;
    auto [prefix, suffix] = percent_affixes(locale, number);
    return prefix + number + suffix;
}

std::string format_percent(std::size_t digits, double value)
{
    return format_percent_in(locale().get(), digits, value);
}

std::pair<std::string, std::string> percent_affixes(std::string_view locale, std::string_view formatted)
{
    // U+0660..U+0669 are D9 A0..D9 A9 in UTF-8.
    for (std::size_t i = 0; i + 1 < formatted.size(); ++i) {
        auto lead = static_cast<unsigned char>(formatted[i]);
        auto next = static_cast<unsigned char>(formatted[i + 1]);
        if (lead == 0xD9 && next >= 0xA0 && next <= 0xA9)
            return { "", "\u066A" };
    }
    std::size_t end = locale.find_first_of("-_");
    std::string_view language = locale.substr(0, end);
    std::string_view region;
    if (end != std::string_view::npos) {
        std::string_view rest = locale.substr(end + 1);
        std::string_view second = rest.substr(0, rest.find_first_of("-_"));
        if (second.size() == 2)
            region = second;
    }
    if (language.size() != 2)
        return { "", "%" };
    if (language == "fr" && region != "CH")
        return { "", "\u202F%" };
    if (language == "de" && region != "CH" && region != "LI")
        return { "", "\u00A0%" };
    for (std::string_view nbsp : { "es", "ca", "sv", "nb", "nn", "no", "da", "fi", "ru", "cs", "sk" }) {
        if (language == nbsp)
            return { "", "\u00A0%" };
    }
    if (language == "tr")
        return { "%", "" };
    if (language == "eu")
        return { "%\u00A0", "" };
    return { "", "%" };
}

} // namespace decimal

std::string NumberFormat::format(double value) const
{
    return format_in(locale().get(), value);
}

std::string NumberFormat::format_in(std::string_view locale, double value) const
{
    return percent ? decimal::format_percent_in(locale, digits, value) : decimal::format_decimal_in(locale, digits, value);
}

} // namespace zub_localization
