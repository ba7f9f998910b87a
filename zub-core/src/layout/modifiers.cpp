#include <zub_core/layout/modifiers.hpp>

#include "layout/common.hpp"

namespace zub_core::layout {

using namespace detail;

namespace {

std::optional<RNode> first_of(const std::vector<RNode>& children)
{
    if (children.empty())
        return std::nullopt;
    return children.front();
}

Rect at_origin(Size s) { return { 0, 0, s.width, s.height }; }

// The limit layouts share one baseline: the child's at its measured size.
std::optional<double> measured_baseline(LayoutOps& cx, RNode child, Proposal proposal)
{
    return cx.baseline_of(child, cx.measure_child(child, proposal));
}

} // namespace

// FillThrough

Size FillThrough::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    return measure_first(cx, children, proposal);
}

void FillThrough::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    fill_first(cx, children, bounds);
}

std::optional<double> FillThrough::baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const
{
    return first_baseline(cx, children, size);
}

// PaddingLayout

Size PaddingLayout::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    const double dx = leading + trailing;
    const double dy = top + bottom;
    auto child = first_of(children);
    if (!child)
        return { dx, dy };
    const auto s = cx.measure_child(*child, { shrunk(proposal.width, dx), shrunk(proposal.height, dy) });
    return { s.width + dx, s.height + dy };
}

void PaddingLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    auto child = first_of(children);
    if (!child)
        return;
    const auto s = cx.measure_child(*child,
        exact(at_least_zero(bounds.width - leading - trailing), at_least_zero(bounds.height - top - bottom)));
    cx.place_child(*child, { leading, top, s.width, s.height });
}

std::optional<double> PaddingLayout::baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const
{
    auto child = first_of(children);
    if (!child)
        return std::nullopt;
    const Size inner { at_least_zero(size.width - leading - trailing), at_least_zero(size.height - top - bottom) };
    auto b = cx.baseline_of(*child, inner);
    if (!b)
        return std::nullopt;
    return *b + top;
}

// FrameLayout

Size FrameLayout::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    auto child = first_of(children);
    if (!child)
        return { width.value_or(0), height.value_or(0) };
    const auto s = cx.measure_child(*child, { width ? width : proposal.width, height ? height : proposal.height });
    return { width.value_or(s.width), height.value_or(s.height) };
}

void FrameLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    fill_first(cx, children, bounds);
}

std::optional<double> FrameLayout::baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const
{
    return first_baseline(cx, children, size);
}

// MaxWidthLayout

Size MaxWidthLayout::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    auto child = first_of(children);
    if (!child)
        return {};
    // With no width proposed the limit is the offer, so wrapping text wraps there.
    const double offer = proposal.width ? std::min(*proposal.width, limit) : limit;
    const auto s = cx.measure_child(*child, { offer, proposal.height });
    return { std::min(s.width, limit), s.height };
}

void MaxWidthLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    auto child = first_of(children);
    if (!child)
        return;
    const double w = std::min(bounds.width, limit);
    const auto s = cx.measure_child(*child, exact(w, bounds.height));
    cx.place_child(*child, { 0, 0, std::min(s.width, w), s.height });
}

std::optional<double> MaxWidthLayout::baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const
{
    auto child = first_of(children);
    return child ? measured_baseline(cx, *child, exact(size)) : std::nullopt;
}

// MinWidthLayout

Size MinWidthLayout::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    auto child = first_of(children);
    if (!child)
        return { limit, 0 };
    std::optional<double> offer;
    if (proposal.width)
        offer = std::max(*proposal.width, limit);
    const auto s = cx.measure_child(*child, { offer, proposal.height });
    return { std::max(s.width, limit), s.height };
}

void MinWidthLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    auto child = first_of(children);
    if (!child)
        return;
    const double w = std::max(bounds.width, limit);
    const auto s = cx.measure_child(*child, exact(w, bounds.height));
    cx.place_child(*child, { 0, 0, w, s.height });
}

std::optional<double> MinWidthLayout::baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const
{
    auto child = first_of(children);
    return child ? measured_baseline(cx, *child, exact(size)) : std::nullopt;
}

// MaxHeightLayout

Size MaxHeightLayout::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    auto child = first_of(children);
    if (!child)
        return {};
    const double offer = proposal.height ? std::min(*proposal.height, limit) : limit;
    const auto s = cx.measure_child(*child, { proposal.width, offer });
    return { s.width, std::min(s.height, limit) };
}

void MaxHeightLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    auto child = first_of(children);
    if (!child)
        return;
    const double h = std::min(bounds.height, limit);
    const auto s = cx.measure_child(*child, exact(bounds.width, h));
    cx.place_child(*child, { 0, 0, s.width, std::min(s.height, h) });
}

std::optional<double> MaxHeightLayout::baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const
{
    // Like the other limits: the child's baseline at what it measures within the limit.
    auto child = first_of(children);
    return child ? measured_baseline(cx, *child, exact(size.width, std::min(size.height, limit))) : std::nullopt;
}

// MinHeightLayout

Size MinHeightLayout::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    auto child = first_of(children);
    if (!child)
        return { 0, limit };
    std::optional<double> offer;
    if (proposal.height)
        offer = std::max(*proposal.height, limit);
    const auto s = cx.measure_child(*child, { proposal.width, offer });
    return { s.width, std::max(s.height, limit) };
}

void MinHeightLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    auto child = first_of(children);
    if (!child)
        return;
    const double h = std::max(bounds.height, limit);
    const auto s = cx.measure_child(*child, exact(bounds.width, h));
    cx.place_child(*child, { 0, 0, s.width, h });
}

std::optional<double> MinHeightLayout::baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const
{
    auto child = first_of(children);
    if (!child)
        return std::nullopt;
    const double h = std::max(size.height, limit);
    const auto s = cx.measure_child(*child, exact(size.width, h));
    return cx.baseline_of(*child, { s.width, h });
}

// AspectRatioLayout

Size AspectRatioLayout::measure(LayoutOps& cx, const std::vector<RNode>&, Proposal proposal) const
{
    const auto w = proposal.width;
    const auto h = proposal.height;
    if (w && h)
        return *w / *h > ratio ? Size { *h * ratio, *h } : Size { *w, *w / ratio };
    if (w)
        return { *w, *w / ratio };
    if (h)
        return { *h * ratio, *h };
    return cx.measure_leaf(proposal);
}

void AspectRatioLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    for (auto child : children)
        cx.place_child(child, at_origin(bounds.size()));
}

std::optional<double> AspectRatioLayout::baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const
{
    return first_baseline(cx, children, size);
}

// AlignmentLayout

Size AlignmentLayout::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    return measure_first(cx, children, proposal);
}

void AlignmentLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    auto child = first_of(children);
    if (!child)
        return;
    const auto s = cx.measure_child(*child, exact(bounds.size()));
    // Free space below 0 is none: an oversized child starts at the edge.
    cx.place_child(*child,
        { at_least_zero(bounds.width - s.width) * horizontal_factor(alignment),
            at_least_zero(bounds.height - s.height) * vertical_factor(alignment), s.width, s.height });
}

std::optional<double> AlignmentLayout::baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const
{
    auto child = first_of(children);
    if (!child)
        return std::nullopt;
    const auto s = cx.measure_child(*child, exact(size));
    auto b = cx.baseline_of(*child, s);
    if (!b)
        return std::nullopt;
    return *b + at_least_zero(size.height - s.height) * vertical_factor(alignment);
}

// GrowLayout

namespace {

Size grown(Size child, bool horizontal, bool vertical, Proposal proposal)
{
    if (horizontal && proposal.width)
        child.width = std::max(*proposal.width, child.width);
    if (vertical && proposal.height)
        child.height = std::max(*proposal.height, child.height);
    return child;
}

} // namespace

Size GrowLayout::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    return grown(measure_first(cx, children, proposal), horizontal, vertical, proposal);
}

void GrowLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    auto child = first_of(children);
    if (!child)
        return;
    const auto s = cx.measure_child(*child, exact(bounds.size()));
    cx.place_child(*child, { 0, 0, horizontal ? bounds.width : s.width, vertical ? bounds.height : s.height });
}

std::optional<double> GrowLayout::baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const
{
    auto child = first_of(children);
    if (!child)
        return std::nullopt;
    const auto s = cx.measure_child(*child, exact(size));
    return cx.baseline_of(*child, { horizontal ? size.width : s.width, vertical ? size.height : s.height });
}

// ReserveLayout

Size ReserveLayout::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    Size size;
    for (std::size_t i = 0; i < children.size() && i < 2; ++i) {
        const auto s = cx.measure_child(children[i], proposal);
        size = { std::max(size.width, s.width), std::max(size.height, s.height) };
    }
    return size;
}

void ReserveLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    if (children.empty())
        return;
    cx.place_child(children[0], at_origin(bounds.size()));
    if (children.size() > 1)
        cx.place_child(children[1], {});
}

std::optional<double> ReserveLayout::baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const
{
    return first_baseline(cx, children, size);
}

// ScrollLayout

Size ScrollLayout::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    auto child = first_of(children);
    if (!child)
        return { proposal.width.value_or(0), proposal.height.value_or(0) };
    Proposal offer = proposal;
    (axis == Axis::Vertical ? offer.height : offer.width) = std::nullopt;
    const auto s = cx.measure_child(*child, offer);
    return { proposal.width.value_or(s.width), proposal.height.value_or(s.height) };
}

void ScrollLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    auto child = first_of(children);
    if (!child)
        return;
    const bool vertical = axis == Axis::Vertical;
    const double visible = vertical ? bounds.height : bounds.width;
    double cross = vertical ? bounds.width : bounds.height;
    auto offer = [&](double across) { return vertical ? Proposal { across, std::nullopt } : Proposal { std::nullopt, across }; };

    auto content = cx.measure_child(*child, offer(cross));
    if ((vertical ? content.height : content.width) > visible) {
        const double inset = cx.scroll_bar_inset(vertical);
        if (inset > 0) {
            cross = at_least_zero(cross - inset);
            content = cx.measure_child(*child, offer(cross));
        }
    }
    const Size size = vertical ? Size { cross, std::max(content.height, bounds.height) }
                               : Size { std::max(content.width, bounds.width), cross };
    // Document coordinates of the scroll view: the native view scrolls and
    // mirrors its content itself, so the content is never mirrored here.
    cx.place_child_native(*child, at_origin(size));
    cx.set_scroll_content(size);
}

} // namespace zub_core::layout
