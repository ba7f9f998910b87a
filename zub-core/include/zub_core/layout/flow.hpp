#pragma once

// Wrapping rows: children fill lines greedily at their natural width, or, in
// fill mode, sit in uniform cells as wide as the widest child.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <zub_core/layout/layout.hpp>

namespace zub_core::layout {

class FlowLayout final : public Layout {
public:
    struct Line {
        std::size_t first = 0;
        std::size_t end = 0; // exclusive
        double height = 0;
        friend bool operator==(const Line&, const Line&) = default;
    };
    struct Plan {
        std::vector<Size> sizes; // one per child
        std::vector<Line> lines;
    };

    // alignment of an item within its line: 0 top, 1 centre, 2 bottom,
    // 3 first baseline (centred). fill: uniform cells instead of free wrapping.
    FlowLayout(double spacing, double line_spacing, std::uint8_t alignment, bool fill)
        : spacing(spacing)
        , line_spacing(line_spacing)
        , alignment(alignment)
        , fill(fill)
    {
    }

    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;

    // Each child's size with nothing proposed.
    static std::vector<Size> natural_sizes(LayoutOps& cx, const std::vector<RNode>& children);
    // The lines of (already flattened) children for a width; an absent width
    // puts everything on one line.
    static Plan plan(bool fill, LayoutOps& cx, const std::vector<RNode>& children, std::optional<double> width,
        double spacing);

    const double spacing;
    const double line_spacing;
    const std::uint8_t alignment;
    const bool fill;
};

} // namespace zub_core::layout
