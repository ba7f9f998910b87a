#pragma once

// The data driver of native outlines. An outline piece installs a
// `TreeDriver` on its "zub.tree" node; this module turns it into the source
// the native outline calls to walk the hierarchy, bind and lay out item
// cells, answer heights and type-select texts and accept drag moves. Items
// are named by tokens the piece assigns; no token means the hidden root.
// Expansion and selection stay with the piece and the native view.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_base/shared_function.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_core/tree/cells.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_spec/list_source.hpp>
#include <zub_spec/menu.hpp>

namespace zub_core::tree_driver {

using tree::BuiltItem;
using tree::RNode;
using Parent = std::optional<std::uint64_t>;

struct TreeMovesDriver {
    // True refuses the move.
    zub_base::SharedFunction<bool(std::uint64_t token, Parent new_parent, std::optional<std::size_t> index)> denied;
    zub_base::SharedFunction<void(std::uint64_t token, Parent new_parent, std::optional<std::size_t> index)> move;
};

struct TreeDriver {
    bool measure_rows = true; // false: items take `row_height`
    double row_height = 0;
    zub_base::UniqueFunction<std::size_t(Parent parent)> child_count;
    zub_base::UniqueFunction<std::uint64_t(Parent parent, std::size_t index)> child;
    zub_base::UniqueFunction<bool(std::uint64_t token)> is_expandable;
    // A group heading: shown as a group row, which the native view does not select.
    zub_base::UniqueFunction<bool(std::uint64_t token)> is_group;
    zub_base::UniqueFunction<bool(std::uint64_t token)> is_expanded;
    zub_base::UniqueFunction<BuiltItem(std::uint64_t token, RNode root)> build_item;
    zub_base::UniqueFunction<std::string(std::uint64_t token)> type_select_text;
    // Finds an item by its key, for automation.
    zub_base::UniqueFunction<std::optional<std::uint64_t>(std::string_view key)> token_of_key;
    // Passed through to the native view unchanged.
    std::optional<zub_base::UniqueFunction<std::vector<zub_spec::MenuItem>(std::uint64_t token)>> item_extra {};
    std::optional<TreeMovesDriver> moves {};
};

// One row an outline shows: its item and its depth (top-level items 0).
struct VisibleRow {
    std::uint64_t token = 0;
    std::int16_t depth = 0;
    friend bool operator==(const VisibleRow&, const VisibleRow&) = default;
};

// ---- Operations for the outline piece (each borrows the tree once)

void install_tree(RNode node, TreeDriver driver);
void tree_reload(RNode node);
void tree_set_expanded(RNode node, std::uint64_t token, bool expanded);
void tree_set_selected(RNode node, std::vector<std::uint64_t> tokens);
void tree_reveal(RNode node, std::uint64_t token);

// ---- For automation

std::shared_ptr<TreeDriver> tree_driver(RNode node);
// The native view is not reloaded: the outline piece reacts to its data.
zub_base::Result<void, std::string> tree_try_move(RNode node, std::uint64_t token, Parent new_parent,
                                                  std::optional<std::size_t> index);

// ---- Other operations

zub_spec::TreeSource make_tree_source(RNode node, std::shared_ptr<TreeDriver> driver);
// The rows the outline shows, in display order: children of collapsed or
// non-expandable items are left out.
std::vector<VisibleRow> tree_visible_rows(TreeDriver& driver);

} // namespace zub_core::tree_driver
