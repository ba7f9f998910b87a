#include <zub_core/modal_sheet/modal_sheet.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

#include <zub_spec/props.hpp>

namespace zub_core::modal_sheet {

namespace {

constexpr double MARGIN_X = 20;
constexpr double MARGIN_Y = 40;
constexpr double MIN_WIDTH = 320;
constexpr double MIN_HEIGHT = 300;
constexpr double MAX_WIDTH = 640;
constexpr double MAX_HEIGHT = 620;
constexpr double LARGE_MAX_WIDTH = 1040;
constexpr double LARGE_MAX_HEIGHT = 880;
constexpr double PANEL_RADIUS = 12;
constexpr double SCRIM_ALPHA = 0.32;

// The sheet and the panel take their size from the proposal alone.
layout::Size proposed_size(layout::Proposal proposal)
{
    return { proposal.width.value_or(0), proposal.height.value_or(0) };
}

layout::Flex growing()
{
    layout::Flex flex;
    flex.grows_horizontally = true;
    flex.grows_vertically = true;
    return flex;
}

double panel_length(double area, double margin, double minimum, double maximum)
{
    return std::min(std::min(std::max(area - 2 * margin, minimum), maximum), area);
}

} // namespace

layout::Rect SheetLayout::panel_frame(layout::Size area) const
{
    double width = panel_length(area.width, MARGIN_X, MIN_WIDTH, large ? LARGE_MAX_WIDTH : MAX_WIDTH);
    double height = panel_length(area.height, MARGIN_Y, MIN_HEIGHT, large ? LARGE_MAX_HEIGHT : MAX_HEIGHT);
    return { std::floor((area.width - width) / 2), std::floor((area.height - height) / 2), width, height };
}

layout::Size SheetLayout::measure(layout::LayoutOps&, const std::vector<layout::RNode>&,
                                  layout::Proposal proposal) const
{
    return proposed_size(proposal);
}

void SheetLayout::place(layout::LayoutOps& cx, const std::vector<layout::RNode>& children,
                        layout::Rect bounds) const
{
    if (children.empty())
        return;
    cx.place_child(children[0], { 0, 0, bounds.width, bounds.height });
    if (children.size() < 2)
        return;
    cx.place_child(children[1], panel_frame({ bounds.width, bounds.height }));
}

layout::Size FillLayout::measure(layout::LayoutOps&, const std::vector<layout::RNode>&,
                                 layout::Proposal proposal) const
{
    return proposed_size(proposal);
}

void FillLayout::place(layout::LayoutOps& cx, const std::vector<layout::RNode>& children, layout::Rect bounds) const
{
    for (layout::RNode child : children)
        cx.place_child(child, { 0, 0, bounds.width, bounds.height });
}

tree::RNode ComposedSheet::build(build::BuildCx& cx) &&
{
    namespace props = zub_spec::props;
    auto fill = std::make_shared<const FillLayout>();
    tree::RNode sheet = cx.native("zub.container", props::ContainerProps {}, std::make_shared<const SheetLayout>(large),
                                  growing(), true);
    build::BuildCx in_sheet(sheet);
    props::ContainerProps scrim_props;
    scrim_props.background = zub_geometry::Color::rgba(0, 0, 0, SCRIM_ALPHA);
    scrim_props.surface_style = 2;
    static_cast<void>(in_sheet.native("zub.container", scrim_props, fill, growing(), false));
    props::ContainerProps panel_props;
    panel_props.corner_radius = PANEL_RADIUS;
    panel_props.clip = true;
    panel_props.surface_style = 1;
    tree::RNode panel = in_sheet.native("zub.container", panel_props, fill, growing(), true);
    build::BuildCx in_panel(panel);
    static_cast<void>(std::move(content).build(in_panel));
    return sheet;
}

} // namespace zub_core::modal_sheet
