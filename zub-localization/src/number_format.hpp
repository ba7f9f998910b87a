#pragma once

#include <optional>
#include <span>
#include <string>

#include <unicode/numberformatter.h>

#include <zub_fluent/bundle.hpp>

#include "exact_decimal.hpp"

namespace zub_localization {

// The decimal with exactly its digits (at least the minimum fraction and integer digits).
std::optional<std::string> format_with(const icu::number::LocalizedNumberFormatter& formatter, const ExactDecimal& value,
                                       std::size_t min_fraction, std::size_t min_integer);

namespace intl {
std::string format_number(const zub_fluent::FluentNumber& number, zub_fluent::Memoizer& memoizer);
std::optional<std::string> format_value(const zub_fluent::FluentValue& value, zub_fluent::Memoizer& memoizer);
zub_fluent::FluentValue number_function(std::span<const zub_fluent::FluentValue> positional, const zub_fluent::FluentArgs& named);
zub_fluent::FluentValue datetime_function(std::span<const zub_fluent::FluentValue> positional, const zub_fluent::FluentArgs& named);
} // namespace intl

} // namespace zub_localization
