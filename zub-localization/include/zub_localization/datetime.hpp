#pragma once

// Dates and times in the Gregorian calendar in UTC, in a locale, with an
// ISO-like text whenever the locale services cannot help.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <zub_fluent/value.hpp>

namespace zub_localization {

namespace intl {

struct Date {
    std::int32_t year = 1970;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    bool operator==(const Date&) const = default;
};

struct Time {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    bool operator==(const Time&) const = default;
};

// Whole seconds since 1970-01-01T00:00:00 UTC as a proleptic Gregorian date and time.
std::pair<Date, Time> from_epoch_seconds(std::int64_t seconds);

// "2024-05-01": four, two and two ASCII digits; the day is not checked against the month.
std::optional<Date> parse_date(std::string_view text);
// "10:30" or "10:30:05".
std::optional<Time> parse_time(std::string_view text);

enum class Style { Long, Medium, Short, None };

// The value DATETIME makes.
class FluentDateTime final : public zub_fluent::FluentCustom {
public:
    FluentDateTime(std::optional<Date> date, std::optional<Time> time, Style date_style, Style time_style)
        : m_date(date), m_time(time), m_date_style(date_style), m_time_style(time_style)
    {
    }

    const std::optional<Date>& date() const { return m_date; }
    const std::optional<Time>& time() const { return m_time; }
    Style date_style() const { return m_date_style; }
    Style time_style() const { return m_time_style; }

    // "2024-05-01 10:30", seconds only when not 0.
    std::string iso() const;

    std::string format(zub_fluent::Memoizer& memoizer) const override;
    std::string as_string_threadsafe() const override { return iso(); }
    std::string debug() const override;
    bool equals(const zub_fluent::FluentCustom& other) const override;

private:
    std::optional<Date> m_date;
    std::optional<Time> m_time;
    Style m_date_style;
    Style m_time_style;
};

} // namespace intl

namespace datetime {

enum class DateFields { Year, YearMonth, Month, MonthDay, YearMonthDay, HourMinute, HourMinuteSecond };

// Seconds since the epoch, rounded down, in the current locale (tracked).
std::string format_date(DateFields fields, double seconds);
std::string format_date_in(std::string_view locale, DateFields fields, double seconds);

} // namespace datetime

} // namespace zub_localization
