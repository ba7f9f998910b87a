#pragma once

// The record of one live query. Handles hold it strongly, the container's
// list of live queries weakly.

#include <optional>
#include <string>
#include <vector>

#include <zub_persistence/live_query.hpp>
#include <zub_persistence/query_signals.hpp>

#include "borrow_cell.hpp"

namespace zub_persistence {

// A table other than the query's own whose changes can change its answer.
struct RelWatch {
    // The join table's store, for a dependency through a join relation.
    std::optional<std::uint64_t> join;
    std::vector<std::string> fields;
    std::vector<std::string> columns;
    std::uint64_t table = 0;
    bool operator==(const RelWatch&) const = default;
};

struct QueryState {
    std::optional<RawQuery> raw;
    std::string table;
    QuerySignals signals = install_state();
    zub_reactive::Signal<std::uint64_t>& version = signals.version;
    zub_reactive::Signal<std::optional<DbError>>& error = signals.error;
    std::uint64_t root = 0;
    detail::BorrowCell<std::vector<RelWatch>> watches;
    detail::BorrowCell<std::vector<std::string>> link_columns;
    detail::BorrowCell<ResultSet> results;
    detail::BorrowCell<QueryEvents> pending;
    std::uint64_t count = 0;
    bool count_only = false;
    bool stale = false;
    bool stale_after_save = false;

    QueryState() = default;
    QueryState(const QueryState&) = delete;
    QueryState& operator=(const QueryState&) = delete;
    ~QueryState() { signals.dispose(); }
};

} // namespace zub_persistence
