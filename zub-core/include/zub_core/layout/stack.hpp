#pragma once

// Rows and columns: children lined up along one axis. Free space along that
// axis goes only to spacers and growing children; everything else keeps its
// natural extent and stays at the start.

#include <cstdint>
#include <optional>
#include <vector>

#include <zub_core/layout/layout.hpp>

namespace zub_core::layout {

class StackLayout final : public Layout {
public:
    // axis: 0 vertical (a column), 1 horizontal (a row). alignment, across
    // the axis: 0 start, 1 centre, 2 end, 3 first baseline (centre in a column).
    StackLayout(double spacing, std::uint8_t alignment, std::uint8_t axis)
        : spacing(spacing)
        , alignment(alignment)
        , axis(axis)
    {
    }

    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
    std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const override;

    // Appends `children` to `out` with every transparent group replaced by its
    // own children, recursively.
    static void flatten(LayoutOps& cx, const std::vector<RNode>& children, std::vector<RNode>& out);

    // One size per (already flattened) child, in child order: what each child
    // gets along `axis` under `proposal`. The cross dimension is passed on
    // unchanged.
    static std::vector<Size> negotiate(std::uint8_t axis, LayoutOps& cx, const std::vector<RNode>& children,
        Proposal proposal, double spacing);

    const double spacing;
    const std::uint8_t alignment;
    const std::uint8_t axis;
};

} // namespace zub_core::layout
