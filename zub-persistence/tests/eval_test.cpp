#include <gtest/gtest.h>

#include <map>

#include <zub_persistence/eval.hpp>

namespace {

using namespace zub_persistence;

// A row of named values; a column that is not listed is missing.
struct MapRow final : RowView {
    std::map<std::string, Value, std::less<>> values;
    std::optional<Value> col(std::string_view c) const override
    {
        auto it = values.find(c);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }
};

TEST(InMemoryEvaluation, ThreeValuedResults)
{
    const Truth T = Truth::True, F = Truth::False, U = Truth::Undecided;
    MapRow row;
    row.values = {
        { "n", Value::null() },
        { "i", Value::integer(5) },
        { "r", Value::real(2.0) },
        { "s", Value::text("xaBy") },
        { "e", Value::text("\xc3\x89t\xc3\xa9") },
        { "lat", Value::text("north") },
        { "x", Value::integer(3) },
        { "y", Value::real(4.5) },
    };
    struct Case {
        const char* why;
        Pred pred;
        Truth want;
    };
    Case cases[] = {
        { "eq null on a missing column", Pred::eq("missing", Value::null()), T },
        { "eq null on a null column", Pred::eq("n", Value::null()), T },
        { "eq null on a value", Pred::eq("i", Value::null()), F },
        { "ne null on a value", Pred::ne("i", Value::null()), T },
        { "ne null on a missing column", Pred::ne("missing", Value::null()), F },
        { "eq on null is undecided", Pred::eq("n", Value::integer(1)), U },
        { "eq of the same kind", Pred::eq("i", Value::integer(5)), T },
        { "eq across kinds is false", Pred::eq("r", Value::integer(2)), F },
        { "ne across kinds is true", Pred::ne("r", Value::integer(2)), T },
        { "lt on null is undecided", Pred::lt("n", Value::integer(1)), U },
        { "not of undecided stays undecided", !Pred::lt("n", Value::integer(1)), U },
        { "lt against a null value is undecided, as in SQL", Pred::lt("i", Value::null()), U },
        { "not of a null comparison stays undecided", !Pred::ge("i", Value::null()), U },
        { "ordering across int and real", Pred::gt("i", Value::real(4.5)), T },
        { "ordering across kinds", Pred::lt("i", Value::text("")), T },
        { "le on equal", Pred::le("i", Value::integer(5)), T },
        { "ge on smaller", Pred::ge("r", Value::integer(3)), F },
        { "or of undecided and true", Pred::eq("n", Value::integer(1)) | Pred::all(), T },
        { "and of undecided and false", Pred::eq("n", Value::integer(1)) & Pred::eq("i", Value::integer(6)), F },
        { "and of undecided and true", Pred::eq("n", Value::integer(1)) & Pred::all(), U },
        { "or of undecided and false", Pred::eq("n", Value::integer(1)) | Pred::eq("i", Value::integer(6)), U },
        { "contains on an int column is undecided", Pred::contains("i", "5"), U },
        { "contains is case sensitive", Pred::contains("s", "ab"), F },
        { "empty needle always occurs", Pred::contains("s", ""), T },
        { "contains fold lowers both", Pred::contains_fold("s", "Ab"), T },
        { "contains fold beyond ascii", Pred::contains_fold("e", "T\xc3\x89"), T },
        { "prefix bytewise", Pred::prefix("e", "\xc3\x89"), T },
        { "prefix is case sensitive", Pred::prefix("e", "\xc3\xa9"), F },
        { "prefix fold", Pred::prefix_fold("e", "\xc3\xa9T"), T },
        { "prefix on null", Pred::prefix_fold("n", ""), U },
        { "between inclusive", Pred::between("i", Value::integer(5), Value::real(5.0)), T },
        { "between outside", Pred::between("i", Value::integer(6), Value::integer(9)), F },
        { "between on null", Pred::between("n", Value::integer(0), Value::integer(9)), U },
        { "between with a null bound that decides nothing", Pred::between("i", Value::null(), Value::integer(9)), U },
        { "between with a null bound and a failing side", Pred::between("i", Value::null(), Value::integer(1)), F },
        { "in finds its kind", Pred::in("i", { Value::integer(1), Value::integer(5) }), T },
        { "in needs the same kind", Pred::in("r", { Value::integer(1), Value::integer(2) }), F },
        { "not in", Pred::not_in("i", { Value::integer(1) }), T },
        { "in on null", Pred::in("n", { Value::integer(1) }), U },
        { "in with a null member misses as undecided", Pred::in("i", { Value::null(), Value::integer(1) }), U },
        { "not in with a null member", Pred::not_in("i", { Value::null(), Value::integer(1) }), U },
        { "not in with a null member that hits", Pred::not_in("i", { Value::null(), Value::integer(5) }), F },
        { "empty in", Pred::in("i", {}), F },
        { "empty in on null is false, as its sql", !Pred::in("n", {}), T },
        { "empty not in is a null test", Pred::not_in("n", {}), F },
        { "empty not in on a value", Pred::not_in("i", {}), T },
        { "keys", Pred::keys({ 3, 7, 40 }), T },
        { "other keys", Pred::keys({ 3, 40 }), F },
        { "no keys", Pred::keys({}), F },
        { "raw is left to sql", !Pred::raw("0", {}), F },
        { "a quantifier is left to sql", Pred::related(Quantifier { Quantifier::Kind::Empty, 0 }, "a", "b", "c", Pred::all()), T },
        { "matches is left to sql", Pred::Matches { "x", {} }, T },
        { "geo box with a text latitude is false even with a missing longitude", Pred::geo_box("lat", "missing", 0, 1, 0, 1), F },
        { "geo box with a missing longitude", Pred::geo_box("x", "missing", 0, 5, 0, 1), U },
        { "geo box inside", Pred::geo_box("x", "y", 3, 3, 4, 5), T },
        { "geo box outside", Pred::geo_box("x", "y", 3, 3, 5, 6), F },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.pred.eval3(7, row), c.want) << c.why;
        EXPECT_EQ(c.pred.eval(7, row), c.want == T) << c.why;
    }
}

TEST(InMemoryEvaluation, FallbackRowReadsByPlanColumn)
{
    std::vector<std::string_view> columns { "a", "b", "a" };
    std::vector<Value> values { Value::integer(9), Value::text("x"), Value::integer(2) };
    FallbackRow row(columns, values);
    EXPECT_EQ(row.col("a"), std::optional<Value>(Value::text("x")));
    EXPECT_EQ(row.col("b"), std::optional<Value>(Value::integer(2)));
    EXPECT_EQ(row.col("c"), std::nullopt);
    std::vector<Value> short_values { Value::integer(9) };
    EXPECT_EQ(FallbackRow(columns, short_values).col("a"), std::nullopt);
}

// The SQL answers of full-text tests follow the plan columns, one per query.
TEST(InMemoryEvaluation, FullTextTestsReadTheirSelectedAnswers)
{
    const std::vector<std::string_view> fts { "b" };
    std::vector<std::string_view> columns { "b" };
    std::vector<std::string> matches { "\"x\"", "\"y\"" };
    std::vector<Value> values { Value::integer(9), Value::text("b"), Value::integer(0), Value::integer(1) };
    FallbackRow row(columns, values, matches);
    Pred x = Pred::Matches { "\"x\"", fts }, y = Pred::Matches { "\"y\"", fts };
    struct Case {
        const char* why;
        Pred pred;
        bool want;
    };
    Case cases[] = {
        { "a miss", x.clone(), false },
        { "a hit", y.clone(), true },
        { "a miss under not", !x, true },
        { "or of miss and hit", x | y, true },
        { "and of miss and hit", x & y, false },
        { "a query the plan left to SQL", Pred::Matches { "\"z\"", fts }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.pred.eval(9, row), c.want) << c.why;
    std::vector<Value> cut { Value::integer(9), Value::text("b") };
    EXPECT_EQ(FallbackRow(columns, cut, matches).matched("\"y\""), std::nullopt);
}

SqlSnapshot plain(bool fold)
{
    SqlSnapshot s;
    s.tables.push_back(TableInfo { "h", "\"h\"", "id", std::pair<std::string, std::string>("\"h_fts\"", "\"h_fts\""), std::nullopt, "rowid", std::nullopt });
    s.rels.push_back(RelInfo { "h", "plays", "id", "v", "vid", "page", "page_id" });
    s.fold = fold;
    return s;
}

TEST(FallbackPlans, SqlKeepsWhatNeedsNoFolding)
{
    const std::vector<std::string_view> fts { "title" };
    struct Case {
        const char* why;
        Fetch fetch;
        std::string sql;
        std::vector<Value> params;
        std::vector<std::string_view> columns;
        std::vector<std::string> matches = {};
    };
    Case cases[] = {
        { "eq in sql, fold in memory", Fetch {}.filter(Pred::eq("a", Value::integer(1))).filter(Pred::contains_fold("b", "X")),
            "SELECT \"h\".\"id\", \"h\".\"a\", \"h\".\"b\" FROM \"h\" WHERE \"h\".\"a\" = ? ORDER BY \"h\".\"id\" ASC", { Value::integer(1) }, { "a", "b" } },
        { "rank keys are dropped", Fetch {}.filter(Pred::prefix_fold("t", "x")).sort(Sort::by_rank()).sort(Sort::desc("u")),
            "SELECT \"h\".\"id\", \"h\".\"t\", \"h\".\"u\" FROM \"h\" ORDER BY \"h\".\"u\" DESC, \"h\".\"id\" ASC", {}, { "t", "u" } },
        { "a match beside a fold under one or is answered per row",
            Fetch {}.filter(Pred::Matches { "\"x\"", fts } | Pred::contains_fold("t", "x")).filter(Pred::all()).filter(Pred::gt("n", Value::integer(2))),
            "SELECT \"h\".\"id\", \"h\".\"title\", \"h\".\"t\", \"h\".\"n\", \"h\".\"id\" IN (SELECT rowid FROM \"h_fts\" WHERE \"h_fts\" MATCH ?) FROM \"h\" "
            "WHERE \"h\".\"n\" > ? ORDER BY \"h\".\"id\" ASC",
            { Value::text("\"x\""), Value::integer(2) }, { "title", "t", "n" }, { "\"x\"" } },
        { "a match in its own conjunct stays in SQL", Fetch {}.filter(Pred::Matches { "\"x\"", fts }).filter(!(Pred::Matches { "\"x\"", fts } | Pred::prefix_fold("t", "a"))),
            "SELECT \"h\".\"id\", \"h\".\"title\", \"h\".\"t\", \"h\".\"id\" IN (SELECT rowid FROM \"h_fts\" WHERE \"h_fts\" MATCH ?) FROM \"h\" "
            "WHERE \"h\".\"id\" IN (SELECT rowid FROM \"h_fts\" WHERE \"h_fts\" MATCH ?) ORDER BY \"h\".\"id\" ASC",
            { Value::text("\"x\""), Value::text("\"x\"") }, { "title", "t" }, { "\"x\"" } },
    };
    for (auto& c : cases) {
        for (bool fold : { false, true }) {
            auto plan = compile_fallback("h", c.fetch, plain(fold));
            ASSERT_TRUE(plan.is_ok()) << c.why;
            EXPECT_EQ(plan.value().sql, c.sql) << c.why;
            EXPECT_EQ(plan.value().params, c.params) << c.why;
            EXPECT_EQ(plan.value().columns, c.columns) << c.why;
            EXPECT_EQ(plan.value().matches, c.matches) << c.why;
        }
    }
}

TEST(FallbackPlans, Refusals)
{
    Pred rel = Pred::related(Quantifier {}, "h", "plays", "v", Pred::all());
    auto both = compile_fallback("h", Fetch {}.filter(rel.clone() | !Pred::prefix_fold("t", "x")), plain(false));
    ASSERT_TRUE(both.is_error());
    EXPECT_TRUE(both.error().is<CompileErr::FoldWithRelation>());
    EXPECT_EQ(both.error().message(), "case-insensitive predicate needs the driver's zub_fold function");
    EXPECT_TRUE(compile_fallback("zz", Fetch {}, plain(false)).error().is<CompileErr::NotWired>());
    auto unwired = compile_fallback("h", Fetch {}.filter(Pred::related(Quantifier {}, "h", "nope", "v", Pred::all())), plain(false));
    EXPECT_EQ(unwired.error().message(), "`h.nope` is not a wired relation of this container");
    EXPECT_TRUE(compile_fallback("h", Fetch {}.filter(std::move(rel)), plain(false)).is_ok());
}

} // namespace
