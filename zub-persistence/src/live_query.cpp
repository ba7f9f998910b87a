// Installing, answering and requerying live queries.

#include <zub_persistence/live_query.hpp>

#include <algorithm>

#include <fmt/format.h>

#include <zub_persistence/compile.hpp>
#include <zub_persistence/eval.hpp>
#include <zub_persistence/sql.hpp>
#include <zub_reactive/flush.hpp>

#include "container_inner.hpp"
#include "query_state.hpp"

namespace zub_persistence {

namespace {
DbError unsupported(const CompileErr& e) { return DbError(DbErrorKind::Unsupported, e.message()); }

void cut(std::vector<std::uint64_t>& ids, const std::optional<std::uint64_t>& limit)
{
    if (limit && ids.size() > *limit)
        ids.resize(static_cast<std::size_t>(*limit));
}

std::uint64_t capped(std::uint64_t n, const std::optional<std::uint64_t>& limit) { return limit ? std::min(n, *limit) : n; }

// Answers a fetch that folds text without the folding function: the
// candidates from SQL, the whole filter in memory, cut to the limit.
DbResult<std::vector<std::uint64_t>> answer_in_memory(ModelContainer& c, const std::string& table, const Fetch& fetch, const SqlSnapshot& snapshot)
{
    auto plan = compile_fallback(table, fetch, snapshot);
    if (plan.is_error())
        return zub_base::Err { unsupported(plan.error()) };
    std::vector<std::uint64_t> keys;
    auto loan = c.conn();
    ZUB_TRY(loan->query(plan.value().sql, plan.value().params, [&](const Row& row) {
        if (row.is_empty())
            zub_base::fatal("zub_persistence", "a fallback statement returned a row without columns");
        ValueRow values = copy_row(row);
        auto key = value_to_handle(values.at(0));
        if (key && fetch.filter_pred.eval(*key, FallbackRow(plan.value().columns, values.values(), plan.value().matches)))
            keys.push_back(*key);
    }));
    cut(keys, fetch.limit);
    return keys;
}

void bump(QueryState& q) { q.version.set(q.version.get_untracked() + 1); }
} // namespace

std::shared_ptr<QueryState> ModelContainer::install_query_state(std::string table, std::uint64_t root, Fetch fetch, std::optional<RawQuery> raw, bool count_only)
{
    auto q = std::make_shared<QueryState>();
    q->raw = std::move(raw);
    q->table = std::move(table);
    q->root = root;
    q->count_only = count_only;
    q->stale_after_save = has_unsaved_edits();
    Fetch for_watches = fetch;
    *q->results.borrow_mut("the query's result set") = ResultSet::create(std::move(fetch));
    rewire_watches(*q, for_watches);
    m_inner->live_queries.borrow_mut("the live queries")->push_back(q);
    if (m_inner->live && has_unsaved_edits())
        (void)save();
    if (q->count_only) {
        q->count = answer_count(*q);
    } else {
        auto first = answer(*q);
        q->results.borrow_mut("the query's result set")->reset(std::move(first));
    }
    *q->pending.borrow_mut("the query's pending events") = QueryEvents {};
    return q;
}

std::vector<std::uint64_t> ModelContainer::answer(QueryState& q)
{
    if (table_detached(q.table)) {
        q.error.set_if_changed(std::nullopt);
        return {};
    }
    DbResult<std::vector<std::uint64_t>> result = std::vector<std::uint64_t>();
    if (q.raw) {
        result = select_ids_checked(q.raw->sql, q.raw->params);
    } else {
        Fetch fetch = q.results.borrow("the query's result set")->fetch;
        SqlSnapshot snapshot = sql_snapshot();
        auto compiled = compile_fetch(q.table, fetch, snapshot);
        if (compiled.is_ok()) {
            result = select_ids_checked(compiled.value().sql, compiled.value().params);
        } else if (compiled.error().is<CompileErr::NeedsFold>()) {
            result = answer_in_memory(*this, q.table, fetch, snapshot);
        } else {
            result = zub_base::Err { unsupported(compiled.error()) };
        }
    }
    if (result.is_error()) {
        publish_error(result.error());
        q.error.set(std::optional<DbError>(result.error()));
        return q.results.borrow("the query's result set")->ids;
    }
    q.error.set_if_changed(std::nullopt);
    return result.release_value();
}

std::uint64_t ModelContainer::answer_count(QueryState& q)
{
    if (table_detached(q.table)) {
        q.error.set_if_changed(std::nullopt);
        return 0;
    }
    DbResult<std::uint64_t> result = std::uint64_t(0);
    if (q.raw) {
        auto ids = select_ids_checked(q.raw->sql, q.raw->params);
        result = ids.is_ok() ? DbResult<std::uint64_t>(ids.value().size()) : DbResult<std::uint64_t>(zub_base::Err { ids.release_error() });
    } else {
        Fetch fetch = q.results.borrow("the query's result set")->fetch;
        SqlSnapshot snapshot = sql_snapshot();
        auto compiled = compile_count(q.table, fetch, snapshot);
        if (compiled.is_ok()) {
            std::optional<Value> first;
            auto loan = conn();
            auto ran = loan->query(compiled.value().sql, compiled.value().params, [&](const Row& row) {
                if (!first)
                    first = row.get(0);
            });
            if (ran.is_error())
                result = zub_base::Err { ran.release_error() };
            else if (!first || !first->is_int())
                result = zub_base::Err { DbError(DbErrorKind::Decode, fmt::format("expected INTEGER, found {}", debug_string(first.value_or(Value())))) };
            else
                result = capped(static_cast<std::uint64_t>(std::max<std::int64_t>(first->int_unchecked(), 0)), fetch.limit);
        } else if (compiled.error().is<CompileErr::NeedsFold>()) {
            auto keys = answer_in_memory(*this, q.table, fetch, snapshot);
            result = keys.is_ok() ? DbResult<std::uint64_t>(keys.value().size()) : DbResult<std::uint64_t>(zub_base::Err { keys.release_error() });
        } else {
            result = zub_base::Err { unsupported(compiled.error()) };
        }
    }
    if (result.is_error()) {
        publish_error(result.error());
        q.error.set(std::optional<DbError>(result.error()));
        return q.count;
    }
    q.error.set_if_changed(std::nullopt);
    return result.value();
}

void ModelContainer::requery(QueryState& q)
{
    if (q.count_only) {
        std::uint64_t n = answer_count(q);
        if (n != q.count) {
            q.count = n;
            bump(q);
        }
        return;
    }
    std::vector<std::uint64_t> ids = answer(q);
    QueryEvents change = q.results.borrow_mut("the query's result set")->adopt(std::move(ids));
    if (change.is<QueryEvents::Unchanged>())
        return;
    {
        auto pending = q.pending.borrow_mut("the query's pending events");
        if (change.is<QueryEvents::Reload>()) {
            pending->reload();
        } else if (pending->is<QueryEvents::Unchanged>()) {
            *pending = std::move(change);
        } else if (auto* list = std::get_if<QueryEvents::Changes>(&pending->value)) {
            auto& more = std::get<QueryEvents::Changes>(change.value).events;
            list->events.insert(list->events.end(), more.begin(), more.end());
        }
    }
    bump(q);
}

bool ModelContainer::table_detached(std::string_view table) const
{
    auto tables = m_inner->tables.borrow("the tables registry");
    for (const auto& [store, hooks] : *tables) {
        if (hooks.table != table)
            continue;
        const auto& schema = hooks.sql_name.schema;
        if (!schema || *schema == "main" || *schema == "temp")
            return false;
        auto attached = m_inner->attached.borrow("the attached databases");
        return std::find(attached->begin(), attached->end(), *schema) == attached->end();
    }
    return false;
}

SqlSnapshot ModelContainer::sql_snapshot() const
{
    SqlSnapshot s;
    {
        auto tables = m_inner->tables.borrow("the tables registry");
        for (const auto& [store, hooks] : *tables) {
            if (hooks.key_columns.empty())
                zub_base::fatal("zub_persistence", fmt::format("table `{}` has no key columns", hooks.table));
            TableInfo info { hooks.table, hooks.sql_name.sql(), hooks.key_columns.front(), std::nullopt, std::nullopt, "rowid", std::nullopt };
            if (hooks.full_text) {
                info.fts = std::pair(hooks.sql_name.shadow("_fts"), ident(hooks.table + "_fts"));
                info.fts_keys = FtsKeyTable { hooks.sql_name.shadow("_fts_keys"), std::string(FTS_KEYS_KEY), std::string(FTS_KEYS_ROWID) };
            }
            s.tables.push_back(std::move(info));
        }
    }
    RelationNames names = relation_names();
    for (auto& r : names.to_one)
        s.rels.push_back(std::move(r.info));
    s.joins = std::move(names.joins);
    s.fks = std::move(names.fks);
    s.fold = m_inner->unicode_fold;
    return s;
}

void ModelContainer::set_unicode_fold(bool available) { m_inner->unicode_fold = available; }
RelationNames ModelContainer::relation_names() const { return *m_inner->relation_names.borrow("the relation names"); }
void ModelContainer::set_relation_names(RelationNames names) { *m_inner->relation_names.borrow_mut("the relation names") = std::move(names); }

namespace live {

DbResult<std::vector<std::uint64_t>> try_ids(ModelContainer& c, QueryState& q)
{
    if (q.stale) {
        if (c.live())
            (void)c.save();
        // The save may have requeried it already.
        if (q.stale) {
            q.stale = false;
            c.requery(q);
        }
    }
    q.version.track();
    std::vector<std::uint64_t> ids = q.results.borrow("the query's result set")->ids;
    if (auto e = q.error.get())
        return zub_base::Err { std::move(*e) };
    return ids;
}

DbResult<std::uint64_t> try_count(ModelContainer& c, QueryState& q)
{
    ZUB_TRY(try_ids(c, q));
    return q.count;
}

QueryEvents take_events(QueryState& q) { return std::exchange(*q.pending.borrow_mut("the query's pending events"), QueryEvents {}); }

std::uint64_t version_untracked(const QueryState& q) { return q.version.get_untracked(); }

} // namespace live

} // namespace zub_persistence
