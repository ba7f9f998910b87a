#include <gtest/gtest.h>

#include <velto_model/history.hpp>

#include <limits>

using namespace velto_model;
using namespace velto_model::history;

namespace {
constexpr std::int64_t HOUR = 3'600'000;
constexpr std::int64_t I64_MIN = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t I64_MAX = std::numeric_limits<std::int64_t>::max();
} // namespace

TEST(HistoryDays, LocalDayWeekdayAndCivilDate)
{
    struct Case {
        std::int64_t day;
        CivilDate date;
        std::uint32_t weekday;
    };
    const Case cases[] = {
        { 0, { 1970, 1, 1 }, 3 },
        { -1, { 1969, 12, 31 }, 2 },
        { 11'016, { 2000, 2, 29 }, 1 },
        { 19'782, { 2024, 2, 29 }, 3 },
        { 19'783, { 2024, 3, 1 }, 4 },
        { 59, { 1970, 3, 1 }, 6 },
        { -719'468, { 0, 3, 1 }, 2 },
        { -719'469, { 0, 2, 29 }, 1 },
        { 2'932'896, { 9999, 12, 31 }, 4 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(civil(c.day), c.date) << c.day;
        EXPECT_EQ(weekday(c.day), c.weekday) << c.day;
    }

    EXPECT_EQ(local_day(0, 0), 0);
    EXPECT_EQ(local_day(-1, 0), -1);
    EXPECT_EQ(local_day(DAY_MS - 1, 0), 0);
    EXPECT_EQ(local_day(DAY_MS, 0), 1);
    const std::int64_t late = 23 * HOUR + HOUR / 2; // 23:30 UTC on day 0
    EXPECT_EQ(local_day(late, 3600), 1) << "one hour east is already the next day";
    EXPECT_EQ(local_day(HOUR / 2, -3600), -1) << "one hour west is still the previous day";
}

TEST(HistoryDays, ExtremeValuesSaturate)
{
    EXPECT_EQ(local_day(I64_MAX, I64_MAX), I64_MAX / DAY_MS);
    EXPECT_EQ(local_day(I64_MIN, I64_MIN), I64_MIN / DAY_MS - 1);
    EXPECT_LT(weekday(I64_MIN), 7u);
    EXPECT_LT(weekday(I64_MAX), 7u);
    for (std::int64_t day : { I64_MIN, I64_MAX, I64_MIN / 2, I64_MAX / 3 }) {
        CivilDate date = civil(day);
        EXPECT_GE(date.month, 1u);
        EXPECT_LE(date.month, 12u);
        EXPECT_GE(date.day, 1u);
        EXPECT_LE(date.day, 31u);
    }
    EXPECT_EQ(day_group(I64_MIN, I64_MAX, 0), DayGroup::on_date(local_day(I64_MIN, 0)));
    EXPECT_EQ(day_group(I64_MAX, I64_MIN, 0), DayGroup::today());
    EXPECT_EQ(ClearRange(ClearRange::LastHour).since(I64_MIN, 0), I64_MIN);
    EXPECT_EQ(ClearRange(ClearRange::TwoDays).since(I64_MIN, I64_MAX), I64_MIN);
}

TEST(HistoryDays, GroupsRelativeToNow)
{
    const std::int64_t now = 19'783 * DAY_MS + 12 * HOUR; // Friday 2024-03-01, noon UTC
    struct Case {
        std::int64_t time;
        DayGroup group;
        const char* why;
    };
    const Case cases[] = {
        { now, DayGroup::today(), "now" },
        { now + 5 * DAY_MS, DayGroup::today(), "later than now" },
        { 19'783 * DAY_MS, DayGroup::today(), "midnight today" },
        { 19'783 * DAY_MS - 1, DayGroup::yesterday(), "a millisecond before midnight" },
        { now - 2 * DAY_MS, DayGroup::on_weekday(2), "two days back, Wednesday" },
        { now - 6 * DAY_MS, DayGroup::on_weekday(5), "six days back, Saturday" },
        { now - 7 * DAY_MS, DayGroup::on_date(19'776), "seven days back" },
        { 0, DayGroup::on_date(0), "the epoch" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(day_group(c.time, now, 0), c.group) << c.why;
    EXPECT_EQ(day_group(19'783 * DAY_MS - HOUR / 2, now, 3600), DayGroup::today()) << "local midnight is earlier";
}

TEST(HistoryClear, RangeStarts)
{
    const std::int64_t midnight = 19'783 * DAY_MS;
    const std::int64_t now = midnight + 12 * HOUR;
    EXPECT_EQ(ClearRange(ClearRange::LastHour).since(now, 0), now - HOUR);
    EXPECT_EQ(ClearRange(ClearRange::Today).since(now, 0), midnight);
    EXPECT_EQ(ClearRange(ClearRange::TwoDays).since(now, 0), midnight - DAY_MS);
    EXPECT_EQ(ClearRange(ClearRange::All).since(now, 0), std::nullopt);
    EXPECT_EQ(ClearRange(ClearRange::Today).since(midnight, 0), midnight) << "at local midnight today starts now";
    // Two hours east: local midnight is 22:00 UTC of the previous day.
    EXPECT_EQ(ClearRange(ClearRange::Today).since(now, 7200), midnight - 2 * HOUR);
    EXPECT_EQ(ClearRange(ClearRange::Today).since(midnight - 2 * HOUR, 7200), midnight - 2 * HOUR);
    EXPECT_EQ(ClearRange(ClearRange::Today).since(-1, 0), -DAY_MS) << "before the epoch";
    EXPECT_EQ(ClearRange(ClearRange::Today).value(), ClearRange::Today);
    EXPECT_EQ(static_cast<int>(ClearRange::All), 3);
}

TEST(HistoryVisits, WhatAPageLoadRecords)
{
    struct Case {
        const char* address;
        const char* title;
        Typed typed;
        Privacy privacy;
        std::optional<Visit> visit;
        const char* why;
    };
    const Case cases[] = {
        { "https://wiki.test/a#b", "  Wiki \n", Typed::Yes, Privacy::Normal, Visit { "https://wiki.test/a", "Wiki", true },
          "the key, a trimmed title" },
        { "https://wiki.test/", "\xE3\x80\x80 ", Typed::No, Privacy::Normal, Visit { "https://wiki.test/", std::nullopt, false },
          "a title of white space only" },
        { "https://u:p@wiki.test/", "", Typed::No, Privacy::Normal, Visit { "https://wiki.test/", std::nullopt, false },
          "no credentials in history" },
        { "file:///tmp/a.html", "A", Typed::No, Privacy::Normal, Visit { "file:///tmp/a.html", "A", false }, "file" },
        { "https://wiki.test/", "Wiki", Typed::Yes, Privacy::Private, std::nullopt, "private tab" },
        { "about:blank", "", Typed::No, Privacy::Normal, std::nullopt, "about" },
        { "mailto:a@wiki.test", "", Typed::No, Privacy::Normal, std::nullopt, "mailto" },
        { "not an address", "", Typed::No, Privacy::Normal, std::nullopt, "unparsable" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(visit(c.address, c.title, c.typed, c.privacy), c.visit) << c.why;
        EXPECT_EQ(records(c.address, c.privacy), c.visit.has_value()) << c.why;
    }
}
