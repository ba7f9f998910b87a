#include <zub_core/layout/pass_through.hpp>
#include "tree/seams.hpp"

namespace zub_core::layout {

Size PassThrough::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    if (children.empty())
        return {};
    return cx.measure_child(children.front(), proposal);
}

void PassThrough::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    if (children.empty())
        return;
    Size size = cx.measure_child(children.front(), Proposal { bounds.width, bounds.height });
    cx.place_child(children.front(), Rect { 0, 0, size.width, size.height });
}

Size LeafLayout::measure(LayoutOps& cx, const std::vector<RNode>&, Proposal proposal) const
{
    return cx.measure_leaf(proposal);
}

void LeafLayout::place(LayoutOps&, const std::vector<RNode>&, Rect) const {}

} // namespace zub_core::layout

// This service's handlers for the tree.
ZUB_TREE_HANDLERS(layouts, Layouts, {
    .pass_through = []() -> layout::LayoutRef { return std::make_shared<layout::PassThrough>(); },
});
