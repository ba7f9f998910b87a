#pragma once

// The bound-cell records of native lists and outlines, shared by the list and
// outline sides of the tree: storing a record under a cell view and finding it.

#include <type_traits>
#include <utility>

#include <zub_core/tree/tree.hpp>

namespace zub_core::tree::cells {

// Stores a bound record for a cell view. A record already under the view is
// replaced, its subtree, scope and rebind going together; without a state
// (the list went while the row was built) the new row goes the same way.
template <class States, class Record>
inline void store_cell(Tree& tree, States& states, RNode key, CellKey cell, Record record)
{
    auto state = states.find(key);
    if (state == states.end()) {
        record.scope.dispose();
        tree.remove_subtree(record.root);
        return;
    }
    if (auto old = state->second.cells.find(cell); old != state->second.cells.end() && old->second.root != record.root) {
        tree.remove_subtree(old->second.root);
        state = states.find(key);
        if (state == states.end())
            return;
    }
    auto [it, inserted] = state->second.cells.try_emplace(cell, record);
    if (!inserted) {
        // Stored again for the same root: the new row replaces the old one's scope and rebind.
        if (!(it->second.scope == record.scope))
            it->second.scope.dispose();
        it->second = std::move(record);
    }
}

// The record of a row or an item built under a cell root.
template <class Record, class Rebind>
inline Record bound_record(RNode root, Built<Rebind> built)
{
    Record record;
    record.root = root;
    record.scope = built.scope;
    record.rebind = std::move(built.rebind);
    return record;
}

// The record of a cell view, when the list or outline has one.
template <class States>
auto* find_cell(States& states, RNode key, CellKey cell)
{
    using Record = typename std::remove_reference_t<decltype(states.begin()->second.cells)>::mapped_type;
    auto state = states.find(key);
    if (state == states.end())
        return static_cast<Record*>(nullptr);
    auto it = state->second.cells.find(cell);
    return it == state->second.cells.end() ? nullptr : &it->second;
}

} // namespace zub_core::tree::cells

namespace zub_core::tree {

template <class States>
void Tree::layout_cell_again(States& states, RNode owner, CellKey cell, CellLayoutAt layout_at)
{
    auto* record = cells::find_cell(states, owner, cell);
    if (!record)
        return;
    if (auto width = cell_width(owner, record->requested_width))
        (this->*layout_at)(owner, cell, *width);
}

template <class States>
void Tree::layout_cell_at_width(States& states, RNode owner, CellKey cell, double width, CellLayoutAt layout_at)
{
    if (auto* record = cells::find_cell(states, owner, cell))
        record->requested_width = width;
    (this->*layout_at)(owner, cell, width);
}

} // namespace zub_core::tree
