#include <gtest/gtest.h>

#include <zub_persistence/schema.hpp>
#include <zub_persistence/sql.hpp>

#include "support/failing_conn.hpp"
#include "support/records.hpp"
#include "support/sql_helpers.hpp"

using namespace zub_persistence;
using namespace test_support;

namespace {

ColumnDef col(std::string_view name, StorageType type, bool not_null, bool unique = false, bool indexed = false)
{
    return ColumnDef { name, name, type, not_null, unique, indexed, false };
}

struct Fixture {
    TableDecl decl;
    std::vector<Value> defaults;
    TableShape shape() const { return TableShape { &decl, defaults }; }
};

// The table "t" with id, name TEXT NOT NULL, n INTEGER NOT NULL, plus extras.
Fixture base(std::vector<ColumnDef> extra = {}, std::vector<Value> extra_defaults = {})
{
    Fixture f;
    f.decl = TableDecl { "t", { col("id", StorageType::Integer, true), col("name", StorageType::Text, true), col("n", StorageType::Integer, true) }, "id", {}, {}, {}, 11 };
    f.defaults = { Value::integer(0), Value::text(""), Value::integer(0) };
    for (auto& c : extra)
        f.decl.columns.push_back(c);
    for (auto& d : extra_defaults)
        f.defaults.push_back(d);
    return f;
}

struct Db {
    std::vector<std::string> traced;
    std::unique_ptr<DriverConn> conn;
    Db()
    {
        conn = Sqlite::in_memory().trace([this](std::string_view s) { traced.emplace_back(s); }).open().value();
        EXPECT_TRUE(ensure_schema_table(*conn).is_ok());
    }
    bool ran(std::string_view fragment) const
    {
        return std::any_of(traced.begin(), traced.end(), [&](const std::string& s) { return s.find(fragment) != std::string::npos; });
    }
};

const char* FILE_T = "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL, n INTEGER NOT NULL) STRICT; INSERT INTO t VALUES (1, 'one', 10), (2, 'two', 20);";

std::string refusal(std::string_view column, std::string_view reason)
{
    return "Schema: `t`.`" + std::string(column) + "`: " + std::string(reason)
        + "; this is not a change the container can make to an existing table, and it refuses to open rather than guess (a staged migration can make it)";
}

} // namespace

TEST(Reconcile, RefusalsNameTableColumnAndReason)
{
    struct Case {
        const char* why;
        const char* file;
        Fixture fixture;
        std::string message;
    };
    Case cases[] = {
        { "key type differs", "CREATE TABLE t (id TEXT PRIMARY KEY, name TEXT NOT NULL, n INTEGER NOT NULL)", base(),
            refusal("id", "the key column is TEXT in the file and INTEGER in the declaration") },
        { "file key is another column", "CREATE TABLE t (id INTEGER, name TEXT NOT NULL PRIMARY KEY, n INTEGER NOT NULL)", base(),
            refusal("id", "declared as the key but not the file's primary key") },
        { "required column with a NULL default", FILE_T, base({ col("extra", StorageType::Text, true) }, { Value() }),
            refusal("extra", "a required column whose record-type default stores NULL cannot be added to existing rows") },
        { "declared key missing", "CREATE TABLE t (k INTEGER PRIMARY KEY, name TEXT NOT NULL, n INTEGER NOT NULL)", base(),
            refusal("id", "the declared key column is not in the file") },
        { "column becomes required with a NULL default", "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL, n INTEGER NOT NULL, o TEXT)",
            base({ col("o", StorageType::Text, true) }, { Value() }),
            refusal("o", "the column becomes required, but the record type's default stores NULL, so existing NULLs cannot be filled") },
        { "undeclared required column without a default", "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL, n INTEGER NOT NULL, newer TEXT NOT NULL)", base(),
            refusal("newer", "the file requires this column, which the declaration lacks and which has no default, so new rows could not be written") },
        { "rebuild would lose an undeclared column", "CREATE TABLE t (id INTEGER PRIMARY KEY, name INTEGER NOT NULL, n INTEGER NOT NULL, newer TEXT)", base(),
            refusal("newer", "the table must be rebuilt, and a rebuild would lose this column, which the declaration lacks") },
    };
    for (auto& c : cases) {
        Db db;
        exec_ok(*db.conn, c.file);
        auto before = rows_of(*db.conn, "SELECT sql FROM sqlite_master ORDER BY name");
        auto r = ensure_declared_table(*db.conn, c.fixture.shape(), {});
        ASSERT_TRUE(r.is_error()) << c.why;
        EXPECT_EQ(r.error().display(), c.message) << c.why;
        EXPECT_EQ(rows_of(*db.conn, "SELECT sql FROM sqlite_master ORDER BY name"), before) << c.why << ": the file is untouched";
        EXPECT_FALSE(stored_fingerprint(*db.conn, "t").value()) << c.why;
    }
}

TEST(Reconcile, NewColumnsAreAddedInPlace)
{
    Db db;
    exec_ok(*db.conn, FILE_T);
    auto f = base({ col("note", StorageType::Text, false), col("count", StorageType::Integer, true) }, { Value::text(""), Value::integer(0) });
    ASSERT_TRUE(ensure_declared_table(*db.conn, f.shape(), {}).is_ok());
    EXPECT_TRUE(db.ran("ALTER TABLE \"t\" ADD COLUMN \"note\" TEXT"));
    EXPECT_FALSE(db.ran("ADD COLUMN \"note\" TEXT NOT NULL"));
    EXPECT_TRUE(db.ran("UPDATE \"t\" SET \"note\" = ''"));
    EXPECT_TRUE(db.ran("ALTER TABLE \"t\" ADD COLUMN \"count\" INTEGER NOT NULL DEFAULT 0"));
    EXPECT_FALSE(db.ran("UPDATE \"t\" SET \"count\""));
    EXPECT_FALSE(db.ran("_new"));
    EXPECT_EQ(rows_of(*db.conn, "SELECT id, note, count FROM t ORDER BY id"),
        (std::vector<std::vector<Value>> { { Value::integer(1), Value::text(""), Value::integer(0) }, { Value::integer(2), Value::text(""), Value::integer(0) } }));
    EXPECT_EQ(stored_fingerprint(*db.conn, "t").value(), table_fingerprint(f.decl, {}));
}

TEST(Reconcile, TypeChangeRebuildsAndKeepsRowsIndexesAndTriggers)
{
    Db db;
    exec_ok(*db.conn,
        "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL, n TEXT NOT NULL); INSERT INTO t VALUES (1, 'one', '10');"
        "CREATE INDEX theirs ON t (name); CREATE INDEX zub_idx_t_old ON t (n); CREATE TABLE log (x);"
        "CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.id); END;");
    auto f = base();
    ASSERT_TRUE(ensure_declared_table(*db.conn, f.shape(), {}).is_ok());
    EXPECT_TRUE(db.ran("INSERT INTO \"t_new\""));
    EXPECT_EQ(scalar(*db.conn, "SELECT typeof(n) FROM t"), Value::text("integer"));
    EXPECT_EQ(scalar(*db.conn, "SELECT n FROM t"), Value::integer(10));
    EXPECT_EQ(scalar(*db.conn, "SELECT count(*) FROM sqlite_master WHERE name = 'theirs'"), Value::integer(1));
    EXPECT_EQ(scalar(*db.conn, "SELECT count(*) FROM sqlite_master WHERE name = 'zub_idx_t_old'"), Value::integer(0)) << "the engine's own indexes are not replayed";
    exec_ok(*db.conn, "INSERT INTO t VALUES (2, 'two', 2)");
    EXPECT_EQ(scalar(*db.conn, "SELECT count(*) FROM log"), Value::integer(1)) << "the trigger came back";
    EXPECT_TRUE(foreign_keys_enabled(*db.conn).value()) << "switched back on after the rebuild";
}

TEST(Reconcile, NullableToRequiredRebuildFillsDefaults)
{
    Db db;
    exec_ok(*db.conn, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n INTEGER NOT NULL); INSERT INTO t VALUES (1, NULL, 3);");
    ASSERT_TRUE(ensure_declared_table(*db.conn, base().shape(), {}).is_ok());
    EXPECT_TRUE(db.ran("COALESCE(\"name\", '')"));
    EXPECT_EQ(scalar(*db.conn, "SELECT name FROM t"), Value::text(""));
}

TEST(Reconcile, UniquenessRules)
{
    {
        Db db; // declared unique, constraint missing: an engine unique index, no rebuild
        exec_ok(*db.conn, FILE_T);
        auto f = base();
        f.decl.columns[1].unique = true;
        ASSERT_TRUE(ensure_declared_table(*db.conn, f.shape(), {}).is_ok());
        EXPECT_TRUE(db.ran("CREATE UNIQUE INDEX IF NOT EXISTS \"zub_uidx_t_name\" ON \"t\"(\"name\")"));
        EXPECT_FALSE(db.ran("_new"));
        // Declaring it no longer unique drops the engine's index again.
        db.traced.clear();
        f.decl.columns[1].unique = false;
        f.decl.fingerprint_seed = 12;
        ASSERT_TRUE(ensure_declared_table(*db.conn, f.shape(), {}).is_ok());
        EXPECT_TRUE(db.ran("DROP INDEX IF EXISTS \"zub_uidx_t_name\""));
        EXPECT_FALSE(db.ran("_new"));
    }
    {
        Db db; // a UNIQUE constraint the declaration lacks: rebuild
        exec_ok(*db.conn, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, n INTEGER NOT NULL)");
        ASSERT_TRUE(ensure_declared_table(*db.conn, base().shape(), {}).is_ok());
        EXPECT_TRUE(db.ran("INSERT INTO \"t_new\""));
        exec_ok(*db.conn, "INSERT INTO t VALUES (1, 'a', 0); INSERT INTO t VALUES (2, 'a', 0);");
    }
    {
        Db db; // stale engine index of the wrong shape is replaced
        exec_ok(*db.conn, FILE_T);
        exec_ok(*db.conn, "CREATE INDEX zub_idx_t_n ON t (name)");
        auto f = base();
        f.decl.columns[2].indexed = true;
        ASSERT_TRUE(ensure_declared_table(*db.conn, f.shape(), {}).is_ok());
        auto schema = file_schema(*db.conn, TableName { "t", std::nullopt }).value();
        ASSERT_EQ(schema.indexes.size(), 1u);
        EXPECT_EQ(schema.indexes[0].columns, std::vector<std::string> { "n" });
    }
}

TEST(Reconcile, UndeclaredColumnsKeepTheirData)
{
    Db db;
    exec_ok(*db.conn,
        "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL, n INTEGER NOT NULL, later TEXT, flag INTEGER NOT NULL DEFAULT 1);"
        "INSERT INTO t VALUES (1, 'a', 1, 'kept', 0); CREATE INDEX zub_idx_t_later ON t (later); CREATE INDEX theirs ON t (later);");
    ASSERT_TRUE(ensure_declared_table(*db.conn, base().shape(), {}).is_ok());
    EXPECT_FALSE(db.ran("DROP COLUMN"));
    EXPECT_FALSE(db.ran("_new"));
    EXPECT_TRUE(db.ran("DROP INDEX IF EXISTS \"zub_idx_t_later\""));
    EXPECT_EQ(scalar(*db.conn, "SELECT later FROM t"), Value::text("kept"));
    exec_ok(*db.conn, "INSERT INTO t (id, name, n) VALUES (2, 'b', 2)");
    EXPECT_EQ(scalar(*db.conn, "SELECT flag FROM t WHERE id = 2"), Value::integer(1));
}

TEST(Reconcile, FingerprintSkipsUnlessTheTableIsGone)
{
    Db db;
    auto f = base();
    ASSERT_TRUE(ensure_declared_table(*db.conn, f.shape(), {}).is_ok());
    EXPECT_TRUE(table_exists(*db.conn, "t").value());
    // A matching fingerprint skips the comparison even when the file differs.
    exec_ok(*db.conn, "ALTER TABLE t ADD COLUMN surprise TEXT");
    db.traced.clear();
    ASSERT_TRUE(ensure_declared_table(*db.conn, f.shape(), {}).is_ok());
    EXPECT_FALSE(db.ran("table_info"));
    // A matching fingerprint with the table missing creates it again.
    exec_ok(*db.conn, "DROP TABLE t");
    ASSERT_TRUE(ensure_declared_table(*db.conn, f.shape(), {}).is_ok());
    EXPECT_TRUE(table_exists(*db.conn, "t").value());
}

TEST(Reconcile, StaleFullTextTablesAreRemoved)
{
    Db db;
    exec_ok(*db.conn, FILE_T);
    exec_ok(*db.conn, "CREATE VIRTUAL TABLE t_fts USING fts5(name); CREATE TABLE t_fts_keys (k); CREATE TRIGGER t_fts_ai AFTER INSERT ON t BEGIN SELECT 1; END;");
    ASSERT_TRUE(ensure_declared_table(*db.conn, base().shape(), {}).is_ok());
    EXPECT_FALSE(table_exists(*db.conn, "t_fts").value());
    EXPECT_FALSE(table_exists(*db.conn, "t_fts_keys").value());
    EXPECT_EQ(scalar(*db.conn, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), Value::integer(0));
}

TEST(Reconcile, DanglingForeignKeyAfterRebuildLeavesTheFileUnchanged)
{
    Db db;
    exec_ok(*db.conn,
        "PRAGMA foreign_keys = OFF; CREATE TABLE p (id INTEGER PRIMARY KEY); CREATE TABLE c (id INTEGER PRIMARY KEY, pid INTEGER REFERENCES p(id)); INSERT INTO c VALUES (1, 7);"
        "PRAGMA foreign_keys = ON;");
    exec_ok(*db.conn, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL, n TEXT NOT NULL); INSERT INTO t VALUES (1, 'x', '1');");
    auto r = ensure_declared_table(*db.conn, base().shape(), {});
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().display(), "Schema: rebuilding `t` leaves 1 row(s) with a dangling foreign key (foreign key: c row 1 references missing p); the file is unchanged");
    EXPECT_EQ(scalar(*db.conn, "SELECT typeof(n) FROM t"), Value::text("text"));
    EXPECT_TRUE(foreign_keys_enabled(*db.conn).value());
}

TEST(Reconcile, ATriggerThatCannotComeBackFailsTheRebuild)
{
    Db db;
    exec_ok(*db.conn, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL, n TEXT NOT NULL); INSERT INTO t VALUES (1, 'x', '1');"
                      "CREATE TRIGGER tr AFTER DELETE ON t BEGIN SELECT 1; END;");
    bool rebuilding = false;
    FailingConn conn(*db.conn, [&](std::string_view sql) {
        if (sql.find("\"t_new\"") != std::string_view::npos)
            rebuilding = true;
        return rebuilding && sql.starts_with("CREATE TRIGGER");
    });
    auto r = ensure_declared_table(conn, base().shape(), {});
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().kind, DbErrorKind::Driver);
    EXPECT_TRUE(r.error().message.starts_with("rebuilding `t`: injected failure")) << r.error().message;
    EXPECT_EQ(scalar(*db.conn, "SELECT typeof(n) FROM t"), Value::text("text")) << "rolled back";
    EXPECT_EQ(scalar(*db.conn, "SELECT count(*) FROM sqlite_master WHERE name = 'tr'"), Value::integer(1));
}

TEST(Reconcile, AFailingIndexFailsTheOpen)
{
    Db db;
    exec_ok(*db.conn, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL, n TEXT NOT NULL); CREATE INDEX theirs ON t (name);");
    bool rebuilding = false;
    FailingConn conn(*db.conn, [&](std::string_view sql) {
        if (sql.find("\"t_new\"") != std::string_view::npos)
            rebuilding = true;
        return rebuilding && sql.starts_with("CREATE INDEX theirs");
    });
    auto r = ensure_declared_table(conn, base().shape(), {});
    ASSERT_TRUE(r.is_error());
    EXPECT_TRUE(r.error().message.starts_with("rebuilding `t`: ")) << r.error().message;
}

TEST(Reconcile, AFailingBeginSwitchesForeignKeysBackOn)
{
    Db db;
    exec_ok(*db.conn, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL, n TEXT NOT NULL)");
    FailingConn conn(*db.conn, [](std::string_view sql) { return sql == "BEGIN"; });
    auto r = ensure_declared_table(conn, base().shape(), {});
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().message, "injected failure in `BEGIN`");
    EXPECT_EQ(conn.log.back(), "PRAGMA foreign_keys = ON");
    EXPECT_TRUE(foreign_keys_enabled(*db.conn).value());
}

TEST(Reconcile, TheLibraryTablesOpenAndReopen)
{
    TempDir dir;
    for (int round = 0; round < 2; ++round) {
        auto conn = Sqlite::file(file_in(dir, "library.db")).open().value();
        ASSERT_TRUE(ensure_schema_table(*conn).is_ok());
        for (const TableDecl* decl : { &Track::declaration(), &Cue::declaration() }) {
            TableShape shape { decl, decl == &Track::declaration() ? Track::default_row() : Cue::default_row() };
            ASSERT_TRUE(ensure_declared_table(*conn, shape, {}).is_ok());
        }
        EXPECT_EQ(stored_fingerprint(*conn, "tracks").value(), "5a17c0de2e4f9b31");
    }
}
