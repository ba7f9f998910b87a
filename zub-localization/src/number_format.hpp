#pragma once

#include <map>
#include <optional>
#include <utility>
#include <span>
#include <string>

#include <unicode/numberformatter.h>

#include <zub_fluent/bundle.hpp>

#include "exact_decimal.hpp"

namespace zub_localization {

// A locale's decimal formatter with its settings for each digit count in
// use, so that each is prepared once.
class DecimalFormatter {
public:
    explicit DecimalFormatter(icu::number::LocalizedNumberFormatter base) : m_base(std::move(base)) {}

    // The decimal with exactly its digits (at least the minimum fraction and integer digits).
    std::optional<std::string> format(const ExactDecimal& value, std::size_t min_fraction, std::size_t min_integer);

private:
    icu::number::LocalizedNumberFormatter m_base;
    std::map<std::pair<int, int>, icu::number::LocalizedNumberFormatter> m_by_digits;
};

// A decimal formatter of the locale with automatic or no grouping; none when ICU cannot make one.
std::optional<DecimalFormatter> make_decimal_formatter(const icu::Locale& locale, bool grouping);

namespace intl {
std::string format_number(const zub_fluent::FluentNumber& number, zub_fluent::Memoizer& memoizer);
std::optional<std::string> format_value(const zub_fluent::FluentValue& value, zub_fluent::Memoizer& memoizer);
zub_fluent::FluentValue datetime_function(std::span<const zub_fluent::FluentValue> positional, const zub_fluent::FluentArgs& named);
} // namespace intl

} // namespace zub_localization
