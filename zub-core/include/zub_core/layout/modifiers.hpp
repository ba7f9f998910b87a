#pragma once

// Layouts of wrapper nodes (the pass-through and leaf layouts are beside the
// tree, in pass_through.hpp): each wraps the first child of its node and changes
// what that child is offered, where it lands and how large it ends up. With no
// child, measure answers the layout's own minimum, place does nothing and
// baseline answers absent.

#include <cstdint>
#include <optional>
#include <vector>

#include <zub_core/layout/layout.hpp>
#include <zub_core/layout/stack.hpp>

namespace zub_core::layout {

// Hands the child the whole bounds without measuring it.
class FillThrough final : public Layout {
public:
    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
    std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const override;
};

class PaddingLayout final : public Layout {
public:
    PaddingLayout(double top, double leading, double bottom, double trailing)
        : top(top)
        , leading(leading)
        , bottom(bottom)
        , trailing(trailing)
    {
    }
    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
    std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const override;

    const double top;
    const double leading;
    const double bottom;
    const double trailing;
};

// A fixed width and/or height; an absent one follows the proposal and the
// child. Cheap to make, so a frame whose values change answers through a
// fresh one.
class FrameLayout final : public Layout {
public:
    FrameLayout(std::optional<double> width, std::optional<double> height)
        : width(width)
        , height(height)
    {
    }
    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
    std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const override;

    const std::optional<double> width;
    const std::optional<double> height;
};

class MaxWidthLayout final : public Layout {
public:
    explicit MaxWidthLayout(double limit)
        : limit(limit)
    {
    }
    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
    std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const override;
    const double limit;
};

class MinWidthLayout final : public Layout {
public:
    explicit MinWidthLayout(double limit)
        : limit(limit)
    {
    }
    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
    std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const override;
    const double limit;
};

class MaxHeightLayout final : public Layout {
public:
    explicit MaxHeightLayout(double limit)
        : limit(limit)
    {
    }
    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
    std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const override;
    const double limit;
};

class MinHeightLayout final : public Layout {
public:
    explicit MinHeightLayout(double limit)
        : limit(limit)
    {
    }
    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
    std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const override;
    const double limit;
};

// Answers the largest size of the given ratio (width ÷ height) that fits the
// proposal, without asking the child; children get the whole bounds.
class AspectRatioLayout final : public Layout {
public:
    explicit AspectRatioLayout(double ratio)
        : ratio(ratio)
    {
    }
    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
    std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const override;
    const double ratio;
};

// Places the child at its own size inside the bounds by a nine-way alignment.
class AlignmentLayout final : public Layout {
public:
    explicit AlignmentLayout(std::uint8_t alignment)
        : alignment(alignment)
    {
    }
    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
    std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const override;
    const std::uint8_t alignment;
};

// Stretches the child to what it is offered along the chosen axes.
class GrowLayout final : public Layout {
public:
    GrowLayout(bool horizontal, bool vertical)
        : horizontal(horizontal)
        , vertical(vertical)
    {
    }
    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
    std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const override;
    const bool horizontal;
    const bool vertical;
};

// Shows the first child in room large enough for the second, which is never
// shown (placed at zero size).
class ReserveLayout final : public Layout {
public:
    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
    std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const override;
};

// The content of a scroll view: unbounded along the scrolling axis, and never
// smaller than the visible area.
class ScrollLayout final : public Layout {
public:
    explicit ScrollLayout(Axis axis)
        : axis(axis)
    {
    }
    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
    const Axis axis;
};

} // namespace zub_core::layout
