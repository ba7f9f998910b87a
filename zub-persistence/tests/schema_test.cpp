#include <gtest/gtest.h>

#include <zub_persistence/schema.hpp>

#include "support/records.hpp"
#include "support/sql_helpers.hpp"

using namespace zub_persistence;
using namespace test_support;

namespace {

std::unique_ptr<DriverConn> fresh()
{
    auto conn = Sqlite::in_memory().open().value();
    EXPECT_TRUE(ensure_schema_table(*conn).is_ok());
    return conn;
}

void set_version(SqliteConnection& conn, std::int64_t v)
{
    std::vector<Value> p { Value::integer(v) };
    ASSERT_TRUE(conn.execute("INSERT OR REPLACE INTO _zub_schema VALUES ('_db', '', ?)", p).is_ok());
}

Stage stage(std::uint32_t from, std::uint32_t to, std::vector<std::string>* ran, bool fail = false)
{
    return Stage { [=](SqliteConnection& conn) -> DbStatus {
                      ran->push_back(std::to_string(from) + "->" + std::to_string(to));
                      EXPECT_TRUE(conn.execute("CREATE TABLE IF NOT EXISTS marks (s TEXT)").is_ok());
                      std::vector<Value> p { Value::text(ran->back()) };
                      EXPECT_TRUE(conn.execute("INSERT INTO marks VALUES (?)", p).is_ok());
                      if (fail)
                          return db_err(DbErrorKind::Deny, "stage refused");
                      return {};
                  },
        from, to };
}

} // namespace

TEST(Fingerprint, SeedAloneWithoutForeignKeys)
{
    EXPECT_EQ(table_fingerprint(Track::declaration(), {}), "5a17c0de2e4f9b31");
    EXPECT_EQ(table_fingerprint(Cue::declaration(), {}), "71d3a6f08b2c45e9");
    std::vector<FkSpec> other { { "\"x\"", "elsewhere", "f", "p", "x", "id", OnDelete::Cascade } };
    EXPECT_EQ(table_fingerprint(Cue::declaration(), other), "71d3a6f08b2c45e9") << "another table's key does not count";
    std::vector<FkSpec> mine { { "\"x\"", "cues", "f", "p", "x", "id", OnDelete::Cascade } };
    // FNV-1a of "f", "p", "CASCADE" from the seed, computed by hand.
    std::uint64_t h = 0x71D3A6F08B2C45E9ull;
    for (unsigned char c : std::string("fpCASCADE")) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char expected[17];
    snprintf(expected, sizeof expected, "%016llx", static_cast<unsigned long long>(h));
    EXPECT_EQ(table_fingerprint(Cue::declaration(), mine), expected);
}

TEST(Fingerprint, DerivedSeedsFollowTheDeclaration)
{
    TableDecl a { "t", { { "id", "id", StorageType::Integer, true, false, false, false } }, "id", {}, {}, {}, 0 };
    TableDecl b = a;
    b.columns[0].indexed = true;
    TableDecl c = a;
    c.table = "u";
    EXPECT_NE(a.seed(), b.seed());
    EXPECT_NE(a.seed(), c.seed());
    EXPECT_EQ(a.seed(), TableDecl(a).seed());
}

TEST(Bookkeeping, FingerprintsAreStoredAndRead)
{
    auto conn = fresh();
    EXPECT_FALSE(stored_fingerprint(*conn, "tracks").value());
    ASSERT_TRUE(store_fingerprint(*conn, "tracks", "00000000000000aa").is_ok());
    ASSERT_TRUE(store_fingerprint(*conn, "tracks", "00000000000000bb").is_ok());
    EXPECT_EQ(stored_fingerprint(*conn, "tracks").value(), "00000000000000bb");
    EXPECT_EQ(scalar(*conn, "SELECT version FROM _zub_schema WHERE table_name = 'tracks'"), Value::integer(0));
    // The table is not STRICT, so a blob can be stored as the fingerprint; it counts as absent.
    exec_ok(*conn, "UPDATE _zub_schema SET fingerprint = X'05' WHERE table_name = 'tracks'");
    EXPECT_FALSE(stored_fingerprint(*conn, "tracks").value());
    EXPECT_FALSE(table_exists(*conn, "tracks").value());
    EXPECT_TRUE(table_exists(*conn, "_zub_schema").value());
    EXPECT_FALSE(table_exists(*conn, "_ZUB_SCHEMA").value()) << "exact names";
}

TEST(Migrations, Table)
{
    struct Case {
        const char* why;
        std::int64_t start;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> stages;
        std::vector<std::string> ran;
        std::int64_t end;
        const char* error; // nullptr: success
    };
    const Case cases[] = {
        { "empty plan on a newer file", 7, {}, {}, 7, nullptr },
        { "already at the target", 3, { { 1, 2 }, { 2, 3 } }, {}, 3, nullptr },
        { "out of order", 1, { { 2, 3 }, { 1, 2 } }, { "1->2", "2->3" }, 3, nullptr },
        { "gap at the start", 0, { { 1, 2 } }, {}, 0, "Schema: migration stage 1\u21922 does not start at the database's version 0" },
        { "gap in the middle", 0, { { 0, 1 }, { 5, 6 } }, { "0->1" }, 1, "Schema: migration stage 5\u21926 does not start at the database's version 1" },
        { "a stage that goes nowhere", 0, { { 3, 3 } }, {}, 0, "Schema: migration stage 3\u21923 does not start at the database's version 0" },
        { "newer than the plan", 9, { { 0, 1 } }, {}, 9,
            "Schema: database is at version 9, newer than this build's 1 \u2014 refusing to open (an old app writing a new schema is how data rots)" },
        { "stages below the file's version are dropped", 2, { { 0, 1 }, { 1, 2 }, { 2, 3 } }, { "2->3" }, 3, nullptr },
    };
    for (const auto& c : cases) {
        auto conn = fresh();
        if (c.start)
            set_version(*conn, c.start);
        std::vector<std::string> ran;
        std::vector<Stage> stages;
        for (auto [from, to] : c.stages)
            stages.push_back(stage(from, to, &ran));
        auto r = run_stages(*conn, std::move(stages));
        EXPECT_EQ(ran, c.ran) << c.why;
        EXPECT_EQ(db_version(*conn).value(), static_cast<std::uint32_t>(c.end)) << c.why;
        if (c.error) {
            ASSERT_TRUE(r.is_error()) << c.why;
            EXPECT_EQ(r.error().display(), c.error) << c.why;
        } else {
            EXPECT_TRUE(r.is_ok()) << c.why << ": " << r.error().display();
        }
    }
}

TEST(Migrations, NoVersionRowWithoutStages)
{
    auto conn = fresh();
    ASSERT_TRUE(run_stages(*conn, {}).is_ok());
    EXPECT_TRUE(rows_of(*conn, "SELECT * FROM _zub_schema WHERE table_name = '_db'").empty());
    EXPECT_EQ(db_version(*conn).value(), 0u);
}

TEST(Migrations, AFailingStageKeepsThePreviousVersionAndItsWork)
{
    auto conn = fresh();
    std::vector<std::string> ran;
    std::vector<Stage> stages;
    stages.push_back(stage(0, 1, &ran));
    stages.push_back(stage(1, 2, &ran, true));
    auto r = run_stages(*conn, std::move(stages));
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().display(), "Deny: stage refused");
    EXPECT_EQ(db_version(*conn).value(), 1u);
    auto marks = rows_of(*conn, "SELECT s FROM marks");
    ASSERT_EQ(marks.size(), 1u) << "the failed stage's writes were rolled back";
    EXPECT_EQ(marks[0][0], Value::text("0->1"));
}

TEST(FileSchema, ReadsColumnsForeignKeysAndIndexes)
{
    auto conn = fresh();
    exec_ok(*conn,
        "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
        "CREATE TABLE child (id INTEGER PRIMARY KEY, p integer REFERENCES parent ON DELETE cascade, a TEXT NOT NULL UNIQUE, b, c text DEFAULT 'x');"
        "CREATE INDEX two ON child (c, b);");
    auto schema = file_schema(*conn, TableName { "child", std::nullopt }).value();
    ASSERT_EQ(schema.columns.size(), 5u);
    EXPECT_EQ(schema.columns[1].declared_type, "INTEGER");
    ASSERT_TRUE(schema.columns[1].foreign_key);
    EXPECT_EQ(schema.columns[1].foreign_key->parent_table, "parent");
    EXPECT_EQ(schema.columns[1].foreign_key->parent_column, "");
    EXPECT_EQ(schema.columns[1].foreign_key->on_delete, "CASCADE");
    EXPECT_TRUE(schema.columns[0].primary_key);
    EXPECT_TRUE(schema.columns[2].not_null);
    EXPECT_EQ(schema.columns[3].declared_type, "");
    EXPECT_TRUE(schema.columns[4].has_default);
    bool saw_two = false, saw_unique = false;
    for (const auto& i : schema.indexes) {
        if (i.name == "two") {
            saw_two = true;
            EXPECT_EQ(i.origin, "c");
            EXPECT_EQ(i.columns, (std::vector<std::string> { "c", "b" })) << "key order, not table order";
        }
        if (i.origin == "u") {
            saw_unique = true;
            EXPECT_EQ(i.columns, std::vector<std::string> { "a" });
            EXPECT_TRUE(i.unique);
        }
    }
    EXPECT_TRUE(saw_two);
    EXPECT_TRUE(saw_unique);
}

TEST(ForeignKeys, ChecksSwitchAndVersions)
{
    auto conn = fresh();
    EXPECT_TRUE(foreign_keys_enabled(*conn).value());
    exec_ok(*conn, "PRAGMA foreign_keys = OFF");
    EXPECT_FALSE(foreign_keys_enabled(*conn).value());
    exec_ok(*conn, "CREATE TABLE parent (id INTEGER PRIMARY KEY); CREATE TABLE child (id INTEGER PRIMARY KEY, p INTEGER REFERENCES parent(id));");
    EXPECT_TRUE(foreign_key_check_on(*conn).value().empty());
    exec_ok(*conn, "INSERT INTO child VALUES (5, 99)");
    auto v = foreign_key_check_on(*conn).value();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], (ForeignKeyViolation { "child", 5, "parent", 0 }));
    EXPECT_EQ(db_version(*conn).value(), 0u);
    auto first = file_data_version(*conn).value();
    EXPECT_TRUE(first);
    EXPECT_EQ(file_data_version(*conn).value(), first);
}

TEST(ForeignKeys, DataVersionMovesWhenAnotherConnectionCommits)
{
    TempDir dir;
    auto a = Sqlite::file(file_in(dir, "v.db")).open().value();
    auto b = Sqlite::file(file_in(dir, "v.db")).open().value();
    exec_ok(*a, "CREATE TABLE t (x)");
    auto before = file_data_version(*a).value();
    exec_ok(*b, "INSERT INTO t VALUES (1)");
    EXPECT_NE(file_data_version(*a).value(), before);
}
