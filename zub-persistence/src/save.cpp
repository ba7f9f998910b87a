// Saving pending edits in one transaction, transaction participants, and
// the worker's recovery and teardown.

#include <algorithm>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "container_inner.hpp"

namespace zub_persistence {

namespace {

constexpr std::uint8_t FIRST_ORIGIN = 0;

DbStatus run(SqliteConnection& conn, std::string_view sql)
{
    auto r = conn.execute(sql, {});
    if (r.is_error())
        return zub_base::Err { r.release_error() };
    return {};
}

template <class List, class V>
void push_once(List& list, const V& value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

void merge_change(std::vector<RowChange>& pending, RowChange change)
{
    for (auto& p : pending) {
        if (p.table != change.table || p.key != change.key)
            continue;
        for (const auto& a : change.authors)
            push_once(p.authors, a);
        switch (change.kind) {
        case RowChangeKind::Inserted:
        case RowChangeKind::Deleted:
            p.kind = change.kind;
            p.columns.clear();
            break;
        case RowChangeKind::Updated:
            if (p.kind == RowChangeKind::Updated)
                for (const auto& c : change.columns)
                    push_once(p.columns, c);
            break;
        case RowChangeKind::Upserted:
            if (p.kind == RowChangeKind::Updated) {
                p.kind = RowChangeKind::Upserted;
                p.columns.clear();
            }
            break;
        }
        return;
    }
    pending.push_back(std::move(change));
}

} // namespace

void ModelContainer::set_participant(std::shared_ptr<TransactionParticipant> participant) { *m_inner->participant.borrow_mut("the participant slot") = std::move(participant); }

std::vector<RowChange> ModelContainer::pending_row_changes() const { return *m_inner->pending_changes.borrow("the pending row changes"); }

DbStatus ModelContainer::save()
{
    // The statements are dropped: unless a listener from outside sees them, none
    // keeps its parameters past its step, and the memory of one serves the next.
    auto r = save_statements(!m_inner->listener_reads_texts_only);
    if (r.is_error())
        return zub_base::Err { r.release_error() };
    return {};
}

DbResult<std::vector<Statement>> ModelContainer::save_now() { return save_statements(true); }

DbResult<std::vector<Statement>> ModelContainer::save_statements(bool keep_params)
{
    ContainerInner& in = *m_inner;
    if (in.saving)
        return std::vector<Statement>();
    if (in.refresh_owed)
        ZUB_TRY(refresh_committed_in(std::nullopt));

    DirtyState taken;
    {
        auto dirty = in.dirty.borrow_mut("the dirty state");
        if (!dirty->is_dirty()) {
            in.listener->run_deferred_requeries({});
            return std::vector<Statement>();
        }
        taken = std::exchange(*dirty, DirtyState());
    }
    in.saving = true;
    bool collect = *in.participant.borrow("the participant slot") != nullptr;
    std::vector<detail::PlannedStatement> planned;
    std::vector<RowChange> changes;
    // The hooks of the tables whose rows are read as their statements run.
    std::map<std::uint64_t, TableHooks> row_hooks;
    {
        auto tables = in.tables.borrow("the tables registry");
        // A participant's begin can run code that edits rows: with one, rows are read before the transaction.
        std::tie(planned, changes) = detail::plan_fold(*tables, taken, collect, !keep_params && !collect);
        for (const auto& p : planned)
            if (!p.rows.empty() && !row_hooks.count(p.store))
                if (auto it = tables->find(p.store); it != tables->end())
                    row_hooks.emplace(p.store, it->second);
    }

    std::optional<DbError> failure;
    if (!planned.empty()) {
        auto c = conn();
        if (!in.in_transaction) {
            if (auto r = run(*c, "BEGIN"); r.is_error())
                failure = r.release_error();
            else if (auto b = participant_begin(*c, FIRST_ORIGIN); b.is_error()) {
                (void)run(*c, "ROLLBACK");
                failure = b.release_error();
            }
        }
        if (!failure && !changes.empty()) {
            auto pending = in.pending_changes.borrow_mut("the pending row changes");
            for (auto& change : changes)
                merge_change(*pending, std::move(change));
        }
        if (!failure) {
            for (auto& p : planned) {
                if (!p.rows.empty()) {
                    auto h = row_hooks.find(p.store);
                    if (h == row_hooks.end() || detail::read_planned_rows(h->second, p) == 0) {
                        // None of its rows is resident any more: no statement.
                        p.statement.sql.clear();
                        continue;
                    }
                }
                auto r = c->execute(p.statement.sql, p.statement.params);
                if (!keep_params)
                    std::vector<Value>().swap(p.statement.params);
                if (r.is_error()) {
                    if (!in.in_transaction) {
                        (void)run(*c, "ROLLBACK");
                        participant_rollback();
                    }
                    failure = r.release_error();
                    break;
                }
            }
        }
        if (!failure && !in.in_transaction) {
            DbStatus r = participant_commit(*c, FIRST_ORIGIN);
            if (r.is_ok())
                r = run(*c, "COMMIT");
            if (r.is_error()) {
                (void)run(*c, "ROLLBACK");
                participant_rollback();
                failure = r.release_error();
            }
        }
    }
    in.saving = false;
    std::vector<Statement> statements;
    statements.reserve(planned.size());
    for (auto& p : planned)
        if (!p.statement.sql.empty())
            statements.push_back(std::move(p.statement));
    planned.clear();

    if (failure) {
        // Every edit stays pending, with what was noted while the save ran on top.
        {
            auto dirty = in.dirty.borrow_mut("the dirty state");
            DirtyState newer = std::exchange(*dirty, std::move(taken));
            dirty->merge_newer(std::move(newer));
        }
        publish_error(*failure);
        return zub_base::Err { std::move(*failure) };
    }

    std::set<std::uint64_t> touched(taken.whole_tables.begin(), taken.whole_tables.end());
    // Rows of one table come in long runs: one insert per run.
    std::optional<std::uint64_t> last_store;
    for (const auto& id : taken.order) {
        if (id.store != last_store) {
            last_store = id.store;
            touched.insert(id.store);
        }
    }
    for (auto store : touched)
        enforce_cache_limit(store, {}, Eviction::WithSlack);

    std::map<std::uint64_t, TableHooks> hooks;
    {
        auto tables = in.tables.borrow("the tables registry");
        for (auto store : touched)
            if (auto it = tables->find(store); it != tables->end())
                hooks.emplace(store, it->second);
    }
    // Only tables with lazily loaded columns need the keys they wrote: for the blob memo.
    std::vector<std::uint64_t> with_blobs;
    for (const auto& [store, h] : hooks)
        if (h.any_flag())
            with_blobs.push_back(store);
    auto has_blobs = [&](std::uint64_t store) { return std::find(with_blobs.begin(), with_blobs.end(), store) != with_blobs.end(); };
    std::map<std::uint64_t, std::vector<std::uint64_t>> written;
    std::vector<RowId> deleted;
    for (std::size_t at = 0; at < taken.order.size(); ++at) {
        const RowId& id = taken.order[at];
        auto st = taken.rows.find(id, at);
        if (st == taken.rows.end())
            continue;
        if (st->second.kind == DirtyRow::Kind::Deleted)
            deleted.push_back(id);
        else if (has_blobs(id.store))
            written[id.store].push_back(id.row);
    }
    for (auto store : taken.whole_tables)
        if (auto h = hooks.find(store); h != hooks.end() && has_blobs(store))
            for (auto k : h->second.keys())
                written[store].push_back(k);
    for (auto& [store, keys] : written) {
        auto h = hooks.find(store);
        if (h == hooks.end())
            continue;
        for (auto& blob : h->second.flagged_rows(keys))
            in.blobs.borrow_mut("the blob memo")->insert(BlobKey { store, blob.row, blob.column }, blob.bytes, in.blob_budget);
    }
    if (!deleted.empty()) {
        auto blobs = in.blobs.borrow_mut("the blob memo");
        for (const auto& id : deleted)
            blobs->forget_row(id.store, id.row);
    }

    bool cascade_failed = false;
    for (int pass = 0; pass < 16; ++pass) {
        std::vector<std::string> cascade = std::exchange(*in.cascade_tables.borrow_mut("the cascade table list"), {});
        if (cascade.empty())
            break;
        in.cascade_refresh = true;
        auto r = refresh_resident_in(cascade);
        in.cascade_refresh = false;
        if (r.is_error()) {
            publish_error(r.error());
            cascade_failed = true;
            break;
        }
        invalidate_relation_memos_of(cascade);
        in.listener->requery_tables(cascade);
    }
    if (!cascade_failed)
        in.clear_error();
    in.listener->run_deferred_requeries(statements);
    if (!in.in_transaction)
        ZUB_TRY(participant_refresh());
    return statements;
}

DbStatus ModelContainer::participant_begin(SqliteConnection& c, std::uint8_t origin)
{
    std::shared_ptr<TransactionParticipant> participant = *m_inner->participant.borrow("the participant slot");
    if (!participant)
        return {};
    m_inner->pending_changes.borrow_mut("the pending row changes")->clear();
    m_inner->pending_refresh.borrow_mut("the pending refresh")->reset();
    return participant->begin(c, origin);
}

DbStatus ModelContainer::participant_commit(SqliteConnection& c, std::uint8_t origin)
{
    std::shared_ptr<TransactionParticipant> participant = *m_inner->participant.borrow("the participant slot");
    if (!participant)
        return {};
    std::vector<RowChange> changes = std::exchange(*m_inner->pending_changes.borrow_mut("the pending row changes"), {});
    auto answer = participant->commit(c, origin, changes);
    if (answer.is_error())
        return zub_base::Err { answer.release_error() };
    *m_inner->pending_refresh.borrow_mut("the pending refresh") = answer.release_value();
    return {};
}

void ModelContainer::participant_rollback()
{
    m_inner->pending_changes.borrow_mut("the pending row changes")->clear();
    m_inner->pending_refresh.borrow_mut("the pending refresh")->reset();
}

DbStatus ModelContainer::participant_refresh()
{
    std::optional<RefreshAnswer> answer = std::exchange(*m_inner->pending_refresh.borrow_mut("the pending refresh"), std::nullopt);
    if (!answer || answer->kind == RefreshAnswer::Kind::Nothing)
        return {};
    m_inner->refresh_owed = true;
    std::optional<std::vector<std::string>> tables;
    if (answer->kind == RefreshAnswer::Kind::Tables)
        tables = answer->tables;
    auto r = refresh_committed_in(tables);
    if (r.is_ok())
        return {};
    DbError f(DbErrorKind::CommittedRefreshFailed, r.error().display());
    publish_error(f);
    return zub_base::Err { std::move(f) };
}

DbStatus ModelContainer::refresh_committed_in(const std::optional<std::vector<std::string>>& tables)
{
    if (m_inner->dirty.borrow("the dirty state")->is_dirty())
        return db_err(DbErrorKind::Deny, "refresh committed state before making further model edits");
    ZUB_TRY(refresh_resident_in(tables));
    if (tables) {
        invalidate_relation_memos_of(*tables);
        m_inner->listener->requery_tables(*tables);
    } else {
        invalidate_relation_memos();
        m_inner->listener->requery_all();
    }
    if (m_inner->is_file)
        m_inner->data_version = ZUB_TRY(file_data_version());
    m_inner->refresh_owed = false;
    m_inner->clear_error();
    return {};
}

DbStatus ModelContainer::worker_discard_changes()
{
    bool was_live = m_inner->live;
    m_inner->live = false;
    *m_inner->dirty.borrow_mut("the dirty state") = DirtyState();
    participant_rollback();
    auto r = refresh_resident_in(std::nullopt);
    invalidate_relation_memos();
    if (r.is_ok())
        m_inner->listener->requery_all();
    m_inner->live = was_live;
    if (r.is_error())
        return db_err(DbErrorKind::Closed, "transaction cache recovery failed: " + r.error().display());
    return {};
}

void ModelContainer::worker_dispose_caches()
{
    std::vector<TableHooks> hooks;
    {
        auto tables = m_inner->tables.borrow("the tables registry");
        for (auto& [store, h] : *tables)
            hooks.push_back(h);
    }
    for (auto& h : hooks)
        h.dispose();
    m_inner->participant.borrow_mut("the participant slot")->reset();
}

} // namespace zub_persistence
