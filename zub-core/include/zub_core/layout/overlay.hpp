#pragma once

// Layered children: each one is offered the whole bounds and aligned inside
// them, later children on top.

#include <cstdint>
#include <vector>

#include <zub_core/layout/layout.hpp>

namespace zub_core::layout {

class OverlayLayout final : public Layout {
public:
    // alignment: nine-way, 0 top-leading … 4 centre … 8 bottom-trailing.
    OverlayLayout(bool sized_by_first, std::uint8_t alignment)
        : sized_by_first(sized_by_first)
        , alignment(alignment)
    {
    }

    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;

    const bool sized_by_first;
    const std::uint8_t alignment;
};

} // namespace zub_core::layout
