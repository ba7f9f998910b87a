#pragma once

// The orders completion walks, and the SQL that reads each of them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/search_tables.hpp"

namespace zubapp::store::detail {

// Whether the search rows may hold strays: rows of records that a shell
// replaced (REPLACE deletes without triggers). Our own writes never leave
// any, and an open rebuilds a table that has them.
enum class Strays : bool { None, Possible };

// One way of reading a table's matches: an order to walk, with the key that
// sorts it (the id last), and how a row the index found is keyed in it.
struct Order {
    // The order's last walk is kept under this name.
    std::string_view name;
    // The rows the walk's first batch reads: as many as a few records' worth
    // of reading the index.
    std::uint64_t first_walk = 0;
    // What reading one record of the index costs, in rows of the walk.
    double index_cost = 1.0;
    const Searched* searched = nullptr;
    // The walked rows: the key's expressions over them and whether each descends.
    std::vector<std::pair<std::string, bool>> walk_keys;
    std::string walk_from;
    std::string walk_folded;
    // The same key read from the record `r`, and from the search row `x`
    // the index found (the search rows' index of ids holds their keys).
    std::vector<std::string> record_keys;
    std::vector<std::string> index_keys;
};

const Order& completion_order(const Searched& s, Strays strays);
const Order& recent_order();

std::string order_by(const std::vector<std::pair<std::string, bool>>& keys, std::string_view prefix = "");
std::vector<std::pair<std::string, std::size_t>> ranges_after(const Order& o);
std::string walk_sql(const Order& o, std::size_t equal);
std::string walk_end_sql(const Order& o, std::string_view range, std::size_t bound);
std::string grams_sql(const Order& o, bool keyed);
std::string unfolded_sql(const Order& o);
std::string terms_sql(const Searched& s);

} // namespace zubapp::store::detail
