#include <zub_persistence/compile.hpp>

#include <algorithm>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <zub_base/utf8.hpp>
#include <zub_persistence/sql.hpp>

#include "fold.hpp"

namespace zub_persistence {

namespace {
using Err = zub_base::Err<CompileErr>;

Err fail(CompileErr::NotWired w) { return Err { CompileErr { std::move(w) } }; }
template <class R>
Err fail()
{
    return Err { CompileErr { R {} } };
}

std::string qualified(std::string_view table_ref, std::string_view column) { return fmt::format("{}.{}", table_ref, ident(column)); }

struct Compiler {
    const CompileCx& cx;
    std::vector<Value>& params;
    std::uint64_t& alias;

    CompileResult<std::string> run(const Pred& p, std::string_view table, std::string_view ref, std::string_view key)
    {
        return std::visit([&](const auto& n) { return node(n, table, ref, key); }, p.node());
    }

    CompileResult<std::string> node(const Pred::True&, std::string_view, std::string_view, std::string_view) { return std::string("1"); }

    template <int N>
    CompileResult<std::string> node(const Pred::Compare<N>& n, std::string_view, std::string_view ref, std::string_view)
    {
        std::string qc = qualified(ref, n.column);
        if constexpr (N == 1 || N == 2) {
            if (n.value.is_null())
                return qc + (N == 1 ? " IS NULL" : " IS NOT NULL");
        }
        static constexpr const char* OPS[] = { "", "=", "<>", "<", "<=", ">", ">=" };
        params.push_back(n.value);
        return fmt::format("{} {} ?", qc, OPS[N]);
    }

    template <int N>
    CompileResult<std::string> node(const Pred::TextTest<N>& n, std::string_view, std::string_view ref, std::string_view)
    {
        constexpr bool folds = N == 8 || N == 10;
        std::string qc = qualified(ref, n.column);
        std::string text = n.text;
        if constexpr (folds) {
            if (!cx.index.unicode_fold())
                return fail<CompileErr::NeedsFold>();
            text = detail::fold_text(text);
            qc = fmt::format("zub_fold({})", qc);
        }
        if constexpr (N == 7 || N == 8) {
            params.push_back(Value::text(std::move(text)));
            return fmt::format("instr({}, ?) > 0", qc);
        } else {
            auto chars = static_cast<std::int64_t>(zub_base::utf8::code_point_count(text));
            params.push_back(Value::integer(chars));
            params.push_back(Value::text(std::move(text)));
            return fmt::format("substr({}, 1, ?) = ?", qc);
        }
    }

    CompileResult<std::string> node(const Pred::Between& n, std::string_view, std::string_view ref, std::string_view)
    {
        params.push_back(n.low);
        params.push_back(n.high);
        return qualified(ref, n.column) + " BETWEEN ? AND ?";
    }

    template <int N>
    CompileResult<std::string> node(const Pred::Set<N>& n, std::string_view, std::string_view ref, std::string_view)
    {
        std::string qc = qualified(ref, n.column);
        if (n.values.empty())
            return N == 12 ? std::string("0") : qc + " IS NOT NULL";
        params.insert(params.end(), n.values.begin(), n.values.end());
        return fmt::format("{} {}IN ({})", qc, N == 12 ? "" : "NOT ", placeholders(n.values.size()));
    }

    CompileResult<std::string> node(const Pred::Keys& n, std::string_view, std::string_view ref, std::string_view key)
    {
        if (n.keys.empty())
            return std::string("0");
        for (auto k : n.keys)
            params.push_back(key_param(k));
        return fmt::format("{}.{} IN ({})", ref, key, placeholders(n.keys.size()));
    }

    template <int N>
    CompileResult<std::string> node(const Pred::Binary<N>& n, std::string_view table, std::string_view ref, std::string_view key)
    {
        std::string left = ZUB_TRY(run(*n.left, table, ref, key));
        std::string right = ZUB_TRY(run(*n.right, table, ref, key));
        return fmt::format("({} {} {})", left, N == 16 ? "AND" : "OR", right);
    }

    CompileResult<std::string> node(const Pred::Not& n, std::string_view table, std::string_view ref, std::string_view key)
    {
        std::string inner = ZUB_TRY(run(*n.inner, table, ref, key));
        return fmt::format("NOT ({})", inner);
    }

    CompileResult<std::string> node(const Pred::Raw& n, std::string_view, std::string_view, std::string_view)
    {
        params.insert(params.end(), n.params.begin(), n.params.end());
        return fmt::format("({})", n.sql);
    }

    CompileResult<std::string> node(const Pred::Matches& n, std::string_view table, std::string_view ref, std::string_view key)
    {
        if (cx.match_joined)
            return std::string("1");
        auto fts = cx.index.fts_of(table);
        if (!fts)
            return fail<CompileErr::NeedsFts>();
        params.push_back(Value::text(n.query));
        std::string hits = fmt::format("SELECT {} FROM {} WHERE {} MATCH ?", cx.index.fts_key_of(table), fts->first, fts->second);
        // Full-text rowids are not row keys where a key table maps them.
        if (auto keys = cx.index.fts_keys_of(table))
            hits = fmt::format("SELECT {} FROM {} WHERE {} IN ({})", ident(keys->key), keys->sql, ident(keys->fts_rowid), hits);
        return fmt::format("{}.{} IN ({})", ref, key, hits);
    }

    CompileResult<std::string> node(const Pred::GeoBox& n, std::string_view table, std::string_view ref, std::string_view key)
    {
        auto push_box = [&] {
            for (double d : { n.min_lat, n.max_lat, n.min_lon, n.max_lon })
                params.push_back(Value::real(d));
        };
        std::string exact = fmt::format("({} BETWEEN ? AND ? AND {} BETWEEN ? AND ?)", qualified(ref, n.lat_column), qualified(ref, n.lon_column));
        auto geo = cx.index.geo_of(table, n.lat_column, n.lon_column);
        if (!geo) {
            push_box();
            return exact;
        }
        push_box();
        push_box();
        return fmt::format("({}.{} IN (SELECT {} FROM {} WHERE max_lat >= ? AND min_lat <= ? AND max_lon >= ? AND min_lon <= ?) AND {})", ref, key, key,
            *geo, exact);
    }

    CompileResult<std::string> node(const Pred::Related& n, std::string_view, std::string_view ref, std::string_view)
    {
        auto rel = cx.index.relation(n.owner, n.relation);
        if (!rel)
            return fail(CompileErr::NotWired { std::string(n.owner), std::string(n.relation) });
        std::string r = fmt::format("zub_r{}", alias++);
        std::string target = cx.index.table_sql(n.target);
        std::string from, link, nested_key;
        if (auto* c = std::get_if<RelSql::Children>(&rel->role)) {
            from = fmt::format("{} AS {}", target, r);
            link = fmt::format("{}.{} = {}.{}", r, ident(c->fk_column), ref, ident(c->parent_column));
            nested_key = c->child_key;
        } else if (auto* p = std::get_if<RelSql::Parent>(&rel->role)) {
            from = fmt::format("{} AS {}", target, r);
            link = fmt::format("{}.{} = {}.{}", r, ident(p->parent_column), ref, ident(p->fk_column));
            nested_key = p->parent_column;
        } else if (auto* j = std::get_if<RelSql::Join>(&rel->role)) {
            std::string ja = fmt::format("zub_j{}", alias++);
            from = fmt::format("{} AS {} JOIN {} AS {} ON {}.{} = {}.{}", cx.index.table_sql(j->join_table), ja, target, r, r, ident(j->target_key), ja,
                ident(j->target_column));
            link = fmt::format("{}.{} = {}.{}", ja, ident(j->owner_column), ref, ident(j->owner_key));
            nested_key = j->target_key;
        } else {
            const auto& f = std::get<RelSql::ForeignKey>(rel->role);
            from = fmt::format("{} AS {}", target, r);
            link = fmt::format("{}.{} = {}.{}", r, ident(f.target_column), ref, ident(f.column));
            nested_key = f.target_key;
        }
        using K = Quantifier::Kind;
        switch (n.quantifier.kind) {
        case K::Empty: return fmt::format("NOT EXISTS (SELECT 1 FROM {} WHERE {})", from, link);
        case K::AtLeast:
            params.push_back(Value::integer(static_cast<std::int64_t>(n.quantifier.count)));
            return fmt::format("(SELECT COUNT(*) FROM {} WHERE {}) >= ?", from, link);
        default: break;
        }
        std::string nested = ZUB_TRY(run(*n.nested, n.target, r, ident(nested_key)));
        switch (n.quantifier.kind) {
        case K::Any: return fmt::format("EXISTS (SELECT 1 FROM {} WHERE {} AND ({}))", from, link, nested);
        case K::All: return fmt::format("NOT EXISTS (SELECT 1 FROM {} WHERE {} AND ({}) IS NOT TRUE)", from, link, nested);
        default: return fmt::format("NOT EXISTS (SELECT 1 FROM {} WHERE {} AND ({}))", from, link, nested);
        }
    }
};

struct Head {
    std::string key_sql;
    std::string ref;
};

CompileResult<Head> head_of(std::string_view table, const SqlIndex& index)
{
    auto key = index.key_of(table);
    if (!key)
        return fail(CompileErr::NotWired {});
    return Head { ident(*key), index.table_sql(table) };
}

std::string where_clause(const std::string& filter) { return filter == "1" ? std::string() : " WHERE " + filter; }
} // namespace

std::string CompileErr::message() const
{
    if (auto* w = std::get_if<NotWired>(&reason))
        return fmt::format("`{}.{}` is not a wired relation of this container", w->owner, w->relation);
    if (is<NeedsFts>())
        return "matches()/rank() needs a #[model(fts(\u2026))] declaration";
    return "case-insensitive predicate needs the driver's zub_fold function";
}

CompileResult<std::string> pred_sql(const Pred& pred, std::string_view table, std::string_view table_ref, std::string_view key_sql, const CompileCx& cx,
    std::vector<Value>& params, std::uint64_t& alias)
{
    return Compiler { cx, params, alias }.run(pred, table, table_ref, key_sql);
}

CompileResult<CompiledSql> compile_fetch(std::string_view table, const Fetch& fetch, const SqlIndex& index)
{
    Head h = ZUB_TRY(head_of(table, index));
    CompiledSql out;
    std::uint64_t alias = 0;
    CompileCx cx { index, false };
    std::string from = h.ref;
    bool ranked = std::any_of(fetch.sorts.begin(), fetch.sorts.end(), [](const Sort& s) { return s.rank; });
    if (ranked) {
        auto fts = index.fts_of(table);
        if (!fts)
            return fail<CompileErr::NeedsFts>();
        auto query = find_match_query(fetch.filter_pred);
        if (!query)
            return fail<CompileErr::NeedsFts>();
        out.params.push_back(Value::text(std::move(*query)));
        if (auto keys = index.fts_keys_of(table)) {
            // The key table has no index on its full-text rowids: the matches
            // are read once into a subquery (LIMIT -1 keeps it whole) that the
            // engine indexes, and the key table is read once through it.
            std::string key = ident(keys->key), rowid = ident(keys->fts_rowid);
            from = fmt::format("{0} JOIN (SELECT zub_rank_key.{1} AS {1}, zub_fts.rank AS rank FROM {2} AS zub_rank_key CROSS JOIN (SELECT {3} AS {4}, rank FROM {5} "
                               "WHERE {6} MATCH ? LIMIT -1) AS zub_fts ON zub_fts.{4} = zub_rank_key.{4} LIMIT -1) AS zub_rank ON zub_rank.{1} = {0}.{7}",
                h.ref, key, keys->sql, index.fts_key_of(table), rowid, fts->first, fts->second, h.key_sql);
        } else {
            from = fmt::format("{} JOIN {} AS zub_rank ON zub_rank.{} = {}.{} AND zub_rank.{} MATCH ?", h.ref, fts->first, index.fts_key_of(table), h.ref, h.key_sql,
                fts->second);
        }
        cx.match_joined = true;
    }
    std::string filter = ZUB_TRY(pred_sql(fetch.filter_pred, table, h.ref, h.key_sql, cx, out.params, alias));
    out.sql = fmt::format("SELECT {}.{} FROM {}{} ORDER BY ", h.ref, h.key_sql, from, where_clause(filter));
    for (const auto& s : fetch.sorts) {
        if (s.rank)
            out.sql += "zub_rank.rank, ";
        else
            out.sql += fmt::format("{}.{} {}, ", h.ref, ident(s.column), s.ascending ? "ASC" : "DESC");
    }
    out.sql += fmt::format("{}.{} ASC", h.ref, h.key_sql);
    if (fetch.limit)
        out.sql += fmt::format(" LIMIT {}", *fetch.limit);
    return out;
}

CompileResult<CompiledSql> compile_count(std::string_view table, const Fetch& fetch, const SqlIndex& index)
{
    Head h = ZUB_TRY(head_of(table, index));
    CompiledSql out;
    std::uint64_t alias = 0;
    CompileCx cx { index, false };
    std::string filter = ZUB_TRY(pred_sql(fetch.filter_pred, table, h.ref, h.key_sql, cx, out.params, alias));
    out.sql = fmt::format("SELECT COUNT(*) FROM {}{}", h.ref, where_clause(filter));
    return out;
}

std::optional<std::string> find_match_query(const Pred& pred)
{
    if (auto* m = pred.as<Pred::Matches>())
        return m->query;
    if (auto* n = pred.as<Pred::Not>())
        return find_match_query(*n->inner);
    const Pred *left = nullptr, *right = nullptr;
    if (auto* a = pred.as<Pred::And>())
        left = &*a->left, right = &*a->right;
    else if (auto* o = pred.as<Pred::Or>())
        left = &*o->left, right = &*o->right;
    if (!left)
        return std::nullopt;
    if (auto q = find_match_query(*left))
        return q;
    return find_match_query(*right);
}

Pred FtsRef::search(std::string_view text) const
{
    std::vector<std::string> words;
    std::string word;
    std::size_t pos = 0;
    std::string valid = zub_base::utf8::is_valid(text) ? std::string(text) : zub_base::utf8::make_valid(text);
    std::string_view rest(valid);
    while (pos < rest.size()) {
        std::size_t start = pos;
        auto cp = zub_base::utf8::decode(rest, pos);
        if (cp && u_isUWhiteSpace(static_cast<UChar32>(*cp))) {
            if (!word.empty())
                words.push_back(std::exchange(word, {}));
            continue;
        }
        word.append(rest.substr(start, pos - start));
    }
    if (!word.empty())
        words.push_back(std::move(word));
    if (words.empty())
        return Pred::all();
    std::string query;
    for (const auto& w : words) {
        if (!query.empty())
            query += " AND ";
        query += '"';
        for (char c : w) {
            query += c;
            if (c == '"')
                query += '"';
        }
        query += '"';
    }
    return Pred::Matches { std::move(query), columns };
}

} // namespace zub_persistence
