#include <gtest/gtest.h>

#include <algorithm>

#include <zub_persistence/compile.hpp>
#include <zub_persistence/container.hpp>
#include <zub_persistence/live_query.hpp>

#include "support/note_record.hpp"
#include "support/sql_helpers.hpp"
#include "support/stand_ins.hpp"

namespace {

using namespace zub_persistence;
using namespace test_support;
using Ids = std::vector<std::uint64_t>;

const std::vector<std::string_view> NOTE_TEXT { "title", "body" };

Pred search(std::string_view text) { return FtsRef { NOTE_TEXT }.search(text); }

// Keys are chosen apart from the full-text rowids (1, 2, ... in insertion
// order), so a match that took a rowid for a key would find other rows.
struct Notes {
    ScopedHub hub;
    std::optional<ModelContainer> container;

    Notes()
    {
        auto r = ModelContainer::open_with(Sqlite::in_memory(), Schema().with<Note>(test_store<Note>()), MigrationPlan {});
        EXPECT_TRUE(r.is_ok()) << (r.is_error() ? r.error().display() : "");
        container.emplace(r.release_value());
        for (const Note& n : std::vector<Note> {
                 { 40, "Red apple", "crisp and sweet", 3 },
                 { 7, "Green pear", "a ripe pear", 2 },
                 { 23, "Fruit salad", "apple pear and plum", 5 },
                 { 15, "Say \"hi\"", "quoted words", 0 },
                 { 31, "Apple apple", "apple", 1 },
                 { 12, "Fruit salad", "apple pear and plum", 1 },
                 { 50, "Plain bread", "butter", 0 },
                 { 60, "Black tea", "with milk", 0 },
                 { 70, "Cold water", "ice", 0 },
             })
            c().insert(n);
        EXPECT_TRUE(c().save().is_ok());
    }
    ModelContainer& c() { return *container; }
    TestStore<Note>& notes() { return test_store_of(c().cache<Note>()); }
    Ids ids(Fetch fetch) { return install_query<Note>(c(), std::move(fetch)).try_ids().value(); }
    void set_body(std::uint64_t id, std::string body)
    {
        notes().edit(id, "body", [&](Note& n) { n.body = std::move(body); });
    }
};

Ids sorted(Ids ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

struct SearchCase {
    const char* why;
    std::string text;
    Ids want;
};

const SearchCase SEARCHES[] = {
    { "one word, title or body", "apple", { 12, 23, 31, 40 } },
    { "every word is required", "APPLE pear", { 12, 23 } },
    { "words across title and body", "salad plum", { 12, 23 } },
    { "white space of any kind", " pear\tplum\n", { 12, 23 } },
    { "a quote inside a word", "say \"hi\"", { 15 } },
    { "a lone quote", "\"", {} },
    { "operators are words", "apple OR plum", {} },
    { "a star is no prefix", "appl*", {} },
    { "no such word", "kiwi", {} },
    { "blank matches everything", " \t ", { 7, 12, 15, 23, 31, 40, 50, 60, 70 } },
    { "empty matches everything", "", { 7, 12, 15, 23, 31, 40, 50, 60, 70 } },
};

TEST(FullTextQueries, SearchesFindTheMatchingRows)
{
    Notes f;
    for (const auto& s : SEARCHES) {
        auto q = install_query<Note>(f.c(), Fetch {}.filter(search(s.text)));
        auto ids = q.try_ids();
        ASSERT_TRUE(ids.is_ok()) << s.why << ": " << ids.error().display();
        EXPECT_EQ(ids.value(), s.want) << s.why;
        auto count = install_count<Note>(f.c(), Fetch {}.filter(search(s.text)));
        EXPECT_EQ(count.try_count().value(), s.want.size()) << s.why;
    }
    // Beside other tests, under Or and under Not.
    EXPECT_EQ(f.ids(Fetch {}.filter(search("apple")).filter(Pred::ge("stars", Value::integer(3)))), (Ids { 23, 40 }));
    EXPECT_EQ(f.ids(Fetch {}.filter(search("pear") | Pred::eq("stars", Value::integer(3)))), (Ids { 7, 12, 23, 40 }));
    EXPECT_EQ(f.ids(Fetch {}.filter((!search("apple")) & Pred::lt("stars", Value::integer(3)))), (Ids { 7, 15, 50, 60, 70 }));
}

TEST(FullTextQueries, RankOrdersByRelevanceAndBreaksTies)
{
    Notes f;
    struct Case {
        const char* why;
        Fetch fetch;
        Ids want;
    };
    // 31 says apple three times; 40 once, in a shorter text than the equal
    // texts of 12 and 23, whose tie falls to the next sort key, then the key.
    Fetch limited = Fetch {}.filter(search("apple")).sort(Sort::by_rank());
    limited.limit = 2;
    Case cases[] = {
        { "rank, then key", Fetch {}.filter(search("apple")).sort(Sort::by_rank()), { 31, 40, 12, 23 } },
        { "rank, then stars", Fetch {}.filter(search("apple")).sort(Sort::by_rank()).sort(Sort::desc("stars")), { 31, 40, 23, 12 } },
        { "a limit keeps the best", std::move(limited), { 31, 40 } },
        { "rank beside another test", Fetch {}.filter(Pred::lt("stars", Value::integer(5)) & search("apple")).sort(Sort::by_rank()), { 31, 40, 12 } },
        { "stars first, rank second", Fetch {}.filter(search("apple")).sort(Sort::asc("stars")).sort(Sort::by_rank()), { 31, 12, 40, 23 } },
    };
    for (auto& c : cases) {
        auto ids = install_query<Note>(f.c(), std::move(c.fetch)).try_ids();
        ASSERT_TRUE(ids.is_ok()) << c.why << ": " << ids.error().display();
        EXPECT_EQ(ids.value(), c.want) << c.why;
    }
    // A blank search is no match, and rank needs one.
    auto blank = install_query<Note>(f.c(), Fetch {}.filter(search("  ")).sort(Sort::by_rank())).try_ids();
    ASSERT_TRUE(blank.is_error());
    EXPECT_EQ(blank.error().kind, DbErrorKind::Unsupported);
}

TEST(FullTextQueries, LiveSearchesFollowTheTexts)
{
    Notes f;
    auto q = install_query<Note>(f.c(), Fetch {}.filter(search("apple")).sort(Sort::by_rank()));
    auto counted = install_count<Note>(f.c(), Fetch {}.filter(search("apple")));
    ASSERT_EQ(q.try_ids().value(), (Ids { 31, 40, 12, 23 }));

    f.c().insert(Note { 80, "Apple apple apple", "apple apple", 0 });
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(q.try_ids().value(), (Ids { 80, 31, 40, 12, 23 })) << "an inserted text";
    EXPECT_EQ(counted.try_count().value(), 5u);

    f.set_body(7, "apple");
    f.notes().edit(40, "title", [](Note& n) { n.title = "Red cherry"; });
    ASSERT_TRUE(f.c().save().is_ok());
    auto now = q.try_ids().value();
    EXPECT_EQ(sorted(now), (Ids { 7, 12, 23, 31, 80 })) << "an updated text comes and goes";
    EXPECT_EQ(now.front(), 80u);

    ASSERT_TRUE(f.c().remove<Note>(31).is_ok());
    ASSERT_TRUE(f.c().remove<Note>(60).is_ok());
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(sorted(q.try_ids().value()), (Ids { 7, 12, 23, 80 })) << "a deleted text";
    EXPECT_EQ(counted.try_count().value(), 4u);
    auto before = q.version();

    // Stars are not indexed text: the answer stays.
    f.notes().edit(12, "stars", [](Note& n) { n.stars = 9; });
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(sorted(q.try_ids().value()), (Ids { 7, 12, 23, 80 }));
    EXPECT_EQ(q.version(), before);

    // A key that was deleted and inserted again matches by its new text only.
    f.c().insert(Note { 31, "Plum", "plum", 0 });
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(sorted(q.try_ids().value()), (Ids { 7, 12, 23, 80 }));
    EXPECT_EQ(f.ids(Fetch {}.filter(search("plum"))), (Ids { 12, 23, 31 }));
}

// Without the folding function the folding tests run in memory; the
// full-text tests still take their answer from the full-text index.
TEST(FullTextQueries, TheFoldingFallbackKeepsFullTextAnswers)
{
    Notes f;
    f.c().set_unicode_fold(false);
    struct Case {
        const char* why;
        Fetch fetch;
        Ids want;
    };
    Case cases[] = {
        { "a match beside a fold", Fetch {}.filter(search("apple")).filter(Pred::contains_fold("title", "FRUIT")), { 12, 23 } },
        { "a match or a fold", Fetch {}.filter(search("pear") | Pred::prefix_fold("title", "RED")), { 7, 12, 23, 40 } },
        { "not a match or a fold", Fetch {}.filter(!(search("apple") | Pred::contains_fold("title", "TEA"))), { 7, 15, 50, 70 } },
        { "rank is dropped, other keys stay", Fetch {}.filter(search("apple") & Pred::contains_fold("body", "")).sort(Sort::by_rank()).sort(Sort::desc("stars")),
            { 23, 40, 12, 31 } },
    };
    for (auto& c : cases) {
        auto ids = install_query<Note>(f.c(), Fetch(c.fetch)).try_ids();
        ASSERT_TRUE(ids.is_ok()) << c.why << ": " << ids.error().display();
        EXPECT_EQ(ids.value(), c.want) << c.why;
        f.c().set_unicode_fold(true);
        EXPECT_EQ(sorted(f.ids(Fetch(c.fetch))), sorted(c.want)) << c.why << ": the compiled query agrees";
        f.c().set_unicode_fold(false);
    }
}

} // namespace
