// When live queries go stale and when they are answered again.

#include <algorithm>

#include <zub_persistence/live_query.hpp>

#include "container_inner.hpp"
#include "query_state.hpp"

namespace zub_persistence {

namespace {
template <class List, class V>
bool has(const List& list, const V& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

template <class V>
void push_once(std::vector<std::string>& list, const V& value)
{
    if (!has(list, value))
        list.emplace_back(value);
}

std::vector<std::shared_ptr<QueryState>> snapshot_of(ContainerInner& inner)
{
    std::vector<std::shared_ptr<QueryState>> out;
    for (const auto& weak : *inner.live_queries.borrow("the live queries"))
        if (auto q = weak.lock())
            out.push_back(std::move(q));
    return out;
}

std::optional<std::uint64_t> store_named(const TablesRegistry& tables, std::string_view name)
{
    for (const auto& [store, hooks] : tables)
        if (hooks.table == name)
            return store;
    return std::nullopt;
}

// The table a saving statement writes, from its text.
std::optional<std::string> written_table(std::string_view sql)
{
    for (std::string_view head : { "INSERT INTO ", "INSERT OR REPLACE INTO ", "UPDATE ", "DELETE FROM " })
        if (sql.starts_with(head))
            return quoted_name(sql.substr(head.size()));
    return std::nullopt;
}

class LiveQueryListener final : public QueryListener {
public:
    explicit LiveQueryListener(std::weak_ptr<ContainerInner> inner) : m_inner(std::move(inner)) { }
    void mark_queries_stale(const Change& change) override { with([&](ModelContainer& c) { c.mark_queries_stale(change); }); }
    void requery_tables(const std::vector<std::string>& tables) override { with([&](ModelContainer& c) { c.requery_tables(tables); }); }
    void requery_all() override { with([](ModelContainer& c) { c.requery_all(); }); }
    void run_deferred_requeries(const std::vector<Statement>& s) override { with([&](ModelContainer& c) { c.run_deferred_requeries(s); }); }

private:
    template <class F>
    void with(F&& f)
    {
        if (auto strong = m_inner.lock()) {
            ModelContainer c(strong);
            f(c);
        }
    }
    std::weak_ptr<ContainerInner> m_inner;
};
} // namespace

std::shared_ptr<QueryListener> live_query_listener(std::weak_ptr<ContainerInner> inner) { return std::make_shared<LiveQueryListener>(std::move(inner)); }

void ModelContainer::rewire_watches(QueryState& q, const Fetch& fetch)
{
    Deps deps = fetch.dependencies();
    RelationNames names = relation_names();
    auto tables = m_inner->tables.borrow("the tables registry");
    std::vector<RelWatch> watches;
    std::vector<std::string> links;
    auto columns_of = [](const RelatedDep& d) { return std::vector<std::string>(d.columns.begin(), d.columns.end()); };
    for (const auto& dep : deps.related) {
        bool matched = false;
        for (const auto& r : names.to_one) {
            const RelInfo& i = r.info;
            if (dep.owner == i.parent_table && dep.relation == i.parent_name) {
                if (auto child = store_named(*tables, i.child_table)) {
                    RelWatch w { std::nullopt, { i.child_name }, columns_of(dep), *child };
                    if (r.order_column)
                        w.fields.push_back(*r.order_column);
                    watches.push_back(std::move(w));
                }
                matched = true;
            } else if (dep.owner == i.child_table && dep.relation == i.child_name) {
                if (auto parent = store_named(*tables, i.parent_table))
                    watches.push_back(RelWatch { std::nullopt, {}, columns_of(dep), *parent });
                if (i.child_table == q.table)
                    push_once(links, i.fk_column);
                matched = true;
            }
            if (matched)
                break;
        }
        if (matched)
            continue;
        for (const auto& f : names.fks) {
            if (dep.owner != f.table || dep.relation != f.relation)
                continue;
            if (f.table == q.table)
                push_once(links, f.column);
            if (auto target = store_named(*tables, f.target_table)) {
                RelWatch w { std::nullopt, {}, columns_of(dep), *target };
                push_once(w.columns, f.target_column);
                watches.push_back(std::move(w));
            }
            matched = true;
            break;
        }
        if (matched)
            continue;
        for (const auto& j : names.joins) {
            std::optional<std::string_view> watched;
            if (dep.owner == j.source_table && dep.relation == j.forward_name)
                watched = j.dest_table;
            else if (j.reverse_name && dep.owner == j.dest_table && dep.relation == *j.reverse_name)
                watched = j.source_table;
            if (!watched)
                continue;
            auto table = store_named(*tables, *watched);
            auto join = store_named(*tables, j.join_table);
            if (table)
                watches.push_back(RelWatch { join, {}, columns_of(dep), *table });
            break;
        }
    }
    *q.watches.borrow_mut("the query's watches") = std::move(watches);
    *q.link_columns.borrow_mut("the query's link columns") = std::move(links);
}

void ModelContainer::mark_queries_stale(const Change& change)
{
    const auto& path = change.path;
    if (path.empty())
        return;
    std::vector<std::shared_ptr<QueryState>> queries;
    {
        auto live = m_inner->live_queries.borrow_mut("the live queries");
        live->erase(std::remove_if(live->begin(), live->end(), [](const auto& w) { return w.expired(); }), live->end());
        for (const auto& weak : *live)
            if (auto q = weak.lock())
                queries.push_back(std::move(q));
    }
    if (queries.empty())
        return;
    if (path.size() >= 2 && path[1] == ALL_ROWS)
        return;
    const std::uint64_t store = path[0];
    const bool whole = path.size() == 1;
    const bool field_change = path.size() > 2;
    std::optional<std::string> table_name;
    // For a field change: the changed column, or none when the label names no field.
    std::optional<std::string> column;
    {
        auto tables = m_inner->tables.borrow("the tables registry");
        auto it = tables->find(store);
        if (it != tables->end()) {
            table_name = it->second.table;
            if (field_change) {
                const auto& fields = it->second.fields;
                auto at = std::find(fields.begin(), fields.end(), change.label);
                if (at != fields.end())
                    column = it->second.columns[static_cast<std::size_t>(at - fields.begin())];
            }
        }
    }
    const bool structural = change.op == Op::Insert || change.op == Op::Delete;
    for (const auto& q : queries) {
        if (q->stale)
            continue;
        if (q->raw) {
            if (table_name && has(q->raw->tables, *table_name))
                q->stale = true;
            continue;
        }
        bool stale = false;
        if (q->root == store) {
            if (whole || structural) {
                stale = true;
            } else if (change.op == Op::Set) {
                stale = !field_change
                    || (column && (q->results.borrow("the query's result set")->deps.touches_local(*column) || has(*q->link_columns.borrow("the query's link columns"), *column)));
            }
        }
        if (!stale) {
            for (const auto& w : *q->watches.borrow("the query's watches")) {
                if (whole) {
                    stale = w.join == store || w.table == store;
                } else if (w.join == store) {
                    stale = true;
                } else if (w.table == store) {
                    stale = structural || (change.op == Op::Set && (has(w.fields, change.label) || (column && has(w.columns, *column))));
                }
                if (stale)
                    break;
            }
        }
        if (stale) {
            q->stale = true;
            q->stale_after_save = true;
        }
    }
}

void ModelContainer::requery_tables(const std::vector<std::string>& names)
{
    std::vector<std::uint64_t> stores;
    {
        auto tables = m_inner->tables.borrow("the tables registry");
        for (const auto& [store, hooks] : *tables)
            if (has(names, hooks.table))
                stores.push_back(store);
    }
    for (const auto& q : snapshot_of(*m_inner)) {
        bool hit = false;
        if (q->raw) {
            hit = std::any_of(q->raw->tables.begin(), q->raw->tables.end(), [&](const std::string& t) { return has(names, t); });
        } else {
            hit = has(stores, q->root);
            for (const auto& w : *q->watches.borrow("the query's watches"))
                hit = hit || has(stores, w.table) || (w.join && has(stores, *w.join));
        }
        if (hit) {
            q->stale = false;
            requery(*q);
        }
    }
}

void ModelContainer::requery_all()
{
    for (const auto& q : snapshot_of(*m_inner)) {
        q->stale = false;
        requery(*q);
    }
}

void ModelContainer::run_deferred_requeries(const std::vector<Statement>& statements)
{
    for (const auto& q : snapshot_of(*m_inner)) {
        bool flagged = q->stale || q->stale_after_save;
        q->stale = false;
        q->stale_after_save = false;
        if (flagged) {
            requery(*q);
            continue;
        }
        if (!q->raw)
            continue;
        bool written = std::any_of(statements.begin(), statements.end(), [&](const Statement& s) {
            auto target = written_table(s.sql);
            return target && has(q->raw->tables, *target);
        });
        if (written)
            requery(*q);
    }
}

} // namespace zub_persistence
