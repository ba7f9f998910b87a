// Ordering by locale and matching queries at word starts.

#include <gtest/gtest.h>

#include <zub_localization/collate.hpp>
#include <zub_localization/state.hpp>

#include "fresh_thread.hpp"

namespace zub_localization {
namespace {

using testing::on_fresh_thread;

TEST(Collate, LocaleOrderAndByteFallback)
{
    on_fresh_thread([] {
        EXPECT_EQ(collate::compare_in("en", "apple", "Banana"), std::strong_ordering::less);
        EXPECT_EQ(collate::compare_in("en", "resume", "r\u00E9sum\u00E9"), std::strong_ordering::less);
        EXPECT_EQ(collate::compare_in("en", "same", "same"), std::strong_ordering::equal);
        EXPECT_EQ(collate::compare_in("not a locale!", "Banana", "apple"), std::strong_ordering::less);
        EXPECT_EQ(collate::compare_in("not a locale!", "ab", "abc"), std::strong_ordering::less);
        EXPECT_EQ(collate::compare_in("not a locale!", "\u00E9", "z"), std::strong_ordering::greater) << "bytes compare unsigned";
        set_locale("en");
        EXPECT_EQ(collate::compare("apple", "Banana"), std::strong_ordering::less);
    });
}

TEST(Search, QueriesMatchAtWordStarts)
{
    on_fresh_thread([] {
        struct Case {
            const char* locale;
            const char* text;
            const char* query;
            bool expected;
        };
        const Case cases[] = {
            { "en", "Lake Bern", "ber", true },
            { "en", "Lake Bern", "ake", false },
            { "en", "Lake Bern", "  BERN ", true },
            { "en", "Lake Bern", "", true },
            { "en", "Lake Bern", " \t ", true },
            { "en", "Hamburg", "ber", false },
            { "tr", "\u0131rmak", "I", true },
            { "en", "\u0131rmak", "I", false },
            { "en", "Stra\u00DFe", "strasse", true },
            { "en", "New York", "new y", true },
            { "en", "New York", "york n", false },
            { "en", "(Zurich)", "zur", true },
            { "ja", "\u6771\u4EAC\u306E\u5929\u6C17", "\u5929\u6C17", true }, // dictionary word breaks
        };
        for (const auto& c : cases)
            EXPECT_EQ(search::matches_search_in(c.locale, c.text, c.query), c.expected) << c.locale << " " << c.text << " / " << c.query;
        EXPECT_EQ(search::fold("tr", "I\u0130"), "\u0131i");
        EXPECT_EQ(search::fold("en", "Stra\u00DFe"), "strasse");
        set_locale("en");
        EXPECT_TRUE(search::matches_search("Lake Bern", "be"));
    });
}

} // namespace
} // namespace zub_localization
