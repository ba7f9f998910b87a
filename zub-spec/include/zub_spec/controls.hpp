#pragma once

// Values of the date, time, pager and stepper controls with the text forms
// every toolkit and service agrees on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zub_spec::controls {

struct ZubTime {
    std::uint8_t hour = 0; // 0 … 23
    std::uint8_t minute = 0; // 0 … 59
    std::uint8_t second = 0; // 0 … 59

    // Seconds modulo 86400 with a non-negative remainder (−1 is 23:59:59).
    static ZubTime from_seconds_of_day(std::int64_t seconds);
    // The time of day in UTC.
    static ZubTime now();
    // "HH:MM" or "HH:MM:SS", two ASCII digits per field.
    static std::optional<ZubTime> parse_iso(std::string_view text);

    std::uint32_t seconds_of_day() const { return hour * 3600u + minute * 60u + second; }
    // "07:30", or "07:30:15" when the second is not 0.
    std::string to_string() const;
    friend bool operator==(const ZubTime&, const ZubTime&) = default;
};

struct ZubDate {
    std::int32_t year = 1970;
    std::uint8_t month = 1; // 1 … 12
    std::uint8_t day = 1; // 1 … the month's length

    // None unless the month and day exist in the proleptic Gregorian calendar.
    static std::optional<ZubDate> make(std::int32_t year, std::uint8_t month, std::uint8_t day);
    // The calendar date in UTC; 1970-01-01 when the clock is before the epoch.
    static ZubDate today();
    // "YYYY-MM-DD" with exactly four, two and two ASCII digits.
    static std::optional<ZubDate> parse_iso(std::string_view text);

    static bool is_leap_year(std::int32_t year);
    static std::uint8_t days_in_month(std::int32_t year, std::uint8_t month);

    // The year with at least four digits, then two-digit month and day.
    std::string to_string() const;
    friend bool operator==(const ZubDate&, const ZubDate&) = default;
};

// Seconds and milliseconds since the Unix epoch; 0 when the clock is before it.
std::int64_t now_epoch_secs();
std::int64_t now_epoch_millis();

// The value with exactly `decimals` digits after the point (none for 0), as
// fixed-point formatting rounds the stored binary value. More than 65535
// decimals is a programming error that stops the program.
std::string fmt_value(std::uint32_t decimals, double value);

namespace pager {
struct PagerState {
    std::vector<std::uint64_t> pages; // page tokens in order
    std::uint64_t generation = 0; // changes whenever the page list is rebuilt
    // The page shown. It follows the other two so that a state spelled as
    // { pages, generation } keeps its meaning.
    std::uint64_t current = 0;

    // A settled page reported by the toolkit counts only for this generation
    // and a token still in the list.
    bool accepts(std::uint64_t generation, std::uint64_t token) const;
    friend bool operator==(const PagerState&, const PagerState&) = default;
};
} // namespace pager

} // namespace zub_spec::controls

namespace zub_spec {
using controls::fmt_value;
using controls::ZubDate;
using controls::ZubTime;
} // namespace zub_spec
