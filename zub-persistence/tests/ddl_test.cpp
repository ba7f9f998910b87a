#include <gtest/gtest.h>

#include <zub_persistence/schema.hpp>
#include <zub_persistence/sql.hpp>

#include "support/records.hpp"

using namespace zub_persistence;
using test_support::Cue;
using test_support::Track;

TEST(Ddl, ColumnClausesOfTheWorkedExample)
{
    auto columns = declared_columns(Track::declaration(), {});
    std::vector<std::string> clauses;
    for (const auto& c : columns)
        clauses.push_back(column_clause(c));
    EXPECT_EQ(clauses,
              (std::vector<std::string> { "\"id\" INTEGER PRIMARY KEY", "\"path\" TEXT NOT NULL UNIQUE",
                                          "\"title\" TEXT NOT NULL", "\"plays\" INTEGER NOT NULL",
                                          "\"skips\" INTEGER NOT NULL", "\"last_played\" INTEGER NOT NULL",
                                          "\"first_played\" INTEGER NOT NULL" }));
    EXPECT_TRUE(columns[0].is_key);
    EXPECT_EQ(columns[6].ordinal, 6u);
}

TEST(Ddl, IndexesOfTheWorkedExample)
{
    auto h = declared_indexes(Track::declaration(), {}, {});
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0], (DeclaredIndex { "zub_idx_tracks_last_played", { "last_played" }, false }));
    auto b = declared_indexes(Cue::declaration(), {}, {});
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].name, "zub_idx_cues_path");
    EXPECT_EQ(b[1].name, "zub_idx_cues_place");
    EXPECT_EQ(create_index_sql("tracks", h[0]),
              "CREATE INDEX IF NOT EXISTS \"zub_idx_tracks_last_played\" ON \"tracks\"(\"last_played\")");
}

TEST(Ddl, IndexOrderWithForeignKeysSetsAndExtraUniques)
{
    TableDecl decl {
        "t",
        { { "id", "id", StorageType::Integer, true, true, true, false }, { "p", "p", StorageType::Integer, false, false, false, false },
            { "a", "a", StorageType::Text, true, false, false, false }, { "b", "b", StorageType::Text, true, false, false, false } },
        "id", { { "a", "b" } }, { { "a", "b" } }, {}, 1,
    };
    std::vector<FkSpec> fks { { "\"parent\"", "t", "p", "x", "parent", "id", OnDelete::Cascade }, { "\"t\"", "t", "id", "", "t", "id", OnDelete::SetNull } };
    auto columns = declared_columns(decl, fks);
    EXPECT_EQ(column_clause(columns[0]), "\"id\" INTEGER PRIMARY KEY REFERENCES \"t\"(\"id\") ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED")
        << "the key writes neither NOT NULL nor UNIQUE";
    EXPECT_EQ(column_clause(columns[1]), "\"p\" INTEGER REFERENCES \"parent\"(\"id\") ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED");
    auto indexes = declared_indexes(decl, fks, { "a" });
    std::vector<std::string> names;
    for (auto& i : indexes)
        names.push_back(i.name);
    EXPECT_EQ(names, (std::vector<std::string> { "zub_idx_t_id", "zub_idx_t_p", "zub_idx_t_a_b", "zub_uidx_t_a", "zub_uidx_t_a_b" }))
        << "an indexed key gets an index, a foreign-key key does not get a second one";
    EXPECT_TRUE(indexes[3].unique);
    EXPECT_FALSE(indexes[2].unique);
}

TEST(Ddl, EngineIndexRecognition)
{
    EXPECT_TRUE(is_zub_index("zub_idx_tracks_last_played", "tracks"));
    EXPECT_TRUE(is_zub_index("zub_uidx_tracks_path", "tracks"));
    EXPECT_FALSE(is_zub_index("zub_idx_tracks2_x", "tracks"));
    EXPECT_FALSE(is_zub_index("sqlite_autoindex_tracks_1", "tracks"));
    EXPECT_FALSE(is_zub_index("ZUB_IDX_tracks_x", "tracks"));
}

TEST(Ddl, TableNamesAndGuards)
{
    TableName t { "tracks", std::string("aux") };
    EXPECT_EQ(t.shadow("_fts"), "\"aux\".\"tracks_fts\"");
    EXPECT_EQ((TableName { "tracks", std::nullopt }.sql()), "\"tracks\"");
    auto [cols, cond] = fts_update_guard("id", { "id", "title", "path" });
    EXPECT_EQ(cols, "\"id\", \"title\", \"path\"");
    EXPECT_EQ(cond,
              "new.\"id\" IS NOT old.\"id\" OR new.\"title\" IS NOT old.\"title\" OR new.\"path\" IS NOT old.\"path\"");
    DeclaredFk fk;
    fk.parent_reference = "\"aux\".\"p\"";
    fk.parent_table = "p";
    fk.parent_column = "id";
    fk.on_delete = OnDelete::Restrict;
    const std::string expected = " REFERENCES \"aux\".\"p\"(\"id\") ON DELETE RESTRICT DEFERRABLE INITIALLY DEFERRED";
    EXPECT_EQ(fk.clause(), expected);
}

TEST(Ddl, CreatesStrictTables)
{
    auto conn = Sqlite::in_memory().open().value();
    ASSERT_TRUE(create_table_named(*conn, Track::declaration(), {}, "\"tracks\"").is_ok());
    bool strict = false;
    ASSERT_TRUE(conn->query("PRAGMA table_list", {},
                            [&](const Row& row) {
                                if (row.get(1) == Value::text("tracks"))
                                    strict = row.get(5) == Value::integer(1);
                            })
                    .is_ok());
    EXPECT_TRUE(strict);
    // STRICT refuses a text in an integer column.
    EXPECT_TRUE(conn->execute("INSERT INTO tracks VALUES (1, 'u', 't', 'many', 0, 0, 0)").is_error());
}

TEST(Ddl, FallsBackWithoutStrictWhenSqliteRefusesIt)
{
    // A recording connection stands in for a SQLite without STRICT: it refuses every statement ending in STRICT.
    struct NoStrict final : SqliteConnection {
        std::vector<std::string> log;
        DbResult<std::uint64_t> execute(std::string_view sql, Params) override
        {
            log.emplace_back(sql);
            if (sql.ends_with(" STRICT"))
                return db_err(DbErrorKind::Driver, "near \"STRICT\": syntax error");
            return std::uint64_t(0);
        }
        DbStatus query(std::string_view, Params, RowFn) override { return {}; }
        DbStatus execute_batch(std::string_view) override { return {}; }
        DbStatus query_named(std::string_view, Params, NamedRowFn) override { return {}; }
        bool in_transaction() const override { return false; }
    } conn;
    EXPECT_TRUE(create_table_named(conn, Cue::declaration(), {}, "\"cues\"").is_ok());
    ASSERT_EQ(conn.log.size(), 2u);
    EXPECT_EQ(conn.log[1] + " STRICT", conn.log[0]);
}

TEST(Ddl, EnsureTriggerRewritesOnlyWhenTheTextDiffers)
{
    std::vector<std::string> traced;
    auto conn = Sqlite::in_memory().trace([&](std::string_view s) { traced.emplace_back(s); }).open().value();
    ASSERT_TRUE(conn->execute_batch("CREATE TABLE t (a); CREATE TABLE log (a);").is_ok());
    std::string v1 = "CREATE TRIGGER \"tr\" AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.a); END";
    ASSERT_TRUE(ensure_trigger(*conn, "tr", std::nullopt, v1).is_ok());
    traced.clear();
    ASSERT_TRUE(ensure_trigger(*conn, "tr", std::nullopt, v1).is_ok());
    ASSERT_EQ(traced.size(), 1u) << "only the read";
    std::string v2 = "CREATE TRIGGER \"tr\" AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.a * 2); END";
    ASSERT_TRUE(ensure_trigger(*conn, "tr", std::nullopt, v2).is_ok());
    ASSERT_TRUE(conn->execute("INSERT INTO t VALUES (4)").is_ok());
    Value logged;
    ASSERT_TRUE(conn->query("SELECT a FROM log", {}, [&](const Row& r) { logged = r.get(0); }).is_ok());
    EXPECT_EQ(logged, Value::integer(8));
}

TEST(Ddl, FullTextShadowTablesFollowTheRows)
{
    TableDecl decl { "notes", { { "id", "id", StorageType::Integer, true, false, false, false }, { "body", "body", StorageType::Text, true, false, false, false } }, "id", {}, {}, { "body" }, 7 };
    auto conn = Sqlite::in_memory().open().value();
    ASSERT_TRUE(create_table_named(*conn, decl, {}, "\"notes\"").is_ok());
    ASSERT_TRUE(create_shadow_tables(*conn, decl, std::nullopt).is_ok());
    ASSERT_TRUE(create_shadow_tables(*conn, decl, std::nullopt).is_ok()) << "idempotent";
    ASSERT_TRUE(conn->execute_batch("INSERT INTO notes VALUES (1, 'red apple'); INSERT INTO notes VALUES (2, 'green pear');"
                                    "UPDATE notes SET body = 'blue plum' WHERE id = 2; DELETE FROM notes WHERE id = 1;").is_ok());
    std::vector<std::string> hits;
    for (auto word : { "apple", "pear", "plum" }) {
        std::vector<Value> p { Value::text(word) };
        ASSERT_TRUE(conn->query("SELECT body FROM notes_fts WHERE notes_fts MATCH ?", p, [&](const Row& r) { hits.push_back(r.get(0).text_unchecked()); }).is_ok());
    }
    EXPECT_EQ(hits, (std::vector<std::string> { "blue plum" }));
}
