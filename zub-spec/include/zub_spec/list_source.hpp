#pragma once

// The data sources of native lists and outlines: records of shared callbacks
// that the engine's drivers build and the backend's native views call.
// Copying a source shares the callbacks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_geometry/color.hpp>
#include <zub_spec/menu.hpp>
#include <zub_spec/view.hpp>

namespace zub_spec {

template <class Sig>
using Shared = zub_base::SharedFunction<Sig>;

// One swipe action offered for a row.
struct ListSwipeAction {
    std::optional<zub_geometry::Color> tint {};
    std::string title {};
    std::uint8_t style = 0; // 0 regular, 1 destructive
    std::uint8_t symbol = 255; // a built-in symbol's position, 255 for none
    friend bool operator==(const ListSwipeAction&, const ListSwipeAction&) = default;
};

// Rows are display rows: they count section-header rows.
struct ListSource {
    // Required, in the list driver's order.
    Shared<std::size_t()> row_count;
    Shared<std::uint64_t(std::size_t row)> row_key;
    Shared<void(std::size_t row, const Handle& cell)> bind;
    Shared<void(std::size_t row, const Handle& cell)> bind_pinned;
    Shared<void(const Handle& cell)> recycle;
    Shared<void(const Handle& cell)> release;
    Shared<void(const Handle& cell, double width)> layout_width;
    Shared<double(const Handle& cell)> cell_height; // 0 when not measured

    // Optional.
    Shared<void(std::size_t first_visible_row)> viewport;
    Shared<bool(std::size_t row)> is_header;

    // Optional editing pairs: whether the edit is allowed, and the edit.
    // The reorder target answers the row the move lands on, or -1 to refuse.
    Shared<std::int64_t(std::size_t from, std::size_t to)> reorder_target;
    Shared<void(std::size_t from, std::size_t to)> reorder_commit;
    Shared<bool(std::size_t row)> can_delete;
    Shared<void(std::size_t row)> delete_row;
    Shared<std::vector<ListSwipeAction>(std::size_t row, bool trailing)> swipe_actions;
    Shared<void(std::size_t row, bool trailing, std::size_t action)> swipe_perform;
};

// Items are identified by tokens; no parent means the top level.
struct TreeSource {
    Shared<std::int64_t(std::optional<std::uint64_t> parent)> child_count;
    Shared<std::uint64_t(std::optional<std::uint64_t> parent, std::size_t index)> child;
    Shared<bool(std::uint64_t token)> is_expandable;
    Shared<bool(std::uint64_t token)> is_group;
    Shared<bool(std::uint64_t token)> item_flag;
    Shared<void(std::uint64_t token, const Handle& cell)> bind;
    Shared<void(const Handle& cell)> recycle;
    Shared<void(const Handle& cell, double width)> layout_width;
    Shared<void(const Handle& cell, double width, double height)> layout_size;
    Shared<double(const Handle& cell)> cell_height;
    Shared<std::string(std::uint64_t token)> type_select;

    // Optional.
    Shared<std::vector<MenuItem>(std::uint64_t token)> menu;
    // The check answers true when the move is refused.
    Shared<bool(std::uint64_t dragged, std::optional<std::uint64_t> parent, std::optional<std::size_t> index)> move_denied;
    Shared<void(std::uint64_t dragged, std::optional<std::uint64_t> parent, std::optional<std::size_t> index)> move;
};

} // namespace zub_spec
