#include <gtest/gtest.h>

#include <zub_persistence/live_query.hpp>

#include "container_inner.hpp"
#include "query_state.hpp"
#include "support/container_fixture.hpp"

namespace {

using namespace zub_persistence;
using namespace test_support;
using Ids = std::vector<std::uint64_t>;

// Tracks with cues as their children: a cue's "place"
// stands for the track it belongs to.
struct Library : ContainerFixture {
    Library()
    {
        RelationNames names;
        names.to_one.push_back(
            { RelInfo { "tracks", "marks", "id", "cues", "id", "page", "place" }, std::string("queued_at") });
        c().set_relation_names(std::move(names));
        for (std::uint64_t id = 1; id <= 4; ++id)
            c().insert(page(id));
        c().insert(Cue { 10, "u", "news", 2, 0 });
        c().insert(Cue { 11, "u", "mail", 3, 0 });
        EXPECT_TRUE(c().save().is_ok());
        (void)take_traced();
    }
    std::uint64_t tracks_store() { return tracks().number(); }
    std::uint64_t cue_store() { return cues().number(); }
};

Pred marked_as(std::string title)
{
    return Pred::related(Quantifier {}, "tracks", "marks", "cues", Pred::eq("title", Value::text(std::move(title))));
}

TEST(QueryInvalidation, WhichChangesMakeWhichQueriesStale)
{
    Library f;
    const std::uint64_t H = f.tracks_store(), B = f.cue_store();
    struct Case {
        const char* why;
        Change change;
        bool title_query, related_query, raw_query;
    };
    Case cases[] = {
        { "a field the query does not read", { { H, 1, 7 }, "skips", Op::Set, std::nullopt }, false, false, true },
        { "a field the query filters by", { { H, 1, 7 }, "title", Op::Set, std::nullopt }, true, false, true },
        { "a field the query sorts by", { { H, 1, 7 }, "plays", Op::Set, std::nullopt }, true, false, true },
        { "a label that is no field of the table",
          { { H, 1, 7 }, "nothing", Op::Set, std::nullopt },
          false,
          false,
          true },
        { "a set without a field", { { H, 1 }, "", Op::Set, std::nullopt }, true, true, true },
        { "insertion", { { H, 9 }, "create", Op::Insert, std::nullopt }, true, true, true },
        { "deletion", { { H, 1 }, "delete", Op::Delete, std::nullopt }, true, true, true },
        { "reordering the store", { { H, 1 }, "", Op::Move, std::nullopt }, false, false, true },
        { "the whole store", { { H }, "", Op::Set, std::nullopt }, true, true, true },
        { "the all-rows notice", { { H, ALL_ROWS }, "", Op::Set, std::nullopt }, false, false, false },
        { "an empty path", { {}, "", Op::Insert, std::nullopt }, false, false, false },
        { "a watched column of the related table",
          { { B, 10, 7 }, "title", Op::Set, std::nullopt },
          false,
          true,
          false },
        { "a watched link field of the related table",
          { { B, 10, 7 }, "page", Op::Set, std::nullopt },
          false,
          true,
          false },
        { "the related table's order column",
          { { B, 10, 7 }, "queued_at", Op::Set, std::nullopt },
          false,
          true,
          false },
        { "an unwatched column of the related table",
          { { B, 10, 7 }, "path", Op::Set, std::nullopt },
          false,
          false,
          false },
        { "a row added to the related table", { { B, 12 }, "create", Op::Insert, std::nullopt }, false, true, false },
        { "a related row moved in its store", { { B, 12 }, "", Op::Move, std::nullopt }, false, false, false },
        { "the related store as a whole", { { B }, "", Op::Set, std::nullopt }, false, true, false },
        { "a store that is no table", { { 424242, 1 }, "create", Op::Insert, std::nullopt }, false, false, false },
        { "changes by the database itself count",
          { { H, 1 }, "external", Op::Delete, std::string("database") },
          true,
          true,
          true },
    };
    auto titled
        = install_query<Track>(f.c(), Fetch {}.filter(Pred::eq("title", Value::text("t"))).sort(Sort::desc("plays")));
    auto related = install_query<Track>(f.c(), Fetch {}.filter(marked_as("news")));
    auto raw = query_raw<Track>(f.c(), "SELECT \"id\" FROM \"tracks\"", {}, { "tracks" });
    EXPECT_EQ(related.try_ids().value(), Ids { 2 });
    for (const auto& c : cases) {
        for (auto* q : { &titled, &related, &raw }) {
            q->state()->stale = false;
            q->state()->stale_after_save = false;
        }
        f.c().mark_queries_stale(c.change);
        EXPECT_EQ(titled.state()->stale, c.title_query) << c.why;
        EXPECT_EQ(titled.state()->stale_after_save, c.title_query) << c.why;
        EXPECT_EQ(related.state()->stale, c.related_query) << c.why;
        EXPECT_EQ(raw.state()->stale, c.raw_query) << c.why;
        EXPECT_FALSE(raw.state()->stale_after_save) << c.why;
    }
}

TEST(QueryInvalidation, RelatedChangesReachTheAnswer)
{
    Library f;
    auto q = install_query<Track>(f.c(), Fetch {}.filter(marked_as("news")));
    auto watches = *q.state()->watches.borrow("test");
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_EQ(watches[0], (RelWatch { std::nullopt, { "page", "queued_at" }, { "title" }, f.cue_store() }));
    f.cues().edit(11, "title", [](Cue& b) { b.title = "news"; });
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(q.try_ids().value(), (Ids { 2, 3 }));

    // From the child's side: a link column of the query's own table.
    auto child = install_query<Cue>(
        f.c(),
        Fetch {}.filter(Pred::related(Quantifier {}, "cues", "page", "tracks", Pred::eq("title", Value::text("x")))));
    EXPECT_EQ(*child.state()->link_columns.borrow("test"), std::vector<std::string> { "place" });
    EXPECT_TRUE(child.try_ids().value().empty());
    f.tracks().edit(3, "title", [](Track& p) { p.title = "x"; });
    EXPECT_TRUE(child.state()->stale);
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(child.try_ids().value(), Ids { 11 });
    f.cues().edit(10, "place", [](Cue& b) { b.place = 3; });
    EXPECT_TRUE(child.state()->stale) << "the link column moved the cue to another page";
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(child.try_ids().value(), (Ids { 10, 11 }));
}

TEST(QueryInvalidation, JoinAndForeignKeyDependenciesAreWatched)
{
    Library f;
    RelationNames names;
    names.joins.push_back(
        JoinInfo { "cues", "tracks", "tags", "id", "tracks", "id", "place", "queued_at", std::string("tagged") });
    names.fks.push_back(FkInfo { "cues", "owner", "place", "tracks", "id" });
    names.fks.push_back(FkInfo { "cues", "lost", "place", "nowhere", "id" });
    f.c().set_relation_names(std::move(names));
    auto joined = install_query<Track>(
        f.c(),
        Fetch {}.filter(Pred::related(Quantifier {}, "tracks", "tagged", "tracks", Pred::eq("path", Value::null()))));
    auto watches = *joined.state()->watches.borrow("test");
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_EQ(watches[0], (RelWatch { f.cue_store(), {}, { "path" }, f.tracks_store() }));

    auto fk = install_query<Cue>(
        f.c(),
        Fetch {}.filter(Pred::related(Quantifier {}, "cues", "owner", "tracks", Pred::eq("title", Value::text("t")))));
    watches = *fk.state()->watches.borrow("test");
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_EQ(watches[0], (RelWatch { std::nullopt, {}, { "title", "id" }, f.tracks_store() }));
    EXPECT_EQ(fk.try_ids().value(), (Ids { 10, 11 }));

    auto lost = install_query<Cue>(
        f.c(), Fetch {}.filter(Pred::related(Quantifier {}, "cues", "lost", "nowhere", Pred::all())));
    EXPECT_TRUE(lost.state()->watches.borrow("test")->empty());
    EXPECT_EQ(*lost.state()->link_columns.borrow("test"), std::vector<std::string> { "place" });
    EXPECT_EQ(lost.try_ids().error().kind, DbErrorKind::Unsupported);

    // Any change of the join table makes the query stale, whatever it is.
    f.c().mark_queries_stale(Change { { f.cue_store(), 10 }, "", Op::Move, std::nullopt });
    EXPECT_TRUE(joined.state()->stale);
}

TEST(QueryInvalidation, RawQueriesFollowTheStatementsOfASave)
{
    Library f;
    auto raw = query_raw<Track>(f.c(), "SELECT \"id\" FROM \"tracks\" WHERE \"skips\" > 0", {}, { "tracks" });
    EXPECT_TRUE(raw.try_ids().value().empty());
    // Written behind the container's back, then a save that writes only cues.
    {
        auto loan = f.c().conn();
        exec_ok(*loan, "UPDATE \"tracks\" SET \"skips\" = 1 WHERE \"id\" = 4");
    }
    f.cues().edit(10, "title", [](Cue& b) { b.title = "other"; });
    EXPECT_FALSE(raw.state()->stale) << "a table the raw query does not list";
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_TRUE(raw.try_ids().value().empty());
    // A save that writes the tracks table requeries it, flags or not.
    f.tracks().edit(1, "skips", [](Track& p) { p.skips = 0; });
    raw.state()->stale = false;
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(raw.try_ids().value(), Ids { 4 });
    EXPECT_EQ(raw.version(), 1u);
}

TEST(QueryInvalidation, RequeryPassesAndDroppedQueries)
{
    Library f;
    auto h = install_query<Track>(f.c(), Fetch {});
    auto b = install_query<Cue>(f.c(), Fetch {});
    auto related = install_query<Track>(f.c(), Fetch {}.filter(marked_as("mail")));
    {
        auto loan = f.c().conn();
        exec_ok(*loan, "DELETE FROM \"tracks\" WHERE \"id\" = 1; DELETE FROM \"cues\" WHERE \"id\" = 11");
    }
    f.c().requery_tables({ "cues" });
    EXPECT_EQ(h.version(), 0u);
    EXPECT_EQ(b.version(), 1u);
    EXPECT_EQ(related.version(), 1u) << "it watches cues";
    f.c().requery_all();
    EXPECT_EQ(h.version(), 1u);
    EXPECT_EQ(h.try_ids().value(), (Ids { 2, 3, 4 }));

    auto inner = f.c().weak().lock();
    ASSERT_TRUE(inner);
    auto entries = [&] { return inner->live_queries.borrow("test")->size(); };
    std::weak_ptr<QueryState> weak;
    {
        auto dropped = install_query<Track>(f.c(), Fetch {});
        weak = dropped.state();
    }
    EXPECT_TRUE(weak.expired()) << "the container holds queries weakly";
    EXPECT_EQ(entries(), 4u);
    f.tracks().edit(2, "title", [](Track& p) { p.title = "x"; });
    EXPECT_EQ(entries(), 3u) << "pruned at the next change";
}

} // namespace
