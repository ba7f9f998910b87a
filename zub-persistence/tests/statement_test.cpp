#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sqlite3.h>

#include <zub_persistence/statement.hpp>

using namespace zub_persistence;

namespace {

// A bare connection, so that closing it shows whether every statement was finalized.
class Bare : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK); }
    void TearDown() override { EXPECT_EQ(sqlite3_close(db), SQLITE_OK) << "a statement was left unfinalized"; }
    void run(std::string_view sql)
    {
        auto stmt = PreparedStatement::prepare(db, sql);
        ASSERT_TRUE(stmt.is_ok()) << stmt.error().message;
        auto done = stmt->step();
        ASSERT_TRUE(done.is_ok()) << done.error().message;
    }
    sqlite3* db = nullptr;
};

TEST_F(Bare, PrepareRefusesTextThatIsNoSingleStatement)
{
    const struct {
        const char* sql;
        const char* message;
    } cases[] = {
        { "", "not an SQL statement in ``" },
        { "  -- only a comment", "not an SQL statement in `  -- only a comment`" },
        { "SELEKT 1", "near \"SELEKT\": syntax error in `SELEKT 1`" },
        { "SELECT * FROM missing", "no such table: missing in `SELECT * FROM missing`" },
    };
    for (const auto& c : cases) {
        auto stmt = PreparedStatement::prepare(db, c.sql);
        ASSERT_TRUE(stmt.is_error()) << c.sql;
        EXPECT_EQ(stmt.error().kind, DbErrorKind::Driver);
        EXPECT_EQ(stmt.error().message, c.message);
    }
}

TEST_F(Bare, PrepareNextWalksABatchToItsEnd)
{
    std::string_view rest = "CREATE TABLE t (a); INSERT INTO t VALUES (1) ; -- done\n  ";
    std::vector<bool> prepared;
    while (!rest.empty()) {
        auto stmt = PreparedStatement::prepare_next(db, rest, rest);
        ASSERT_TRUE(stmt.is_ok()) << stmt.error().message;
        prepared.push_back(static_cast<bool>(*stmt));
        if (*stmt) {
            ASSERT_FALSE(stmt->step().value_or(true));
        }
    }
    EXPECT_EQ(prepared, (std::vector<bool> { true, true, false }));

    rest = "SELECT 1; SELEKT 2";
    ASSERT_TRUE(PreparedStatement::prepare_next(db, rest, rest).is_ok());
    EXPECT_EQ(rest, " SELEKT 2");
    auto bad = PreparedStatement::prepare_next(db, rest, rest);
    ASSERT_TRUE(bad.is_error());
    EXPECT_EQ(bad.error().message, "near \"SELEKT\": syntax error");
}

TEST_F(Bare, BindStepResetAndRows)
{
    run("CREATE TABLE t (a INTEGER UNIQUE, b TEXT)");
    auto insert = PreparedStatement::prepare(db, "INSERT INTO t VALUES (?, ?)");
    ASSERT_TRUE(insert.is_ok());

    std::vector<Value> one { Value::integer(1) };
    auto short_of_one = insert->bind(one);
    ASSERT_TRUE(short_of_one.is_error());
    EXPECT_EQ(short_of_one.error().message, "Wrong number of parameters passed to query. Got 1, needed 2");

    std::vector<Value> first { Value::integer(1), Value::text("x") };
    ASSERT_TRUE(insert->bind(first).is_ok());
    EXPECT_FALSE(insert->step().value_or(true));
    insert->reset();
    ASSERT_TRUE(insert->bind(first).is_ok());
    auto twice = insert->step();
    ASSERT_TRUE(twice.is_error()) << "the second row breaks the unique column";
    EXPECT_EQ(twice.error().message, "UNIQUE constraint failed: t.a");
    insert->reset();
    std::vector<Value> second { Value::integer(2), Value::null() };
    ASSERT_TRUE(insert->bind(second).is_ok());
    EXPECT_FALSE(insert->step().value_or(true)) << "a reset statement runs again";

    auto select = PreparedStatement::prepare(db, "SELECT a, b FROM t ORDER BY a");
    ASSERT_TRUE(select.is_ok());
    std::vector<std::vector<Value>> rows;
    while (select->step().value_or(false))
        rows.push_back(select->row().values());
    EXPECT_EQ(
        rows,
        (std::vector<std::vector<Value>> { { Value::integer(1), Value::text("x") }, { Value::integer(2), Value() } }));
}

TEST_F(Bare, EachStatementIsFinalizedOnceWhereverItMoves)
{
    run("CREATE TABLE t (a)");
    auto prepared = PreparedStatement::prepare(db, "SELECT a FROM t");
    ASSERT_TRUE(prepared.is_ok());
    PreparedStatement moved = std::move(prepared.value());
    EXPECT_FALSE(prepared.value());
    PreparedStatement assigned;
    assigned = std::move(moved);
    EXPECT_FALSE(moved);
    ASSERT_TRUE(assigned);
    EXPECT_EQ(sqlite3_close(db), SQLITE_BUSY) << "the statement is still held";
    assigned = PreparedStatement();
    EXPECT_FALSE(assigned);
}

} // namespace
