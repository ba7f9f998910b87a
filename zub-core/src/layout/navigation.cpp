#include <zub_core/layout/navigation.hpp>

#include <cmath>
#include <utility>

#include "layout/common.hpp"

namespace zub_core::layout {

using namespace detail;

namespace {

// Navigation containers take what they are offered; unconstrained they ask
// for a window-like default rather than measuring their pages.
Size container_size(Proposal proposal) { return { proposal.width.value_or(480), proposal.height.value_or(640) }; }

std::optional<Size> recorded(const PaneSizes& panes, RNode child)
{
    if (!panes)
        return std::nullopt;
    auto it = panes->find(child);
    if (it == panes->end())
        return std::nullopt;
    return it->second;
}

template <typename T>
T read(const std::shared_ptr<T>& cell, T fallback)
{
    return cell ? *cell : fallback;
}

// Panes sit in containers of their own: never mirrored.
void place_pane(LayoutOps& cx, RNode child, Size size) { cx.place_child_native(child, { 0, 0, size.width, size.height }); }

} // namespace

// NavLayout

NavLayout::NavLayout(PaneSizes pane_sizes, std::shared_ptr<std::uint8_t> mode,
    std::shared_ptr<std::optional<RNode>> content_column, std::shared_ptr<std::optional<RNode>> sidebar,
    std::shared_ptr<bool> sidebar_shown, double sidebar_width)
    : pane_sizes(std::move(pane_sizes))
    , mode(std::move(mode))
    , content_column(std::move(content_column))
    , sidebar(std::move(sidebar))
    , sidebar_shown(std::move(sidebar_shown))
    , sidebar_width(sidebar_width)
{
}

NavLayout NavLayout::stack(PaneSizes pane_sizes)
{
    return { std::move(pane_sizes), std::make_shared<std::uint8_t>(1),
        std::make_shared<std::optional<RNode>>(), std::make_shared<std::optional<RNode>>(),
        std::make_shared<bool>(true), 300 };
}

Size NavLayout::measure(LayoutOps&, const std::vector<RNode>&, Proposal proposal) const
{
    return container_size(proposal);
}

void NavLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    const auto m = read<std::uint8_t>(mode, 1);
    const auto content = read<std::optional<RNode>>(content_column, std::nullopt);
    const auto side = read<std::optional<RNode>>(sidebar, std::nullopt);
    const double shown_sidebar = side && read(sidebar_shown, true) ? sidebar_width : 0;

    for (auto child : children) {
        if (auto size = recorded(pane_sizes, child)) {
            place_pane(cx, child, *size);
            continue;
        }
        double width = bounds.width;
        if (m != 1) {
            if (content && child == *content)
                width = CONTENT_COLUMN_WIDTH;
            else if (side && child == *side)
                width = sidebar_width;
            else if (m == 0) // the 1 point is the divider
                width = at_least_zero(bounds.width - CONTENT_COLUMN_WIDTH - shown_sidebar - 1);
        }
        place_pane(cx, child, { width, bounds.height });
    }
}

// SplitLayout

SplitLayout::SplitLayout(PaneSizes pane_sizes, std::shared_ptr<bool> vertical, std::shared_ptr<double> fraction)
    : pane_sizes(std::move(pane_sizes))
    , vertical(std::move(vertical))
    , fraction(std::move(fraction))
{
}

Size SplitLayout::measure(LayoutOps&, const std::vector<RNode>&, Proposal proposal) const
{
    return container_size(proposal);
}

void SplitLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    double f = read(fraction, 0.5);
    f = std::isnan(f) ? 0.5 : std::clamp(f, 0.0, 1.0);
    const bool stacked = read(vertical, false);
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (auto size = recorded(pane_sizes, children[i])) {
            place_pane(cx, children[i], *size);
            continue;
        }
        const double share = i == 0 ? f : 1 - f;
        place_pane(cx, children[i],
            stacked ? Size { bounds.width, std::floor(bounds.height * share) }
                    : Size { std::floor(bounds.width * share), bounds.height });
    }
}

// InspectorLayout

InspectorLayout::InspectorLayout(PaneSizes pane_sizes, std::shared_ptr<bool> shown, double inspector_width)
    : pane_sizes(std::move(pane_sizes))
    , shown(std::move(shown))
    , inspector_width(inspector_width)
{
}

Size InspectorLayout::measure(LayoutOps&, const std::vector<RNode>&, Proposal proposal) const
{
    return container_size(proposal);
}

void InspectorLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    const double inspector = read(shown, false) ? inspector_width : 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (auto size = recorded(pane_sizes, children[i])) {
            place_pane(cx, children[i], *size);
            continue;
        }
        place_pane(cx, children[i],
            i == 0 ? Size { at_least_zero(bounds.width - inspector), bounds.height } : Size { inspector, bounds.height });
    }
}

// CoverLayout

CoverLayout::CoverLayout(std::shared_ptr<std::optional<Size>> size)
    : size(std::move(size))
{
}

Size CoverLayout::measure(LayoutOps&, const std::vector<RNode>&, Proposal) const { return {}; }

void CoverLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect) const
{
    if (!size || !*size)
        return;
    for (auto child : children)
        place_pane(cx, child, **size);
}

} // namespace zub_core::layout
