#include <gtest/gtest.h>

#include <zub_persistence/query_signals.hpp>
#include <zub_reactive/reaction.hpp>

#include "support/bound_fixture.hpp"

using namespace zub_persistence;
using namespace test_support;
using MOp = zub_model::Op;
using zub_model::COLLECTION_KEY;
using zub_model::field_key;

namespace {

struct BindingTest : ::testing::Test {
    BoundFixture f;
    std::uint64_t id() { return f.tracks().key(); }
    // Three resident tracks, loaded silently.
    void load_three()
    {
        auto loaded = f.tracks_hooks().populate({ BoundFixture::row(BoundFixture::page(1)),
                                                  BoundFixture::row(BoundFixture::page(2)),
                                                  BoundFixture::row(BoundFixture::page(3)) });
        ASSERT_TRUE(loaded.is_ok());
        EXPECT_EQ(loaded.value(), (std::vector<std::uint64_t> { 1, 2, 3 }));
    }
};

} // namespace

TEST_F(BindingTest, ReadsAndSilentLoading)
{
    auto hooks = f.tracks_hooks();
    auto v0 = f.tracks().version();
    load_three();
    EXPECT_TRUE(f.take_seen().empty()) << "loading announces nothing";
    EXPECT_EQ(f.tracks().version(), v0 + 1);
    EXPECT_EQ(hooks.keys(), (std::vector<std::uint64_t> { 1, 2, 3 }));
    EXPECT_EQ(hooks.len(), 3u);
    EXPECT_TRUE(hooks.contains(2));
    EXPECT_FALSE(hooks.contains(9));
    EXPECT_EQ(hooks.row_of(2), BoundFixture::page(2).to_row());
    EXPECT_EQ(hooks.row_of(9), std::nullopt);
    auto all = hooks.all_rows();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].first, 3u);
    EXPECT_EQ(all[2].second, BoundFixture::page(3).to_row());

    // A row that does not decode stores nothing, even after good rows.
    ValueRow bad({ Value::integer(4), Value::blob({ 0 }) });
    auto r = hooks.populate({ BoundFixture::row(BoundFixture::page(5)), bad });
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().kind, DbErrorKind::Decode);
    EXPECT_EQ(hooks.len(), 3u);
}

TEST_F(BindingTest, EvictionSkipsObservedRowsAndTakesTheNextCandidates)
{
    load_three();
    auto hooks = f.tracks_hooks();
    auto scope = zub_reactive::Scope::root().create_child();
    auto store = f.tracks();
    scope.enter([&] { zub_reactive::Effect::create([store] { (void)store.elem(1).field<&Track::title>().get(); }); });
    zub_reactive::flush_sync();
    EXPECT_TRUE(store.is_observed(1));
    EXPECT_EQ(hooks.evict({ 1, 2, 3 }, 1), 1u);
    EXPECT_EQ(hooks.keys(), (std::vector<std::uint64_t> { 1, 3 }));
    EXPECT_TRUE(f.take_seen().empty()) << "eviction is silent";
    scope.dispose();
    zub_reactive::flush_sync();
    EXPECT_EQ(hooks.evict({ 1, 3 }, 5), 2u) << "no longer observed";
}

TEST_F(BindingTest, RefreshAppliesTheFileAsChangesOfTheDatabase)
{
    const std::uint64_t s = f.tracks().key();
    auto renamed = BoundFixture::page(2, "renamed");
    auto p4 = BoundFixture::page(4);
    struct Case {
        const char* why;
        std::vector<ValueRow> rows;
        bool changed;
        std::vector<Seen> seen;
        std::vector<std::uint64_t> keys;
    };
    const std::optional<std::string> db("database");
    std::vector<Case> cases = {
        { "rows equal to the residents change nothing", { BoundFixture::row(BoundFixture::page(1)), BoundFixture::row(BoundFixture::page(2)), BoundFixture::row(BoundFixture::page(3)) },
            false, {}, { 1, 2, 3 } },
        { "one changed title is one set on its field path", { BoundFixture::row(BoundFixture::page(1)), BoundFixture::row(renamed), BoundFixture::row(BoundFixture::page(3)) },
            true, { { { s, 2, field_key("title") }, "title", MOp::Set, db } }, { 1, 2, 3 } },
        { "a row that was not resident is appended",
            { BoundFixture::row(p4), BoundFixture::row(BoundFixture::page(1)), BoundFixture::row(BoundFixture::page(2)), BoundFixture::row(BoundFixture::page(3)) }, true,
            { { { s, 4 }, "external", MOp::Insert, db }, { { s, COLLECTION_KEY }, "external", MOp::Insert, db } }, { 1, 2, 3, 4 } },
        { "no rows: every resident is deleted, in list order", {}, true,
            { { { s, 1 }, "external", MOp::Delete, db }, { { s, COLLECTION_KEY }, "external", MOp::Delete, db }, { { s, 2 }, "external", MOp::Delete, db },
                { { s, COLLECTION_KEY }, "external", MOp::Delete, db }, { { s, 3 }, "external", MOp::Delete, db }, { { s, COLLECTION_KEY }, "external", MOp::Delete, db } },
            {} },
        { "a row that fails to decode writes nothing", { BoundFixture::row(renamed), ValueRow({ Value::integer(3), Value::integer(5) }) }, false, {}, { 1, 2, 3 } },
    };
    for (auto& c : cases) {
        f.tracks().dispose_contents();
        load_three();
        f.take_seen();
        auto version = f.tracks().version();
        auto r = f.tracks_hooks().refresh(c.rows);
        if (std::string_view(c.why).find("decode") != std::string_view::npos) {
            ASSERT_TRUE(r.is_error()) << c.why;
            EXPECT_EQ(r.error().kind, DbErrorKind::Decode) << c.why;
            EXPECT_EQ(f.tracks_hooks().row_of(2), BoundFixture::page(2).to_row()) << c.why;
        } else {
            ASSERT_TRUE(r.is_ok()) << c.why;
            EXPECT_EQ(r.value(), c.changed) << c.why;
        }
        EXPECT_EQ(f.take_seen(), c.seen) << c.why;
        EXPECT_EQ(f.tracks().keys(), c.keys) << c.why;
        if (!c.changed) {
            EXPECT_EQ(f.tracks().version(), version) << c.why << ": an unchanged refresh leaves the version";
        }
    }
    EXPECT_FALSE(f.c().has_unsaved_edits()) << "the database's changes are never pending edits";
    EXPECT_EQ(zub_model::current_author(), nullptr) << "the previous author is back";
}

TEST_F(BindingTest, ChangedColumnsCompareKindAndValue)
{
    const TableDecl& d = Track::declaration();
    auto row = BoundFixture::page(1).to_row();
    struct Case {
        const char* why;
        std::vector<Value> other;
        std::vector<std::size_t> changed;
    };
    auto with = [&](std::size_t i, Value v) {
        auto r = row;
        r[i] = std::move(v);
        return r;
    };
    std::vector<Case> cases = {
        { "same row", row, {} },
        { "an integer column as real is another kind", with(3, Value::real(1.0)), { 3 } },
        { "text bytes differ", with(2, Value::text("T")), { 2 } },
        { "a short row reads NULL past its end", std::vector<Value>(row.begin(), row.begin() + 5), { 5, 6 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(changed_columns(d, row, c.other), c.changed) << c.why;
    std::vector<Value> reals { Value::real(0.0) }, negative { Value::real(-0.0) };
    EXPECT_TRUE(changed_columns(d, reals, negative).empty()) << "reals compare numerically";
}

TEST_F(BindingTest, ContainerInsertAndDeleteCarryValuesWhileCaptureIsOn)
{
    const std::uint64_t s = f.tracks().key();
    f.c().insert(BoundFixture::page(1));
    ASSERT_EQ(f.changes.size(), 2u);
    EXPECT_EQ(f.changes[0].prior, nullptr) << "no values without capture";
    EXPECT_EQ(f.changes[0].value, nullptr);
    EXPECT_EQ(f.take_seen(), (std::vector<Seen> { { { s, 1 }, "create", MOp::Insert, std::nullopt }, { { s, COLLECTION_KEY }, "create", MOp::Insert, std::nullopt } }))
        << "the caller set no author";
    f.c().insert(BoundFixture::page(2));
    f.c().insert(BoundFixture::page(3));
    f.changes.clear();

    zub_model::want_values_standing(true);
    f.c().insert(BoundFixture::page(4));
    ASSERT_TRUE(f.c().remove<Track>(2).is_ok());
    zub_model::want_values_standing(false);
    ASSERT_EQ(f.changes.size(), 4u);
    const auto& inserted = f.changes[0];
    EXPECT_EQ(*zub_model::value_as<std::size_t>(inserted.prior), 3u) << "position after the insertion";
    EXPECT_EQ(zub_model::value_as<Track>(inserted.value)->id, 4u);
    EXPECT_EQ(f.changes[1].prior, nullptr) << "the all-rows notice carries no values";
    const auto& deleted = f.changes[2];
    EXPECT_EQ(deleted.label, std::string("delete"));
    EXPECT_EQ(zub_model::value_as<Track>(deleted.prior)->id, 2u);
    EXPECT_EQ(*zub_model::value_as<std::size_t>(deleted.value), 1u) << "position before the removal";
    EXPECT_EQ(f.tracks().keys(), (std::vector<std::uint64_t> { 1, 3, 4 }));

    EXPECT_EQ(f.c().dirty_state_of(s, 4), (DirtyRow { DirtyRow::Kind::Inserted, {} }));
    EXPECT_EQ(f.c().dirty_state_of(s, 2), (DirtyRow { DirtyRow::Kind::Deleted, {} }));
}

TEST_F(BindingTest, SavedRowsRoundTripThroughTheFile)
{
    f.c().insert(BoundFixture::page(1));
    f.c().insert(BoundFixture::page(2));
    ASSERT_TRUE(f.c().save().is_ok());
    f.exec("UPDATE tracks SET plays = 9 WHERE id = 1; INSERT INTO tracks VALUES (7, 'u7', 't7', 1, 0, 0, 0);");
    f.take_seen();
    auto changed = f.c().refresh_resident_in(std::nullopt);
    ASSERT_TRUE(changed.is_ok());
    EXPECT_TRUE(changed.value());
    EXPECT_EQ(f.take_seen(),
              (std::vector<Seen> {
                  { { f.tracks().key(), 1, field_key("plays") }, "plays", MOp::Set, std::string("database") } }))
        << "rows the store never held are not read in";
    auto got = f.c().try_get<Track>(7);
    ASSERT_TRUE(got.is_ok());
    ASSERT_TRUE(got.value().has_value());
    EXPECT_EQ(got.value()->value()->title, "t7");
    EXPECT_FALSE(f.c().has_unsaved_edits());
}

TEST(QueryState, SignalsOutliveTheScopeTheyWereMadeIn)
{
    auto scope = zub_reactive::Scope::root().create_child();
    QuerySignals signals = scope.enter([] { return install_state(); });
    scope.dispose();
    ASSERT_TRUE(signals.version.is_live());
    ASSERT_TRUE(signals.error.is_live());
    EXPECT_EQ(signals.version.get_untracked(), 0u);
    EXPECT_EQ(signals.error.get_untracked(), std::nullopt);
    signals.version.set(1);
    EXPECT_EQ(signals.version.get_untracked(), 1u);
    signals.dispose();
    EXPECT_FALSE(signals.version.is_live());
    EXPECT_FALSE(signals.error.is_live());
}
