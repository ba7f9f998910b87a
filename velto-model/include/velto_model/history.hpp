#pragma once

// Day arithmetic in local time for grouping history, the start times of the
// clear-history ranges, and what a page load records. Times are milliseconds
// since the Unix epoch; offsets are seconds east of UTC, passed in by the caller.

#include <velto_model/privacy.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velto_model::history {

inline constexpr std::int64_t DAY_MS = 86'400'000;

// Whole local days since 1970-01-01 (negative before it).
std::int64_t local_day(std::int64_t time, std::int64_t offset);
// 0 Monday to 6 Sunday.
std::uint32_t weekday(std::int64_t day);

struct CivilDate {
    std::int64_t year = 1970;
    std::uint32_t month = 1;
    std::uint32_t day = 1;

    bool operator==(const CivilDate&) const = default;
};
// The proleptic Gregorian date of a day number.
CivilDate civil(std::int64_t day);

// The history section of a time relative to now.
struct DayGroup {
    enum class Kind : std::uint8_t { Today, Yesterday, Weekday, Date };

    Kind kind = Kind::Today;
    // For Weekday: 0 Monday to 6 Sunday.
    std::uint32_t weekday = 0;
    // For Date: the day number.
    std::int64_t day = 0;

    static DayGroup today() { return {}; }
    static DayGroup yesterday() { return { Kind::Yesterday, 0, 0 }; }
    static DayGroup on_weekday(std::uint32_t w) { return { Kind::Weekday, w, 0 }; }
    static DayGroup on_date(std::int64_t d) { return { Kind::Date, 0, d }; }

    bool operator==(const DayGroup&) const = default;
};
DayGroup day_group(std::int64_t time, std::int64_t now, std::int64_t offset);

class ClearRange {
public:
    enum Value : std::uint8_t { LastHour = 0, Today = 1, TwoDays = 2, All = 3 };

    constexpr ClearRange(Value value) : m_value(value) {}
    constexpr Value value() const { return m_value; }

    // The start time of the range; none for all history.
    std::optional<std::int64_t> since(std::int64_t now, std::int64_t offset) const;

private:
    Value m_value;
};

// What a finished page load records.
struct Visit {
    // The page's history key.
    std::string url;
    // The page title trimmed of white space; none when that is empty.
    std::optional<std::string> title;
    // The user typed the address that led to this load.
    bool typed = false;

    bool operator==(const Visit&) const = default;
};

enum class Typed : bool { No, Yes };

// None for private tabs and for addresses without a history key (only http,
// https and file addresses have one).
std::optional<Visit> visit(std::string_view address, std::string_view title, Typed typed, Privacy privacy);
// Whether a visit to the address would be recorded.
bool records(std::string_view address, Privacy privacy);

} // namespace velto_model::history
