#pragma once

// The tree's side of native lists and outlines. The native view creates,
// reuses and drops its cell views on its own; the tree keeps one record per
// cell view it was given, bound to a row subtree built under a detached cell
// node, and never evicts a cell by itself.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>

#include <zub_base/shared_function.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_spec/view.hpp>

namespace zub_core::list {
struct ListDriver;
class SectionMap;
} // namespace zub_core::list

namespace zub_core::tree_driver {
struct TreeDriver;
} // namespace zub_core::tree_driver

namespace zub_core::tree {

// A native cell view, named by its address.
using CellKey = std::uintptr_t;

inline CellKey cell_key(const zub_spec::Handle& cell) { return reinterpret_cast<CellKey>(cell.get()); }

// Points a built row at another data row without rebuilding it.
using RowRebind = zub_base::SharedFunction<void(std::size_t data_row)>;
// Points a built outline item at another item.
using ItemRebind = zub_base::SharedFunction<void(std::uint64_t token)>;

// What building a row or an item under a cell root gave: the scope it was built in and its rebind.
template <class Rebind>
struct Built {
    zub_reactive::Scope scope {};
    Rebind rebind {};
};
using BuiltRow = Built<RowRebind>;
using BuiltItem = Built<ItemRebind>;

// What a list's or an outline's cell record holds, whatever it shows.
template <class Rebind>
struct CellRecord {
    std::optional<double> requested_width {}; // the width the native view last asked for
    std::optional<double> laid_out_width {}; // the width the subtree was last invalidated and laid out at
    std::optional<double> height {}; // from the last layout
    RNode root {}; // the "zub.list_cell" node that holds the cell view
    zub_reactive::Scope scope {};
    Rebind rebind {};
};

// One native list cell bound to a built row.
struct BoundCell : CellRecord<RowRebind> {
    bool live = true; // shows a row (false while the native list keeps it aside)
    bool header = false; // shows a section header
    bool pinned = false; // its subtree carries no element ids
    // The display row it shows: a height change names the row to the native list.
    std::size_t row = 0;
};

struct ListState {
    std::shared_ptr<list::ListDriver> driver;
    std::unordered_map<CellKey, BoundCell> cells;
    std::shared_ptr<list::SectionMap> sections; // only for lists with sections
};

// One native outline cell bound to a built item.
struct TreeBoundCell : CellRecord<ItemRebind> {
    std::optional<double> given_height {}; // fixed by the native outline
};

// Expansion and selection live in the outline piece and the native view, not here.
struct TreeState {
    std::shared_ptr<tree_driver::TreeDriver> driver;
    std::unordered_map<CellKey, TreeBoundCell> cells;
};

// Preparing a cell: an existing record is reused, or a fresh empty cell node
// is made for the caller to build the row under and store.
struct CellStep {
    struct Reused {
        RowRebind rebind;
        RNode root;
    };
    struct Fresh {
        RNode root;
    };
    std::variant<Reused, Fresh> value;
};

struct TreeCellStep {
    struct Reused {
        ItemRebind rebind;
        RNode root;
    };
    struct Fresh {
        RNode root;
    };
    std::variant<Reused, Fresh> value;
};

// True when no tree is installed on this thread and the tree is not borrowed,
// or when the thread's state is already gone.
bool tree_absent();

} // namespace zub_core::tree
