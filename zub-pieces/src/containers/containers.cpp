#include <zub_pieces/containers/scroll.hpp>
#include <zub_pieces/containers/stacks.hpp>

#include <memory>

#include <zub_core/layout/flow.hpp>
#include <zub_core/layout/modifiers.hpp>
#include <zub_core/layout/overlay.hpp>
#include <zub_core/layout/stack.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_spec/props.hpp>

namespace zub_pieces::containers::detail {

namespace layout = zub_core::layout;

namespace {
std::uint8_t byte(CrossAlignment a) { return static_cast<std::uint8_t>(a); }

layout::Across across(CrossAlignment a)
{
    switch (a) {
    case CrossAlignment::Start: return layout::Across::Start;
    case CrossAlignment::Center: return layout::Across::Centre;
    case CrossAlignment::End: return layout::Across::End;
    case CrossAlignment::Baseline: return layout::Across::FirstBaseline;
    }
    return layout::Across::Start;
}
} // namespace

RNode container_node(BuildCx& cx, layout::LayoutRef layout)
{
    return cx.native("zub.container", zub_spec::props::ContainerProps {}, std::move(layout), layout::Flex {}, false);
}

RNode line_node(BuildCx& cx, double spacing, CrossAlignment alignment)
{
    return container_node(cx, std::make_shared<layout::StackLayout>(spacing, across(alignment), layout::Axis::Horizontal));
}

RNode column_node(BuildCx& cx, double spacing, CrossAlignment alignment)
{
    return container_node(cx, std::make_shared<layout::StackLayout>(spacing, across(alignment), layout::Axis::Vertical));
}

RNode flow_node(BuildCx& cx, double spacing, double line_spacing, CrossAlignment alignment, bool fill)
{
    return container_node(cx, std::make_shared<layout::FlowLayout>(spacing, line_spacing, byte(alignment), fill));
}

RNode overlay_node(BuildCx& cx, Alignment alignment)
{
    return container_node(cx, std::make_shared<layout::OverlayLayout>(false, static_cast<std::uint8_t>(alignment)));
}

RNode scroll_node(BuildCx& cx, bool horizontal, bool grows_both)
{
    layout::Flex flex;
    flex.grows_horizontally = true;
    flex.grows_vertically = grows_both;
    return cx.native(
        "zub.scroll", zub_spec::props::ScrollProps { horizontal },
        std::make_shared<layout::ScrollLayout>(horizontal ? layout::Axis::Horizontal : layout::Axis::Vertical), flex,
        true);
}

void watch_scroll_target(RNode scroll, ScrollTargetBinding binding)
{
    zub_reactive::watch([binding] { return binding.get(); },
                        [scroll, binding](const std::optional<ScrollTarget>& target, const std::optional<ScrollTarget>&) {
                            if (!target)
                                return;
                            zub_reactive::on_main([scroll, request = *target]() mutable {
                                zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) {
                                    tree.scroll_to_target(scroll, std::move(request), true);
                                });
                            });
                            binding.set(std::nullopt);
                        });
}

} // namespace zub_pieces::containers::detail
