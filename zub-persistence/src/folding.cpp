// Noting changes as dirty rows and folding them into batched statements.

#include <algorithm>
#include <bit>
#include <map>

#include <fmt/format.h>

#include <zub_base/memory.hpp>

#include "container_inner.hpp"

namespace zub_persistence {

namespace {

template <class List, class V>
void push_once(List& list, const V& value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

constexpr std::size_t MAX_PARAMS = 900;

std::size_t rows_per_statement(const TableHooks& hooks)
{
    return std::max<std::size_t>(1, MAX_PARAMS / std::max<std::size_t>(hooks.columns.size(), 1));
}

} // namespace

void DirtyState::note(const Change& change, const TablesRegistry& tables)
{
    if (change.path.empty())
        return;
    std::uint64_t store = change.path[0];
    if (tables.empty() || !tables.count(store))
        return;
    if (change.path.size() == 1) {
        push_once(whole_tables, store);
        if (change.author)
            push_once(table_authors[store], *change.author);
        return;
    }
    std::uint64_t row = change.path[1];
    if (row == ALL_ROWS)
        return;
    RowId id { store, row };
    auto [it, added] = rows.emplace(id, DirtyRow { DirtyRow::Kind::Changed, {} });
    if (added) {
        // A save of many new rows notes them all here first.
        zub_base::memory::make_room(order);
        order.push_back(id);
        std::vector<std::uint64_t>& table_rows = by_table[store];
        zub_base::memory::make_room(table_rows);
        table_rows.push_back(row);
    }
    if (change.author)
        push_once(row_authors[id], *change.author);
    switch (change.op) {
    case Op::Insert:
        it->second = DirtyRow { DirtyRow::Kind::Inserted, {} };
        break;
    case Op::Delete:
        it->second = DirtyRow { DirtyRow::Kind::Deleted, {} };
        break;
    case Op::Set:
        if (it->second.kind == DirtyRow::Kind::Changed && change.path.size() >= 3)
            push_once(it->second.fields, change.label);
        break;
    case Op::Move:
        break;
    }
}

void DirtyState::merge_newer(DirtyState&& newer)
{
    for (auto t : newer.whole_tables)
        push_once(whole_tables, t);
    for (auto& [t, authors] : newer.table_authors)
        for (auto& a : authors)
            push_once(table_authors[t], a);
    for (auto& [id, authors] : newer.row_authors)
        for (auto& a : authors)
            push_once(row_authors[id], a);
    for (std::size_t at = 0; at < newer.order.size(); ++at) {
        const RowId& id = newer.order[at];
        auto state = newer.rows.find(id, at);
        if (state == newer.rows.end())
            continue;
        auto it = rows.find(id);
        if (it == rows.end()) {
            order.push_back(id);
            by_table[id.store].push_back(id.row);
            rows.emplace(id, state->second);
            continue;
        }
        const DirtyRow& n = state->second;
        if (n.kind != DirtyRow::Kind::Changed) {
            it->second = n;
        } else if (it->second.kind == DirtyRow::Kind::Changed) {
            for (const auto& f : n.fields)
                push_once(it->second.fields, f);
        }
    }
}

std::string select_list(const TableHooks& hooks)
{
    std::string out;
    for (std::size_t i = 0; i < hooks.columns.size(); ++i) {
        if (i)
            out += ", ";
        out += hooks.flagged(i) ? std::string("NULL") : ident(hooks.columns[i]);
    }
    return out;
}

std::string upsert_sql(const TableHooks& hooks, std::size_t n)
{
    std::string one = "(" + placeholders(hooks.columns.size()) + ")";
    std::string values;
    values.reserve(n * (one.size() + 2));
    for (std::size_t i = 0; i < n; ++i) {
        if (i)
            values += ", ";
        values += one;
    }
    std::string clauses;
    for (std::size_t i = 0; i < hooks.columns.size(); ++i) {
        const auto& c = hooks.columns[i];
        if (std::find(hooks.key_columns.begin(), hooks.key_columns.end(), c) != hooks.key_columns.end())
            continue;
        if (!clauses.empty())
            clauses += ", ";
        std::string q = ident(c);
        clauses += hooks.flagged(i) ? fmt::format("{0} = COALESCE(excluded.{0}, {0})", q) : fmt::format("{0} = excluded.{0}", q);
    }
    std::string action = clauses.empty() ? std::string("DO NOTHING") : "DO UPDATE SET " + clauses;
    return fmt::format("INSERT INTO {} ({}) VALUES {} ON CONFLICT({}) {}", hooks.sql_name.sql(), column_list(hooks.columns), values, column_list(hooks.key_columns), action);
}

namespace {

// Rows of a table to insert, already split the way they are written: the
// parameters of each statement and how many rows they hold, or, when the rows
// are read as their statement runs, their keys.
struct RowChunk {
    std::size_t rows = 0;
    std::vector<Value> params;
    std::vector<std::uint64_t> keys;
};

struct Batch {
    enum class Kind { Single, Rows, Keys } kind;
    Statement single;
    std::uint64_t store = 0;
    std::vector<RowChunk> rows;
    std::vector<std::uint64_t> keys;
    std::optional<std::string> set_sql;
    std::vector<Value> set_params;
};

int three_way(const Value& a, const Value& b)
{
    if (a.tag() != b.tag())
        return a.tag() < b.tag() ? -1 : 1;
    switch (a.tag()) {
    case Value::Tag::Null:
        return 0;
    case Value::Tag::Int:
        return a.int_unchecked() < b.int_unchecked() ? -1 : a.int_unchecked() > b.int_unchecked() ? 1 : 0;
    case Value::Tag::Real: {
        auto x = std::bit_cast<std::uint64_t>(a.real_unchecked());
        auto y = std::bit_cast<std::uint64_t>(b.real_unchecked());
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case Value::Tag::Text:
        return a.text_unchecked().compare(b.text_unchecked());
    case Value::Tag::Blob:
        return a.blob_unchecked() < b.blob_unchecked() ? -1 : b.blob_unchecked() < a.blob_unchecked() ? 1 : 0;
    }
    return 0;
}

struct BatchKey {
    std::string sql;
    std::uint64_t store;
    std::vector<Value> params;
    bool operator<(const BatchKey& o) const
    {
        if (sql != o.sql)
            return sql < o.sql;
        if (store != o.store)
            return store < o.store;
        if (params.size() != o.params.size())
            return params.size() < o.params.size();
        for (std::size_t i = 0; i < params.size(); ++i) {
            int c = three_way(params[i], o.params[i]);
            if (c != 0)
                return c < 0;
        }
        return false;
    }
};

void join_batch(std::vector<Batch>& batches, std::map<BatchKey, std::size_t>& index, std::uint64_t store, std::optional<std::string> sql, std::vector<Value> params, std::uint64_t row)
{
    BatchKey key { sql.value_or(std::string()), store, params };
    auto it = index.find(key);
    if (it != index.end()) {
        Batch& b = batches[it->second];
        if (b.kind == Batch::Kind::Keys && b.set_sql.has_value() == sql.has_value() && b.set_params == params) {
            b.keys.push_back(row);
            return;
        }
    }
    Batch b { Batch::Kind::Keys, {}, store, {}, { row }, std::move(sql), std::move(params) };
    batches.push_back(std::move(b));
    index[key] = batches.size() - 1;
}

std::vector<std::string> authors_of(const DirtyState& d, std::uint64_t store, std::uint64_t row, bool with_table)
{
    std::vector<std::string> out;
    if (with_table)
        if (auto it = d.table_authors.find(store); it != d.table_authors.end())
            out = it->second;
    if (auto it = d.row_authors.find(RowId { store, row }); it != d.row_authors.end())
        for (const auto& a : it->second)
            push_once(out, a);
    return out;
}

} // namespace

std::pair<std::vector<Statement>, std::vector<RowChange>> ModelContainer::fold(const DirtyState& dirty, bool collect) const
{
    auto tables = m_inner->tables.borrow("the tables registry");
    auto [planned, changes] = detail::plan_fold(*tables, dirty, collect, false);
    std::vector<Statement> statements;
    statements.reserve(planned.size());
    for (auto& p : planned)
        statements.push_back(std::move(p.statement));
    return { std::move(statements), std::move(changes) };
}

namespace detail {

std::pair<std::vector<PlannedStatement>, std::vector<RowChange>> plan_fold(const TablesRegistry& registry, const DirtyState& dirty, bool collect, bool defer_rows)
{
    const TablesRegistry* tables = &registry;
    std::vector<PlannedStatement> statements;
    std::vector<RowChange> changes;
    std::vector<Batch> list1, list2;
    std::map<BatchKey, std::size_t> index1, index2;
    std::unordered_map<std::uint64_t, std::size_t> row_batch;

    auto key_values = [&](const TableHooks& h, std::uint64_t row) { return h.key_filter(row).second; };

    // A: wholly changed tables are written from their resident rows.
    for (auto store : dirty.whole_tables) {
        auto it = tables->find(store);
        if (it == tables->end())
            continue;
        const TableHooks& h = it->second;
        std::string sql = upsert_sql(h, 1);
        for (auto& [row, values] : h.all_rows()) {
            statements.push_back(PlannedStatement { Statement { sql, std::move(values) }, store, {} });
            if (collect)
                changes.push_back(RowChange { key_values(h, row), authors_of(dirty, store, row, true), RowChangeKind::Upserted, {}, h.table });
        }
    }

    // B: dirty rows.
    for (std::size_t at = 0; at < dirty.order.size(); ++at) {
        const RowId& id = dirty.order[at];
        auto state = dirty.rows.find(id, at);
        if (state == dirty.rows.end())
            continue;
        auto it = tables->find(id.store);
        if (it == tables->end())
            continue;
        const TableHooks& h = it->second;
        bool whole = std::find(dirty.whole_tables.begin(), dirty.whole_tables.end(), id.store) != dirty.whole_tables.end();
        const DirtyRow& d = state->second;
        // A wholly written table still needs the deletes of the rows that left it.
        if (whole && d.kind != DirtyRow::Kind::Deleted)
            continue;
        switch (d.kind) {
        case DirtyRow::Kind::Inserted: {
            std::optional<std::vector<Value>> values;
            if (defer_rows ? !h.contains(id.row) : !(values = h.row_of(id.row)))
                continue;
            if (collect)
                changes.push_back(RowChange { key_values(h, id.row), authors_of(dirty, id.store, id.row, false), RowChangeKind::Inserted, {}, h.table });
            auto rb = row_batch.find(id.store);
            if (rb == row_batch.end()) {
                list1.push_back(Batch { Batch::Kind::Rows, {}, id.store, {}, {}, std::nullopt, {} });
                rb = row_batch.emplace(id.store, list1.size() - 1).first;
            }
            // Each row goes straight into its statement's parameters: no row is kept on its own.
            std::vector<RowChunk>& chunks = list1[rb->second].rows;
            std::size_t per = rows_per_statement(h);
            if (chunks.empty() || chunks.back().rows == per) {
                chunks.emplace_back();
                if (defer_rows) {
                    chunks.back().keys.reserve(per);
                } else {
                    std::vector<Value>& params = chunks.back().params;
                    params.reserve(per * values->size());
                    zub_base::memory::prefault(params.data(), params.capacity() * sizeof(Value));
                }
            }
            if (defer_rows)
                chunks.back().keys.push_back(id.row);
            else
                for (auto& v : *values)
                    chunks.back().params.push_back(std::move(v));
            ++chunks.back().rows;
            break;
        }
        case DirtyRow::Kind::Changed: {
            auto values = h.row_of(id.row);
            if (!values)
                continue;
            if (d.fields.empty()) {
                list1.push_back(Batch { Batch::Kind::Single, Statement { upsert_sql(h, 1), std::move(*values) }, id.store, {}, {}, std::nullopt, {} });
                if (collect)
                    changes.push_back(RowChange { key_values(h, id.row), authors_of(dirty, id.store, id.row, false), RowChangeKind::Upserted, {}, h.table });
                break;
            }
            std::string set;
            std::vector<Value> set_params;
            std::vector<std::string> columns;
            for (const auto& label : d.fields) {
                auto f = std::find(h.fields.begin(), h.fields.end(), label);
                if (f == h.fields.end())
                    continue;
                auto i = static_cast<std::size_t>(f - h.fields.begin());
                columns.push_back(h.columns[i]);
                const Value& v = i < values->size() ? (*values)[i] : Value();
                if (h.flagged(i) && v.is_null())
                    continue;
                if (!set.empty())
                    set += ", ";
                set += ident(h.columns[i]) + " = ?";
                set_params.push_back(v);
            }
            if (set.empty())
                continue;
            if (collect)
                changes.push_back(RowChange { key_values(h, id.row), authors_of(dirty, id.store, id.row, false), RowChangeKind::Updated, columns, h.table });
            if (h.key_columns.size() == 1) {
                join_batch(list1, index1, id.store, set, std::move(set_params), id.row);
            } else {
                auto [cond, kp] = h.key_filter(id.row);
                for (auto& v : kp)
                    set_params.push_back(std::move(v));
                list1.push_back(Batch { Batch::Kind::Single, Statement { fmt::format("UPDATE {} SET {} WHERE {}", h.sql_name.sql(), set, cond), std::move(set_params) }, id.store, {}, {}, std::nullopt, {} });
            }
            break;
        }
        case DirtyRow::Kind::Deleted: {
            if (collect)
                changes.push_back(RowChange { key_values(h, id.row), authors_of(dirty, id.store, id.row, false), RowChangeKind::Deleted, {}, h.table });
            if (h.key_columns.size() == 1) {
                join_batch(list2, index2, id.store, std::nullopt, {}, id.row);
            } else {
                auto [cond, kp] = h.key_filter(id.row);
                list2.push_back(Batch { Batch::Kind::Single, Statement { fmt::format("DELETE FROM {} WHERE {}", h.sql_name.sql(), cond), std::move(kp) }, id.store, {}, {}, std::nullopt, {} });
            }
            break;
        }
        }
    }

    // C: batches become statements.
    auto emit = [&](std::vector<Batch>& list) {
        for (auto& b : list) {
            if (b.kind == Batch::Kind::Single) {
                statements.push_back(PlannedStatement { std::move(b.single), b.store, {} });
                continue;
            }
            auto it = tables->find(b.store);
            if (it == tables->end())
                continue;
            const TableHooks& h = it->second;
            if (b.kind == Batch::Kind::Rows) {
                // Full chunks share one text.
                std::string sql;
                std::size_t sql_rows = 0;
                for (auto& chunk : b.rows) {
                    if (chunk.rows != sql_rows) {
                        sql = upsert_sql(h, chunk.rows);
                        sql_rows = chunk.rows;
                    }
                    statements.push_back(PlannedStatement { Statement { sql, std::move(chunk.params) }, b.store, std::move(chunk.keys) });
                }
                continue;
            }
            std::string t = h.sql_name.sql();
            if (b.keys.size() == 1) {
                auto [cond, kp] = h.key_filter(b.keys[0]);
                Statement s;
                if (b.set_sql) {
                    s.sql = fmt::format("UPDATE {} SET {} WHERE {}", t, *b.set_sql, cond);
                    s.params = b.set_params;
                } else {
                    s.sql = fmt::format("DELETE FROM {} WHERE {}", t, cond);
                }
                for (auto& v : kp)
                    s.params.push_back(std::move(v));
                statements.push_back(PlannedStatement { std::move(s), b.store, {} });
                continue;
            }
            std::ptrdiff_t room = static_cast<std::ptrdiff_t>(MAX_PARAMS) - static_cast<std::ptrdiff_t>(b.set_params.size());
            std::size_t k = static_cast<std::size_t>(std::max<std::ptrdiff_t>(room, 1));
            std::string key = ident(h.key_columns.front());
            for (std::size_t at = 0; at < b.keys.size(); at += k) {
                std::size_t n = std::min(k, b.keys.size() - at);
                Statement s;
                s.params = b.set_params;
                for (std::size_t i = 0; i < n; ++i)
                    s.params.push_back(key_param(b.keys[at + i]));
                s.sql = b.set_sql ? fmt::format("UPDATE {} SET {} WHERE {} IN ({})", t, *b.set_sql, key, placeholders(n))
                                  : fmt::format("DELETE FROM {} WHERE {} IN ({})", t, key, placeholders(n));
                statements.push_back(PlannedStatement { std::move(s), b.store, {} });
            }
        }
    };
    emit(list1);
    emit(list2);
    return { std::move(statements), std::move(changes) };
}

std::size_t read_planned_rows(const TableHooks& hooks, PlannedStatement& planned)
{
    std::vector<Value>& params = planned.statement.params;
    params.reserve(planned.rows.size() * hooks.columns.size());
    std::size_t read = 0;
    for (auto key : planned.rows) {
        auto values = hooks.row_of(key);
        if (!values)
            continue;
        for (auto& v : *values)
            params.push_back(std::move(v));
        ++read;
    }
    if (read != planned.rows.size() && read > 0)
        planned.statement.sql = upsert_sql(hooks, read);
    planned.rows.clear();
    return read;
}

} // namespace detail

} // namespace zub_persistence
