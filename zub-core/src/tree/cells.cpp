// The cell nodes of native lists and outlines, kept apart from the rest of the
// tree: making and forgetting them, and the layout pass's cell step. The list
// and outline sides (list/cells.cpp, tree_driver/cells.cpp) bind and lay them out.

#include <zub_core/tree/tree.hpp>

#include <zub_core/tree/access.hpp>

#include "tree/tls_root.hpp"

namespace zub_core::tree {

namespace props = zub_spec::props;

namespace {

constexpr std::string_view LIST_KIND = "zub.list";
constexpr std::string_view OUTLINE_KIND = "zub.tree";
constexpr std::string_view CELL_KIND = "zub.list_cell";

} // namespace

bool tree_absent() { return !has_tree(); }

const ListState* Tree::list_state(RNode list) const
{
    auto it = m_lists.find(list);
    return it == m_lists.end() ? nullptr : &it->second;
}

const TreeState* Tree::tree_state(RNode outline) const
{
    auto it = m_outlines.find(outline);
    return it == m_outlines.end() ? nullptr : &it->second;
}

// ---- Cell nodes

RNode Tree::new_cell_node(RNode owner, CellKey cell, const zub_spec::Handle& view, LayoutRef layout, bool outline)
{
    if (!view)
        stop("adopt: null list cell handle");
    // The native view already made the cell view; the toolkit only hands it
    // over, so the node is not realised. A root of its own behind a measure
    // barrier: nothing inside a row invalidates anything above the cell.
    auto data = std::make_unique<NodeData>();
    data->kind = CELL_KIND;
    data->layout = std::move(layout);
    zub_reactive::Scope scope = zub_reactive::Scope::child();
    data->scope = scope.key();
    data->handle = view;
    data->measure_barrier = true;
    RNode key = insert_node(std::move(data));
    m_cell_nodes[key] = CellNode { owner, cell, outline, scope };
    return key;
}

void Tree::forget_cell_node(RNode root)
{
    auto found = m_cell_nodes.find(root);
    if (found == m_cell_nodes.end())
        return;
    CellNode cell = found->second;
    m_cell_nodes.erase(found);
    // The record goes only while it still names this node: a fresh node made
    // for a cell view that was never stored leaves the view's record alone.
    if (cell.outline) {
        if (auto state = m_outlines.find(cell.owner); state != m_outlines.end()) {
            auto it = state->second.cells.find(cell.cell);
            if (it != state->second.cells.end() && it->second.root == root) {
                TreeBoundCell record = std::move(it->second);
                state->second.cells.erase(it);
                record.scope.dispose();
            }
        }
    } else if (auto state = m_lists.find(cell.owner); state != m_lists.end()) {
        auto it = state->second.cells.find(cell.cell);
        if (it != state->second.cells.end() && it->second.root == root) {
            BoundCell record = std::move(it->second);
            state->second.cells.erase(it);
            record.scope.dispose();
        }
    }
    cell.scope.dispose();
}

void Tree::destroy_cells_of(RNode owner)
{
    std::vector<RNode> roots;
    if (auto it = m_lists.find(owner); it != m_lists.end()) {
        for (const auto& [cell, record] : it->second.cells)
            roots.push_back(record.root);
    }
    if (auto it = m_outlines.find(owner); it != m_outlines.end()) {
        for (const auto& [cell, record] : it->second.cells)
            roots.push_back(record.root);
    }
    for (RNode root : roots)
        remove_subtree(root);
}

std::optional<double> Tree::cell_width(RNode owner, std::optional<double> requested)
{
    if (requested)
        return requested;
    if (NodeData* data = node(owner); data && data->frame)
        return data->frame->width;
    if (!m_roots.empty())
        return m_roots.front().width;
    return std::nullopt;
}

void Tree::send_list_patch(RNode key, props::ListPatch patch)
{
    if (const zub_spec::Handle* view = view_of(key))
        m_toolkit->update(*view, LIST_KIND, std::any(std::move(patch)), nullptr);
}

void Tree::send_tree_patch(RNode key, props::TreePatch patch)
{
    if (const zub_spec::Handle* view = view_of(key))
        m_toolkit->update(*view, OUTLINE_KIND, std::any(std::move(patch)), nullptr);
}

// ---- The layout pass's cell step

void Tree::lay_out_bound_cells()
{
    auto waiting = [this](RNode root) {
        const NodeData* data = node(root);
        return data && data->needs_layout;
    };
    // Both lists are collected before any cell is laid out.
    std::vector<std::pair<RNode, CellKey>> outline_cells;
    for (const auto& [outline, state] : m_outlines) {
        for (const auto& [cell, record] : state.cells) {
            if (waiting(record.root))
                outline_cells.emplace_back(outline, cell);
        }
    }
    std::vector<std::pair<RNode, CellKey>> list_cells;
    for (const auto& [list, state] : m_lists) {
        for (const auto& [cell, record] : state.cells) {
            if (record.live && waiting(record.root))
                list_cells.emplace_back(list, cell);
        }
    }
    for (auto [outline, cell] : outline_cells)
        tree_layout_cell(outline, cell);
    for (auto [list, cell] : list_cells)
        list_layout_cell(list, cell);
}

} // namespace zub_core::tree
