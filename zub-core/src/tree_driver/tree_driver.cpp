#include <zub_core/tree_driver/tree_driver.hpp>

#include <limits>
#include <utility>

#include <zub_base/saturate.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/tree_ops.hpp>
#include <zub_reactive/flush.hpp>

namespace zub_core::tree_driver {

using tree::CellKey;
using tree::cell_key;
using tree::TreeCellStep;
using tree::TreeOps;

namespace {

// Binds an item into a native cell: reuses the cell's item or builds a new
// one, then lays the cell out. Skipped while the tree is busy; the builder
// runs outside the borrow so it can build through the tree.
void bind_item(RNode outline, TreeDriver& driver, std::uint64_t token, const zub_spec::Handle& cell)
{
    CellKey key = cell_key(cell);
    auto step = tree::try_with_tree([&](TreeOps& tree) { return tree.tree_prepare_cell(outline, key, cell); });
    if (!step)
        return;
    if (auto* reused = std::get_if<TreeCellStep::Reused>(&step->value)) {
        if (reused->rebind)
            reused->rebind(token);
    } else {
        RNode root = std::get<TreeCellStep::Fresh>(step->value).root;
        BuiltItem built = driver.build_item(token, root);
        tree::with_tree([&](TreeOps& tree) { tree.tree_store_cell(outline, key, root, std::move(built)); });
    }
    zub_reactive::flush_sync();
    tree::with_tree([&](TreeOps& tree) { tree.tree_layout_cell(outline, key); });
}

} // namespace

// ---- Operations for the outline piece

void install_tree(RNode node, TreeDriver driver)
{
    tree::with_tree([&](TreeOps& tree) { tree.install_tree(node, std::move(driver)); });
}

void tree_reload(RNode node)
{
    tree::with_tree([&](TreeOps& tree) { tree.tree_reload(node); });
}

void tree_set_expanded(RNode node, std::uint64_t token, bool expanded)
{
    tree::with_tree([&](TreeOps& tree) { tree.tree_set_expanded(node, token, expanded); });
}

void tree_set_selected(RNode node, std::vector<std::uint64_t> tokens)
{
    tree::with_tree([&](TreeOps& tree) { tree.tree_set_selected(node, std::move(tokens)); });
}

void tree_reveal(RNode node, std::uint64_t token)
{
    tree::with_tree([&](TreeOps& tree) { tree.tree_reveal(node, token); });
}

// ---- Automation

std::shared_ptr<TreeDriver> tree_driver(RNode node)
{
    return tree::with_tree([&](TreeOps& tree) { return tree.tree_driver(node); });
}

zub_base::Result<void, std::string> tree_try_move(RNode node, std::uint64_t token, Parent new_parent,
                                                  std::optional<std::size_t> index)
{
    std::shared_ptr<TreeDriver> driver = tree_driver(node);
    if (!driver)
        return zub_base::Err(std::string("no tree at this node"));
    if (!driver->moves)
        return zub_base::Err(std::string("tree is not movable"));
    if (driver->moves->denied(token, new_parent, index))
        return zub_base::Err(std::string("move denied by the guard"));
    driver->moves->move(token, new_parent, index);
    return {};
}

// ---- The native outline's source

zub_spec::TreeSource make_tree_source(RNode node, std::shared_ptr<TreeDriver> driver)
{
    zub_spec::TreeSource source;
    // Callbacks that answer from the driver hold it themselves; those about
    // cells hold only the outline node and skip their work while the tree is busy.
    source.child_count = [driver](Parent parent) {
        return zub_base::saturating_cast<std::int64_t>(driver->child_count(parent));
    };
    source.child = [driver](Parent parent, std::size_t index) { return driver->child(parent, index); };
    source.is_expandable = [driver](std::uint64_t token) { return driver->is_expandable(token); };
    source.is_group = [driver](std::uint64_t token) { return driver->is_group(token); };
    source.item_flag = [driver](std::uint64_t token) { return driver->is_expanded(token); };
    source.bind = [node, driver](std::uint64_t token, const zub_spec::Handle& cell) {
        bind_item(node, *driver, token, cell);
    };
    source.recycle = [node](const zub_spec::Handle& cell) {
        CellKey key = cell_key(cell);
        tree::try_with_tree([&](TreeOps& tree) { tree.tree_recycle_cell(node, key); });
    };
    source.layout_width = [node](const zub_spec::Handle& cell, double width) {
        CellKey key = cell_key(cell);
        tree::try_with_tree([&](TreeOps& tree) { tree.tree_layout_cell_width(node, key, width); });
    };
    source.layout_size = [node](const zub_spec::Handle& cell, double width, double height) {
        CellKey key = cell_key(cell);
        tree::try_with_tree([&](TreeOps& tree) { tree.tree_layout_cell_size(node, key, width, height); });
    };
    source.cell_height = [node](const zub_spec::Handle& cell) -> double {
        CellKey key = cell_key(cell);
        auto height = tree::try_with_tree([&](TreeOps& tree) { return tree.tree_cell_height(node, key); });
        return height && *height ? **height : 0;
    };
    source.type_select = [driver](std::uint64_t token) { return driver->type_select_text(token); };
    if (driver->item_extra)
        source.menu = [driver](std::uint64_t token) { return (*driver->item_extra)(token); };
    if (driver->moves) {
        source.move_denied = [driver](std::uint64_t token, Parent parent, std::optional<std::size_t> index) {
            return driver->moves->denied(token, parent, index);
        };
        source.move = [driver](std::uint64_t token, Parent parent, std::optional<std::size_t> index) {
            driver->moves->move(token, parent, index);
        };
    }
    return source;
}

std::vector<VisibleRow> tree_visible_rows(TreeDriver& driver)
{
    struct Entry {
        Parent item; // none: the hidden root
        std::size_t depth;
    };
    std::vector<VisibleRow> rows;
    std::vector<Entry> stack { { std::nullopt, 0 } };
    while (!stack.empty()) {
        Entry entry = stack.back();
        stack.pop_back();
        if (entry.item) {
            rows.push_back({ *entry.item, zub_base::saturating_cast<std::int16_t>(entry.depth - 1) });
            if (!driver.is_expandable(*entry.item) || !driver.is_expanded(*entry.item))
                continue;
        }
        // Pushed last to first, so that siblings come off in order.
        std::size_t count = driver.child_count(entry.item);
        for (std::size_t i = count; i-- > 0;)
            stack.push_back({ driver.child(entry.item, i), entry.depth + 1 });
    }
    return rows;
}

} // namespace zub_core::tree_driver
