#include <gtest/gtest.h>

#include <filesystem>

#include <sqlite3.h>

#include <zub_base/files.hpp>
#include <zub_persistence/sqlite.hpp>

#include "support/sql_helpers.hpp"

using namespace zub_persistence;

namespace {

std::unique_ptr<DriverConn> open_memory()
{
    auto r = Sqlite::in_memory().open();
    EXPECT_TRUE(r.is_ok()) << (r.is_error() ? r.error().display() : "");
    return std::move(r).value();
}

std::vector<std::vector<Value>> all_rows(SqliteConnection& conn, std::string_view sql, std::vector<Value> params = {})
{
    return test_support::rows_of(conn, sql, std::move(params));
}

using test_support::file_in;
using test_support::TempDir;

} // namespace

TEST(Driver, InMemoryKeepsItsJournalModeAndHasForeignKeys)
{
    std::vector<std::string> traced;
    auto conn = Sqlite::in_memory().trace([&](std::string_view s) { traced.emplace_back(s); }).open();
    ASSERT_TRUE(conn.is_ok());
    EXPECT_EQ(all_rows(*conn.value(), "PRAGMA journal_mode")[0][0], Value::text("memory"));
    EXPECT_EQ(all_rows(*conn.value(), "PRAGMA foreign_keys")[0][0], Value::integer(1));
    ASSERT_FALSE(traced.empty());
    EXPECT_EQ(traced[0], "PRAGMA foreign_keys = ON;");
    for (const auto& t : traced)
        EXPECT_EQ(t.find("journal_mode = WAL"), std::string::npos);
}

TEST(Driver, FileOpenTracesBothPragmasInOrder)
{
    TempDir dir;
    std::vector<std::string> traced;
    auto conn = Sqlite::file(file_in(dir, "a.db")).trace([&](std::string_view s) { traced.emplace_back(s); }).open();
    ASSERT_TRUE(conn.is_ok());
    ASSERT_GE(traced.size(), 2u);
    EXPECT_EQ(traced[0], "PRAGMA foreign_keys = ON;");
    EXPECT_EQ(traced[1], "PRAGMA journal_mode = WAL;");
    EXPECT_EQ(all_rows(*conn.value(), "PRAGMA journal_mode")[0][0], Value::text("wal"));
}

TEST(Driver, TraceShowsBoundParameters)
{
    std::vector<std::string> traced;
    auto conn = Sqlite::in_memory().trace([&](std::string_view s) { traced.emplace_back(s); }).open().value();
    ASSERT_TRUE(conn->execute("CREATE TABLE t (a TEXT)").is_ok());
    std::vector<Value> p { Value::text("it's") };
    ASSERT_TRUE(conn->execute("INSERT INTO t VALUES (?)", p).is_ok());
    EXPECT_EQ(traced.back(), "INSERT INTO t VALUES ('it''s')");
}

TEST(Driver, AKeyIsRefusedForFileAndMemory)
{
    TempDir dir;
    for (bool file : { false, true }) {
        auto config = file ? Sqlite::file((dir.path() / "k.db").string()) : Sqlite::in_memory();
        auto r = std::move(config).key("secret").open();
        ASSERT_TRUE(r.is_error());
        EXPECT_EQ(r.error().kind, DbErrorKind::Unsupported);
        EXPECT_EQ(r.error().message, "this build has no encryption \u2014 enable the `cipher` feature");
    }
}

TEST(Driver, UnopenableFileNamesThePath)
{
    auto r = Sqlite::file("/nonexistent-dir/x/y.db").open();
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().kind, DbErrorKind::Driver);
    EXPECT_NE(r.error().message.find(": /nonexistent-dir/x/y.db"), std::string::npos) << r.error().message;
    auto zero = Sqlite::file(std::string("a\0b", 3)).open();
    ASSERT_TRUE(zero.is_error());
    EXPECT_EQ(zero.error().kind, DbErrorKind::Driver);
}

TEST(Driver, FoldFunction)
{
    auto conn = open_memory();
    auto rows = all_rows(*conn, "SELECT zub_fold('\xC3\x84" "BC'), zub_fold(42), zub_fold(NULL), zub_fold(''), zub_fold(X'41')");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], Value::text("\xC3\xA4" "bc"));
    EXPECT_TRUE(rows[0][1].is_null());
    EXPECT_TRUE(rows[0][2].is_null());
    EXPECT_EQ(rows[0][3], Value::text(""));
    EXPECT_TRUE(rows[0][4].is_null());

    struct Case {
        const char* in;
        const char* out;
        const char* why;
    };
    const Case cases[] = {
        { "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "capital sigma at word end becomes final sigma" },
        { "\xC4\xB0", "i\xCC\x87", "dotted capital I becomes i and a combining dot" },
        { "STRASSE", "strasse", "ASCII" },
    };
    for (const auto& c : cases) {
        std::vector<Value> p { Value::text(c.in) };
        auto r = all_rows(*conn, "SELECT zub_fold(?)", p);
        EXPECT_EQ(r[0][0], Value::text(c.out)) << c.why;
    }
}

TEST(Driver, ExecuteErrorsNameTheStatement)
{
    auto conn = open_memory();
    auto select = conn->execute("SELECT 1");
    ASSERT_TRUE(select.is_error());
    EXPECT_EQ(select.error().kind, DbErrorKind::Driver);
    EXPECT_EQ(select.error().message, "Execute returned results - did you mean to call query? in `SELECT 1`");

    ASSERT_TRUE(conn->execute("CREATE TABLE t (a INTEGER)").is_ok());
    std::vector<Value> two { Value::integer(1), Value::integer(2) };
    auto too_many = conn->execute("INSERT INTO t VALUES (?)", two);
    ASSERT_TRUE(too_many.is_error());
    EXPECT_EQ(too_many.error().message, "Wrong number of parameters passed to query. Got 2, needed 1 in `INSERT INTO t VALUES (?)`");
    auto too_few = conn->execute("INSERT INTO t VALUES (?, ?)");
    ASSERT_TRUE(too_few.is_error());

    auto syntax = conn->execute("NOT SQL");
    ASSERT_TRUE(syntax.is_error());
    EXPECT_TRUE(syntax.error().message.ends_with(" in `NOT SQL`"));
    EXPECT_TRUE(conn->execute("INSERT INTO t VALUES (1)").is_ok()) << "the connection stays usable";
}

TEST(Driver, ExecuteCountsChangesAndQueryDeliversEveryType)
{
    auto conn = open_memory();
    ASSERT_TRUE(conn->execute_batch("CREATE TABLE t (a ANY); CREATE TABLE e (x);").is_ok());
    EXPECT_TRUE(all_rows(*conn, "SELECT * FROM e").empty());
    std::vector<Value> values { Value(), Value::integer(-7), Value::real(2.5), Value::text("x"), Value::blob({ 1, 2 }), Value::blob({}) };
    for (const auto& v : values) {
        std::vector<Value> p { v };
        EXPECT_EQ(conn->execute("INSERT INTO t VALUES (?)", p).value(), 1u);
    }
    auto rows = all_rows(*conn, "SELECT a FROM t ORDER BY rowid");
    ASSERT_EQ(rows.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(rows[i][0], values[i]) << i;
    EXPECT_EQ(conn->execute("DELETE FROM t").value(), values.size());
}

TEST(Driver, InvalidUtf8TextIsRepaired)
{
    auto conn = open_memory();
    auto rows = all_rows(*conn, "SELECT CAST(X'61FF62' AS TEXT)");
    EXPECT_EQ(rows[0][0], Value::text("a\xEF\xBF\xBD" "b"));
}

// A callback reads the row it is handed in any order and as often as it
// likes: each read gives the stored value again, never one converted by an
// earlier read, and a column past the last is Null.
TEST(Driver, QueryRowsReadInAnyOrderAndAgain)
{
    auto conn = open_memory();
    const std::vector<Value> expected { Value::integer(-7), Value::real(2.5),
                                        Value::text("a\xEF\xBF\xBD"
                                                    "b"),
                                        Value::blob({ 1, 2 }), Value() };
    std::size_t rows = 0;
    auto done = conn->query("SELECT -7, 2.5, CAST(X'61FF62' AS TEXT), X'0102', NULL", {}, [&](const Row& row) {
        ++rows;
        ASSERT_EQ(row.len(), expected.size());
        for (std::size_t pass = 0; pass < 2; ++pass)
            for (std::size_t i = expected.size(); i-- > 0;)
                EXPECT_EQ(row.get(i), expected[i]) << "column " << i << ", pass " << pass;
        EXPECT_EQ(row.get(expected.size()), Value());
        EXPECT_EQ(copy_row(row).values(), expected);
    });
    ASSERT_TRUE(done.is_ok()) << done.error().display();
    EXPECT_EQ(rows, 1u);
}

TEST(Driver, StatementCacheSurvivesManyDistinctStatements)
{
    auto conn = open_memory();
    ASSERT_TRUE(conn->execute("CREATE TABLE t (a INTEGER)").is_ok());
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 40; ++i) {
            std::vector<Value> p { Value::integer(i) };
            ASSERT_TRUE(conn->execute("INSERT INTO t VALUES (?) -- " + std::to_string(i), p).is_ok());
        }
    EXPECT_EQ(all_rows(*conn, "SELECT count(*) FROM t")[0][0], Value::integer(120));
}

TEST(Driver, BatchAndNamedQueries)
{
    auto conn = open_memory();
    auto bad = conn->execute_batch("CREATE TABLE a (x); CREATE TABLE a (x);");
    ASSERT_TRUE(bad.is_error());
    EXPECT_TRUE(bad.error().message.ends_with(" in batch")) << bad.error().message;
    std::vector<std::string> names;
    int rows = 0;
    ASSERT_TRUE(conn->query_named("SELECT 1 AS one, 'b' AS two", {}, [&](const std::vector<std::string>& n, const Row& row) {
        names = n;
        ++rows;
        EXPECT_EQ(row.get(0), Value::integer(1));
    }).is_ok());
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(names, (std::vector<std::string> { "one", "two" }));
}

TEST(Driver, TransactionsThroughTheInterface)
{
    auto conn = open_memory();
    ASSERT_TRUE(conn->execute("CREATE TABLE t (a)").is_ok());
    ASSERT_TRUE(conn->begin().is_ok());
    ASSERT_TRUE(conn->execute("INSERT INTO t VALUES (1)").is_ok());
    ASSERT_TRUE(conn->rollback().is_ok());
    EXPECT_EQ(all_rows(*conn, "SELECT count(*) FROM t")[0][0], Value::integer(0));
    ASSERT_TRUE(conn->begin().is_ok());
    ASSERT_TRUE(conn->execute("INSERT INTO t VALUES (1)").is_ok());
    ASSERT_TRUE(conn->commit().is_ok());
    EXPECT_EQ(all_rows(*conn, "SELECT count(*) FROM t")[0][0], Value::integer(1));
    EXPECT_TRUE(conn->commit().is_error()) << "no transaction is open";
}

TEST(Driver, InTransactionFollowsTheStatementsAndSqliteItself)
{
    struct Step {
        std::string_view sql;
        bool open;
    };
    const Step steps[] = {
        { "CREATE TABLE t (a UNIQUE)", false },
        { "BEGIN", true },
        { "INSERT INTO t VALUES (1)", true },
        { "COMMIT", false },
        { "BEGIN IMMEDIATE", true },
        { "ROLLBACK", false },
        { "BEGIN", true },
        { "END", false },
    };
    auto conn = open_memory();
    auto recorder = Recorder();
    auto recorded = recorder.connection();
    EXPECT_FALSE(conn->in_transaction());
    EXPECT_FALSE(recorded->in_transaction());
    for (const auto& step : steps) {
        ASSERT_TRUE(conn->execute(step.sql).is_ok()) << step.sql;
        ASSERT_TRUE(recorded->execute(step.sql).is_ok()) << step.sql;
        EXPECT_EQ(conn->in_transaction(), step.open) << step.sql;
        EXPECT_EQ(recorded->in_transaction(), step.open) << step.sql;
    }

    // A conflict resolved by ROLLBACK ends the transaction inside SQLite, as a
    // full disk does; the ROLLBACK after it then fails with nothing open.
    ASSERT_TRUE(conn->begin().is_ok());
    EXPECT_TRUE(conn->execute("INSERT OR ROLLBACK INTO t VALUES (1)").is_error());
    EXPECT_FALSE(conn->in_transaction());
    EXPECT_TRUE(conn->rollback().is_error());
    EXPECT_FALSE(conn->in_transaction());
}

TEST(Driver, OpenHookSeesTheConnection)
{
    ::sqlite3* seen = nullptr;
    auto conn = Sqlite::in_memory().open_hook([&](::sqlite3* db) { seen = db; }).open().value();
    EXPECT_EQ(seen, conn->handle());
}

TEST(Driver, AppDataDirNeedsAProvider)
{
    set_app_data_dir_provider([] { return std::optional<std::string>(); });
    auto none = Sqlite::app_data_dir();
    ASSERT_TRUE(none.is_error());
    EXPECT_EQ(none.error().kind, DbErrorKind::Unsupported);
    EXPECT_EQ(none.error().message, "no per-app data directory on this target");
    set_app_data_dir_provider([] { return std::optional<std::string>("/data/app"); });
    EXPECT_EQ(Sqlite::app_data_dir().value(), "/data/app");
}

TEST(Recorder, AnswersFromCannedTablesAndLogsEverything)
{
    auto recorder = Recorder().with_table("tracks", { { Value::integer(1) }, { Value::integer(2) } });
    auto conn = recorder.connection();
    auto log = recorder.log();
    std::vector<Value> p { Value::integer(9) };
    int quoted = 0, bare = 0, other = 0;
    ASSERT_TRUE(conn->query("SELECT \"id\" FROM \"tracks\" WHERE 1", p, [&](const Row&) { ++quoted; }).is_ok());
    ASSERT_TRUE(conn->query("SELECT id FROM tracks", {}, [&](const Row&) { ++bare; }).is_ok());
    ASSERT_TRUE(conn->query("SELECT id FROM cues", {}, [&](const Row&) { ++other; }).is_ok());
    EXPECT_EQ(quoted, 2);
    EXPECT_EQ(bare, 2);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(conn->execute("DELETE FROM tracks").value(), 0u);
    auto entries = log.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].first, "SELECT \"id\" FROM \"tracks\" WHERE 1");
    EXPECT_EQ(entries[0].second, p);
    EXPECT_EQ(log.sql()[1], "SELECT id FROM tracks");
    log.clear();
    EXPECT_TRUE(log.sql().empty());
    EXPECT_EQ(recorder_table_of("SELECT 1"), "");
    EXPECT_EQ(recorder_table_of("SELECT a FROM   t2 WHERE x"), "t2");
}
