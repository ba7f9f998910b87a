#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "visit.hpp"

#include <zub_model/change.hpp>
#include <zub_model/store.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>

using namespace zub_model;
namespace rx = zub_reactive;

namespace {

using zub_model::testing::Visit;

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { scope = rx::Scope::root().create_child(); }
    void TearDown() override
    {
        scope.dispose();
        rx::flush_sync();
    }

    // An effect in the test's scope counting its runs.
    template <class F>
    void effect(int& runs, F read)
    {
        scope.enter([&] {
            rx::Effect::create([&runs, read] {
                ++runs;
                read();
            });
        });
    }

    rx::Scope scope;
};

} // namespace

TEST_F(StoreTest, PopulateReplacesInPlaceAndBulkEditsAnnounceNothing)
{
    Store<Visit> store(Keyed<Visit>({ { 1, "a", 0 }, { 2, "b", 0 } }));
    std::vector<Change> seen;
    auto sink = install_change_sink([&](const Change& c) { seen.push_back(c); });

    store.populate({ { 2, "b2", 0 }, { 3, "c", 0 }, { 3, "c2", 0 } });
    EXPECT_EQ(store.keys(), (std::vector<std::uint64_t> { 1, 2, 3 }));
    EXPECT_EQ(store.with_untracked([](const Keyed<Visit>& c) { return c.find(3)->title; }), "c2");
    EXPECT_EQ(store.version(), 1u);

    EXPECT_EQ(store.depopulate_many({ 9 }), 0u);
    EXPECT_EQ(store.version(), 1u) << "nothing removed: no version bump";
    EXPECT_EQ(store.depopulate_many({}), 0u);
    EXPECT_EQ(store.depopulate_many({ 1, 3 }), 2u);
    EXPECT_EQ(store.keys(), (std::vector<std::uint64_t> { 2 }));
    EXPECT_EQ(store.version(), 2u);
    store.dispose_contents();
    EXPECT_EQ(store.len(), 0u);
    EXPECT_EQ(store.version(), 2u);
    EXPECT_TRUE(seen.empty());
    remove_change_sink(sink);
}

TEST_F(StoreTest, FieldWritesWakeTheFieldRecordAndStoreOnly)
{
    Store<Visit> store(Keyed<Visit>({ { 1, "a", 0 }, { 2, "b", 0 } }));
    auto title = store.elem(1).field<&Visit::title>();
    auto visits = store.elem(1).field<&Visit::visits>();
    auto other_title = store.elem(2).field<&Visit::title>();

    int title_runs = 0, visits_runs = 0, record_runs = 0, store_runs = 0, other_runs = 0;
    effect(title_runs, [title] { title.get(); });
    effect(visits_runs, [visits] { visits.get(); });
    Path record { store.node(), 1 };
    effect(record_runs, [record] { track(record); });
    Path whole { NodeId::root(), store.key() };
    effect(store_runs, [whole] { track(whole); });
    effect(other_runs, [other_title] { other_title.get(); });
    rx::flush_sync();

    title.set("new");
    rx::flush_sync();
    EXPECT_EQ(title.get_untracked(), "new");
    EXPECT_EQ(title_runs, 2);
    EXPECT_EQ(visits_runs, 1) << "another field of the same record";
    EXPECT_EQ(record_runs, 2);
    EXPECT_EQ(store_runs, 2);
    EXPECT_EQ(other_runs, 1) << "another record";

    visits.update([](std::int64_t& v) { v += 5; });
    rx::flush_sync();
    EXPECT_EQ(visits_runs, 2);
    EXPECT_EQ(title_runs, 2);
    EXPECT_EQ(record_runs, 3);
}

TEST_F(StoreTest, ChangesCarryComponentsValuesAndAuthor)
{
    Store<Visit> store(Keyed<Visit>({ { 7, "a", 1 } }));
    std::vector<Change> seen;
    auto sink = install_change_sink([&](const Change& c) { seen.push_back(c); });
    auto title = store.elem(7).field<&Visit::title>();

    title.set("b"); // values not wanted
    want_values_standing(true);
    with_author("database", [&] { title.set("c"); });
    want_values_standing(false);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].components, (std::vector<std::uint64_t> { store.key(), 7, field_key("title") }));
    EXPECT_EQ(seen[0].prior, nullptr);
    EXPECT_EQ(seen[0].author, nullptr);
    EXPECT_STREQ(seen[1].label, "title");
    EXPECT_EQ(*value_as<std::string>(seen[1].prior), "b");
    EXPECT_EQ(*value_as<std::string>(seen[1].value), "c");
    EXPECT_STREQ(seen[1].author, "database");
    EXPECT_EQ(current_author(), nullptr);

    // A record that is absent: nothing applied, nothing announced, no version bump.
    auto missing = store.elem(99).field<&Visit::title>();
    std::uint64_t version = store.version();
    missing.set("x");
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(store.version(), version);
    remove_change_sink(sink);
}

TEST_F(StoreTest, RestructureAnnouncesRecordAndCollection)
{
    Store<Visit> store;
    std::vector<Change> seen;
    auto sink = install_change_sink([&](const Change& c) { seen.push_back(c); });
    int membership_runs = 0;
    Path collection { store.node(), COLLECTION_KEY };
    effect(membership_runs, [collection] { track(collection); });
    rx::flush_sync();

    want_values_standing(true);
    store.restructure("insert", Op::Insert, 5, [](Keyed<Visit>& c) {
        c.items.push_back({ 5, "x", 0 });
        c.stale = true;
    });
    want_values_standing(false);
    rx::flush_sync();

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].components, (std::vector<std::uint64_t> { store.key(), 5 }));
    EXPECT_EQ(seen[0].op, Op::Insert);
    EXPECT_EQ(value_as<Visit>(seen[0].value)->title, "x");
    EXPECT_EQ(*value_as<std::size_t>(seen[0].prior), 0u);
    EXPECT_EQ(seen[1].components, (std::vector<std::uint64_t> { store.key(), COLLECTION_KEY }));
    EXPECT_EQ(seen[1].value, nullptr);
    EXPECT_EQ(membership_runs, 2);
    EXPECT_EQ(store.with_untracked([](const Keyed<Visit>& c) { return c.position(5); }), 0u);
    remove_change_sink(sink);
}

TEST_F(StoreTest, DisposedReaderFreesItsNodesAndObservationFollows)
{
    Store<Visit> store(Keyed<Visit>({ { 1, "a", 0 } }));
    EXPECT_FALSE(store.is_observed(1));
    std::size_t before = observed_paths();

    rx::Scope reader = scope.create_child();
    auto title = store.elem(1).field<&Visit::title>();
    NodeId record_node = title.path().parent;
    int runs = 0;
    reader.enter([&] {
        rx::Effect::create([&runs, title] {
            ++runs;
            title.get();
        });
    });
    EXPECT_EQ(observed_paths(), before + 1);
    EXPECT_TRUE(store.is_observed(1));

    reader.dispose();
    rx::flush_sync();
    EXPECT_EQ(observed_paths(), before);
    EXPECT_FALSE(is_current(record_node)) << "nothing else keeps the record node";
    EXPECT_FALSE(store.is_observed(1));

    title.set("b"); // re-interns with a new generation
    EXPECT_EQ(title.get_untracked(), "b");
    NodeId again = title.path().parent;
    EXPECT_TRUE(is_current(again));
    EXPECT_EQ(again.index, record_node.index);
    EXPECT_NE(again.generation, record_node.generation);
}

TEST_F(StoreTest, RereadingSubscribesOnlyToTheLatestRun)
{
    Store<Visit> store(Keyed<Visit>({ { 1, "a", 0 } }));
    auto title = store.elem(1).field<&Visit::title>();
    auto visits = store.elem(1).field<&Visit::visits>();
    bool read_title = true;
    int runs = 0;
    effect(runs, [&read_title, title, visits] {
        if (read_title)
            title.get();
        else
            visits.get();
    });
    read_title = false;
    title.set("b");
    rx::flush_sync();
    EXPECT_EQ(runs, 2);
    title.set("c");
    rx::flush_sync();
    EXPECT_EQ(runs, 2) << "the latest run read visits only";
    visits.set(3);
    rx::flush_sync();
    EXPECT_EQ(runs, 3);
}

TEST(Changes, SinksAuthorsAndAnnouncements)
{
    std::vector<std::string> order;
    std::uint64_t b = 0;
    std::uint64_t a = install_change_sink([&](const Change&) {
        order.push_back("a");
        remove_change_sink(a);
    });
    b = install_change_sink([&](const Change& c) {
        order.push_back("b");
        EXPECT_EQ(c.op, Op::Set);
        EXPECT_EQ(c.prior, nullptr);
    });
    announce({ 999, 1, 2 }, "edit");
    announce({ 999, 1, 2 }, "edit");
    EXPECT_EQ(order, (std::vector<std::string> { "a", "b", "b" })) << "a removed itself; b still got the first change";
    remove_change_sink(b);
    remove_change_sink(b);
    EXPECT_FALSE(sinks_active());
    announce({}, "nothing");

    try {
        with_author("database", [] { throw std::runtime_error("boom"); });
    } catch (const std::exception&) {
    }
    EXPECT_EQ(current_author(), nullptr) << "restored after a throw";

    want_values_standing(false);
    want_values_standing(false);
    EXPECT_FALSE(values_wanted());

    Change c;
    c.components = { 1, 2 };
    c.label = "title";
    c.prior = share_value(std::string("secret"));
    c.author = "undo";
    EXPECT_EQ(c.debug_text(),
              "Change { components: [1, 2], label: \"title\", op: Set, prior: Some(..), value: None, author: Some(\"undo\") }");
}

TEST(Records, FieldTableGivesUndoAccess)
{
    Visit v { 1, "t", 3 };
    EXPECT_EQ(*value_as<std::string>(read_field(v, "title")), "t");
    EXPECT_EQ(read_field(v, "nope"), nullptr);
    EXPECT_TRUE(apply_field(v, "last_visit", share_value(std::int64_t { 9 })));
    EXPECT_EQ(v.visits, 9);
    EXPECT_FALSE(apply_field(v, "last_visit", share_value(std::string("nine")))) << "value of another type";
    EXPECT_FALSE(apply_field(v, "nope", share_value(std::int64_t { 1 })));
    static_assert(field_desc<&Visit::visits>().key == field_key("last_visit"));
}
