#pragma once

// Numbers and percentages in a locale, and reading them back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zub_localization {

namespace decimal {

// Exactly min(digits, 20) fraction digits, grouped, rounding half to even.
std::string format_decimal(std::size_t digits, double value);
std::string format_decimal_in(std::string_view locale, std::size_t digits, double value);

// A ratio as a percentage: 0.25 shows 25 with the locale's percent sign.
std::string format_percent(std::size_t digits, double value);
std::string format_percent_in(std::string_view locale, std::size_t digits, double value);

// The prefix and suffix of a percentage in the locale.
std::pair<std::string, std::string> percent_affixes(std::string_view locale, std::string_view formatted);

} // namespace decimal

struct NumberFormat {
    std::size_t digits = 0; // fraction digits shown
    bool percent = false;   // the value is a ratio shown as a percentage

    std::string format(double value) const;
    std::string format_in(std::string_view locale, double value) const;

    // Reads what a user typed in the locale's digits, separators and grouping;
    // none when it is not a number there. Any number of fraction digits is accepted.
    std::optional<double> parse(std::string_view text) const;
    std::optional<double> parse_in(std::string_view locale, std::string_view text) const;
};

} // namespace zub_localization
