#include <zub_core/layout/overlay.hpp>

#include <zub_core/layout/stack.hpp>

#include "layout/common.hpp"

namespace zub_core::layout {

using namespace detail;

Size OverlayLayout::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    std::vector<RNode> flat;
    StackLayout::flatten(cx, children, flat);
    if (flat.empty())
        return {};
    if (sized_by_first)
        return cx.measure_child(flat.front(), proposal);
    Size size;
    for (auto child : flat) {
        const auto s = cx.measure_child(child, proposal);
        size = { std::max(size.width, s.width), std::max(size.height, s.height) };
    }
    return size;
}

void OverlayLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    std::vector<RNode> flat;
    StackLayout::flatten(cx, children, flat);
    const double hf = horizontal_factor(alignment);
    const double vf = vertical_factor(alignment);
    for (auto child : flat) {
        const auto s = cx.measure_child(child, exact(bounds.width, bounds.height));
        // A child larger than the bounds overhangs them on both sides.
        cx.place_child(child, { (bounds.width - s.width) * hf, (bounds.height - s.height) * vf, s.width, s.height });
    }
}

} // namespace zub_core::layout
