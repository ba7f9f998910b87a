// Random predicates and sort keys over random rows, answered three ways: the
// compiled SQL, the fallback plan (SQL candidates, then the in-memory filter),
// and a pure in-memory reference that filters and sorts every row. All three
// must give the same keys in the same order.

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

std::vector<std::uint64_t> reference(const Fetch& fetch, const std::vector<std::vector<Value>>& rows)
{
    std::vector<std::uint64_t> keys;
    FullRow view;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        view.values = &rows[i];
        if (fetch.filter_pred.eval(i + 1, view))
            keys.push_back(i + 1);
    }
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
    with_fold.tables.push_back(TableInfo { "r", "\"r\"", "id", std::nullopt, std::nullopt, "rowid" });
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

} // namespace
