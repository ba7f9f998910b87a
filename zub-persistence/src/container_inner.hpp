#pragma once

#include <algorithm>
#include <map>
#include <typeindex>

#include <zub_reactive/scope.hpp>
#include <zub_reactive/signal.hpp>

#include <zub_persistence/container.hpp>

#include "borrow_cell.hpp"

namespace zub_persistence {

struct ContainerInner {
    detail::BorrowCell<std::unique_ptr<SqliteConnection>> connection;
    detail::BorrowCell<TablesRegistry> tables;
    detail::BorrowCell<std::unordered_map<std::type_index, std::shared_ptr<void>>> stores;
    detail::BorrowCell<DirtyState> dirty;
    detail::BorrowCell<std::vector<FkSpec>> foreign_keys;
    detail::BorrowCell<std::vector<std::shared_ptr<ToOneRel>>> to_one;
    detail::BorrowCell<std::vector<std::shared_ptr<JoinRel>>> joins;
    detail::BorrowCell<std::vector<RowChange>> pending_changes;
    detail::BorrowCell<std::optional<RefreshAnswer>> pending_refresh;
    detail::BorrowCell<std::shared_ptr<TransactionParticipant>> participant;
    detail::BorrowCell<BlobMemo> blobs;
    detail::BorrowCell<std::vector<std::string>> cascade_tables;
    detail::BorrowCell<std::map<std::uint64_t, std::uint64_t>> eviction_thresholds;
    detail::BorrowCell<std::vector<std::string>> attached;
    detail::BorrowCell<std::vector<std::weak_ptr<QueryState>>> live_queries;
    detail::BorrowCell<RelationNames> relation_names;

    std::shared_ptr<QueryListener> listener = std::make_shared<QueryListener>();
    // The container's own listeners read only the texts of a save's statements.
    bool listener_reads_texts_only = true;
    std::uint64_t cache_limit = ModelContainer::DEFAULT_CACHE_LIMIT;
    std::uint64_t blob_budget = ModelContainer::DEFAULT_BLOB_BUDGET;
    std::optional<std::int64_t> data_version;
    std::optional<std::uint64_t> sink_number;
    std::shared_ptr<ChangeHub> hub;
    // The error text of the last failed save or refresh, owned by a scope of its own.
    zub_reactive::Scope error_scope;
    std::optional<zub_reactive::Signal<std::optional<std::string>>> error;

    void set_error(std::string text) { error->set(std::optional<std::string>(std::move(text))); }
    void clear_error() { error->set_if_changed(std::nullopt); }

    bool live = true;
    bool is_file = false;
    bool in_transaction = false;
    bool refresh_owed = false;
    bool saving = false;
    bool cascade_refresh = false;
    bool unicode_fold = true;

    ~ContainerInner();
};

namespace detail {

// One folded statement. A row upsert can be planned with the keys of its rows
// in place of their values, read only when it is about to run.
struct PlannedStatement {
    Statement statement;
    std::uint64_t store = 0;
    std::vector<std::uint64_t> rows;
};

// Folds as ModelContainer::fold does; with defer_rows the new rows stay keys
// of resident records until read_planned_rows.
std::pair<std::vector<PlannedStatement>, std::vector<RowChange>> plan_fold(const TablesRegistry& tables, const DirtyState& dirty, bool collect, bool defer_rows);
// Reads the planned rows into the parameters; a row no longer resident is
// left out and the text rewritten for the rest. Answers the rows read.
std::size_t read_planned_rows(const TableHooks& hooks, PlannedStatement& planned);

// Copies, so that no borrow of the registry is held while their operations run.
inline std::optional<TableHooks> hooks_of(ContainerInner& inner, std::uint64_t store)
{
    auto tables = inner.tables.borrow("the tables registry");
    auto it = tables->find(store);
    if (it == tables->end())
        return std::nullopt;
    return it->second;
}

// In store-number order, which is registration order.
inline std::vector<std::pair<std::uint64_t, TableHooks>> all_hooks(ContainerInner& inner)
{
    auto tables = inner.tables.borrow("the tables registry");
    std::vector<std::pair<std::uint64_t, TableHooks>> out(tables->begin(), tables->end());
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

} // namespace detail

// The listener through which the container's passes reach its live queries.
std::shared_ptr<QueryListener> live_query_listener(std::weak_ptr<ContainerInner> inner);

} // namespace zub_persistence
