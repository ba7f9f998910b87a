// DATETIME in messages and the date helper: UTC, the Gregorian calendar and ISO fallbacks.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <zub_localization/datetime.hpp>
#include <zub_localization/lookup.hpp>

#include "fresh_thread.hpp"

namespace zub_localization {
namespace {

using testing::on_fresh_thread;

constexpr CatalogEntry APP[] = {
    { "en", "d = { DATETIME($d) }\nlong = { DATETIME($d, dateStyle: \"long\") }\nfull = { DATETIME($d, dateStyle: \"full\") }\n"
            "nodate = { DATETIME($d, dateStyle: \"none\") }\nnothing = { DATETIME($d, dateStyle: \"none\", timeStyle: \"none\") }\n"
            "empty = { DATETIME() }\n" },
};

std::string fmt_d(const char* key, FArg arg)
{
    return strip_isolates(format_in("en", key, { { "d", std::move(arg) } }));
}

TEST(DatetimeFunction, TextsNumbersAndStyles)
{
    on_fresh_thread([] {
        install("en", APP);
        struct Case {
            const char* key;
            const char* arg;
            const char* expected;
        };
        const Case texts[] = {
            { "d", "2024-05-01", "May 1, 2024" },
            { "d", "2024-05-01T10:30", "May 1, 2024, 10:30\u202FAM" },
            { "d", " 2024-05-01 10:30 ", "May 1, 2024, 10:30\u202FAM" },
            { "d", "10:30", "10:30\u202FAM" },
            { "d", "10:30:05", "10:30\u202FAM" },
            { "d", "2024-5-1", "2024-5-1" },
            { "d", "24:00", "24:00" },
            { "d", "10:30:00Z", "10:30:00Z" },
            { "d", "2024-05-01T10:30:00Z", "2024-05-01T10:30:00Z" },
            { "d", "", "" },
            { "long", "2024-05-01T10:30:05", "May 1, 2024 at 10:30\u202FAM" }, // the time stays short
            { "nodate", "2024-05-01T10:30", "10:30\u202FAM" },
            { "nothing", "2024-05-01T10:30", "2024-05-01 10:30" },
            { "d", "2024-02-31", "2024-02-31" },
        };
        for (const auto& c : texts)
            EXPECT_EQ(fmt_d(c.key, into_farg(c.arg)), c.expected) << c.key << " \"" << c.arg << "\"";
        EXPECT_EQ(fmt_d("full", into_farg("2024-05-01")), fmt_d("long", into_farg("2024-05-01")));
        EXPECT_EQ(fmt_d("d", into_farg(0.0)), "Jan 1, 1970, 12:00\u202FAM");
        EXPECT_EQ(fmt_d("d", into_farg(-0.5)), fmt_d("d", into_farg(0.0))) << "truncated toward zero";
        EXPECT_EQ(fmt_d("d", into_farg(std::numeric_limits<double>::infinity())), "inf") << "passed through";
        EXPECT_EQ(strip_isolates(format_in("en", "empty", {})), "DATETIME()");
    });
}

TEST(DatetimeValue, IsoTexts)
{
    using intl::Date;
    using intl::FluentDateTime;
    using intl::Style;
    using intl::Time;
    EXPECT_EQ(FluentDateTime(Date { 2024, 5, 1 }, Time { 10, 30, 0 }, Style::None, Style::None).iso(), "2024-05-01 10:30");
    EXPECT_EQ(FluentDateTime(std::nullopt, Time { 10, 30, 5 }, Style::None, Style::Short).iso(), "10:30:05");
    EXPECT_EQ(FluentDateTime(Date { 12, 1, 2 }, std::nullopt, Style::Medium, Style::None).iso(), "0012-01-02");
    EXPECT_NE(FluentDateTime(Date { 12, 1, 2 }, std::nullopt, Style::Medium, Style::None).debug().find("date_style"), std::string::npos);
}

TEST(DatetimeParts, ParsingAndEpochConversion)
{
    EXPECT_EQ(intl::parse_date("2024-12-31"), (intl::Date { 2024, 12, 31 }));
    for (const char* bad : { "2024-13-01", "2024-00-10", "2024-01-32", "24-01-01", "2024/01/01", "2024-01-1" })
        EXPECT_FALSE(intl::parse_date(bad)) << bad;
    EXPECT_EQ(intl::parse_time("23:59"), (intl::Time { 23, 59, 0 }));
    for (const char* bad : { "24:00", "10:60", "10:30:60", "1:30", "10", "10:30:00:00" })
        EXPECT_FALSE(intl::parse_time(bad)) << bad;
    auto [date, time] = intl::from_epoch_seconds(-1);
    EXPECT_EQ(date, (intl::Date { 1969, 12, 31 }));
    EXPECT_EQ(time, (intl::Time { 23, 59, 59 }));
    EXPECT_EQ(intl::from_epoch_seconds(951782400).first, (intl::Date { 2000, 2, 29 })) << "leap day";
}

TEST(FormatDate, FieldsLocalesAndFallbacks)
{
    on_fresh_thread([] {
        using datetime::DateFields;
        const double day = 19723.0 * 86400;
        EXPECT_EQ(datetime::format_date_in("en", DateFields::YearMonthDay, day), "Jan 1, 2024");
        EXPECT_EQ(datetime::format_date_in("de", DateFields::YearMonthDay, day), "1. Jan. 2024");
        EXPECT_EQ(datetime::format_date_in("not a locale!", DateFields::YearMonthDay, day), "2024-01-01");
        EXPECT_EQ(datetime::format_date_in("not a locale!", DateFields::HourMinuteSecond, -0.5), "23:59:59") << "rounded down";
        EXPECT_EQ(datetime::format_date_in("not a locale!", DateFields::MonthDay, -0.5), "12-31");
        EXPECT_EQ(datetime::format_date_in("en", DateFields::Year, day), "2024");
        EXPECT_EQ(datetime::format_date_in("en", DateFields::HourMinute, day + 3600 * 13 + 60 * 5), "1:05\u202FPM");
        EXPECT_EQ(datetime::format_date_in("en", DateFields::YearMonthDay, std::numeric_limits<double>::infinity()), "inf");
        EXPECT_EQ(datetime::format_date_in("en", DateFields::YearMonthDay, 1e300), datetime::format_date_in("not a locale!", DateFields::YearMonthDay, 1e300))
            << "far outside the calendar: ISO text";
        set_locale("en");
        EXPECT_EQ(datetime::format_date(DateFields::YearMonth, day), "Jan 2024");
    });
}

} // namespace
} // namespace zub_localization
