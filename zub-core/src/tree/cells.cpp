// The tree's side of native lists and outlines: per-list and per-outline
// state, binding native cell views to row subtrees, and laying cells out.

#include <zub_core/tree/tree.hpp>

#include <cmath>

#include <zub_core/layout/cell.hpp>
#include <zub_core/layout/engine.hpp>
#include <zub_core/list/list.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree_driver/tree_driver.hpp>

#include "tree/tls_root.hpp"

namespace zub_core::tree {

namespace props = zub_spec::props;

namespace {

constexpr std::string_view LIST_KIND = "zub.list";
constexpr std::string_view OUTLINE_KIND = "zub.tree";
constexpr std::string_view CELL_KIND = "zub.list_cell";

// The native list re-asks a row's height only for a change above this.
constexpr double HEIGHT_EPSILON = 0.25;

const LayoutRef& row_cell_layout()
{
    static const LayoutRef layout = std::make_shared<layout::CellMetrics>(4, 8, 4, 8, 28);
    return layout;
}

const LayoutRef& header_cell_layout()
{
    static const LayoutRef layout = std::make_shared<layout::CellMetrics>(0, 8, 0, 8, 0);
    return layout;
}

// The list has no view, so nothing native insets its cells.
const LayoutRef& bare_cell_layout()
{
    static const LayoutRef layout = std::make_shared<layout::CellMetrics>(0, 0, 0, 0, 0);
    return layout;
}

const LayoutRef& outline_cell_layout()
{
    static const LayoutRef layout = std::make_shared<layout::CellCenter>();
    return layout;
}

// Stores a bound record for a cell view. A record already under the view is
// replaced, its subtree, scope and rebind going together; without a state
// (the list went while the row was built) the new row goes the same way.
template <class States, class Record>
void store_cell(Tree& tree, States& states, RNode key, CellKey cell, Record record)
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

// ---- Lists

void Tree::install_list(RNode key, list::ListDriver driver)
{
    auto shared = std::make_shared<list::ListDriver>(std::move(driver));
    std::shared_ptr<list::SectionMap> sections;
    if (shared->sections)
        sections = list::register_sections(key, shared);
    // The cells bound under an earlier driver show its rows: they go, and the
    // native list binds its cells again after the reload the new source brings.
    destroy_cells_of(key);
    m_lists[key] = ListState { shared, {}, sections };
    zub_spec::ListSource source = list::make_source(key, shared, sections);
    if (const zub_spec::Handle* view = view_of(key)) {
        zub_spec::Handle list_view = *view;
        m_toolkit->attach_list(list_view, std::move(source));
    }
}

CellStep Tree::list_prepare_cell(RNode key, CellKey cell, const zub_spec::Handle& view, std::size_t row, bool header)
{
    if (auto state = m_lists.find(key); state != m_lists.end()) {
        auto it = state->second.cells.find(cell);
        if (it != state->second.cells.end() && it->second.header != header) {
            // A header cell cannot show a row, nor a row cell a header.
            remove_subtree(it->second.root);
        } else if (it != state->second.cells.end()) {
            BoundCell& record = it->second;
            record.live = true;
            record.row = row;
            if (!record.pinned)
                restore_subtree_ids(record.root);
            return { CellStep::Reused { record.rebind, record.root } };
        }
    }
    const LayoutRef* layout = &bare_cell_layout();
    if (view_of(key))
        layout = header ? &header_cell_layout() : &row_cell_layout();
    return { CellStep::Fresh { new_cell_node(key, cell, view, *layout, false) } };
}

void Tree::list_store_cell(RNode key, CellKey cell, RNode root, BuiltRow built, std::size_t row, bool header)
{
    BoundCell record;
    record.root = root;
    record.scope = built.scope;
    record.rebind = std::move(built.rebind);
    record.header = header;
    record.row = row;
    store_cell(*this, m_lists, key, cell, std::move(record));
}

void Tree::list_layout_cell(RNode key, CellKey cell)
{
    BoundCell* record = find_cell(m_lists, key, cell);
    if (!record)
        return;
    if (auto width = cell_width(key, record->requested_width))
        layout_list_cell_at(key, cell, *width);
}

void Tree::list_layout_cell_width(RNode key, CellKey cell, double width)
{
    if (BoundCell* record = find_cell(m_lists, key, cell))
        record->requested_width = width;
    layout_list_cell_at(key, cell, width);
}

void Tree::layout_list_cell_at(RNode key, CellKey cell, double width)
{
    auto state = m_lists.find(key);
    if (state == m_lists.end())
        return;
    auto it = state->second.cells.find(cell);
    if (it == state->second.cells.end() || !it->second.live)
        return;
    std::shared_ptr<list::ListDriver> driver = state->second.driver;
    BoundCell& record = it->second;
    RNode root = record.root;
    if (!node(root))
        stop("invalid SlotMap key used");
    // Section headers are measured even in lists of fixed row height.
    bool measured = record.header || driver->measure_rows;
    if (record.laid_out_width != width) {
        invalidate_subtree(root);
        record.laid_out_width = width;
    }
    std::optional<double> previous = record.height;
    double height = measured ? layout::measure_node(*this, root, zub_spec::Proposal { width, std::nullopt }).height
                             : driver->row_height;
    record.height = height;
    if (previous && std::fabs(*previous - height) > HEIGHT_EPSILON)
        send_list_patch(key, props::ListPatch { props::ListPatch::RowResized { record.row, height } });
    // The native list places the cell view itself, so the cell is placed as a root.
    layout::place_node(*this, root, Rect { 0, 0, width, height }, true, 0, 0);
    // A root of fixed height is never measured and would keep this set.
    if (NodeData* data = node(root))
        data->needs_measure = false;
}

std::optional<double> Tree::list_cell_height(RNode key, CellKey cell)
{
    BoundCell* record = find_cell(m_lists, key, cell);
    if (!record || !record->live)
        return std::nullopt;
    return record->height;
}

std::vector<CellKey> Tree::list_cell_keys(RNode key)
{
    std::vector<CellKey> out;
    auto state = m_lists.find(key);
    if (state == m_lists.end())
        return out;
    for (const auto& [cell, record] : state->second.cells) {
        if (record.live)
            out.push_back(cell);
    }
    return out;
}

void Tree::list_recycle_cell(RNode key, CellKey cell)
{
    BoundCell* record = find_cell(m_lists, key, cell);
    if (!record)
        return;
    // The subtree, scope and laid-out width stay, so reuse at the same width
    // keeps the measurements.
    record->live = false;
    record->height.reset();
    clear_subtree_ids(record->root);
}

void Tree::list_release_cell(RNode key, CellKey cell)
{
    // The record, its scope and its rebind go with the subtree.
    if (BoundCell* record = find_cell(m_lists, key, cell))
        remove_subtree(record->root);
}

void Tree::list_pin_cell(RNode key, CellKey cell)
{
    BoundCell* record = find_cell(m_lists, key, cell);
    if (!record)
        return;
    record->pinned = true;
    clear_subtree_ids(record->root);
}

void Tree::list_reload(RNode key)
{
    if (auto state = m_lists.find(key); state != m_lists.end() && state->second.sections)
        state->second.sections->mark_stale();
    send_list_patch(key, props::ListPatch { props::ListPatch::Reload {} });
}

void Tree::list_splice(RNode key, std::vector<props::RowDelta> edits)
{
    // Edits count data rows; a sectioned list shows display rows, so it reloads.
    if (auto state = m_lists.find(key); state != m_lists.end() && state->second.sections) {
        list_reload(key);
        return;
    }
    send_list_patch(key, props::ListPatch { props::ListPatch::Splice { std::move(edits) } });
}

void Tree::list_scroll_to_end(RNode key)
{
    auto state = m_lists.find(key);
    if (state == m_lists.end())
        return;
    std::shared_ptr<list::ListDriver> driver = state->second.driver;
    if (driver->count() > 0)
        send_list_patch(key, props::ListPatch { props::ListPatch::ScrollToEnd {} });
}

void Tree::list_scroll_to_row(RNode key, std::size_t row)
{
    auto state = m_lists.find(key);
    if (state == m_lists.end())
        return;
    std::shared_ptr<list::ListDriver> driver = state->second.driver;
    std::shared_ptr<list::SectionMap> sections = state->second.sections;
    std::size_t count = driver->count();
    if (count == 0)
        return;
    std::size_t target = std::min(row, count - 1);
    if (sections) {
        sections->ensure();
        target = sections->display_of(target).value_or(target);
    }
    send_list_patch(key, props::ListPatch { props::ListPatch::ScrollToRow { target } });
}

void Tree::list_set_selected(RNode key, std::vector<std::size_t> rows)
{
    if (!view_of(key))
        return;
    std::shared_ptr<list::SectionMap> sections;
    if (auto state = m_lists.find(key); state != m_lists.end())
        sections = state->second.sections;
    if (sections) {
        sections->ensure();
        std::vector<std::size_t> display;
        display.reserve(rows.size());
        for (std::size_t row : rows) {
            if (auto d = sections->display_of(row))
                display.push_back(*d);
        }
        rows = std::move(display);
    }
    send_list_patch(key, props::ListPatch { props::ListPatch::Select { std::move(rows) } });
}

void Tree::list_set_editing(RNode, bool)
{
    // The UI model's list patch has no editing case: none of these native
    // lists has an editing mode to switch, so there is nothing to send.
}

std::shared_ptr<list::ListDriver> Tree::list_driver(RNode key)
{
    auto state = m_lists.find(key);
    return state == m_lists.end() ? nullptr : state->second.driver;
}

// ---- Outlines

void Tree::install_tree(RNode key, tree_driver::TreeDriver driver)
{
    auto shared = std::make_shared<tree_driver::TreeDriver>(std::move(driver));
    destroy_cells_of(key);
    m_outlines[key] = TreeState { shared, {} };
    zub_spec::TreeSource source = tree_driver::make_tree_source(key, shared);
    if (const zub_spec::Handle* view = view_of(key)) {
        zub_spec::Handle outline_view = *view;
        m_toolkit->attach_tree(outline_view, std::move(source));
    }
}

TreeCellStep Tree::tree_prepare_cell(RNode key, CellKey cell, const zub_spec::Handle& view)
{
    if (auto state = m_outlines.find(key); state != m_outlines.end()) {
        if (auto it = state->second.cells.find(cell); it != state->second.cells.end()) {
            restore_subtree_ids(it->second.root);
            return { TreeCellStep::Reused { it->second.rebind, it->second.root } };
        }
    }
    return { TreeCellStep::Fresh { new_cell_node(key, cell, view, outline_cell_layout(), true) } };
}

void Tree::tree_store_cell(RNode key, CellKey cell, RNode root, BuiltItem built)
{
    TreeBoundCell record;
    record.root = root;
    record.scope = built.scope;
    record.rebind = std::move(built.rebind);
    store_cell(*this, m_outlines, key, cell, std::move(record));
}

void Tree::tree_layout_cell(RNode key, CellKey cell)
{
    TreeBoundCell* record = find_cell(m_outlines, key, cell);
    if (!record)
        return;
    if (auto width = cell_width(key, record->requested_width))
        layout_tree_cell_at(key, cell, *width);
}

void Tree::tree_layout_cell_width(RNode key, CellKey cell, double width)
{
    if (TreeBoundCell* record = find_cell(m_outlines, key, cell))
        record->requested_width = width;
    layout_tree_cell_at(key, cell, width);
}

void Tree::tree_layout_cell_size(RNode key, CellKey cell, double width, double height)
{
    TreeBoundCell* record = find_cell(m_outlines, key, cell);
    if (!record)
        return;
    if (record->given_height != height) {
        record->given_height = height;
        if (node(record->root))
            invalidate_subtree(record->root);
    }
    record->requested_width = width;
    layout_tree_cell_at(key, cell, width);
}

void Tree::layout_tree_cell_at(RNode key, CellKey cell, double width)
{
    auto state = m_outlines.find(key);
    if (state == m_outlines.end())
        return;
    auto it = state->second.cells.find(cell);
    if (it == state->second.cells.end())
        return;
    std::shared_ptr<tree_driver::TreeDriver> driver = state->second.driver;
    TreeBoundCell& record = it->second;
    RNode root = record.root;
    if (!node(root))
        stop("invalid SlotMap key used");
    if (record.laid_out_width != width) {
        invalidate_subtree(root);
        record.laid_out_width = width;
    }
    double height = 0;
    if (record.given_height)
        height = *record.given_height;
    else if (driver->measure_rows)
        height = layout::measure_node(*this, root, zub_spec::Proposal { width, std::nullopt }).height;
    else
        height = driver->row_height;
    record.height = height;
    layout::place_node(*this, root, Rect { 0, 0, width, height }, true, 0, 0);
    if (NodeData* data = node(root))
        data->needs_measure = false;
}

std::optional<double> Tree::tree_cell_height(RNode key, CellKey cell)
{
    TreeBoundCell* record = find_cell(m_outlines, key, cell);
    return record ? record->height : std::nullopt;
}

void Tree::tree_recycle_cell(RNode key, CellKey cell)
{
    // Outline cells stay bound until the outline goes; only their ids are hidden.
    if (TreeBoundCell* record = find_cell(m_outlines, key, cell))
        clear_subtree_ids(record->root);
}

void Tree::tree_reload(RNode key) { send_tree_patch(key, props::TreePatch { props::TreePatch::Reload {} }); }

void Tree::tree_set_expanded(RNode key, std::uint64_t token, bool expanded)
{
    send_tree_patch(key, props::TreePatch { props::TreePatch::SetExpanded { token, expanded } });
}

void Tree::tree_set_selected(RNode key, std::vector<std::uint64_t> tokens)
{
    send_tree_patch(key, props::TreePatch { props::TreePatch::Select { std::move(tokens) } });
}

void Tree::tree_reveal(RNode key, std::uint64_t token)
{
    send_tree_patch(key, props::TreePatch { props::TreePatch::Reveal { token } });
}

std::shared_ptr<tree_driver::TreeDriver> Tree::tree_driver(RNode key)
{
    auto state = m_outlines.find(key);
    return state == m_outlines.end() ? nullptr : state->second.driver;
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
