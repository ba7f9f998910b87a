#include <zub_persistence/eval.hpp>

#include <algorithm>

#include <fmt/format.h>

#include <zub_persistence/sql.hpp>

#include "fold.hpp"
#include "value_order.hpp"

namespace zub_persistence {

namespace {
constexpr Truth truth(bool b) { return b ? Truth::True : Truth::False; }

Truth and3(Truth a, Truth b)
{
    if (a == Truth::False || b == Truth::False)
        return Truth::False;
    if (a == Truth::Undecided || b == Truth::Undecided)
        return Truth::Undecided;
    return Truth::True;
}

Truth or3(Truth a, Truth b)
{
    if (a == Truth::True || b == Truth::True)
        return Truth::True;
    if (a == Truth::Undecided || b == Truth::Undecided)
        return Truth::Undecided;
    return Truth::False;
}

Truth not3(Truth a) { return a == Truth::Undecided ? a : truth(a == Truth::False); }

// An ordered comparison as SQL makes it: a Null on either side is undecided.
template <class Test>
Truth ordered(const std::optional<Value>& v, const Value& bound, Test test)
{
    if (!v || v->is_null() || bound.is_null())
        return Truth::Undecided;
    return truth(test(compare_values(*v, bound)));
}

// Set membership as SQL's IN answers it: a Null in the list makes a miss undecided.
Truth member(const std::vector<Value>& values, const Value& probe)
{
    if (in_set(values, probe))
        return Truth::True;
    return !values.empty() && values.front().is_null() ? Truth::Undecided : Truth::False;
}

Truth geo_test(const std::optional<Value>& v, double lo, double hi)
{
    if (!v || v->is_null())
        return Truth::Undecided;
    if (v->is_text() || v->is_blob())
        return Truth::False;
    double d = v->is_int() ? static_cast<double>(v->int_unchecked()) : v->real_unchecked();
    return truth(lo <= d && d <= hi);
}

struct Evaluator {
    std::uint64_t key;
    const RowView& row;

    Truth run(const Pred& p) const
    {
        return std::visit([&](const auto& n) { return node(n); }, p.node());
    }

    Truth node(const Pred::True&) const { return Truth::True; }
    Truth node(const Pred::Related&) const { return Truth::True; }
    Truth node(const Pred::Raw&) const { return Truth::True; }
    Truth node(const Pred::Matches&) const { return Truth::True; }

    template <int N>
    Truth node(const Pred::Compare<N>& n) const
    {
        auto v = row.col(n.column);
        bool absent = !v || v->is_null();
        if constexpr (N == 1 || N == 2) {
            if (n.value.is_null())
                return truth(N == 1 ? absent : !absent);
            if (absent)
                return Truth::Undecided;
            bool equal = detail::same_content(*v, n.value);
            return truth(N == 1 ? equal : !equal);
        } else if constexpr (N == 3) {
            return ordered(v, n.value, [](auto o) { return o < 0; });
        } else if constexpr (N == 4) {
            return ordered(v, n.value, [](auto o) { return o <= 0; });
        } else if constexpr (N == 5) {
            return ordered(v, n.value, [](auto o) { return o > 0; });
        } else {
            return ordered(v, n.value, [](auto o) { return o >= 0; });
        }
    }

    template <int N>
    Truth node(const Pred::TextTest<N>& n) const
    {
        auto v = row.col(n.column);
        if (!v || !v->is_text())
            return Truth::Undecided;
        constexpr bool folds = N == 8 || N == 10;
        std::string text = folds ? detail::fold_text(v->text_unchecked()) : v->text_unchecked();
        std::string needle = folds ? detail::fold_text(n.text) : n.text;
        if constexpr (N == 7 || N == 8)
            return truth(text.find(needle) != std::string::npos);
        else
            return truth(text.starts_with(needle));
    }

    Truth node(const Pred::Between& n) const
    {
        auto v = row.col(n.column);
        if (!v || v->is_null())
            return Truth::Undecided;
        return and3(ordered(v, n.low, [](auto o) { return o >= 0; }), ordered(v, n.high, [](auto o) { return o <= 0; }));
    }

    template <int N>
    Truth node(const Pred::Set<N>& n) const
    {
        auto v = row.col(n.column);
        bool absent = !v || v->is_null();
        // An empty list compiles to 0 or to IS NOT NULL, both decided for a Null too.
        if (n.values.empty())
            return truth(N == 12 ? false : !absent);
        if (absent)
            return Truth::Undecided;
        Truth t = member(n.values, *v);
        return N == 12 ? t : not3(t);
    }

    Truth node(const Pred::Keys& n) const { return truth(std::binary_search(n.keys.begin(), n.keys.end(), key)); }

    template <int N>
    Truth node(const Pred::Binary<N>& n) const
    {
        // Both sides, always: no short circuit.
        Truth l = run(*n.left);
        Truth r = run(*n.right);
        return N == 16 ? and3(l, r) : or3(l, r);
    }

    Truth node(const Pred::Not& n) const { return not3(run(*n.inner)); }

    Truth node(const Pred::GeoBox& n) const
    {
        return and3(geo_test(row.col(n.lat_column), n.min_lat, n.max_lat), geo_test(row.col(n.lon_column), n.min_lon, n.max_lon));
    }
};
} // namespace

Truth Pred::eval3(std::uint64_t key, const RowView& row) const { return Evaluator { key, row }.run(*this); }

std::optional<Value> FallbackRow::col(std::string_view column) const
{
    auto it = std::find(m_columns.begin(), m_columns.end(), column);
    if (it == m_columns.end())
        return std::nullopt;
    std::size_t at = static_cast<std::size_t>(it - m_columns.begin()) + 1;
    if (at >= m_values.size())
        return std::nullopt;
    return m_values[at];
}

CompileResult<FallbackPlan> compile_fallback(std::string_view table, const Fetch& fetch, const SqlIndex& index)
{
    const Pred& filter = fetch.filter_pred;
    if (filter.contains_related() && filter.contains_fold())
        return zub_base::Err { CompileErr { CompileErr::FoldWithRelation {} } };
    auto key = index.key_of(table);
    if (!key)
        return zub_base::Err { CompileErr { CompileErr::NotWired {} } };
    std::string k = ident(*key);
    std::string r = index.table_sql(table);
    FallbackPlan plan;
    std::uint64_t alias = 0;
    CompileCx cx { index, false };
    std::vector<const Pred*> conjuncts;
    split_and(filter, conjuncts);
    std::vector<std::string> compiled;
    for (const Pred* c : conjuncts) {
        if (c->contains_fold())
            continue;
        std::string sql = ZUB_TRY(pred_sql(*c, table, r, k, cx, plan.params, alias));
        if (sql != "1")
            compiled.push_back(std::move(sql));
    }
    plan.columns = fetch.dependencies().columns;
    plan.sql = fmt::format("SELECT {}.{}", r, k);
    for (auto c : plan.columns)
        plan.sql += fmt::format(", {}.{}", r, ident(c));
    plan.sql += " FROM " + r;
    for (std::size_t i = 0; i < compiled.size(); ++i)
        plan.sql += (i == 0 ? " WHERE " : " AND ") + compiled[i];
    plan.sql += " ORDER BY ";
    for (const auto& s : fetch.sorts)
        if (!s.rank)
            plan.sql += fmt::format("{}.{} {}, ", r, ident(s.column), s.ascending ? "ASC" : "DESC");
    plan.sql += fmt::format("{}.{} ASC", r, k);
    return plan;
}

} // namespace zub_persistence
