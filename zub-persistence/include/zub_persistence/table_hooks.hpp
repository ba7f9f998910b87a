#pragma once

// The hook record through which the type-agnostic engine reaches one record
// type's rows: what the table is called and how its keys and columns are
// named, and type-erased operations over the type's store.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zub_persistence/blob.hpp>
#include <zub_persistence/model.hpp>
#include <zub_persistence/store_seam.hpp>
#include <zub_persistence/value.hpp>

namespace zub_persistence {

struct FlaggedBlob {
    std::uint64_t row = 0;
    std::string column;
    SharedBytes bytes;
};

struct TableHooks {
    std::string table;
    TableName sql_name;
    std::vector<std::string> key_columns;
    std::vector<std::string> columns;
    std::vector<std::string> fields;
    // One flag per declared column: the column holds a lazily loaded blob.
    std::vector<bool> flags;
    std::string rowid_name = "rowid";
    // The type keeps its texts in full-text shadow tables.
    bool full_text = false;

    // Reads; none of them registers a dependency.
    // The row of a resident record, in column order.
    std::function<std::optional<std::vector<Value>>(std::uint64_t)> row_of;
    // (key handle, row) per resident record, in store order.
    std::function<std::vector<std::pair<std::uint64_t, std::vector<Value>>>()> all_rows;
    std::function<bool(std::uint64_t)> contains;
    std::function<std::vector<std::uint64_t>()> keys;
    std::function<std::size_t()> len;

    // Decodes rows and adds them to the store silently; the first row that
    // fails to decode is the error and nothing is stored.
    std::function<DbResult<std::vector<std::uint64_t>>(const std::vector<ValueRow>&)> populate;
    // Applies the rows the file now holds for the resident keys, as changes
    // authored "database"; a resident key without a row is removed. Answers
    // whether the store changed; a row that fails to decode changes nothing.
    std::function<DbResult<bool>(const std::vector<ValueRow>&)> refresh;
    // Removes up to the maximum of the candidates, in order, skipping observed
    // rows, silently; answers the number removed.
    std::function<std::size_t(const std::vector<std::uint64_t>&, std::size_t)> evict;
    std::function<void(UndoTarget&)> watch_undo;
    std::function<std::vector<FlaggedBlob>(const std::vector<std::uint64_t>&)> flagged_rows;
    // The composite-key clause of one key: a condition and its parameters.
    std::function<std::pair<std::string, std::vector<Value>>(std::uint64_t)> key_filter;
    std::function<void()> dispose;

    bool any_flag() const;
    bool flagged(std::size_t column) const { return column < flags.size() && flags[column]; }
};

// Builds the condition that selects a list of keys of one table, and its
// parameters: "key" IN (?, ...) for one key column, otherwise each key's
// composite clause in parentheses, joined with " OR ".
using KeyClause = std::function<std::pair<std::string, std::vector<Value>>(const std::vector<std::uint64_t>&)>;
KeyClause keys_where_of(const TableHooks& hooks);

// The select list of a table: quoted columns, NULL for lazily loaded ones.
std::string select_list(const TableHooks& hooks);
// The upsert statement for n rows of a table.
std::string upsert_sql(const TableHooks& hooks, std::size_t rows);

} // namespace zub_persistence
