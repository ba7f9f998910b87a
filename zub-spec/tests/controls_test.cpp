#include <map>

#include <gtest/gtest.h>

#include <zub_spec/controls.hpp>
#include <zub_spec/locale_hints.hpp>

using namespace zub_spec;
using zub_spec::controls::pager::PagerState;

namespace {
std::vector<std::string> hints(std::map<std::string, std::string> env)
{
    return posix_locale_hints([env = std::move(env)](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end())
            return std::nullopt;
        return it->second;
    });
}
using V = std::vector<std::string>;
} // namespace

TEST(LocaleHints, OrderAndCleanup)
{
    EXPECT_EQ(hints({ { "LANGUAGE", "fr_CA:fr:en" }, { "LANG", "fr_CA.UTF-8" } }), (V { "fr-CA", "fr", "en" }));
    EXPECT_EQ(hints({ { "LC_ALL", "C" }, { "LANG", "POSIX" } }), V {});
    EXPECT_EQ(hints({ { "LANGUAGE", "::" } }), V {});
    EXPECT_EQ(hints({ { "LC_MESSAGES", "ca_ES@valencia" }, { "LANG", "de_DE.UTF-8" } }), (V { "ca-ES@valencia", "de-DE" }));
    EXPECT_EQ(hints({ { "LC_ALL", "ja_JP.eucJP" }, { "LANGUAGE", ".UTF-8:pt_BR" } }), (V { "pt-BR", "ja-JP" }));
    EXPECT_EQ(hints({ { "LANGUAGE", "\xFF\xFE" }, { "LANG", "es_ES" } }), (V { "es-ES" })) << "invalid Unicode skipped";
    EXPECT_EQ(hints({}), V {});
}

TEST(Routes, TextAfterTheFirstSchemeSeparator)
{
    EXPECT_EQ(route_of_url("velto://settings/privacy"), "settings/privacy");
    EXPECT_EQ(route_of_url("settings/privacy"), "settings/privacy");
    EXPECT_EQ(route_of_url("a://b://c"), "b://c");
    EXPECT_EQ(route_of_url("velto://"), "");
}

TEST(ZubTime, ParsingAndTextForm)
{
    struct Case {
        const char* text;
        std::optional<ZubTime> want;
    } cases[] = {
        { "07:30", ZubTime { 7, 30, 0 } }, { "23:59:59", ZubTime { 23, 59, 59 } }, { "00:00:01", ZubTime { 0, 0, 1 } },
        { "9:05", std::nullopt },          { "09:5", std::nullopt },              { "24:00", std::nullopt },
        { "23:59:60", std::nullopt },      { "12:60", std::nullopt },             { "12", std::nullopt },
        { "12:00:00:00", std::nullopt },   { "1a:00", std::nullopt },             { "", std::nullopt },
        { "12:00:", std::nullopt },        { "\xD9\xA1\xD9\xA2:00", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZubTime::parse_iso(c.text), c.want) << c.text;
    EXPECT_EQ((ZubTime { 7, 30, 0 }).to_string(), "07:30");
    EXPECT_EQ((ZubTime { 7, 30, 5 }).to_string(), "07:30:05");
}

TEST(ZubTime, FromSecondsOfDayWraps)
{
    EXPECT_EQ(ZubTime::from_seconds_of_day(-1), (ZubTime { 23, 59, 59 }));
    EXPECT_EQ(ZubTime::from_seconds_of_day(86400 + 3661), (ZubTime { 1, 1, 1 }));
    EXPECT_EQ(ZubTime::from_seconds_of_day(-86400), (ZubTime { 0, 0, 0 }));
    EXPECT_EQ((ZubTime { 1, 1, 1 }).seconds_of_day(), 3661u);
    auto now = ZubTime::now();
    EXPECT_LE(now.hour, 23);
}

TEST(ZubDate, ValidationParsingAndText)
{
    EXPECT_TRUE(ZubDate::make(2024, 2, 29));
    EXPECT_TRUE(ZubDate::make(2000, 2, 29)) << "divisible by 400";
    EXPECT_FALSE(ZubDate::make(1900, 2, 29));
    EXPECT_FALSE(ZubDate::make(2023, 4, 31));
    EXPECT_FALSE(ZubDate::make(2023, 1, 0));
    EXPECT_FALSE(ZubDate::make(2023, 13, 1));
    EXPECT_FALSE(ZubDate::make(2023, 0, 1));
    EXPECT_TRUE(ZubDate::make(2023, 12, 31));

    EXPECT_FALSE(ZubDate::parse_iso("2024-2-29"));
    EXPECT_FALSE(ZubDate::parse_iso("24-02-29"));
    EXPECT_FALSE(ZubDate::parse_iso("2023-02-29"));
    EXPECT_FALSE(ZubDate::parse_iso("2024-02-29-01"));
    auto old = ZubDate::parse_iso("0099-01-01");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->year, 99);
    EXPECT_EQ(old->to_string(), "0099-01-01");
    EXPECT_EQ((ZubDate { 12345, 6, 7 }).to_string(), "12345-06-07");
    auto today = ZubDate::today();
    EXPECT_GE(today.year, 2024);
    EXPECT_TRUE(ZubDate::make(today.year, today.month, today.day));
    EXPECT_GT(controls::now_epoch_secs(), 0);
    EXPECT_GE(controls::now_epoch_millis() / 1000, controls::now_epoch_secs() - 1);
}

TEST(FmtValue, RoundsTheStoredValue)
{
    EXPECT_EQ(fmt_value(2, 1.005), "1.00") << "1.005 is stored just below";
    EXPECT_EQ(fmt_value(0, 2.5), "2");
    EXPECT_EQ(fmt_value(0, 3.5), "4");
    EXPECT_EQ(fmt_value(3, 0.1), "0.100");
    EXPECT_EQ(fmt_value(1, -2.25), "-2.2");
}

TEST(FmtValueDeathTest, TooManyDecimalsStops)
{
    EXPECT_DEATH(fmt_value(65536, 1.0), "Formatting argument out of range");
}

TEST(Pager, AcceptsOnlyTheCurrentGeneration)
{
    PagerState state { { 10, 20, 30 }, 4 };
    EXPECT_TRUE(state.accepts(4, 20));
    EXPECT_FALSE(state.accepts(3, 20)) << "an earlier generation";
    EXPECT_FALSE(state.accepts(4, 40)) << "a token no longer listed";
}
