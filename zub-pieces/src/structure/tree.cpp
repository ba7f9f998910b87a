#include <zub_pieces/structure/tree.hpp>

#include <algorithm>

#include <zub_spec/kinds.hpp>
#include <zub_spec/props.hpp>

namespace zub_pieces::structure::detail {

using zub_core::layout::LayoutOps;
using zub_core::layout::Rect;
using zub_core::layout::Size;

Size TreeIndent::measure(LayoutOps& cx, const std::vector<RNode>& children, zub_spec::Proposal proposal) const
{
    const double x = *m_depth * m_indent;
    if (children.empty())
        return { x, 0 };
    zub_spec::Proposal inner { proposal.width ? std::optional<double>(std::max(*proposal.width - x, 0.0)) : std::nullopt,
                               proposal.height };
    Size child = cx.measure_child(children.front(), inner);
    return { x + child.width, child.height };
}

void TreeIndent::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    if (children.empty())
        return;
    // A row narrower than its indentation puts the content at its right edge with no width.
    const double x = std::min(*m_depth * m_indent, bounds.width);
    const double w = bounds.width - x;
    static_cast<void>(cx.measure_child(children.front(), zub_spec::Proposal { w, bounds.height }));
    cx.place_child(children.front(), Rect { x, 0, w, bounds.height });
}

RNode tree_row_node(BuildCx& cx, std::shared_ptr<double> depth, double indent)
{
    return cx.native(zub_spec::kind_key(zub_spec::Builtin::Container), zub_spec::props::ContainerProps {},
                     std::make_shared<TreeIndent>(std::move(depth), indent), {}, false);
}

zub_spec::Support tree_support(bool sections, bool multiple)
{
    return zub_core::tree::capability(sections && !multiple ? zub_spec::Cap::TreeSections : zub_spec::Cap::Tree);
}

void set_element_id(RNode node, std::string id)
{
    zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.set_id(node, std::move(id)); });
}

} // namespace zub_pieces::structure::detail
