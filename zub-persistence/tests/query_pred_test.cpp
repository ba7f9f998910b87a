#include <gtest/gtest.h>

#include <zub_persistence/query.hpp>

namespace {

using namespace zub_persistence;
using Names = std::vector<std::string_view>;

const std::vector<std::string_view> FTS_COLUMNS { "title", "path" };

Pred matches(std::string q) { return Pred::Matches { std::move(q), FTS_COLUMNS }; }
Pred any_of(std::string_view owner, std::string_view rel, std::string_view target, Pred nested)
{
    return Pred::related(Quantifier {}, owner, rel, target, std::move(nested));
}

TEST(FetchBuilding, FilterReplacesTrueThenNestsToTheLeft)
{
    Fetch fresh;
    EXPECT_TRUE(fresh.filter_pred.is<Pred::True>());
    EXPECT_FALSE(fresh.limit.has_value());

    Fetch one = Fetch {}.filter(Pred::eq("a", Value::integer(1)));
    ASSERT_TRUE(one.filter_pred.is<Pred::Eq>());

    Fetch three = Fetch {}.filter(Pred::eq("a", Value::integer(1))).filter(Pred::eq("b", Value::integer(2))).filter(Pred::eq("c", Value::integer(3)));
    auto* outer = three.filter_pred.as<Pred::And>();
    ASSERT_NE(outer, nullptr);
    ASSERT_TRUE(outer->left->is<Pred::And>());
    EXPECT_EQ(std::get<Pred::Eq>(outer->right->node()).column, "c");
    EXPECT_EQ(std::get<Pred::Eq>(std::get<Pred::And>(outer->left->node()).left->node()).column, "a");

    Fetch sorted = Fetch {}.sort(Sort::desc("x")).sort(Sort::asc("y"));
    ASSERT_EQ(sorted.sorts.size(), 2u);
    EXPECT_EQ(sorted.sorts[0].column, "x");
    EXPECT_FALSE(sorted.sorts[0].ascending);
}

TEST(FetchBuilding, OperatorsNeverSimplify)
{
    Pred p = Pred::all() & Pred::eq("a", Value::integer(1));
    auto* a = p.as<Pred::And>();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->left->is<Pred::True>());
    EXPECT_TRUE((Pred::all() | Pred::all()).is<Pred::Or>());
    EXPECT_TRUE((!Pred::all()).is<Pred::Not>());
}

TEST(FetchBuilding, SetBuildersSortTheirLists)
{
    Pred in = Pred::in("c", { Value::text("b"), Value::integer(5), Value::null(), Value::real(2.5), Value::text("a") });
    std::vector<Value> want { Value::null(), Value::real(2.5), Value::integer(5), Value::text("a"), Value::text("b") };
    EXPECT_EQ(std::get<Pred::In>(in.node()).values, want);
    Pred keys = Pred::keys({ 9, 1, ~std::uint64_t(0), 4 });
    EXPECT_EQ(std::get<Pred::Keys>(keys.node()).keys, (std::vector<std::uint64_t> { 1, 4, 9, ~std::uint64_t(0) }));
}

TEST(FetchBuilding, CloneIsDeep)
{
    Pred original = !(Pred::contains("t", "x") & Pred::raw("1 = ?", { Value::integer(1) }));
    Pred copy = original.clone();
    original = Pred::all();
    auto* n = copy.as<Pred::Not>();
    ASSERT_NE(n, nullptr);
    auto* a = n->inner->as<Pred::And>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::get<Pred::Contains>(a->left->node()).text, "x");
    EXPECT_EQ(std::get<Pred::Raw>(a->right->node()).params, std::vector<Value> { Value::integer(1) });
}

TEST(PredicateStructure, ColumnsInFirstAppearanceOrder)
{
    struct Case {
        const char* why;
        Pred pred;
        Names want;
    };
    Case cases[] = {
        { "true reads nothing", Pred::all(), {} },
        { "matches lists its columns before a later eq",
          matches("q") & Pred::eq("title", Value::text("x")),
          { "title", "path" } },
        { "left before right, no duplicates",
          (Pred::eq("b", Value::integer(1)) | Pred::lt("a", Value::integer(2)))
              & !Pred::between("b", Value::integer(0), Value::integer(3)),
          { "b", "a" } },
        { "geo box adds latitude then longitude", Pred::geo_box("lat", "lon", 0, 1, 0, 1), { "lat", "lon" } },
        { "keys, raw and quantifiers add nothing",
          Pred::keys({ 1 }) & Pred::raw("x", {})
              & any_of("tracks", "plays", "play", Pred::eq("when", Value::integer(1))),
          {} },
        { "text and set tests add their column",
          Pred::prefix_fold("p", "x") & Pred::in("q", {}) & Pred::not_in("r", {}) & Pred::contains("s", "x"),
          { "p", "q", "r", "s" } },
        { "names compare byte for byte",
          Pred::eq("Path", Value::null()) & Pred::eq("path", Value::null()),
          { "Path", "path" } },
    };
    for (const auto& c : cases) {
        Names got;
        c.pred.columns(got);
        EXPECT_EQ(got, c.want) << c.why;
    }
}

TEST(PredicateStructure, RelatedDepsFollowTheirParent)
{
    Pred inner = any_of("play", "page", "tracks", Pred::eq("title", Value::text("x")));
    Pred outer = Pred::eq("path", Value::null())
        & any_of("tracks", "plays", "play", Pred::gt("when", Value::integer(1)) & std::move(inner));
    std::vector<RelatedDep> deps;
    outer.related_deps(deps);
    ASSERT_EQ(deps.size(), 2u);
    EXPECT_EQ(deps[0].owner, "tracks");
    EXPECT_EQ(deps[0].relation, "plays");
    EXPECT_EQ(deps[0].table, "play");
    EXPECT_EQ(deps[0].columns, Names { "when" });
    EXPECT_EQ(deps[1].owner, "play");
    EXPECT_EQ(deps[1].table, "tracks");
    EXPECT_EQ(deps[1].columns, Names { "title" });
}

TEST(PredicateStructure, ReachabilityQueries)
{
    struct Case {
        const char* why;
        Pred pred;
        bool raw, fold, related;
    };
    Case cases[] = {
        { "plain", Pred::eq("a", Value::integer(1)), false, false, false },
        { "raw under not and or", !(Pred::all() | Pred::raw("1", {})), true, false, false },
        { "raw inside a quantifier is not reached", any_of("a", "r", "b", Pred::raw("1", {})), false, false, true },
        { "fold inside a quantifier is reached", any_of("a", "r", "b", Pred::prefix_fold("t", "x")), false, true, true },
        { "contains fold", Pred::all() & Pred::contains_fold("t", "x"), false, true, false },
        { "a quantifier under a quantifier counts once", !any_of("a", "r", "b", any_of("b", "s", "c", Pred::all())), false, false, true },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.pred.contains_raw(), c.raw) << c.why;
        EXPECT_EQ(c.pred.contains_fold(), c.fold) << c.why;
        EXPECT_EQ(c.pred.contains_related(), c.related) << c.why;
    }
}

TEST(PredicateStructure, SplitAndStopsAtOtherNodes)
{
    Pred p = (Pred::eq("a", Value::integer(1)) & (Pred::eq("b", Value::integer(2)) | Pred::all())) & !(Pred::all() & Pred::all());
    std::vector<const Pred*> parts;
    split_and(p, parts);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_TRUE(parts[0]->is<Pred::Eq>());
    EXPECT_TRUE(parts[1]->is<Pred::Or>());
    EXPECT_TRUE(parts[2]->is<Pred::Not>());

    Pred single = Pred::all() | Pred::all();
    parts.clear();
    split_and(single, parts);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0], &single);
}

TEST(PredicateStructure, DependenciesOfAFetch)
{
    Fetch f = Fetch {}
                  .filter(Pred::eq("path", Value::text("x")))
                  .sort(Sort::desc("path"))
                  .sort(Sort::by_rank())
                  .sort(Sort::asc("plays"));
    Deps d = f.dependencies();
    EXPECT_EQ(d.columns, (Names { "path", "plays" }));
    EXPECT_TRUE(d.touches_local("path"));
    EXPECT_FALSE(d.touches_local("PATH"));
    EXPECT_FALSE(d.touches_local(""));

    Fetch r = Fetch {}
                  .filter(any_of("tracks", "plays", "play", Pred::eq("when", Value::integer(1))))
                  .filter(any_of("tracks", "plays_again", "play", Pred::eq("how", Value::integer(1))))
                  .filter(any_of("tracks", "tags", "tag", Pred::all()));
    Deps rd = r.dependencies();
    EXPECT_TRUE(rd.columns.empty());
    EXPECT_EQ(rd.related_tables(), (Names { "play", "tag" }));
    EXPECT_TRUE(rd.touches_related("play", "when"));
    EXPECT_TRUE(rd.touches_related("play", "how"));
    EXPECT_FALSE(rd.touches_related("tag", "when"));
    EXPECT_FALSE(rd.touches_related("tracks", "when"));
}

TEST(ValueOrder, KindsNumbersAndBytes)
{
    using O = std::strong_ordering;
    struct Case {
        const char* why;
        Value a, b;
        O want;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Case cases[] = {
        { "null below numbers", Value::null(), Value::integer(5), O::less },
        { "int below a larger real", Value::integer(5), Value::real(5.5), O::less },
        { "real below empty text", Value::real(5.5), Value::text(""), O::less },
        { "text below blob", Value::text(""), Value::blob({ 1 }), O::less },
        { "int equals real of the same number", Value::integer(2), Value::real(2.0), O::equal },
        { "ints signed", Value::integer(-1), Value::integer(1), O::less },
        { "large ints exactly", Value::integer(9007199254740993), Value::integer(9007199254740992), O::greater },
        { "negative zero below zero", Value::real(-0.0), Value::real(0.0), O::less },
        { "negative nan below negative infinity", Value::real(-nan), Value::real(-inf), O::less },
        { "positive nan above infinity", Value::real(nan), Value::real(inf), O::greater },
        { "shorter prefix text is less", Value::text("ab"), Value::text("abc"), O::less },
        { "bytes, not characters", Value::text("\xc3\xa9"), Value::text("z"), O::greater },
        { "blob bytes unsigned", Value::blob({ 0x80 }), Value::blob({ 0x7f, 0xff }), O::greater },
        { "nulls equal", Value::null(), Value::null(), O::equal },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compare_values(c.a, c.b), c.want) << c.why;
        EXPECT_EQ(compare_values(c.b, c.a), 0 <=> (c.want <=> 0)) << c.why << " (swapped)";
    }
}

TEST(ValueOrder, SetMembershipNeedsTheSameKind)
{
    std::vector<Value> ints { Value::integer(1), Value::integer(2) };
    EXPECT_FALSE(in_set(ints, Value::real(2.0)));
    EXPECT_TRUE(in_set(ints, Value::integer(2)));
    EXPECT_FALSE(in_set(ints, Value::integer(3)));
    EXPECT_FALSE(in_set({}, Value::null()));
    // Equal in order but of another kind: the scan goes on to the real.
    std::vector<Value> mixed { Value::integer(2), Value::real(2.0), Value::text("x") };
    EXPECT_TRUE(in_set(mixed, Value::real(2.0)));
    EXPECT_TRUE(in_set(mixed, Value::text("x")));
    EXPECT_FALSE(in_set(mixed, Value::text("y")));
    std::vector<Value> with_null { Value::null(), Value::integer(0) };
    EXPECT_TRUE(in_set(with_null, Value::null()));
}

} // namespace
