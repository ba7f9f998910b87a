#include <gtest/gtest.h>

#include <zub_persistence/compile.hpp>
#include <zub_persistence/sql.hpp>
#include <zub_persistence/sqlite.hpp>

#include "support/sql_helpers.hpp"

namespace {

using namespace zub_persistence;
using Params = std::vector<Value>;

const std::vector<std::string_view> FTS { "title", "path" };

SqlSnapshot snapshot()
{
    SqlSnapshot s;
    s.tables.push_back(TableInfo { "h", "\"h\"", "id", std::pair<std::string, std::string>("\"h_fts\"", "\"h_fts\""), GeoInfo { "lat", "lon", "\"h_geo\"" },
        "rowid", std::nullopt });
    s.tables.push_back(TableInfo { "v", "\"v\"", "vid", std::nullopt, std::nullopt, "rowid", std::nullopt });
    s.tables.push_back(TableInfo { "t", "\"t\"", "tid", std::nullopt, std::nullopt, "rowid", std::nullopt });
    s.rels.push_back(RelInfo { "h", "plays", "id", "v", "vid", "page", "page_id" });
    s.joins.push_back(JoinInfo { "ht", "h", "tags", "id", "t", "tid", "hid", "tid2", std::nullopt });
    s.fks.push_back(FkInfo { "v", "tag", "tag_id", "t", "tid" });
    return s;
}

Pred related(Quantifier::Kind k, std::string_view owner, std::string_view rel, std::string_view target, Pred nested, std::uint64_t n = 0)
{
    return Pred::related(Quantifier { k, n }, owner, rel, target, std::move(nested));
}

struct Case {
    const char* why;
    Fetch fetch;
    std::string sql;
    Params params;
};

TEST(QueryCompilation, FetchStatements)
{
    using K = Quantifier::Kind;
    const std::string head = "SELECT \"h\".\"id\" FROM \"h\"";
    const std::string tail = " ORDER BY \"h\".\"id\" ASC";
    const Value e_acute = Value::text("\xc3\xa9");
    Fetch limited;
    limited.limit = 0;
    Fetch ranked = Fetch {}.filter(Pred::eq("a", Value::integer(1)) & FtsRef { FTS }.search("foo")).sort(Sort::by_rank()).sort(Sort::desc("b"));
    Case cases[] = {
        { "true has no where clause", Fetch {}, head + tail, {} },
        { "a zero limit is written as a number", std::move(limited), head + tail + " LIMIT 0", {} },
        { "and of trues keeps the where clause",
          Fetch {}.filter(Pred::all() & Pred::all()),
          head + " WHERE (1 AND 1)" + tail,
          {} },
        { "eq null binds nothing",
          Fetch {}.filter(Pred::eq("a", Value::null())),
          head + " WHERE \"h\".\"a\" IS NULL" + tail,
          {} },
        { "ne null binds nothing",
          Fetch {}.filter(Pred::ne("a", Value::null())),
          head + " WHERE \"h\".\"a\" IS NOT NULL" + tail,
          {} },
        { "lt null binds null",
          Fetch {}.filter(Pred::lt("a", Value::null())),
          head + " WHERE \"h\".\"a\" < ?" + tail,
          { Value::null() } },
        { "comparisons",
          Fetch {}.filter(Pred::ne("a", Value::integer(1)) | Pred::ge("b", Value::real(2.5))),
          head + " WHERE (\"h\".\"a\" <> ? OR \"h\".\"b\" >= ?)" + tail,
          { Value::integer(1), Value::real(2.5) } },
        { "empty in", Fetch {}.filter(Pred::in("a", {})), head + " WHERE 0" + tail, {} },
        { "empty not in", Fetch {}.filter(Pred::not_in("a", {})), head + " WHERE \"h\".\"a\" IS NOT NULL" + tail, {} },
        { "empty keys", Fetch {}.filter(Pred::keys({})), head + " WHERE 0" + tail, {} },
        { "sets bind in sorted order",
          Fetch {}.filter(Pred::not_in("a", { Value::integer(3), Value::integer(1) }) & Pred::keys({ 9, 2 })),
          head + " WHERE (\"h\".\"a\" NOT IN (?, ?) AND \"h\".\"id\" IN (?, ?))" + tail,
          { Value::integer(1), Value::integer(3), Value::integer(2), Value::integer(9) } },
        { "prefix binds its character count",
          Fetch {}.filter(Pred::prefix("a", "\xc3\xa9")),
          head + " WHERE substr(\"h\".\"a\", 1, ?) = ?" + tail,
          { Value::integer(1), e_acute } },
        { "fold lower-cases the needle",
          Fetch {}.filter(Pred::contains_fold("a", "\xc3\x89X") & Pred::prefix_fold("b", "\xc3\x89")),
          head + " WHERE (instr(zub_fold(\"h\".\"a\"), ?) > 0 AND substr(zub_fold(\"h\".\"b\"), 1, ?) = ?)" + tail,
          { Value::text("\xc3\xa9x"), Value::integer(1), e_acute } },
        { "contains and between",
          Fetch {}.filter(Pred::contains("a", "x") & Pred::between("b", Value::integer(1), Value::integer(2))),
          head + " WHERE (instr(\"h\".\"a\", ?) > 0 AND \"h\".\"b\" BETWEEN ? AND ?)" + tail,
          { Value::text("x"), Value::integer(1), Value::integer(2) } },
        { "raw is parenthesised and keeps its params",
          Fetch {}.filter(!Pred::raw("length(x) = ?", { Value::integer(3) })),
          head + " WHERE NOT ((length(x) = ?))" + tail,
          { Value::integer(3) } },
        { "matches without rank",
          Fetch {}.filter(FtsRef { FTS }.search("foo")),
          head + " WHERE \"h\".\"id\" IN (SELECT rowid FROM \"h_fts\" WHERE \"h_fts\" MATCH ?)" + tail,
          { Value::text("\"foo\"") } },
        { "rank puts the match first and the match compiles to 1",
          std::move(ranked),
          "SELECT \"h\".\"id\" FROM \"h\" JOIN \"h_fts\" AS zub_rank ON zub_rank.rowid = \"h\".\"id\" AND "
          "zub_rank.\"h_fts\" MATCH ? WHERE (\"h\".\"a\" = ? "
          "AND 1) ORDER BY zub_rank.rank, \"h\".\"b\" DESC, \"h\".\"id\" ASC",
          { Value::text("\"foo\""), Value::integer(1) } },
        { "geo box without an index",
          Fetch {}.filter(Pred::geo_box("y", "x", 1, 2, 3, 4)),
          head + " WHERE (\"h\".\"y\" BETWEEN ? AND ? AND \"h\".\"x\" BETWEEN ? AND ?)" + tail,
          { Value::real(1), Value::real(2), Value::real(3), Value::real(4) } },
        { "geo box with an index binds the box twice",
          Fetch {}.filter(Pred::geo_box("lat", "lon", 1, 2, 3, 4)),
          head
              + " WHERE (\"h\".\"id\" IN (SELECT \"id\" FROM \"h_geo\" WHERE max_lat >= ? AND min_lat <= ? AND max_lon "
                ">= ? AND min_lon <= ?) AND "
                "(\"h\".\"lat\" BETWEEN ? AND ? AND \"h\".\"lon\" BETWEEN ? AND ?))"
              + tail,
          { Value::real(1), Value::real(2), Value::real(3), Value::real(4), Value::real(1), Value::real(2),
            Value::real(3), Value::real(4) } },
        { "two quantifiers take aliases in order",
          Fetch {}.filter(related(K::Any, "h", "plays", "v", Pred::gt("when", Value::integer(5)))
                          & related(K::Empty, "h", "plays", "v", Pred::all())),
          head
              + " WHERE (EXISTS (SELECT 1 FROM \"v\" AS zub_r0 WHERE zub_r0.\"page_id\" = \"h\".\"id\" AND "
                "(zub_r0.\"when\" > ?)) AND NOT EXISTS (SELECT 1 "
                "FROM \"v\" AS zub_r1 WHERE zub_r1.\"page_id\" = \"h\".\"id\"))"
              + tail,
          { Value::integer(5) } },
        { "a join relation takes two aliases",
          Fetch {}.filter(related(K::All, "h", "tags", "t", Pred::eq("name", Value::text("x")))
                          & related(K::AtLeast, "h", "plays", "v", Pred::all(), 3)),
          head
              + " WHERE (NOT EXISTS (SELECT 1 FROM \"ht\" AS zub_j1 JOIN \"t\" AS zub_r0 ON zub_r0.\"tid\" = "
                "zub_j1.\"tid2\" WHERE zub_j1.\"hid\" = "
                "\"h\".\"id\" AND (zub_r0.\"name\" = ?) IS NOT TRUE) AND (SELECT COUNT(*) FROM \"v\" AS zub_r2 WHERE "
                "zub_r2.\"page_id\" = \"h\".\"id\") >= "
                "?)"
              + tail,
          { Value::text("x"), Value::integer(3) } },
        { "nested quantifiers qualify by their alias",
          Fetch {}.filter(
              related(K::NoneMatch, "h", "plays", "v", related(K::Any, "v", "page", "h", Pred::keys({ 4 })))),
          head
              + " WHERE NOT EXISTS (SELECT 1 FROM \"v\" AS zub_r0 WHERE zub_r0.\"page_id\" = \"h\".\"id\" AND (EXISTS "
                "(SELECT 1 FROM \"h\" AS zub_r1 WHERE "
                "zub_r1.\"id\" = zub_r0.\"page_id\" AND (zub_r1.\"id\" IN (?)))))"
              + tail,
          { Value::integer(4) } },
    };
    SqlSnapshot s = snapshot();
    s.rels.push_back(RelInfo { "h", "plays2", "id", "v", "vid", "page", "page_id" });
    for (auto& c : cases) {
        auto r = compile_fetch("h", c.fetch, s);
        ASSERT_TRUE(r.is_ok()) << c.why << ": " << r.error().message();
        EXPECT_EQ(r.value().sql, c.sql) << c.why;
        EXPECT_EQ(r.value().params, c.params) << c.why;
    }
}

TEST(QueryCompilation, CountAndForeignKeyRelation)
{
    SqlSnapshot s = snapshot();
    Fetch f = Fetch {}.filter(Pred::related(Quantifier {}, "v", "tag", "t", Pred::eq("name", Value::text("x")))).sort(Sort::desc("when"));
    f.limit = 3;
    auto r = compile_count("v", f, s);
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.value().sql, "SELECT COUNT(*) FROM \"v\" WHERE EXISTS (SELECT 1 FROM \"t\" AS zub_r0 WHERE zub_r0.\"tid\" = \"v\".\"tag_id\" AND (zub_r0.\"name\" = ?))");
    EXPECT_EQ(r.value().params, Params { Value::text("x") });

    auto all = compile_count("h", Fetch {}.filter(FtsRef { FTS }.search("a")), s);
    ASSERT_TRUE(all.is_ok());
    EXPECT_EQ(all.value().sql, "SELECT COUNT(*) FROM \"h\" WHERE \"h\".\"id\" IN (SELECT rowid FROM \"h_fts\" WHERE \"h_fts\" MATCH ?)");
}

TEST(QueryCompilation, Errors)
{
    struct ErrCase {
        const char* why;
        std::string table;
        Fetch fetch;
        bool fold;
        std::string message;
    };
    const std::string fold = "case-insensitive predicate needs the driver's zub_fold function";
    const std::string fts = "matches()/rank() needs a #[model(fts(\u2026))] declaration";
    SqlSnapshot s = snapshot();
    s.fks.push_back(FkInfo { "v", "lost", "lost_id", "missing", "id" });
    ErrCase cases[] = {
        { "fold without the function", "h", Fetch {}.filter(Pred::eq("a", Value::integer(1)) & Pred::contains_fold("a", "x")), false, fold },
        { "prefix fold without the function", "h", Fetch {}.filter((!Pred::prefix_fold("a", "x"))), false, fold },
        { "unknown relation", "h", Fetch {}.filter(Pred::related(Quantifier {}, "h", "nope", "v", Pred::all())), true,
            "`h.nope` is not a wired relation of this container" },
        { "foreign key to an unregistered table", "v", Fetch {}.filter(Pred::related(Quantifier {}, "v", "lost", "missing", Pred::all())), true,
            "`v.lost` is not a wired relation of this container" },
        { "unknown table", "zz", Fetch {}, true, "`.` is not a wired relation of this container" },
        { "rank without a match", "h", Fetch {}.sort(Sort::by_rank()), true, fts },
        { "rank on a table without full text", "v", Fetch {}.filter(FtsRef { FTS }.search("x")).sort(Sort::by_rank()), true, fts },
        { "matches on a table without full text", "v", Fetch {}.filter(FtsRef { FTS }.search("x")), true, fts },
    };
    for (auto& c : cases) {
        s.fold = c.fold;
        auto r = compile_fetch(c.table, c.fetch, s);
        ASSERT_TRUE(r.is_error()) << c.why;
        EXPECT_EQ(r.error().message(), c.message) << c.why;
    }
    s.fold = false;
    EXPECT_TRUE(compile_fetch("h", Fetch {}.filter(Pred::contains_fold("a", "x")), s).error().is<CompileErr::NeedsFold>());
}

// Where a key table maps full-text rowids to row keys, matches and rank go through it.
TEST(QueryCompilation, FullTextThroughAKeyTable)
{
    SqlSnapshot s = snapshot();
    s.tables[0].sql = "\"aux\".\"h\"";
    s.tables[0].fts = std::pair<std::string, std::string>("\"aux\".\"h_fts\"", "\"h_fts\"");
    s.tables[0].fts_keys = FtsKeyTable { "\"aux\".\"h_fts_keys\"", "key", "fts_rowid" };
    const std::string hits = "\"aux\".\"h\".\"id\" IN (SELECT \"key\" FROM \"aux\".\"h_fts_keys\" WHERE \"fts_rowid\" IN (SELECT rowid FROM \"aux\".\"h_fts\" WHERE \"h_fts\" MATCH ?))";
    const std::string tail = " ORDER BY \"aux\".\"h\".\"id\" ASC";
    Case cases[] = {
        { "matches", Fetch {}.filter(FtsRef { FTS }.search("foo bar")), "SELECT \"aux\".\"h\".\"id\" FROM \"aux\".\"h\" WHERE " + hits + tail,
            { Value::text("\"foo\" AND \"bar\"") } },
        { "rank joins the matches mapped to keys",
            Fetch {}.filter(FtsRef { FTS }.search("foo") & Pred::gt("a", Value::integer(2))).sort(Sort::by_rank()),
            "SELECT \"aux\".\"h\".\"id\" FROM \"aux\".\"h\" JOIN (SELECT zub_rank_key.\"key\" AS \"key\", zub_fts.rank AS rank FROM \"aux\".\"h_fts_keys\" AS zub_rank_key "
            "CROSS JOIN (SELECT rowid AS \"fts_rowid\", rank FROM \"aux\".\"h_fts\" WHERE \"h_fts\" MATCH ? LIMIT -1) AS zub_fts ON zub_fts.\"fts_rowid\" = "
            "zub_rank_key.\"fts_rowid\" LIMIT -1) AS zub_rank ON zub_rank.\"key\" = \"aux\".\"h\".\"id\" WHERE (1 AND \"aux\".\"h\".\"a\" > ?) "
            "ORDER BY zub_rank.rank, \"aux\".\"h\".\"id\" ASC",
            { Value::text("\"foo\""), Value::integer(2) } },
        { "a match inside a relation uses the target's names", Fetch {}.filter(Pred::related(Quantifier {}, "v", "page", "h", FtsRef { FTS }.search("x"))),
            "SELECT \"v\".\"vid\" FROM \"v\" WHERE EXISTS (SELECT 1 FROM \"aux\".\"h\" AS zub_r0 WHERE zub_r0.\"id\" = \"v\".\"page_id\" AND "
            "(zub_r0.\"id\" IN (SELECT \"key\" FROM \"aux\".\"h_fts_keys\" WHERE \"fts_rowid\" IN (SELECT rowid FROM \"aux\".\"h_fts\" WHERE \"h_fts\" MATCH ?)))) "
            "ORDER BY \"v\".\"vid\" ASC",
            { Value::text("\"x\"") } },
    };
    for (auto& c : cases) {
        std::string table = c.sql.starts_with("SELECT \"v\"") ? "v" : "h";
        auto r = compile_fetch(table, c.fetch, s);
        ASSERT_TRUE(r.is_ok()) << c.why;
        EXPECT_EQ(r.value().sql, c.sql) << c.why;
        EXPECT_EQ(r.value().params, c.params) << c.why;
    }
    auto count = compile_count("h", Fetch {}.filter(FtsRef { FTS }.search("foo")).sort(Sort::by_rank()), s);
    ASSERT_TRUE(count.is_ok());
    EXPECT_EQ(count.value().sql, "SELECT COUNT(*) FROM \"aux\".\"h\" WHERE " + hits);
    // A key table without a full-text table names nothing.
    s.tables[1].fts_keys = FtsKeyTable { "\"v_fts_keys\"", "key", "fts_rowid" };
    EXPECT_EQ(s.fts_keys_of("v"), std::nullopt);
    EXPECT_TRUE(compile_fetch("v", Fetch {}.filter(FtsRef { FTS }.search("x")), s).error().is<CompileErr::NeedsFts>());
}

TEST(QueryCompilation, FullTextSearchText)
{
    struct SearchCase {
        const char* why;
        std::string text;
        std::optional<std::string> query;
    };
    SearchCase cases[] = {
        { "blanks give true", " \t\n\u00a0", std::nullopt },
        { "empty gives true", "", std::nullopt },
        { "words are quoted and joined", "  foo bar ", "\"foo\" AND \"bar\"" },
        { "inner quotes are doubled", "a\"b", "\"a\"\"b\"" },
        { "operators stay words", "NOT x* OR", "\"NOT\" AND \"x*\" AND \"OR\"" },
        { "unicode white space splits", "a\u3000b", "\"a\" AND \"b\"" },
    };
    for (const auto& c : cases) {
        Pred p = FtsRef { FTS }.search(c.text);
        if (!c.query) {
            EXPECT_TRUE(p.is<Pred::True>()) << c.why;
            continue;
        }
        auto* m = p.as<Pred::Matches>();
        ASSERT_NE(m, nullptr) << c.why;
        EXPECT_EQ(m->query, *c.query) << c.why;
        EXPECT_EQ(m->columns.data(), FTS.data()) << c.why;
    }
    Pred nested = (!(Pred::all() | (Pred::eq("a", Value::null()) & FtsRef { FTS }.search("x")))) & FtsRef { FTS }.search("y");
    EXPECT_EQ(find_match_query(nested), std::optional<std::string>("\"x\""));
    EXPECT_EQ(find_match_query(Pred::related(Quantifier {}, "a", "b", "c", FtsRef { FTS }.search("x"))), std::nullopt);
}

// Hostile texts in values and names reach SQLite as parameters and quoted
// identifiers: the statement's shape never changes and it finds exactly the
// row that holds the text.
TEST(QueryCompilation, HostileTextsCannotChangeTheStatement)
{
    using namespace test_support;
    const std::vector<std::string> hostile {
        "x'); DROP TABLE \"t\"; --",
        "\" OR 1=1 --",
        "a\"\"b",
        "?",
        "' OR ''='",
        "1; SELECT 1",
        "\\\"",
        "zub_r0\".\"id",
    };
    auto conn = Sqlite::in_memory().open().release_value();
    for (const auto& name : hostile) {
        exec_ok(*conn, "DROP TABLE IF EXISTS " + ident(name));
        exec_ok(*conn, "CREATE TABLE " + ident(name) + " (\"id\" INTEGER PRIMARY KEY, " + ident(name) + " TEXT)");
        for (std::size_t i = 0; i < hostile.size(); ++i) {
            std::vector<Value> row { Value::integer(static_cast<std::int64_t>(i + 1)), Value::text(hostile[i]) };
            ASSERT_TRUE(conn->execute("INSERT INTO " + ident(name) + " VALUES (?, ?)", row).is_ok());
        }
        SqlSnapshot s;
        s.tables.push_back(TableInfo { name, ident(name), "id", std::nullopt, std::nullopt, "rowid", std::nullopt });
        for (std::size_t i = 0; i < hostile.size(); ++i) {
            const std::string& value = hostile[i];
            Fetch f = Fetch {}.filter(Pred::eq(name, Value::text(value)) & Pred::prefix(name, value) & Pred::contains(name, value));
            auto r = compile_fetch(name, f, s);
            ASSERT_TRUE(r.is_ok());
            const std::string q = ident(name);
            const std::string qc = q + "." + q;
            EXPECT_EQ(r.value().sql,
                "SELECT " + q + ".\"id\" FROM " + q + " WHERE ((" + qc + " = ? AND substr(" + qc + ", 1, ?) = ?) AND instr(" + qc + ", ?) > 0) ORDER BY " + q
                    + ".\"id\" ASC")
                << name << " / " << value;
            auto ids = rows_of(*conn, r.value().sql, r.value().params);
            ASSERT_EQ(ids.size(), 1u) << name << " / " << value;
            EXPECT_EQ(ids[0][0], Value::integer(static_cast<std::int64_t>(i + 1)));
        }
        EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM " + ident(name)), Value::integer(static_cast<std::int64_t>(hostile.size())));
    }
    EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table'"), Value::integer(static_cast<std::int64_t>(hostile.size())));
}

} // namespace
