#include <zub_pieces/inspector/inspector.hpp>

#include <algorithm>

#include <zub_core/ambient/ambient.hpp>
#include <zub_core/element_id/element_id.hpp>
#include <zub_core/layout/pass_through.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_pieces/containers/scroll.hpp>
#include <zub_spec/kinds.hpp>
#include <zub_spec/props.hpp>

#include "../split/pane_size.hpp"

namespace zub_pieces::inspector {

namespace {

// The Done button of an inspector shown as a sheet, declared for automation
// with the framework's other names, though no piece here carries it yet.
[[gnu::used]] void declare_inspector_ids() { (void)ZUB_ELEMENT_ID("zub_inspector_done"); }

} // namespace

using zub_core::layout::LayoutOps;
using zub_geometry::Rect;
using zub_geometry::Size;

Size SplitLayout::measure(LayoutOps& cx, const std::vector<RNode>& children, zub_spec::Proposal proposal) const
{
    Size content = children.empty() ? Size {} : cx.measure_child(children[0], proposal);
    return { proposal.width.value_or(content.width), proposal.height.value_or(content.height) };
}

double SplitLayout::panel_width(double width) const
{
    if (!*m_open)
        return 0;
    double panel = width < 1000 ? m_width : std::max(m_width, 320.0);
    return std::max(std::min(panel, 0.4 * width), 0.0);
}

void SplitLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    const double w = bounds.width;
    const double h = bounds.height;
    const double panel = panel_width(w);
    if (children.size() > 0)
        cx.place_child(children[0], { 0, 0, std::max(w - panel, 0.0), h });
    if (children.size() > 1)
        cx.place_child(children[1], { w - panel, 0, panel, h });
    for (std::size_t i = 2; i < children.size(); ++i) {
        Size size = cx.measure_child(children[i], { w, h });
        cx.place_child(children[i], { 0, 0, std::clamp(size.width, 0.0, w), std::clamp(size.height, 0.0, h) });
    }
}

RNode pane(RNode parent, bool panel, zub_core::layout::PaneSizes sizes)
{
    zub_core::build::BuildCx cx(parent);
    RNode node = cx.native(zub_spec::kind_key(zub_spec::Builtin::InspectorPane),
                           zub_spec::props::InspectorPaneProps { panel },
                           std::make_shared<zub_core::layout::PassThrough>(), {}, false);
    split::record_pane_sizes(cx, node, std::move(sizes));
    return node;
}

AnyPiece panel_content(AnyPiece content, bool scrolls)
{
    if (!scrolls)
        return content;
    return AnyPiece(containers::scroll(std::move(content)));
}

bool compact(RNode window)
{
    std::optional<zub_spec::SizeClass> size = zub_core::ambient::window_size_class(window);
    return size && size->width == zub_spec::WidthClass::Compact;
}

} // namespace zub_pieces::inspector
