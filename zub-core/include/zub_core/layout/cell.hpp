#pragma once

// Layouts of the root nodes of list and outline cells.

#include <optional>
#include <vector>

#include <zub_core/layout/layout.hpp>

namespace zub_core::layout {

// A list cell: the row's insets around its content, and a minimum height.
class CellMetrics final : public Layout {
public:
    CellMetrics(double top, double leading, double bottom, double trailing, double min_height)
        : top(top)
        , leading(leading)
        , bottom(bottom)
        , trailing(trailing)
        , min_height(min_height)
    {
    }

    // The metrics for `child`: content marked whole-row (itself or through a
    // chain of single-child wrappers, eight nodes in all) loses the top and
    // bottom insets and the minimum height.
    CellMetrics for_child(LayoutOps& cx, RNode child) const;

    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
    std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const override;

    const double top;
    const double leading;
    const double bottom;
    const double trailing;
    const double min_height;
};

// An outline cell: its content centred vertically.
class CellCenter final : public Layout {
public:
    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
    std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const override;
};

} // namespace zub_core::layout
