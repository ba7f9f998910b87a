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
using SharedFn = zub_base::SharedFunction<Sig>;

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
    SharedFn<std::size_t()> row_count;
    SharedFn<std::uint64_t(std::size_t row)> row_key;
    SharedFn<void(std::size_t row, const Handle& cell)> bind;
    SharedFn<void(std::size_t row, const Handle& cell)> bind_pinned;
    SharedFn<void(const Handle& cell)> recycle;
    SharedFn<void(const Handle& cell)> release;
    SharedFn<void(const Handle& cell, double width)> layout_width;
    SharedFn<double(const Handle& cell)> cell_height; // 0 when not measured

    // Optional.
    SharedFn<void(std::size_t first_visible_row)> viewport;
    SharedFn<bool(std::size_t row)> is_header;

    // Optional editing pairs: whether the edit is allowed, and the edit.
    // The reorder target answers the row the move lands on, or -1 to refuse.
    SharedFn<std::int64_t(std::size_t from, std::size_t to)> reorder_target;
    SharedFn<void(std::size_t from, std::size_t to)> reorder_commit;
    SharedFn<bool(std::size_t row)> can_delete;
    SharedFn<void(std::size_t row)> delete_row;
    SharedFn<std::vector<ListSwipeAction>(std::size_t row, bool trailing)> swipe_actions;
    SharedFn<void(std::size_t row, bool trailing, std::size_t action)> swipe_perform;
};

// Items are identified by tokens; no parent means the top level.
struct TreeSource {
    SharedFn<std::int64_t(std::optional<std::uint64_t> parent)> child_count;
    SharedFn<std::uint64_t(std::optional<std::uint64_t> parent, std::size_t index)> child;
    SharedFn<bool(std::uint64_t token)> is_expandable;
    SharedFn<bool(std::uint64_t token)> is_group;
    SharedFn<bool(std::uint64_t token)> item_flag;
    SharedFn<void(std::uint64_t token, const Handle& cell)> bind;
    SharedFn<void(const Handle& cell)> recycle;
    SharedFn<void(const Handle& cell, double width)> layout_width;
    SharedFn<void(const Handle& cell, double width, double height)> layout_size;
    SharedFn<double(const Handle& cell)> cell_height;
    SharedFn<std::string(std::uint64_t token)> type_select;

    // Optional.
    SharedFn<std::vector<MenuItem>(std::uint64_t token)> menu;
    // The check answers true when the move is refused.
    SharedFn<bool(std::uint64_t dragged, std::optional<std::uint64_t> parent, std::optional<std::size_t> index)> move_denied;
    SharedFn<void(std::uint64_t dragged, std::optional<std::uint64_t> parent, std::optional<std::size_t> index)> move;
};

} // namespace zub_spec
