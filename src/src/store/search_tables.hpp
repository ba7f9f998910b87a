#pragma once

// The tables completion reads, shared by the code that keeps them (their
// triggers, migrations and repair on open) and the code that reads them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <zub_persistence/sqlite.hpp>
#include <zubapp/store.hpp>

namespace zubapp::store::detail {

// One column of an order: its name in the search table, its type there,
// and the expression that computes it from a record (`{0}` names the record).
struct OrderColumn {
    std::string_view name;
    std::string_view type;
    std::string_view expr;
    bool descending = false;
};

// A table that completion reads through its search table. The order is its
// columns and then the id, ascending.
struct Searched {
    std::string_view table;
    std::string_view search;
    std::vector<OrderColumn> order;
    // The trigram index of the folded texts, by record id; empty for a
    // table small enough to walk.
    std::string_view grams;
    // The order's key of each record by its id, for the records the index
    // finds: a lookup of a rowid is faster than one through the search
    // rows' index of ids. Empty beside a table without an index.
    std::string_view keys;
};

const Searched& history_search();
const Searched& bookmarks_search();

inline const Searched* const SEARCHED[] = { &history_search(), &bookmarks_search() };

// A name as an SQL identifier.
std::string quoted(std::string_view name);

// An order column's value for the record `record` (`old`, `new` or an alias).
std::string expr_of(const OrderColumn& column, std::string_view record);

// The SQL of a record's folded text.
std::string fold_of(std::string_view record);

// The search row's key equals the record's (`old`, `new` or an alias).
std::string key_of(const Searched& s, std::string_view record, std::string_view row = "");

// The integer in the first column of the last row `sql` reads, or -1.
DbResult<std::int64_t> single_integer(zub_persistence::SqliteConnection& conn, std::string_view sql);

} // namespace zubapp::store::detail
