// The tree's side of native lists: the driver and bound cells of each list,
// binding native cell views to row subtrees, and laying cells out.

#include <zub_core/tree/tree.hpp>

#include <algorithm>
#include <cmath>

#include <zub_core/layout/cell.hpp>
#include <zub_core/list/list.hpp>

#include "layout/cell_root.hpp"
#include "tree/cell_store.hpp"

namespace zub_core::tree {

namespace props = zub_spec::props;

namespace {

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

} // namespace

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
    auto record = cells::bound_record<BoundCell>(root, std::move(built));
    record.header = header;
    record.row = row;
    cells::store_cell(*this, m_lists, key, cell, std::move(record));
}

void Tree::list_layout_cell(RNode key, CellKey cell)
{
    layout_cell_again(m_lists, key, cell, &Tree::layout_list_cell_at);
}

void Tree::list_layout_cell_width(RNode key, CellKey cell, double width)
{
    layout_cell_at_width(m_lists, key, cell, width, &Tree::layout_list_cell_at);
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
    layout::begin_cell_root(*this, root, record.laid_out_width, width);
    // Section headers are measured even in lists of fixed row height.
    bool measured = record.header || driver->measure_rows;
    std::optional<double> previous = record.height;
    double height = measured ? layout::measure_cell_root(*this, root, width) : driver->row_height;
    record.height = height;
    if (previous && std::fabs(*previous - height) > HEIGHT_EPSILON)
        send_list_patch(key, props::ListPatch { props::ListPatch::RowResized { record.row, height } });
    layout::place_cell_root(*this, root, width, height);
}

std::optional<double> Tree::list_cell_height(RNode key, CellKey cell)
{
    BoundCell* record = cells::find_cell(m_lists, key, cell);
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
    BoundCell* record = cells::find_cell(m_lists, key, cell);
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
    if (BoundCell* record = cells::find_cell(m_lists, key, cell))
        remove_subtree(record->root);
}

void Tree::list_pin_cell(RNode key, CellKey cell)
{
    BoundCell* record = cells::find_cell(m_lists, key, cell);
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

} // namespace zub_core::tree
