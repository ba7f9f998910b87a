#pragma once

// The trivial layouts the tree and the build context need themselves: the
// pass-through of roots and absent pieces, and the leaf of toolkit-measured views.

#include <zub_core/layout/layout.hpp>

namespace zub_core::layout {

// Measures and places its first child at the full size; zero without a child.
class PassThrough final : public Layout {
public:
    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
};

// The node's own native view, measured by the toolkit; nothing to place.
class LeafLayout final : public Layout {
public:
    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
};

} // namespace zub_core::layout
