#include <zub_pieces/leaves/progress.hpp>

#include <memory>

#include <zub_core/layout/pass_through.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_spec/props.hpp>

namespace zub_pieces::leaves {

namespace props = zub_spec::props;

RNode Progress::build(BuildCx& cx) &&
{
    std::optional<double> value;
    if (m_fraction)
        value = m_fraction->initial();
    bool animating = m_animating.get_untracked();
    zub_core::build::Flex flex;
    flex.grows_horizontally = m_fraction.has_value();
    RNode node = cx.leaf("zub.progress", props::ProgressProps { value, animating, m_large }, flex);
    if (!m_fraction && m_animating.is_dynamic()) {
        zub_reactive::bind_seeded(animating, [f = m_animating.callback()] { return f(); }, [node](bool next) {
            zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) {
                tree.patch(node, props::ProgressPatch { props::ProgressPatch::Animating { next } }, false);
            });
        });
    }
    if (m_fraction)
        std::move(*m_fraction).bind_to(node);
    return node;
}

RNode Divider::build(BuildCx& cx) &&
{
    zub_core::build::Flex flex;
    if (m_vertical) {
        flex.grows_vertically = true;
        return cx.native("zub.divider", props::DividerProps { true }, std::make_shared<VerticalLeaf>(), flex, false);
    }
    flex.grows_horizontally = true;
    return cx.leaf("zub.divider", props::DividerProps { false }, flex);
}

RNode Spacer::build(BuildCx& cx) &&
{
    zub_core::build::Flex flex;
    flex.spacer = true;
    return cx.layout_only(std::make_shared<zub_core::layout::PassThrough>(), flex, false);
}

zub_geometry::Size VerticalLeaf::measure(zub_core::layout::LayoutOps& cx, const std::vector<RNode>&,
                                         zub_spec::Proposal proposal) const
{
    zub_geometry::Size turned = cx.measure_leaf(zub_spec::Proposal { proposal.height, proposal.width });
    return { turned.height, turned.width };
}

void VerticalLeaf::place(zub_core::layout::LayoutOps&, const std::vector<RNode>&, zub_geometry::Rect) const {}

} // namespace zub_pieces::leaves
