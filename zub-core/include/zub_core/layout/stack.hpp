#pragma once

// Rows and columns: children lined up along one axis. Free space along that
// axis goes only to spacers and growing children; everything else keeps its
// natural extent and stays at the start.

#include <cstdint>
#include <optional>
#include <vector>

#include <zub_core/layout/layout.hpp>

namespace zub_core::layout {

// The axis children line up along: a column or a row.
enum class Axis : std::uint8_t { Vertical, Horizontal };
// Where each child sits across the axis; the first baseline centres in a column.
enum class Across : std::uint8_t { Start, Centre, End, FirstBaseline };

class StackLayout final : public Layout {
public:
    StackLayout(double spacing, Across alignment, Axis axis)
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
    static std::vector<Size> negotiate(Axis axis, LayoutOps& cx, const std::vector<RNode>& children,
        Proposal proposal, double spacing);

    const double spacing;
    const Across alignment;
    const Axis axis;
};

} // namespace zub_core::layout
