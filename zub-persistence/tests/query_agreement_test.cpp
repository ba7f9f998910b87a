// Random predicates and sort keys over random rows, answered three ways: the
// compiled SQL, the fallback plan (SQL candidates, then the in-memory filter),
// and a pure in-memory reference that filters and sorts every row. All three
// must give the same keys in the same order. The second test does the same
// with relation quantifiers over parents, children and a join table.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>


#include <zub_persistence/compile.hpp>
#include <zub_persistence/eval.hpp>
#include <zub_persistence/sql.hpp>
#include <zub_persistence/sqlite.hpp>

#include "support/sql_helpers.hpp"

namespace {

using namespace zub_persistence;
using namespace test_support;

const std::vector<std::string_view> COLUMNS { "i", "f", "t", "u" };
// Letters whose folding differs between ASCII and full Unicode lower case,
// including final sigma and characters whose lower case grows.
const std::vector<std::string> PIECES { "a", "A", "b", "B", "\xc3\xa9", "\xc3\x89", "\xc3\x9f", "\xe1\xba\x9e", "\xce\xa3", "\xcf\x83", "\xc4\xb0", "i", " " };

struct Gen {
    std::mt19937_64 rng;

    std::uint64_t below(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng); }
    bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }

    std::string text(std::size_t max_pieces)
    {
        std::string s;
        for (std::uint64_t n = below(max_pieces + 1); n > 0; --n)
            s += PIECES[below(PIECES.size())];
        return s;
    }

    // A value of the column's own kind; ordered tests may mix ints and reals.
    Value value(std::string_view column, bool mix_numbers)
    {
        if (column == "i")
            return mix_numbers && chance(30) ? Value::real(static_cast<double>(below(13)) / 2 - 3) : Value::integer(static_cast<std::int64_t>(below(7)) - 3);
        if (column == "f")
            return mix_numbers && chance(30) ? Value::integer(static_cast<std::int64_t>(below(5)) - 2) : Value::real(static_cast<double>(below(9)) / 4 - 1);
        return Value::text(text(3));
    }
    Value cell(std::string_view column) { return chance(20) ? Value::null() : value(column, false); }

    std::string_view column() { return COLUMNS[below(COLUMNS.size())]; }
    std::string_view text_column() { return COLUMNS[2 + below(2)]; }

    std::vector<Value> values(std::string_view column)
    {
        std::vector<Value> out;
        for (std::uint64_t n = below(4); n > 0; --n)
            out.push_back(chance(10) ? Value::null() : value(column, false));
        return out;
    }

    Pred leaf(std::uint64_t rows)
    {
        std::string_view c = column();
        Value v = chance(10) ? Value::null() : value(c, false);
        switch (below(14)) {
        case 0: return Pred::eq(c, std::move(v));
        case 1: return Pred::ne(c, std::move(v));
        case 2: return Pred::lt(c, chance(10) ? Value::null() : value(c, true));
        case 3: return Pred::le(c, value(c, true));
        case 4: return Pred::gt(c, value(c, true));
        case 5: return Pred::ge(c, value(c, true));
        case 6: return Pred::contains(text_column(), text(2));
        case 7: return Pred::contains_fold(text_column(), text(2));
        case 8: return Pred::prefix(text_column(), text(2));
        case 9: return Pred::prefix_fold(text_column(), text(2));
        case 10: return Pred::between(c, chance(10) ? Value::null() : value(c, true), value(c, true));
        case 11: return chance(50) ? Pred::in(c, values(c)) : Pred::not_in(c, values(c));
        case 12: {
            std::vector<std::uint64_t> keys;
            for (std::uint64_t n = below(5); n > 0; --n)
                keys.push_back(1 + below(rows + 2));
            return Pred::keys(std::move(keys));
        }
        default: {
            double lat = static_cast<double>(below(9)) / 4 - 1, lon = static_cast<double>(below(7)) - 3;
            return Pred::geo_box("f", "i", lat, lat + static_cast<double>(below(4)) / 2, lon, lon + static_cast<double>(below(4)));
        }
        }
    }

    Pred tree(int depth, std::uint64_t rows)
    {
        if (depth == 0 || chance(30))
            return chance(5) ? Pred::all() : leaf(rows);
        switch (below(3)) {
        case 0: return tree(depth - 1, rows) & tree(depth - 1, rows);
        case 1: return tree(depth - 1, rows) | tree(depth - 1, rows);
        default: return !tree(depth - 1, rows);
        }
    }

    Fetch fetch(std::uint64_t rows)
    {
        Fetch f = Fetch {}.filter(tree(3, rows));
        if (chance(40))
            f = std::move(f).filter(tree(2, rows));
        for (std::uint64_t n = below(3); n > 0; --n)
            f = std::move(f).sort(Sort { column(), chance(50), false });
        if (chance(40))
            f.limit = below(12);
        return f;
    }
};

struct FullRow final : RowView {
    const std::vector<Value>* values = nullptr;
    std::optional<Value> col(std::string_view c) const override
    {
        auto it = std::find(COLUMNS.begin(), COLUMNS.end(), c);
        if (it == COLUMNS.end())
            return std::nullopt;
        return (*values)[static_cast<std::size_t>(it - COLUMNS.begin())];
    }
};

// Sorts the keys of the rows a filter kept as the fetch asks, then limits them.
void sort_and_limit(std::vector<std::uint64_t>& keys, const Fetch& fetch, const std::vector<std::vector<Value>>& rows)
{
    auto at = [](std::string_view c) { return static_cast<std::size_t>(std::find(COLUMNS.begin(), COLUMNS.end(), c) - COLUMNS.begin()); };
    std::stable_sort(keys.begin(), keys.end(), [&](std::uint64_t a, std::uint64_t b) {
        for (const auto& s : fetch.sorts) {
            auto o = compare_values(rows[a - 1][at(s.column)], rows[b - 1][at(s.column)]);
            if (o != 0)
                return s.ascending ? o < 0 : o > 0;
        }
        return a < b;
    });
    if (fetch.limit && keys.size() > *fetch.limit)
        keys.resize(*fetch.limit);
}

std::vector<std::uint64_t> reference(const Fetch& fetch, const std::vector<std::vector<Value>>& rows)
{
    std::vector<std::uint64_t> keys;
    FullRow view;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        view.values = &rows[i];
        if (fetch.filter_pred.eval(i + 1, view))
            keys.push_back(i + 1);
    }
    sort_and_limit(keys, fetch, rows);
    return keys;
}

std::string describe(const std::string& sql, const std::vector<Value>& params)
{
    std::string out = sql + "\n  params:";
    for (const auto& p : params)
        out += " " + debug_string(p);
    return out;
}

TEST(QueryAgreement, SqlFallbackAndMemoryGiveTheSameAnswer)
{
    Gen gen { std::mt19937_64(0x5eed12) };
    auto conn = Sqlite::in_memory().open().release_value();
    exec_ok(*conn, "CREATE TABLE \"r\" (\"id\" INTEGER PRIMARY KEY, \"i\" INTEGER, \"f\" REAL, \"t\" TEXT, \"u\" TEXT)");
    SqlSnapshot with_fold;
    with_fold.tables.push_back(TableInfo { "r", "\"r\"", "id", std::nullopt, std::nullopt, "rowid", std::nullopt });
    SqlSnapshot without_fold = with_fold;
    without_fold.fold = false;

    int cases = 0, nonempty = 0, folded = 0;
    for (int set = 0; set < 25; ++set) {
        exec_ok(*conn, "DELETE FROM \"r\"");
        std::vector<std::vector<Value>> rows(10 + gen.below(50));
        for (std::size_t k = 0; k < rows.size(); ++k) {
            for (auto c : COLUMNS)
                rows[k].push_back(gen.cell(c));
            std::vector<Value> params { Value::integer(static_cast<std::int64_t>(k + 1)) };
            params.insert(params.end(), rows[k].begin(), rows[k].end());
            ASSERT_TRUE(conn->execute("INSERT INTO \"r\" VALUES (?, ?, ?, ?, ?)", params).is_ok());
        }
        for (int n = 0; n < 160; ++n, ++cases) {
            Fetch fetch = gen.fetch(rows.size());
            auto compiled = compile_fetch("r", fetch, with_fold);
            ASSERT_TRUE(compiled.is_ok()) << compiled.error().message();
            std::vector<std::uint64_t> by_sql;
            auto ran = conn->query(compiled.value().sql, compiled.value().params, [&](const Row& row) { by_sql.push_back(*value_to_handle(row.get(0))); });
            ASSERT_TRUE(ran.is_ok()) << ran.error().display() << "\n" << describe(compiled.value().sql, compiled.value().params);

            auto plan = compile_fallback("r", fetch, without_fold);
            ASSERT_TRUE(plan.is_ok());
            std::vector<std::uint64_t> by_fallback;
            ran = conn->query(plan.value().sql, plan.value().params, [&](const Row& row) {
                ValueRow values = copy_row(row);
                FallbackRow view(plan.value().columns, values.values());
                auto key = value_to_handle(values.get(0));
                if (key && fetch.filter_pred.eval(*key, view))
                    by_fallback.push_back(*key);
            });
            ASSERT_TRUE(ran.is_ok()) << ran.error().display();
            if (fetch.limit && by_fallback.size() > *fetch.limit)
                by_fallback.resize(*fetch.limit);

            auto by_memory = reference(fetch, rows);
            EXPECT_EQ(by_sql, by_memory) << "case " << cases << ": " << describe(compiled.value().sql, compiled.value().params);
            EXPECT_EQ(by_fallback, by_memory) << "case " << cases << " (fallback): " << describe(plan.value().sql, plan.value().params);
            if (testing::Test::HasFailure()) {
                for (std::size_t k = 0; k < rows.size(); ++k) {
                    std::string line = std::to_string(k + 1) + ":";
                    for (const auto& v : rows[k])
                        line += " " + debug_string(v);
                    ADD_FAILURE() << line;
                }
                return;
            }
            nonempty += by_memory.empty() ? 0 : 1;
            folded += fetch.filter_pred.contains_fold() ? 1 : 0;
        }
    }
    // The generator must exercise both outcomes and the folding paths, or the agreement proves little.
    EXPECT_GT(nonempty, cases / 5);
    EXPECT_LT(nonempty, cases * 9 / 10);
    EXPECT_GT(folded, cases / 5);
}

// ---- relations ----

// Parents "p" and children "c" of the same columns; a child's "pid" holds its
// parent (or Null), and the join table "pj" links parents with children.
struct RelationWorld {
    std::vector<std::vector<Value>> parents;
    std::vector<std::vector<Value>> children;
    std::vector<std::optional<std::uint64_t>> parent_of; // per child
    std::vector<std::pair<std::uint64_t, std::uint64_t>> links; // (parent, child)

    const std::vector<std::vector<Value>>& rows(std::string_view table) const { return table == "p" ? parents : children; }

    std::vector<std::uint64_t> related(std::string_view owner, std::string_view relation, std::uint64_t key) const
    {
        std::vector<std::uint64_t> out;
        if (owner == "p" && relation == "kids") {
            for (std::size_t c = 0; c < children.size(); ++c)
                if (parent_of[c] == key)
                    out.push_back(c + 1);
        } else if (owner == "c" && relation == "parent") {
            if (parent_of[key - 1])
                out.push_back(*parent_of[key - 1]);
        } else {
            const bool forward = owner == "p";
            for (auto [p, c] : links)
                if ((forward ? p : c) == key)
                    out.push_back(forward ? c : p);
        }
        return out;
    }

    // The SQL meaning of a filter, relation quantifiers included.
    Truth eval(const Pred& pred, std::string_view table, std::uint64_t key) const
    {
        if (auto* a = pred.as<Pred::And>()) {
            Truth l = eval(*a->left, table, key), r = eval(*a->right, table, key);
            return l == Truth::False || r == Truth::False ? Truth::False : (l == Truth::True && r == Truth::True ? Truth::True : Truth::Undecided);
        }
        if (auto* o = pred.as<Pred::Or>()) {
            Truth l = eval(*o->left, table, key), r = eval(*o->right, table, key);
            return l == Truth::True || r == Truth::True ? Truth::True : (l == Truth::False && r == Truth::False ? Truth::False : Truth::Undecided);
        }
        if (auto* n = pred.as<Pred::Not>()) {
            Truth t = eval(*n->inner, table, key);
            return t == Truth::Undecided ? t : (t == Truth::True ? Truth::False : Truth::True);
        }
        if (auto* r = pred.as<Pred::Related>()) {
            auto keys = related(r->owner, r->relation, key);
            std::size_t hits = 0;
            for (auto k : keys)
                hits += eval(*r->nested, r->target, k) == Truth::True ? 1 : 0;
            using K = Quantifier::Kind;
            switch (r->quantifier.kind) {
            case K::Any: return hits > 0 ? Truth::True : Truth::False;
            case K::All: return hits == keys.size() ? Truth::True : Truth::False;
            case K::NoneMatch: return hits == 0 ? Truth::True : Truth::False;
            case K::Empty: return keys.empty() ? Truth::True : Truth::False;
            case K::AtLeast: return keys.size() >= r->quantifier.count ? Truth::True : Truth::False;
            }
        }
        FullRow view;
        view.values = &rows(table)[key - 1];
        return pred.eval3(key, view);
    }
};

struct RelationGen {
    Gen& gen;
    const RelationWorld& world;

    // Trees over `table` whose leaves may quantify over its relations.
    Pred tree(std::string_view table, int depth)
    {
        if (depth == 0 || gen.chance(30)) {
            if (depth > 0 && gen.chance(45))
                return related(table, depth - 1);
            return gen.leaf(world.rows(table).size());
        }
        switch (gen.below(3)) {
        case 0: return tree(table, depth - 1) & tree(table, depth - 1);
        case 1: return tree(table, depth - 1) | tree(table, depth - 1);
        default: return !tree(table, depth - 1);
        }
    }

    Pred related(std::string_view table, int depth)
    {
        static constexpr std::string_view P_RELATIONS[] = { "kids", "links" };
        static constexpr std::string_view C_RELATIONS[] = { "parent", "linked" };
        const bool parent = table == "p";
        std::string_view relation = (parent ? P_RELATIONS : C_RELATIONS)[gen.below(2)];
        std::string_view target = parent ? "c" : "p";
        Quantifier q { static_cast<Quantifier::Kind>(gen.below(5)), gen.below(4) };
        return Pred::related(q, table, relation, target, tree(target, depth));
    }
};

TEST(QueryAgreement, RelationQuantifiersAgreeToo)
{
    Gen gen { std::mt19937_64(0x5eed34) };
    auto conn = Sqlite::in_memory().open().release_value();
    exec_ok(*conn, "CREATE TABLE \"p\" (\"id\" INTEGER PRIMARY KEY, \"i\" INTEGER, \"f\" REAL, \"t\" TEXT, \"u\" TEXT)");
    exec_ok(*conn, "CREATE TABLE \"c\" (\"id\" INTEGER PRIMARY KEY, \"pid\" INTEGER, \"i\" INTEGER, \"f\" REAL, \"t\" TEXT, \"u\" TEXT)");
    exec_ok(*conn, "CREATE TABLE \"pj\" (\"p_id\" INTEGER, \"c_id\" INTEGER, PRIMARY KEY (\"p_id\", \"c_id\"))");
    SqlSnapshot with_fold;
    with_fold.tables.push_back(TableInfo { "p", "\"p\"", "id", std::nullopt, std::nullopt, "rowid", std::nullopt });
    with_fold.tables.push_back(TableInfo { "c", "\"c\"", "id", std::nullopt, std::nullopt, "rowid", std::nullopt });
    with_fold.tables.push_back(TableInfo { "pj", "\"pj\"", "p_id", std::nullopt, std::nullopt, "rowid", std::nullopt });
    with_fold.rels.push_back(RelInfo { "p", "kids", "id", "c", "id", "parent", "pid" });
    with_fold.joins.push_back(JoinInfo { "pj", "p", "links", "id", "c", "id", "p_id", "c_id", std::string("linked") });
    SqlSnapshot without_fold = with_fold;
    without_fold.fold = false;

    int cases = 0, nonempty = 0, refused = 0;
    for (int set = 0; set < 12; ++set) {
        for (auto table : { "p", "c", "pj" })
            exec_ok(*conn, std::string("DELETE FROM \"") + table + "\"");
        RelationWorld world;
        world.parents.resize(5 + gen.below(20));
        world.children.resize(5 + gen.below(40));
        for (std::size_t k = 0; k < world.parents.size(); ++k) {
            for (auto c : COLUMNS)
                world.parents[k].push_back(gen.cell(c));
            std::vector<Value> params { Value::integer(static_cast<std::int64_t>(k + 1)) };
            params.insert(params.end(), world.parents[k].begin(), world.parents[k].end());
            ASSERT_TRUE(conn->execute("INSERT INTO \"p\" VALUES (?, ?, ?, ?, ?)", params).is_ok());
        }
        for (std::size_t k = 0; k < world.children.size(); ++k) {
            for (auto c : COLUMNS)
                world.children[k].push_back(gen.cell(c));
            world.parent_of.push_back(gen.chance(20) ? std::nullopt : std::optional<std::uint64_t>(1 + gen.below(world.parents.size())));
            std::vector<Value> params { Value::integer(static_cast<std::int64_t>(k + 1)),
                world.parent_of.back() ? Value::integer(static_cast<std::int64_t>(*world.parent_of.back())) : Value::null() };
            params.insert(params.end(), world.children[k].begin(), world.children[k].end());
            ASSERT_TRUE(conn->execute("INSERT INTO \"c\" VALUES (?, ?, ?, ?, ?, ?)", params).is_ok());
        }
        for (std::uint64_t n = gen.below(world.parents.size() * 3); n > 0; --n) {
            std::pair<std::uint64_t, std::uint64_t> link { 1 + gen.below(world.parents.size()), 1 + gen.below(world.children.size()) };
            if (std::find(world.links.begin(), world.links.end(), link) != world.links.end())
                continue;
            world.links.push_back(link);
            std::vector<Value> params { Value::integer(static_cast<std::int64_t>(link.first)), Value::integer(static_cast<std::int64_t>(link.second)) };
            ASSERT_TRUE(conn->execute("INSERT INTO \"pj\" VALUES (?, ?)", params).is_ok());
        }
        RelationGen rgen { gen, world };
        for (int n = 0; n < 120; ++n, ++cases) {
            const std::string_view table = gen.chance(50) ? "p" : "c";
            Fetch fetch = Fetch {}.filter(rgen.tree(table, 3));
            if (gen.chance(50))
                fetch = std::move(fetch).filter(rgen.related(table, 1));
            for (std::uint64_t s = gen.below(3); s > 0; --s)
                fetch = std::move(fetch).sort(Sort { gen.column(), gen.chance(50), false });
            if (gen.chance(30))
                fetch.limit = gen.below(12);

            // The reference: every row filtered and sorted in memory.
            const auto& rows = world.rows(table);
            std::vector<std::uint64_t> by_memory;
            for (std::size_t k = 0; k < rows.size(); ++k)
                if (world.eval(fetch.filter_pred, table, k + 1) == Truth::True)
                    by_memory.push_back(k + 1);
            sort_and_limit(by_memory, fetch, rows);

            auto compiled = compile_fetch(table, fetch, with_fold);
            ASSERT_TRUE(compiled.is_ok()) << compiled.error().message();
            std::vector<std::uint64_t> by_sql;
            auto ran = conn->query(compiled.value().sql, compiled.value().params, [&](const Row& row) { by_sql.push_back(*value_to_handle(row.get(0))); });
            ASSERT_TRUE(ran.is_ok()) << ran.error().display() << "\n" << describe(compiled.value().sql, compiled.value().params);
            EXPECT_EQ(by_sql, by_memory) << "case " << cases << ": " << describe(compiled.value().sql, compiled.value().params);

            // The fallback refuses relations together with folding. With
            // relations alone SQL decides every conjunct; without them the
            // whole filter runs in memory over the candidates, as a live
            // query's fallback does.
            const bool related = fetch.filter_pred.contains_related();
            auto plan = compile_fallback(table, fetch, without_fold);
            if (related && fetch.filter_pred.contains_fold()) {
                ASSERT_TRUE(plan.is_error());
                EXPECT_TRUE(plan.error().is<CompileErr::FoldWithRelation>());
                ++refused;
            } else {
                ASSERT_TRUE(plan.is_ok()) << plan.error().message();
                std::vector<std::uint64_t> by_fallback;
                ran = conn->query(plan.value().sql, plan.value().params, [&](const Row& row) {
                    ValueRow values = copy_row(row);
                    FallbackRow view(plan.value().columns, values.values());
                    auto key = value_to_handle(values.get(0));
                    if (key && (related || fetch.filter_pred.eval(*key, view)))
                        by_fallback.push_back(*key);
                });
                ASSERT_TRUE(ran.is_ok()) << ran.error().display() << "\n" << describe(plan.value().sql, plan.value().params);
                if (fetch.limit && by_fallback.size() > *fetch.limit)
                    by_fallback.resize(*fetch.limit);
                EXPECT_EQ(by_fallback, by_memory) << "case " << cases << " (fallback): " << describe(plan.value().sql, plan.value().params);
            }
            if (testing::Test::HasFailure())
                return;
            nonempty += by_memory.empty() ? 0 : 1;
        }
    }
    EXPECT_GT(nonempty, cases / 5);
    EXPECT_LT(nonempty, cases * 9 / 10);
    EXPECT_GT(refused, cases / 10);
}

} // namespace
