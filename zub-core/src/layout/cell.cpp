#include <zub_core/layout/cell.hpp>

#include <zub_core/layout/engine.hpp>

#include "layout/cell_root.hpp"
#include "layout/common.hpp"
#include "tree/tls_root.hpp"

namespace zub_core::layout {

using namespace detail;

namespace {

constexpr int WHOLE_ROW_SEARCH_DEPTH = 8;

} // namespace

CellMetrics CellMetrics::for_child(LayoutOps& cx, RNode child) const
{
    RNode node = child;
    for (int depth = 0; depth < WHOLE_ROW_SEARCH_DEPTH; ++depth) {
        if (cx.flex_of(node).whole_row)
            return { 0, leading, 0, trailing, 0 };
        const auto kids = cx.children_of(node);
        if (kids.size() != 1)
            break;
        node = kids.front();
    }
    return *this;
}

Size CellMetrics::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    if (children.empty())
        return {};
    const auto m = for_child(cx, children.front());
    const auto s = cx.measure_child(children.front(),
        { shrunk(proposal.width, m.leading + m.trailing), shrunk(proposal.height, m.top + m.bottom) });
    return { s.width + m.leading + m.trailing, std::max(s.height + m.top + m.bottom, m.min_height) };
}

void CellMetrics::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    if (children.empty())
        return;
    const auto child = children.front();
    const auto m = for_child(cx, child);
    const double inner_width = at_least_zero(bounds.width - m.leading - m.trailing);
    const double inner_height = at_least_zero(bounds.height - m.top - m.bottom);
    const auto s = cx.measure_child(child, { inner_width, std::nullopt });
    if (s.height > inner_height) {
        // Taller than the room inside the insets: centred in the whole cell instead.
        const double h = std::min(s.height, bounds.height);
        cx.place_child(child, { m.leading, at_least_zero((bounds.height - h) * 0.5), inner_width, h });
    } else {
        cx.place_child(child, { m.leading, m.top + (inner_height - s.height) * 0.5, inner_width, s.height });
    }
}

std::optional<double> CellMetrics::baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const
{
    if (children.empty())
        return std::nullopt;
    const auto s = cx.measure_child(children.front(), exact(size));
    return cx.baseline_of(children.front(), s);
}

Size CellCenter::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    return measure_first(cx, children, proposal);
}

void CellCenter::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    if (children.empty())
        return;
    const auto s = cx.measure_child(children.front(), exact(bounds.size()));
    const double h = std::min(s.height, bounds.height);
    cx.place_child(children.front(), { 0, at_least_zero((bounds.height - s.height) * 0.5), s.width, h });
}

std::optional<double> CellCenter::baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const
{
    if (children.empty())
        return std::nullopt;
    const auto s = cx.measure_child(children.front(), exact(size));
    return cx.baseline_of(children.front(), s);
}

void begin_cell_root(tree::Tree& tree, RNode root, std::optional<double>& laid_out_width, double width)
{
    if (!tree.node(root))
        tree::stop("invalid SlotMap key used");
    if (laid_out_width != width) {
        tree.invalidate_subtree(root);
        laid_out_width = width;
    }
}

double measure_cell_root(tree::Tree& tree, RNode root, double width)
{
    return measure_node(tree, root, Proposal { width, std::nullopt }).height;
}

void place_cell_root(tree::Tree& tree, RNode root, double width, double height)
{
    place_node(tree, root, Rect { 0, 0, width, height }, true, 0, 0);
    if (tree::NodeData* data = tree.node(root))
        data->needs_measure = false;
}

} // namespace zub_core::layout
