#pragma once

// The contract between the layout engine and the layouts of containers: a
// layout reaches its children only through `LayoutOps`, which the tree
// implements, and is asked to measure (answer a size for a proposal), place
// (position its children inside its bounds) and report its first baseline.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <zub_core/tree/node_key.hpp>
#include <zub_geometry/geometry.hpp>
#include <zub_spec/view.hpp>

namespace zub_core::layout {

using zub_core::tree::RNode;
using zub_geometry::Rect;
using zub_geometry::Size;
using zub_spec::Proposal;

// How a child takes part in its container's layout; fixed when the node is
// created (the grid fields and `whole_row` can change later through the tree).
struct Flex {
    std::uint16_t grid_span = 0;            // 0: not set
    std::uint8_t grid_cell_alignment = 255; // nine-way; 255: not set
    std::uint8_t grid_row_alignment = 255;  // 0 top, 1 centre, 2 bottom, 3 baseline; 255: not set
    bool grid_row = false;
    bool grows_horizontally = false;
    bool grows_vertically = false;
    bool fills_rest_of_column = false;
    bool spacer = false;
    bool transparent = false;
    bool whole_row = false;

    friend bool operator==(const Flex&, const Flex&) = default;
};

// The tree-backed child access handed to every layout call.
class LayoutOps {
public:
    virtual ~LayoutOps() = default;

    virtual Size measure_child(RNode child, Proposal proposal) = 0;
    // `rect` is in the calling node's coordinates and is mirrored for right-to-left.
    virtual void place_child(RNode child, Rect rect) = 0;
    // The same, never mirrored.
    virtual void place_child_native(RNode child, Rect rect) = 0;
    // A missing child answers the default record.
    virtual Flex flex_of(RNode child) = 0;
    // A copy; empty for a missing child.
    virtual std::vector<RNode> children_of(RNode child) = 0;
    // Measures the calling node's own native view; (0, 0) for a layout-only node.
    virtual Size measure_leaf(Proposal proposal) = 0;
    virtual std::optional<double> baseline_of(RNode child, Size size) = 0;
    virtual void set_scroll_content(Size size) = 0;
    // The extent scroll bars take from a scroll node's cross length.
    virtual double scroll_bar_inset(bool vertical) = 0;
    // Children do not fit along a stack's main axis; nothing by default.
    virtual void report_overflow() {}
};

class Layout {
public:
    virtual ~Layout() = default;

    virtual Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const = 0;
    // `bounds` is always (0, 0, width, height) in the node's own coordinates.
    virtual void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const = 0;
    // The distance from the node's top to its first text baseline at that size.
    virtual std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const
    {
        (void)cx;
        (void)children;
        (void)size;
        return std::nullopt;
    }
};

using LayoutRef = std::shared_ptr<const Layout>;

} // namespace zub_core::layout
