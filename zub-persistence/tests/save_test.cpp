#include <gtest/gtest.h>

#include <zub_reactive/flush.hpp>

#include "support/container_fixture.hpp"
#include "support/temp_files.hpp"

using namespace zub_persistence;
using namespace test_support;

namespace {

const std::string TRACKS_UPSERT = "INSERT INTO \"tracks\" (\"id\", \"path\", \"title\", \"plays\", \"skips\", "
                                  "\"last_played\", \"first_played\") VALUES (?, ?, ?, ?, ?, ?, ?) "
                                  "ON CONFLICT(\"id\") DO UPDATE SET \"path\" = excluded.\"path\", \"title\" = "
                                  "excluded.\"title\", \"plays\" = excluded.\"plays\", "
                                  "\"skips\" = excluded.\"skips\", \"last_played\" = excluded.\"last_played\", "
                                  "\"first_played\" = excluded.\"first_played\"";

std::size_t count_of(const std::string& text, std::string_view needle)
{
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

DirtyState take_dirty(ModelContainer& c, std::uint64_t store)
{
    DirtyState d;
    for (auto& [row, state] : c.dirty_rows_of(store)) {
        d.order.push_back(RowId { store, row });
        d.by_table[store].push_back(row);
        d.rows[RowId { store, row }] = state;
    }
    return d;
}

struct Participant final : TransactionParticipant {
    std::vector<std::string> calls;
    std::vector<RowChange> seen;
    RefreshAnswer answer;
    std::function<void()> on_begin;
    DbStatus begin(SqliteConnection&, std::uint8_t origin) override
    {
        calls.push_back("begin " + std::to_string(origin));
        if (on_begin)
            on_begin();
        return {};
    }
    DbResult<RefreshAnswer> commit(SqliteConnection&, std::uint8_t, const std::vector<RowChange>& changes) override
    {
        calls.push_back("commit");
        seen = changes;
        return answer;
    }
};

} // namespace

TEST(Fold, OneInsertedRowIsOneUpsert)
{
    ContainerFixture f;
    f.c().insert(ContainerFixture::page(1));
    auto [statements, changes] = f.c().fold(take_dirty(f.c(), f.tracks().number()), true);
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements[0].sql, TRACKS_UPSERT);
    EXPECT_EQ(statements[0].params, ContainerFixture::page(1).to_row());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], (RowChange { { Value::integer(1) }, {}, RowChangeKind::Inserted, {}, "tracks" }));
}

TEST(Fold, BatchSizesStayUnderNineHundredParameters)
{
    ContainerFixture f;
    for (std::uint64_t i = 1; i <= 200; ++i)
        f.c().insert(ContainerFixture::page(i));
    auto [inserts, c1] = f.c().fold(take_dirty(f.c(), f.tracks().number()), false);
    ASSERT_EQ(inserts.size(), 2u);
    EXPECT_EQ(inserts[0].params.size(), 128u * 7);
    EXPECT_EQ(inserts[1].params.size(), 72u * 7);
    EXPECT_EQ(count_of(inserts[0].sql, "(?, ?, ?, ?, ?, ?, ?)"), 128u);
    EXPECT_TRUE(c1.empty()) << "nothing collected without a participant";

    auto bstore = f.cues().number();
    DirtyState d;
    for (std::uint64_t i = 1; i <= 2000; ++i) {
        d.order.push_back(RowId { bstore, i });
        d.rows[RowId { bstore, i }] = DirtyRow { DirtyRow::Kind::Deleted, {} };
    }
    auto [deletes, c2] = f.c().fold(d, false);
    ASSERT_EQ(deletes.size(), 3u);
    EXPECT_EQ(deletes[0].params.size(), 900u);
    EXPECT_EQ(deletes[2].params.size(), 200u);
    EXPECT_TRUE(deletes[0].sql.starts_with("DELETE FROM \"cues\" WHERE \"id\" IN (?, ?"));
    DirtyState one;
    one.order.push_back(RowId { bstore, 5 });
    one.rows[RowId { bstore, 5 }] = DirtyRow { DirtyRow::Kind::Deleted, {} };
    auto [single, c3] = f.c().fold(one, false);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0], (Statement { "DELETE FROM \"cues\" WHERE \"id\" = ?", { Value::integer(5) } }));
}

TEST(Fold, EqualUpdatesShareOneStatement)
{
    ContainerFixture f;
    for (std::uint64_t i = 1; i <= 3; ++i)
        f.c().insert(ContainerFixture::page(i));
    ASSERT_TRUE(f.c().save().is_ok());
    for (std::uint64_t i = 1; i <= 3; ++i)
        f.tracks().edit(i, "title", [](Track& p) { p.title = "same"; });
    auto [same, c1] = f.c().fold(take_dirty(f.c(), f.tracks().number()), true);
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0],
              (Statement { "UPDATE \"tracks\" SET \"title\" = ? WHERE \"id\" IN (?, ?, ?)",
                           { Value::text("same"), Value::integer(1), Value::integer(2), Value::integer(3) } }));
    ASSERT_EQ(c1.size(), 3u);
    EXPECT_EQ(c1[0].kind, RowChangeKind::Updated);
    EXPECT_EQ(c1[0].columns, std::vector<std::string> { "title" });
    ASSERT_TRUE(f.c().save().is_ok());

    for (std::uint64_t i = 1; i <= 3; ++i)
        f.tracks().edit(i, "title", [i](Track& p) { p.title = "t" + std::to_string(i); });
    auto [different, c2] = f.c().fold(take_dirty(f.c(), f.tracks().number()), false);
    ASSERT_EQ(different.size(), 3u);
    EXPECT_EQ(different[2],
              (Statement { "UPDATE \"tracks\" SET \"title\" = ? WHERE \"id\" = ?",
                           { Value::text("t3"), Value::integer(3) } }));
}

TEST(Fold, SkipsWhatIsGoneAndWritesWholeTablesOnce)
{
    ContainerFixture f;
    auto store = f.tracks().number();
    f.c().insert(ContainerFixture::page(1));
    ASSERT_EQ(f.tracks().depopulate_many({ 1 }), 1u);
    EXPECT_TRUE(f.c().fold(take_dirty(f.c(), store), false).first.empty()) << "an inserted row no longer resident folds to nothing";

    ContainerFixture g;
    auto gs = g.tracks().number();
    g.c().insert(ContainerFixture::page(1));
    g.c().insert(ContainerFixture::page(2));
    g.hub->announce({ gs, 2 }, "", Op::Set);
    auto [rowset, c0] = g.c().fold(take_dirty(g.c(), gs), false);
    EXPECT_EQ(rowset.size(), 1u) << "the two inserts share one upsert";

    DirtyState whole = take_dirty(g.c(), gs);
    whole.whole_tables.push_back(gs);
    whole.order.push_back(RowId { gs, 9 });
    whole.rows[RowId { gs, 9 }] = DirtyRow { DirtyRow::Kind::Deleted, {} };
    auto [statements, changes] = g.c().fold(whole, false);
    ASSERT_EQ(statements.size(), 3u) << "one upsert per resident row, then the delete";
    EXPECT_EQ(statements[0].sql, TRACKS_UPSERT);
    EXPECT_EQ(statements[2], (Statement { "DELETE FROM \"tracks\" WHERE \"id\" = ?", { Value::integer(9) } }));
}

TEST(Fold, UpsertWithoutNonKeyColumnsDoesNothingOnConflict)
{
    TableHooks h;
    h.sql_name = TableName { "k", std::nullopt };
    h.columns = { "id" };
    h.key_columns = { "id" };
    EXPECT_EQ(upsert_sql(h, 2), "INSERT INTO \"k\" (\"id\") VALUES (?), (?) ON CONFLICT(\"id\") DO NOTHING");
    h.columns = { "id", "data" };
    h.flags = { false, true };
    EXPECT_EQ(upsert_sql(h, 1), "INSERT INTO \"k\" (\"id\", \"data\") VALUES (?, ?) ON CONFLICT(\"id\") DO UPDATE SET \"data\" = COALESCE(excluded.\"data\", \"data\")");
}

TEST(Save, NothingDirtyRunsNoStatement)
{
    ContainerFixture f;
    f.take_traced();
    EXPECT_TRUE(f.c().save_now().value().empty());
    EXPECT_TRUE(f.take_traced().empty());
}

TEST(Save, OneRowInOneTransaction)
{
    ContainerFixture f;
    f.c().insert(ContainerFixture::page(1));
    f.take_traced();
    auto statements = f.c().save_now().value();
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements[0].params.size(), 7u);
    auto traced = f.take_traced();
    ASSERT_EQ(traced.size(), 3u);
    EXPECT_EQ(traced[0], "BEGIN");
    EXPECT_TRUE(traced[1].starts_with("INSERT INTO \"tracks\""));
    EXPECT_EQ(traced[2], "COMMIT");
    EXPECT_FALSE(f.c().has_unsaved_edits());
    EXPECT_FALSE(f.c().error_text());

    f.c().insert(ContainerFixture::page(2));
    f.c().set_in_transaction(true);
    {
        auto loan = f.c().conn();
        ASSERT_TRUE(loan->begin().is_ok());
    }
    f.take_traced();
    ASSERT_EQ(f.c().save_now().value().size(), 1u);
    traced = f.take_traced();
    ASSERT_EQ(traced.size(), 1u) << "inside a worker write only the statements run";
    EXPECT_TRUE(traced[0].starts_with("INSERT INTO"));
    f.c().set_in_transaction(false);
    auto loan = f.c().conn();
    ASSERT_TRUE(loan->commit().is_ok());
}

// A large save writes the database and its log and nothing else: no temporary
// file to fill and throw away, on the first save or a later one.
TEST(Save, ALargeSaveWritesNoTemporaryFile)
{
    TempDir dir;
    TempFileWatch temp;
    ASSERT_TRUE(temp.watching());
    ContainerFixture f(file_in(dir, "library.db"));
    f.c().set_cache_limit(40000);
    for (std::uint64_t first : { 1, 20001 }) {
        for (std::uint64_t id = first; id < first + 20000; ++id)
            f.c().insert(library_track(id));
        ASSERT_TRUE(f.c().save().is_ok());
        EXPECT_FALSE(temp.created()) << "saving rows from " << first;
    }
    EXPECT_EQ(f.file_scalar("SELECT count(*) FROM tracks"), Value::integer(40000));
}

TEST(Save, AFailedStatementKeepsEveryEditPending)
{
    ContainerFixture f;
    f.c().insert(ContainerFixture::page(1));
    auto second = ContainerFixture::page(2);
    second.path = ContainerFixture::page(1).path; // breaks the UNIQUE path
    f.c().insert(second);
    auto participant = std::make_shared<Participant>();
    // Edits noted while the save runs join the pending ones.
    participant->on_begin = [&] { f.c().insert(ContainerFixture::page(3)); };
    f.c().set_participant(participant);
    f.take_traced();
    auto r = f.c().save_now();
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().kind, DbErrorKind::Driver);
    EXPECT_EQ(f.take_traced().back(), "ROLLBACK");
    ASSERT_TRUE(f.c().error_text());
    EXPECT_EQ(*f.c().error_text(), r.error().display());
    auto rows = f.c().dirty_rows_of(f.tracks().number());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].first, 3u);
    EXPECT_TRUE(f.c().pending_row_changes().empty()) << "the participant's changes were rolled back";

    // Mending the record lets the next save write everything and clears the error.
    f.tracks().edit(2, "path", [](Track& p) { p.path = "https://example.org/other"; });
    participant->on_begin = nullptr;
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_FALSE(f.c().error_text());
    EXPECT_EQ(f.file_scalar("SELECT count(*) FROM tracks"), Value::integer(3));
    ASSERT_EQ(participant->seen.size(), 3u);
    EXPECT_EQ(participant->seen[1].kind, RowChangeKind::Inserted) << "the later path set merges into the insert";
}

TEST(Save, ASaveInsideASaveReturnsAtOnce)
{
    ContainerFixture f;
    auto participant = std::make_shared<Participant>();
    std::optional<std::size_t> nested;
    participant->on_begin = [&] { nested = f.c().save_now().value().size(); };
    f.c().set_participant(participant);
    f.c().insert(ContainerFixture::page(1));
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(nested, 0u);
    EXPECT_EQ(participant->calls, (std::vector<std::string> { "begin 0", "commit" }));
}

TEST(Save, ParticipantRefreshAndItsFailures)
{
    ContainerFixture f;
    f.c().participant_rollback();
    EXPECT_TRUE(f.c().pending_row_changes().empty());
    EXPECT_TRUE(f.c().participant_refresh().is_ok()) << "nothing pending";

    auto participant = std::make_shared<Participant>();
    participant->answer = RefreshAnswer { RefreshAnswer::Kind::Tables, { "tracks" } };
    f.c().set_participant(participant);
    f.c().insert(ContainerFixture::page(1));
    ASSERT_TRUE(f.c().save().is_ok());
    {
        auto loan = f.c().conn();
        exec_ok(*loan, "UPDATE tracks SET title = 'from the participant'");
    }
    f.c().insert(ContainerFixture::page(2));
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(f.tracks().get(1)->title, "from the participant") << "the refresh re-read the committed rows";

    f.c().insert(ContainerFixture::page(3));
    auto denied = f.c().refresh_committed_in(std::nullopt);
    ASSERT_TRUE(denied.is_error());
    EXPECT_EQ(denied.error().display(), "Deny: refresh committed state before making further model edits");
}

TEST(Save, DiscardingAfterAFailedReadReportsClosed)
{
    ContainerFixture f;
    f.c().insert(ContainerFixture::page(1));
    ASSERT_TRUE(f.c().save().is_ok());
    {
        auto loan = f.c().conn();
        exec_ok(*loan, "DROP TABLE tracks");
    }
    f.c().insert(ContainerFixture::page(2));
    auto r = f.c().worker_discard_changes();
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().kind, DbErrorKind::Closed);
    EXPECT_TRUE(r.error().message.starts_with("transaction cache recovery failed: Driver: ")) << r.error().message;
    EXPECT_TRUE(f.c().live());
    EXPECT_FALSE(f.c().has_unsaved_edits());
}

TEST(Save, TheTurnEndOfTheReactiveRuntimeSaves)
{
    ContainerFixture f;
    f.c().insert(ContainerFixture::page(1));
    zub_reactive::flush_sync();
    EXPECT_FALSE(f.c().has_unsaved_edits());
    EXPECT_EQ(f.file_scalar("SELECT count(*) FROM tracks"), Value::integer(1));
    f.container.reset();
    zub_reactive::flush_sync(); // the callback outlives the container and does nothing
}

TEST(Save, ErrorSignalFollowsSaves)
{
    ContainerFixture f;
    auto signal = f.c().error_signal();
    auto a = ContainerFixture::page(1);
    auto b = ContainerFixture::page(2);
    b.path = a.path;
    f.c().insert(a);
    f.c().insert(b);
    ASSERT_TRUE(f.c().save().is_error());
    ASSERT_TRUE(signal.get_untracked());
    EXPECT_TRUE(signal.get_untracked()->starts_with("Driver: UNIQUE constraint failed: tracks.path"));
}

TEST(Save, SaveRunsTheStatementsSaveNowRuns)
{
    // save reads the new rows as their statements run and drops each statement's
    // parameters after its step; the statements that reach the file are the same.
    auto run = [](bool through_save) {
        ContainerFixture f;
        for (std::uint64_t id = 1; id <= 300; ++id)
            f.c().insert(ContainerFixture::page(id, "title " + std::to_string(id)));
        f.c().insert(Cue { 7, "https://example.org/7", "seven", 0, 1 });
        EXPECT_TRUE(f.c().save().is_ok());
        f.tracks().edit(5, "title", [](Track& p) { p.title = "renamed"; });
        EXPECT_TRUE(f.c().remove<Track>(6).is_ok());
        for (std::uint64_t id = 301; id <= 420; ++id)
            f.c().insert(ContainerFixture::page(id));
        f.take_traced();
        if (through_save) {
            EXPECT_TRUE(f.c().save().is_ok());
        } else {
            auto statements = f.c().save_now().value();
            EXPECT_EQ(statements.size(), 3u);
            if (statements.size() == 3) {
                EXPECT_EQ(statements[1].params.size(), 120u * 7);
            }
        }
        auto traced = f.take_traced();
        EXPECT_FALSE(f.c().has_unsaved_edits());
        EXPECT_EQ(f.file_scalar("SELECT count(*) FROM tracks"), Value::integer(419));
        EXPECT_EQ(f.file_scalar("SELECT sum(id) FROM tracks"), Value::integer(420 * 421 / 2 - 6));
        EXPECT_EQ(f.file_scalar("SELECT title FROM tracks WHERE id = 5"), Value::text("renamed"));
        EXPECT_EQ(f.file_scalar("SELECT title FROM tracks WHERE id = 300"), Value::text("title 300"));
        EXPECT_EQ(f.file_scalar("SELECT count(*) FROM cues"), Value::integer(1));
        return traced;
    };
    auto traced = run(true);
    EXPECT_EQ(traced, run(false));
    // BEGIN, the title update, one upsert of the 120 new rows, the delete, COMMIT.
    ASSERT_EQ(traced.size(), 5u);
    EXPECT_EQ(count_of(traced[2], "'https://example.org/"), 120u);
}

TEST(Save, AListenerFromOutsideSeesTheParametersOfASave)
{
    ContainerFixture f;
    auto listener = std::make_shared<RecordingListener>();
    f.c().set_query_listener(listener);
    for (std::uint64_t id = 1; id <= 200; ++id)
        f.c().insert(ContainerFixture::page(id));
    ASSERT_TRUE(f.c().save().is_ok());
    ASSERT_EQ(listener->deferred.size(), 1u);
    const auto& statements = listener->deferred[0];
    // 128 rows of 7 columns fill a statement's 900 parameters; 72 are left for the second.
    ASSERT_EQ(statements.size(), 2u);
    EXPECT_EQ(statements[0].params.size(), 128u * 7);
    EXPECT_EQ(statements[1].params.size(), 72u * 7);
    EXPECT_EQ(statements[1].params.back(), Value::integer(50));
}

TEST(Save, NewRowsThatLeaveTheStoreBeforeTheirStatementAreLeftOut)
{
    struct Case {
        const char* name;
        std::vector<std::uint64_t> leaving;
        std::int64_t written;
    };
    const Case cases[] = {
        { "one of three", { 2 }, 2 },
        { "the first and the last", { 1, 3 }, 1 },
        { "all of them", { 1, 2, 3 }, 0 },
    };
    for (const auto& c : cases) {
        ScopedHub hub;
        std::vector<std::string> traced;
        std::function<void()> at_begin;
        bool gone = false;
        // The statements run after BEGIN; the records go while it runs.
        Sqlite driver = Sqlite::in_memory().trace([&](std::string_view s) {
            traced.emplace_back(s);
            if (s == "BEGIN" && at_begin)
                at_begin();
        });
        auto container
            = ModelContainer::open_with(std::move(driver), Schema().with<Track>(test_store<Track>()), MigrationPlan {})
                  .value();
        for (std::uint64_t id = 1; id <= 3; ++id)
            container.insert(ContainerFixture::page(id));
        auto& tracks = test_store_of(container.cache<Track>());
        at_begin = [&] {
            if (!std::exchange(gone, true))
                tracks.depopulate_many(c.leaving);
        };
        traced.clear();
        ASSERT_TRUE(container.save().is_ok()) << c.name;
        EXPECT_TRUE(gone) << c.name;
        auto loan = container.conn();
        ASSERT_EQ(traced.size(), c.written ? 3u : 2u) << c.name;
        EXPECT_EQ(traced.front(), "BEGIN");
        EXPECT_EQ(traced.back(), "COMMIT");
        if (c.written) {
            EXPECT_EQ(count_of(traced[1], "'https://example.org/"), static_cast<std::size_t>(c.written)) << c.name;
            for (auto id : c.leaving)
                EXPECT_EQ(traced[1].find("'https://example.org/" + std::to_string(id) + "'"), std::string::npos) << c.name;
        }
        EXPECT_EQ(scalar(*loan, "SELECT count(*) FROM tracks"), Value::integer(c.written)) << c.name;
    }
}
