// The library's queries and edits, run directly on an in-memory container.

#include <gtest/gtest.h>

#include <zubapp/store.hpp>

#include "support/library.hpp"

using namespace zubapp::store;
using namespace library_support;

namespace {

HistoryPage stored(ModelContainer& c, std::string_view url)
{
    auto page = ok(page_by_url(c, url));
    EXPECT_TRUE(page.has_value()) << url;
    return page.value_or(HistoryPage {});
}

} // namespace

TEST(StoreNeedle, FirstWordLowerCasedWithoutPrefixes)
{
    struct Case {
        const char* text;
        std::optional<std::string> needle;
        const char* why;
    };
    const Case cases[] = {
        { "  ??WWW.Example.COM/Path second", "example.com/path", "white space, question marks, www, second word" },
        { "https://www.site.org", "site.org", "https then www" },
        { "www.www.double", "double", "a doubled www is removed entirely" },
        { "https://https://x", "x", "a repeated scheme goes too" },
        { "http://https://y", "https://y", "https comes off before http" },
        { "   ", std::nullopt, "white space only" },
        { "???", std::nullopt, "question marks only" },
        { "\u00C4rger", "\u00E4rger", "Unicode lower case" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(completion_needle(c.text), c.needle) << c.why;
}

TEST(StoreCandidates, MatchCaseInsensitivelyAndMergeBookmarks)
{
    with_library([](ModelContainer& c) {
        ok(record_visit(c, "https://news.example.com/", std::string("Daily News"), false, 100));
        ok(record_visit(c, "https://EXAMPLE.org/Upper", std::nullopt, true, 200));
        ok(record_visit(c, "https://other.test/", std::string("Nothing here"), false, 300));
        ok(add_bookmark(c, "https://news.example.com/#top", "  Morning paper ", 5));
        ok(add_bookmark(c, "https://example.net/", "", 6));
        ok(add_bookmark(c, "https://other.test/", "", 7));

        auto found = ok(candidates(c, "  Example  more", 300));
        ASSERT_EQ(found.size(), 3u);
        // Typed visits weigh double, so the typed page leads.
        EXPECT_EQ(found[0].url, "https://EXAMPLE.org/Upper");
        EXPECT_EQ(found[0].typed, 1u);
        EXPECT_FALSE(found[0].bookmarked);
        // The bookmark whose key is the page's marks it and lends its title.
        EXPECT_EQ(found[1].url, "https://news.example.com/");
        EXPECT_TRUE(found[1].bookmarked);
        EXPECT_EQ(found[1].title, "Morning paper");
        // A bookmark without a page of its own is appended.
        EXPECT_EQ(found[2], (Candidate { "https://example.net/", "", 0, 0, 0, true }));

        EXPECT_TRUE(ok(candidates(c, " ?? ", 300)).empty());

        // An empty bookmark title leaves the page's own title.
        auto other = ok(candidates(c, "other", 300));
        ASSERT_EQ(other.size(), 1u);
        EXPECT_EQ(other[0].title, "Nothing here");
        EXPECT_TRUE(other[0].bookmarked);
    });
}

TEST(StoreCandidates, MergeSaturatesCounts)
{
    std::vector<HistoryPage> pages { { 1, "https://a.test/", "A", -3, std::int64_t { 1 } << 40, 9, 1 } };
    auto merged = merge(pages, {});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].visits, 0u);
    EXPECT_EQ(merged[0].typed, 4294967295u);
}

TEST(StoreVisits, FirstAndLaterVisits)
{
    with_library([](ModelContainer& c) {
        auto id = ok(record_visit(c, "https://a.test/", std::string("A"), true, 1000));
        EXPECT_EQ(id, 1u) << "an empty table starts at 1";
        EXPECT_EQ(stored(c, "https://a.test/"), (HistoryPage { 1, "https://a.test/", "A", 1, 1, 1000, 1000 }));

        EXPECT_EQ(ok(record_visit(c, "https://a.test/", std::nullopt, false, 2000)), 1u);
        EXPECT_EQ(stored(c, "https://a.test/"), (HistoryPage { 1, "https://a.test/", "A", 2, 1, 2000, 1000 }))
            << "an untyped visit without a title moves only visits and last_visit";

        ok(record_visit(c, "https://a.test/", std::string("Renamed"), true, 3000));
        EXPECT_EQ(stored(c, "https://a.test/"), (HistoryPage { 1, "https://a.test/", "Renamed", 3, 2, 3000, 1000 }));

        ok(set_title(c, "https://a.test/", "   "));
        EXPECT_EQ(stored(c, "https://a.test/").title, "Renamed") << "a blank title changes nothing";
        ok(set_title(c, "https://a.test/", "  Final  "));
        EXPECT_EQ(stored(c, "https://a.test/").title, "Final");
        ok(set_title(c, "https://unknown.test/", "Ghost"));
        EXPECT_FALSE(ok(page_by_url(c, "https://unknown.test/")).has_value()) << "no record is made for a title";
    });
}

TEST(StoreVisits, ADeletedLargestIdIsNotHandedOutAgain)
{
    with_library([](ModelContainer& c) {
        ok(record_visit(c, "https://a.test/", std::nullopt, false, 1));
        auto b = ok(record_visit(c, "https://b.test/", std::nullopt, false, 2));
        ok(delete_pages(c, { b }));
        auto next = ok(record_visit(c, "https://c.test/", std::nullopt, false, 3));
        EXPECT_EQ(next, 3u) << "the id of the deleted page stays retired for the run";

        auto first = ok(add_bookmark(c, "https://x.test/", "x", 1));
        ok(remove_bookmark(c, first));
        EXPECT_EQ(ok(add_bookmark(c, "https://y.test/", "y", 2)), first + 1);
    });
}

TEST(StoreHistory, SearchOrderAndClearing)
{
    with_library([](ModelContainer& c) {
        ok(record_visit(c, "https://one.test/", std::string("First Page"), false, 100));
        ok(record_visit(c, "https://two.test/", std::string("Second"), false, 200));
        ok(record_visit(c, "https://three.test/", std::string("Third page"), false, 200));

        auto all = ok(history(c, "", 1000));
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(all[0].url, "https://three.test/") << "ties on last_visit go by id, descending";
        EXPECT_EQ(all[2].url, "https://one.test/");
        auto paged = ok(history(c, "  PAGE ", 1000));
        ASSERT_EQ(paged.size(), 2u);
        EXPECT_EQ(ok(history(c, "", 1)).size(), 1u);

        EXPECT_EQ(ok(clear_history(c, 200)), 2u) << "at or after the start time";
        auto left = ok(history(c, "", 1000));
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].url, "https://one.test/");
        ok(add_bookmark(c, "https://kept.test/", "kept", 0));
        EXPECT_EQ(ok(clear_history(c, std::nullopt)), 1u);
        EXPECT_TRUE(ok(history(c, "", 1000)).empty());
        EXPECT_EQ(ok(bookmarks(c)).size(), 1u) << "bookmarks are never touched";
    });
}

TEST(StoreBookmarks, AddFindMoveRemove)
{
    with_library([](ModelContainer& c) {
        auto a = ok(add_bookmark(c, "https://a.test/page", " A ", 10));
        EXPECT_EQ(ok(add_bookmark(c, "https://a.test/page#part", "again", 11)), a)
            << "an address that differs only in its fragment is already bookmarked";
        ok(add_bookmark(c, "https://b.test/", "B", 12));
        ok(add_bookmark(c, "https://c.test/", "C", 13));
        ok(add_bookmark(c, "https://d.test/", "D", 14));
        ok(add_bookmark(c, "https://e.test/", "E", 15));
        auto listed = ok(bookmarks(c));
        ASSERT_EQ(listed.size(), 5u);
        EXPECT_EQ(listed[0].title, "A") << "titles are trimmed";
        EXPECT_EQ(listed[4].position, 4);

        auto found = ok(bookmark_for(c, "https://a.test/page#other"));
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->id, a);
        EXPECT_FALSE(ok(bookmark_for(c, "https://z.test/")).has_value());

        ok(move_bookmark(c, a, 1000));
        auto order = [&] {
            std::string out;
            for (const auto& b : ok(bookmarks(c)))
                out += b.title + std::to_string(b.position) + " ";
            return out;
        };
        EXPECT_EQ(order(), "B0 C1 D2 E3 A4 ") << "an index past the end puts it last";

        auto c_id = ok(bookmark_for(c, "https://c.test/"))->id;
        ok(remove_bookmark(c, c_id));
        EXPECT_EQ(order(), "B0 D2 E3 A4 ") << "removing leaves the gap";
        ok(move_bookmark(c, 999, 0));
        EXPECT_EQ(order(), "B0 D2 E3 A4 ") << "an unknown id changes nothing";
        auto e_id = ok(bookmark_for(c, "https://e.test/"))->id;
        ok(move_bookmark(c, e_id, 0));
        EXPECT_EQ(order(), "E0 B1 D2 A3 ");
    });
}

TEST(StoreBookmarks, RecentCandidatesTakeTheNewestPages)
{
    with_library([](ModelContainer& c) {
        ok(record_visit(c, "https://old.test/", std::nullopt, false, 1));
        ok(record_visit(c, "https://new.test/", std::nullopt, false, 9));
        ok(add_bookmark(c, "https://mark.test/", "M", 0));
        auto recent = ok(recent_candidates(c, 1));
        ASSERT_EQ(recent.size(), 2u);
        EXPECT_EQ(recent[0].url, "https://new.test/");
        EXPECT_EQ(recent[1].url, "https://mark.test/");
    });
}
