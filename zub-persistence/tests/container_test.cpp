#include <gtest/gtest.h>

#include "support/container_fixture.hpp"
#include "support/failing_conn.hpp"

using namespace zub_persistence;
using namespace test_support;

namespace {
std::vector<std::uint64_t> path(std::initializer_list<std::uint64_t> p) { return p; }
} // namespace

TEST(Container, OpensWithNoTypes)
{
    ScopedHub hub;
    auto r = ModelContainer::open_with(Sqlite::in_memory(), Schema(), MigrationPlan {});
    ASSERT_TRUE(r.is_ok());
    EXPECT_FALSE(r.value().data_version()) << "an in-memory database reads no data version";
    EXPECT_EQ(hub->sinks.size(), 1u);
}

TEST(Container, FileDatabaseReadsItsDataVersionAndDropRemovesTheSink)
{
    TempDir dir;
    {
        ContainerFixture f(file_in(dir, "a.db"));
        EXPECT_TRUE(f.c().data_version());
        EXPECT_EQ(f.hub->sinks.size(), 1u);
        f.container.reset();
        EXPECT_TRUE(f.hub->sinks.empty());
    }
}

TEST(Container, RegisteringATypeTwiceSucceeds)
{
    ScopedHub hub;
    auto r = ModelContainer::open_with(Sqlite::in_memory(),
                                       Schema().with<Track>(test_store<Track>()).with<Track>(test_store<Track>()),
                                       MigrationPlan {});
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.value().cache<Track>()->len(), 0u);
}

TEST(Container, ASecondTypeFailingLeavesNoContainerButTheFirstTable)
{
    TempDir dir;
    {
        auto conn = Sqlite::file(file_in(dir, "a.db")).open().value();
        exec_ok(*conn, "CREATE TABLE cues (id TEXT PRIMARY KEY)");
    }
    ScopedHub hub;
    auto r = ModelContainer::open_with(Sqlite::file(file_in(dir, "a.db")),
                                       Schema().with<Track>(test_store<Track>()).with<Cue>(test_store<Cue>()),
                                       MigrationPlan {});
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().kind, DbErrorKind::Schema);
    EXPECT_TRUE(hub->sinks.empty());
    auto conn = Sqlite::file(file_in(dir, "a.db")).open().value();
    EXPECT_TRUE(table_exists(*conn, "tracks").value());
}

TEST(Container, UnattachedTypeStopsTheProcess)
{
    ScopedHub hub;
    auto c = ModelContainer::open_with(Sqlite::in_memory(), Schema(), MigrationPlan {}).value();
    EXPECT_DEATH(c.cache<Track>(), "model `tracks` is not in this container's schema!");
}

TEST(Container, ChangesBecomeDirtyRowsByTheirOperation)
{
    ContainerFixture f;
    auto& h = f.tracks();
    auto store = h.number();
    f.c().insert(ContainerFixture::page(1));
    h.edit(1, "title", [](Track& p) { p.title = "x"; });
    EXPECT_EQ(f.c().dirty_state_of(store, 1), (DirtyRow { DirtyRow::Kind::Inserted, {} })) << "a set after an insert keeps it inserted";
    ASSERT_TRUE(f.c().remove<Track>(1).is_ok());
    EXPECT_EQ(f.c().dirty_state_of(store, 1)->kind, DirtyRow::Kind::Deleted);
    f.c().insert(ContainerFixture::page(1));
    EXPECT_EQ(f.c().dirty_state_of(store, 1)->kind, DirtyRow::Kind::Inserted);

    f.hub->announce(path({ store, 2, 7 }), "title", Op::Set);
    f.hub->announce(path({ store, 2, 7 }), "title", Op::Set);
    f.hub->announce(path({ store, 2, 7 }), "plays", Op::Set);
    f.hub->announce(path({ store, 3 }), "", Op::Set);
    EXPECT_EQ(f.c().dirty_state_of(store, 2), (DirtyRow { DirtyRow::Kind::Changed, { "title", "plays" } }));
    EXPECT_EQ(f.c().dirty_state_of(store, 3), (DirtyRow { DirtyRow::Kind::Changed, {} })) << "a set on the row itself names no field";
    f.hub->announce(path({ store, ALL_ROWS }), "", Op::Insert);
    f.hub->announce(path({ 424242, 1 }), "", Op::Insert);
    f.hub->announce({}, "", Op::Insert);
    auto rows = f.c().dirty_rows_of(store);
    ASSERT_EQ(rows.size(), 3u) << "all-rows paths, unknown stores and empty paths are ignored";
    EXPECT_EQ(rows[0].first, 1u);
    EXPECT_EQ(rows[1].first, 2u);
    EXPECT_FALSE(f.c().dirty_state_of(424242, 1));
}

TEST(Container, DirtyRowsKeepOneStateEachWhileTheirIndexGrows)
{
    // Two tables' rows interleaved, enough of them to grow the row index many
    // times, with rows deleted, some inserted again, and fields set on others.
    TablesRegistry tables { { 7, TableHooks {} }, { 8, TableHooks {} } };
    constexpr std::uint64_t N = 5000;
    auto spread = [](std::uint64_t r) { return r * 0x9E3779B97F4A7C15ull; };
    DirtyState d;
    for (std::uint64_t r = 1; r <= N; ++r) {
        d.note(Change { { 7, r }, "", Op::Insert, std::nullopt }, tables);
        d.note(Change { { 8, spread(r), 7 }, "title", Op::Set, std::nullopt }, tables);
    }
    for (std::uint64_t r = 4; r <= N; r += 4)
        d.note(Change { { 7, r }, "", Op::Delete, std::nullopt }, tables);
    for (std::uint64_t r = 1; r <= N; ++r) {
        if (r % 8 == 0)
            d.note(Change { { 7, r }, "", Op::Insert, std::nullopt }, tables);
        d.note(Change { { 8, spread(r), 7 }, "plays", Op::Set, std::nullopt }, tables);
        d.note(Change { { 8, spread(r), 7 }, "title", Op::Set, std::nullopt }, tables);
    }

    ASSERT_EQ(d.order.size(), 2 * N);
    ASSERT_EQ(d.rows.size(), 2 * N);
    ASSERT_EQ(d.by_table[7].size(), N);
    for (std::uint64_t r = 1; r <= N; ++r) {
        SCOPED_TRACE(r);
        ASSERT_EQ(d.order[2 * (r - 1)], (RowId { 7, r })) << "each row once, where it first became dirty";
        ASSERT_EQ(d.order[2 * (r - 1) + 1], (RowId { 8, spread(r) }));
        ASSERT_EQ(d.by_table[7][r - 1], r);
        auto inserted = d.rows.find(RowId { 7, r });
        ASSERT_NE(inserted, d.rows.end());
        EXPECT_EQ(inserted->first, (RowId { 7, r }));
        EXPECT_EQ(inserted->second.kind, r % 4 == 0 && r % 8 != 0 ? DirtyRow::Kind::Deleted : DirtyRow::Kind::Inserted);
        auto changed = d.rows.find(RowId { 8, spread(r) });
        ASSERT_NE(changed, d.rows.end());
        EXPECT_EQ(changed->second, (DirtyRow { DirtyRow::Kind::Changed, { "title", "plays" } }));
    }
    EXPECT_EQ(d.rows.count(RowId { 7, N + 1 }), 0u);
    EXPECT_EQ(d.rows.count(RowId { 8, 1 }), 0u) << "the same row key of another table";
    EXPECT_EQ(d.rows.count(RowId { 9, 1 }), 0u);
}

TEST(Container, DatabaseAuthoredChangesOnlyMakeQueriesStale)
{
    ContainerFixture f;
    auto listener = std::make_shared<RecordingListener>();
    f.c().set_query_listener(listener);
    auto store = f.tracks().number();
    f.hub->with_author("database", [&] { f.hub->announce(path({ store, 5, 7 }), "title", Op::Set); });
    EXPECT_FALSE(f.c().has_unsaved_edits());
    ASSERT_EQ(listener->stale.size(), 1u);
    f.hub->with_author("user", [&] { f.hub->announce(path({ store, 5, 7 }), "title", Op::Set); });
    EXPECT_TRUE(f.c().has_unsaved_edits());
    EXPECT_EQ(listener->stale.size(), 2u);
}

TEST(Container, TurnEndSavesOnlyWhenDirtyAndOnlyWhileLive)
{
    ContainerFixture f;
    f.take_traced();
    f.c().turn_end();
    EXPECT_TRUE(f.take_traced().empty());
    f.c().insert(ContainerFixture::page(1));
    f.c().set_live(false);
    f.c().turn_end();
    EXPECT_TRUE(f.c().has_unsaved_edits());
    f.c().set_live(true);
    f.c().turn_end();
    EXPECT_FALSE(f.c().has_unsaved_edits());
    EXPECT_EQ(f.file_scalar("SELECT count(*) FROM tracks"), Value::integer(1));
}

TEST(Records, TryGetFaultsInOnlyWhatIsMissing)
{
    ContainerFixture f;
    {
        auto loan = f.c().conn();
        exec_ok(*loan, "INSERT INTO tracks VALUES (7, 'u7', 'seven', 1, 0, 5, 4)");
    }
    f.take_traced();
    auto got = f.c().try_get<Track>(7).value();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->value()->title, "seven");
    EXPECT_FALSE(f.take_traced().empty());
    EXPECT_TRUE(f.c().try_get<Track>(7).value());
    EXPECT_TRUE(f.take_traced().empty()) << "a resident record costs no read";
    EXPECT_FALSE(f.c().try_get<Track>(99).value()) << "absent everywhere: no element, no error";
    EXPECT_FALSE(f.c().has_unsaved_edits()) << "loading announces nothing";

    f.c().insert(ContainerFixture::page(8));
    f.take_traced();
    EXPECT_TRUE(f.c().try_get<Track>(8).value());
    EXPECT_TRUE(f.take_traced().empty());
}

TEST(Records, TryGetReportsConversionErrorsAndLoadsNothing)
{
    ContainerFixture f;
    // The STRICT table would refuse a blob title, so a looser table takes its place.
    {
        auto loan = f.c().conn();
        exec_ok(*loan,
                "CREATE TABLE raw (id INTEGER PRIMARY KEY, path ANY, title ANY, plays ANY, skips ANY, last_played ANY, "
                "first_played ANY) STRICT;"
                "INSERT INTO raw VALUES (3, 'u', X'00', 0, 0, 0, 0);");
    }
    {
        auto loan = f.c().conn();
        exec_ok(*loan, "ALTER TABLE tracks RENAME TO tracks_real; ALTER TABLE raw RENAME TO tracks;");
    }
    auto r = f.c().try_get<Track>(3);
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().display(), "Decode: expected TEXT, found Blob([0])");
    EXPECT_EQ(f.tracks().len(), 0u);
}

TEST(Records, EvictionSparesObservedRowsAndRefreshAnnouncesOnlyDifferences)
{
    ContainerFixture f;
    for (std::uint64_t i = 1; i <= 5; ++i)
        f.c().insert(ContainerFixture::page(i));
    ASSERT_TRUE(f.c().save().is_ok());
    f.tracks().observed = { 1, 2, 3 };
    f.c().set_cache_limit(1);
    EXPECT_EQ(f.tracks().keys(), (std::vector<std::uint64_t> { 1, 2, 3 })) << "only the unobserved rows leave";
    f.c().set_cache_limit(0);
    EXPECT_EQ(f.c().cache_limit(), 1u);

    auto announced = f.hub->announced.size();
    ASSERT_TRUE(f.c().refresh_resident_in(std::nullopt).is_ok());
    EXPECT_EQ(f.hub->announced.size(), announced) << "identical rows announce nothing";
    {
        auto loan = f.c().conn();
        exec_ok(*loan, "UPDATE tracks SET title = 'changed' WHERE id = 2; DELETE FROM tracks WHERE id = 3;");
    }
    ASSERT_TRUE(f.c().refresh_resident_in(std::nullopt).is_ok());
    EXPECT_EQ(f.tracks().get(2)->title, "changed");
    EXPECT_FALSE(f.tracks().is_resident(3));
    EXPECT_FALSE(f.c().has_unsaved_edits()) << "refreshed rows carry the database author";
    auto n = f.hub->announced.size() - announced;
    EXPECT_EQ(n, 2u);
}

TEST(Records, DeleteOfARowThatIsNotResidentLoadsItWhenValuesAreWanted)
{
    ContainerFixture f;
    {
        auto loan = f.c().conn();
        exec_ok(*loan, "INSERT INTO tracks VALUES (7, 'u7', 'seven', 1, 0, 5, 4)");
    }
    f.hub->wanted = true;
    ASSERT_TRUE(f.c().remove<Track>(7).is_ok());
    EXPECT_EQ(f.c().dirty_state_of(f.tracks().number(), 7)->kind, DirtyRow::Kind::Deleted);
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(f.file_scalar("SELECT count(*) FROM tracks"), Value::integer(0));
}

TEST(Select, HelpersReadKeysAndNumbers)
{
    ContainerFixture f;
    EXPECT_EQ(f.c().select_ids_checked("SELECT 3 UNION ALL SELECT -1 UNION ALL SELECT 1.5 UNION ALL SELECT 4", {}).value(), (std::vector<std::uint64_t> { 3, 4 }));
    EXPECT_FALSE(f.c().select_real("SELECT 1 WHERE 0", {}));
    EXPECT_FALSE(f.c().select_real("SELECT NULL", {}));
    EXPECT_EQ(f.c().select_real("SELECT 2 UNION ALL SELECT 2.5", {}), 2.5);
    EXPECT_TRUE(f.c().select_id_column("SELECT nope FROM nowhere", {}).empty());
    ASSERT_TRUE(f.c().error_text());
    EXPECT_TRUE(f.c().error_text()->starts_with("Driver: no such table: nowhere")) << *f.c().error_text();
    EXPECT_TRUE(f.c().select_id_column_checked("SELECT nope FROM nowhere").is_error());
    EXPECT_TRUE(f.c().engine_cascade_allowed());
    f.hub->wanted = true;
    EXPECT_FALSE(f.c().engine_cascade_allowed());
}

TEST(Select, SelectListLeavesLazyColumnsOut)
{
    TableHooks h;
    h.columns = { "id", "data" };
    h.flags = { false, true };
    EXPECT_EQ(select_list(h), "\"id\", NULL");
    h.flags = { false };
    EXPECT_EQ(select_list(h), "\"id\", \"data\"") << "a column past the flag list is not flagged";
}

namespace {
struct Play {
    std::uint64_t id = 0;
    std::int64_t page = 0;

    static const TableDecl& declaration()
    {
        static const TableDecl decl { "plays",
                                      { { "id", "id", StorageType::Integer, true, false, false, false },
                                        { "page", "page", StorageType::Integer, false, false, false, false } },
                                      "id",
                                      {},
                                      {},
                                      {},
                                      0x1234 };
        return decl;
    }
    std::uint64_t key() const { return id; }
    std::vector<Value> to_row() const { return { to_value(id), page ? to_value(page) : Value() }; }
    static std::vector<Value> default_row() { return Play {}.to_row(); }
    static DbResult<Play> from_row(const Row& row)
    {
        Play v;
        ZUB_TRY(read_field(row, 0, v.id));
        ZUB_TRY(read_field(row, 1, v.page));
        return v;
    }
};
} // namespace

TEST(Container, ForeignKeysReachTheTableAndItsFingerprint)
{
    ScopedHub hub;
    FkSpec fk { "\"tracks\"", "plays", "page", "v1", "tracks", "id", OnDelete::Cascade };
    auto c = ModelContainer::open_with(
                 Sqlite::in_memory(),
                 Schema().with<Track>(test_store<Track>()).with<Play>(test_store<Play>()).foreign_key(fk),
                 MigrationPlan {})
                 .value();
    auto loan = c.conn();
    auto sql = scalar(*loan, "SELECT sql FROM sqlite_master WHERE name = 'plays'");
    EXPECT_NE(sql.text_unchecked().find(
                  "\"page\" INTEGER REFERENCES \"tracks\"(\"id\") ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED"),
              std::string::npos)
        << sql.text_unchecked();
    EXPECT_EQ(scalar(*loan, "SELECT count(*) FROM sqlite_master WHERE name = 'zub_idx_plays_page'"), Value::integer(1));
    EXPECT_EQ(stored_fingerprint(*loan, "plays").value(), table_fingerprint(Play::declaration(), { fk }));
    EXPECT_NE(*stored_fingerprint(*loan, "plays").value(), "0000000000001234");
    exec_ok(
        *loan,
        "INSERT INTO tracks VALUES (1, 'u', 't', 0, 0, 0, 0); INSERT INTO plays VALUES (5, 1); DELETE FROM tracks;");
    EXPECT_EQ(scalar(*loan, "SELECT count(*) FROM plays"), Value::integer(0)) << "the engine's foreign key cascades";
}
