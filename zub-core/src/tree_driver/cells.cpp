// The tree's side of native outlines: the driver and bound cells of each
// outline, binding native cell views to item subtrees, and laying cells out.

#include <zub_core/tree/tree.hpp>

#include <zub_core/layout/cell.hpp>
#include <zub_core/tree_driver/tree_driver.hpp>

#include "layout/cell_root.hpp"
#include "tree/cell_store.hpp"

namespace zub_core::tree {

namespace props = zub_spec::props;

namespace {

const LayoutRef& outline_cell_layout()
{
    static const LayoutRef layout = std::make_shared<layout::CellCenter>();
    return layout;
}

} // namespace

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
    cells::store_cell(*this, m_outlines, key, cell, cells::bound_record<TreeBoundCell>(root, std::move(built)));
}

void Tree::tree_layout_cell(RNode key, CellKey cell)
{
    layout_cell_again(m_outlines, key, cell, &Tree::layout_tree_cell_at);
}

void Tree::tree_layout_cell_width(RNode key, CellKey cell, double width)
{
    layout_cell_at_width(m_outlines, key, cell, width, &Tree::layout_tree_cell_at);
}

void Tree::tree_layout_cell_size(RNode key, CellKey cell, double width, double height)
{
    TreeBoundCell* record = cells::find_cell(m_outlines, key, cell);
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
    layout::begin_cell_root(*this, root, record.laid_out_width, width);
    double height = 0;
    if (record.given_height)
        height = *record.given_height;
    else if (driver->measure_rows)
        height = layout::measure_cell_root(*this, root, width);
    else
        height = driver->row_height;
    record.height = height;
    layout::place_cell_root(*this, root, width, height);
}

std::optional<double> Tree::tree_cell_height(RNode key, CellKey cell)
{
    TreeBoundCell* record = cells::find_cell(m_outlines, key, cell);
    return record ? record->height : std::nullopt;
}

void Tree::tree_recycle_cell(RNode key, CellKey cell)
{
    // Outline cells stay bound until the outline goes; only their ids are hidden.
    if (TreeBoundCell* record = cells::find_cell(m_outlines, key, cell))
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

} // namespace zub_core::tree
