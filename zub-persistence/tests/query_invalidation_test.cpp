#include <gtest/gtest.h>

#include <zub_persistence/live_query.hpp>

#include "container_inner.hpp"
#include "query_state.hpp"
#include "support/container_fixture.hpp"

namespace {

using namespace zub_persistence;
using namespace test_support;
using Ids = std::vector<std::uint64_t>;

// Visited pages with pins as their children: a pin's "position"
// stands for the page it belongs to.
struct Library : ContainerFixture {
    Library()
    {
        RelationNames names;
        names.to_one.push_back({ RelInfo { "visited", "marks", "id", "pins", "id", "page", "position" }, std::string("added") });
        c().set_relation_names(std::move(names));
        for (std::uint64_t id = 1; id <= 4; ++id)
            c().insert(page(id));
        c().insert(Pin { 10, "u", "news", 2, 0 });
        c().insert(Pin { 11, "u", "mail", 3, 0 });
        EXPECT_TRUE(c().save().is_ok());
        (void)take_traced();
    }
    std::uint64_t visited_store() { return visited().number(); }
    std::uint64_t pin_store() { return pins().number(); }
};

Pred marked_as(std::string title) { return Pred::related(Quantifier {}, "visited", "marks", "pins", Pred::eq("title", Value::text(std::move(title)))); }

TEST(QueryInvalidation, WhichChangesMakeWhichQueriesStale)
{
    Library f;
    const std::uint64_t H = f.visited_store(), B = f.pin_store();
    struct Case {
        const char* why;
        Change change;
        bool title_query, related_query, raw_query;
    };
    Case cases[] = {
        { "a field the query does not read", { { H, 1, 7 }, "typed", Op::Set, std::nullopt }, false, false, true },
        { "a field the query filters by", { { H, 1, 7 }, "title", Op::Set, std::nullopt }, true, false, true },
        { "a field the query sorts by", { { H, 1, 7 }, "visits", Op::Set, std::nullopt }, true, false, true },
        { "a label that is no field of the table", { { H, 1, 7 }, "nothing", Op::Set, std::nullopt }, false, false, true },
        { "a set without a field", { { H, 1 }, "", Op::Set, std::nullopt }, true, true, true },
        { "insertion", { { H, 9 }, "create", Op::Insert, std::nullopt }, true, true, true },
        { "deletion", { { H, 1 }, "delete", Op::Delete, std::nullopt }, true, true, true },
        { "reordering the store", { { H, 1 }, "", Op::Move, std::nullopt }, false, false, true },
        { "the whole store", { { H }, "", Op::Set, std::nullopt }, true, true, true },
        { "the all-rows notice", { { H, ALL_ROWS }, "", Op::Set, std::nullopt }, false, false, false },
        { "an empty path", { {}, "", Op::Insert, std::nullopt }, false, false, false },
        { "a watched column of the related table", { { B, 10, 7 }, "title", Op::Set, std::nullopt }, false, true, false },
        { "a watched link field of the related table", { { B, 10, 7 }, "page", Op::Set, std::nullopt }, false, true, false },
        { "the related table's order column", { { B, 10, 7 }, "added", Op::Set, std::nullopt }, false, true, false },
        { "an unwatched column of the related table", { { B, 10, 7 }, "url", Op::Set, std::nullopt }, false, false, false },
        { "a row added to the related table", { { B, 12 }, "create", Op::Insert, std::nullopt }, false, true, false },
        { "a related row moved in its store", { { B, 12 }, "", Op::Move, std::nullopt }, false, false, false },
        { "the related store as a whole", { { B }, "", Op::Set, std::nullopt }, false, true, false },
        { "a store that is no table", { { 424242, 1 }, "create", Op::Insert, std::nullopt }, false, false, false },
        { "changes by the database itself count", { { H, 1 }, "external", Op::Delete, std::string("database") }, true, true, true },
    };
    auto titled = install_query<VisitedPage>(f.c(), Fetch {}.filter(Pred::eq("title", Value::text("t"))).sort(Sort::desc("visits")));
    auto related = install_query<VisitedPage>(f.c(), Fetch {}.filter(marked_as("news")));
    auto raw = query_raw<VisitedPage>(f.c(), "SELECT \"id\" FROM \"visited\"", {}, { "visited" });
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
    auto q = install_query<VisitedPage>(f.c(), Fetch {}.filter(marked_as("news")));
    auto watches = *q.state()->watches.borrow("test");
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_EQ(watches[0], (RelWatch { std::nullopt, { "page", "added" }, { "title" }, f.pin_store() }));
    f.pins().edit(11, "title", [](Pin& b) { b.title = "news"; });
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(q.try_ids().value(), (Ids { 2, 3 }));

    // From the child's side: a link column of the query's own table.
    auto child = install_query<Pin>(f.c(), Fetch {}.filter(Pred::related(Quantifier {}, "pins", "page", "visited", Pred::eq("title", Value::text("x")))));
    EXPECT_EQ(*child.state()->link_columns.borrow("test"), std::vector<std::string> { "position" });
    EXPECT_TRUE(child.try_ids().value().empty());
    f.visited().edit(3, "title", [](VisitedPage& p) { p.title = "x"; });
    EXPECT_TRUE(child.state()->stale);
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(child.try_ids().value(), Ids { 11 });
    f.pins().edit(10, "position", [](Pin& b) { b.position = 3; });
    EXPECT_TRUE(child.state()->stale) << "the link column moved the pin to another page";
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(child.try_ids().value(), (Ids { 10, 11 }));
}

TEST(QueryInvalidation, JoinAndForeignKeyDependenciesAreWatched)
{
    Library f;
    RelationNames names;
    names.joins.push_back(JoinInfo { "pins", "visited", "tags", "id", "visited", "id", "position", "added", std::string("tagged") });
    names.fks.push_back(FkInfo { "pins", "owner", "position", "visited", "id" });
    names.fks.push_back(FkInfo { "pins", "lost", "position", "nowhere", "id" });
    f.c().set_relation_names(std::move(names));
    auto joined = install_query<VisitedPage>(f.c(), Fetch {}.filter(Pred::related(Quantifier {}, "visited", "tagged", "visited", Pred::eq("url", Value::null()))));
    auto watches = *joined.state()->watches.borrow("test");
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_EQ(watches[0], (RelWatch { f.pin_store(), {}, { "url" }, f.visited_store() }));

    auto fk = install_query<Pin>(f.c(), Fetch {}.filter(Pred::related(Quantifier {}, "pins", "owner", "visited", Pred::eq("title", Value::text("t")))));
    watches = *fk.state()->watches.borrow("test");
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_EQ(watches[0], (RelWatch { std::nullopt, {}, { "title", "id" }, f.visited_store() }));
    EXPECT_EQ(fk.try_ids().value(), (Ids { 10, 11 }));

    auto lost = install_query<Pin>(f.c(), Fetch {}.filter(Pred::related(Quantifier {}, "pins", "lost", "nowhere", Pred::all())));
    EXPECT_TRUE(lost.state()->watches.borrow("test")->empty());
    EXPECT_EQ(*lost.state()->link_columns.borrow("test"), std::vector<std::string> { "position" });
    EXPECT_EQ(lost.try_ids().error().kind, DbErrorKind::Unsupported);

    // Any change of the join table makes the query stale, whatever it is.
    f.c().mark_queries_stale(Change { { f.pin_store(), 10 }, "", Op::Move, std::nullopt });
    EXPECT_TRUE(joined.state()->stale);
}

TEST(QueryInvalidation, RawQueriesFollowTheStatementsOfASave)
{
    Library f;
    auto raw = query_raw<VisitedPage>(f.c(), "SELECT \"id\" FROM \"visited\" WHERE \"typed\" > 0", {}, { "visited" });
    EXPECT_TRUE(raw.try_ids().value().empty());
    // Written behind the container's back, then a save that writes only pins.
    {
        auto loan = f.c().conn();
        exec_ok(*loan, "UPDATE \"visited\" SET \"typed\" = 1 WHERE \"id\" = 4");
    }
    f.pins().edit(10, "title", [](Pin& b) { b.title = "other"; });
    EXPECT_FALSE(raw.state()->stale) << "a table the raw query does not list";
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_TRUE(raw.try_ids().value().empty());
    // A save that writes the visited table requeries it, flags or not.
    f.visited().edit(1, "typed", [](VisitedPage& p) { p.typed = 0; });
    raw.state()->stale = false;
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(raw.try_ids().value(), Ids { 4 });
    EXPECT_EQ(raw.version(), 1u);
}

TEST(QueryInvalidation, RequeryPassesAndDroppedQueries)
{
    Library f;
    auto h = install_query<VisitedPage>(f.c(), Fetch {});
    auto b = install_query<Pin>(f.c(), Fetch {});
    auto related = install_query<VisitedPage>(f.c(), Fetch {}.filter(marked_as("mail")));
    {
        auto loan = f.c().conn();
        exec_ok(*loan, "DELETE FROM \"visited\" WHERE \"id\" = 1; DELETE FROM \"pins\" WHERE \"id\" = 11");
    }
    f.c().requery_tables({ "pins" });
    EXPECT_EQ(h.version(), 0u);
    EXPECT_EQ(b.version(), 1u);
    EXPECT_EQ(related.version(), 1u) << "it watches pins";
    f.c().requery_all();
    EXPECT_EQ(h.version(), 1u);
    EXPECT_EQ(h.try_ids().value(), (Ids { 2, 3, 4 }));

    auto inner = f.c().weak().lock();
    ASSERT_TRUE(inner);
    auto entries = [&] { return inner->live_queries.borrow("test")->size(); };
    std::weak_ptr<QueryState> weak;
    {
        auto dropped = install_query<VisitedPage>(f.c(), Fetch {});
        weak = dropped.state();
    }
    EXPECT_TRUE(weak.expired()) << "the container holds queries weakly";
    EXPECT_EQ(entries(), 4u);
    f.visited().edit(2, "title", [](VisitedPage& p) { p.title = "x"; });
    EXPECT_EQ(entries(), 3u) << "pruned at the next change";
}

} // namespace
