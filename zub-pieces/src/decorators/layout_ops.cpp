#include <zub_pieces/decorators/layout_ops.hpp>

#include <cmath>
#include <memory>

#include <zub_core/layout/modifiers.hpp>
#include <zub_core/layout/overlay.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_spec/props.hpp>

#include "decorators/wrappers.hpp"

namespace zub_pieces::decorators {

using zub_core::layout::Flex;
using zub_core::layout::LayoutRef;

RNode build_under(BuildCx&, RNode wrapper, Builder& content)
{
    Builder run = std::move(content);
    BuildCx below(wrapper);
    run(below);
    return wrapper;
}

namespace {

// The layout-only wrapper of the geometry modifiers, created before what it holds.
WrapOp layout_wrap(LayoutRef layout, Flex flex = {}, bool barrier = false)
{
    return [layout = std::move(layout), flex, barrier](Builder content) -> Builder {
        return [layout, flex, barrier, content = std::move(content)](BuildCx& cx) mutable {
            RNode wrapper = cx.layout_only(layout, flex, barrier);
            return build_under(cx, wrapper, content);
        };
    };
}

std::optional<double> read_length(const std::optional<canvas::Reactive<double>>& length, bool tracked)
{
    if (!length)
        return std::nullopt;
    return sanitised_length(tracked ? length->get() : length->get_untracked());
}

} // namespace

double sanitised_length(double length)
{
    if (!std::isfinite(length))
        return 0;
    return length > 0 ? length : 0;
}

WrapOp op_padding(Insets insets)
{
    return layout_wrap(std::make_shared<zub_core::layout::PaddingLayout>(insets.top, insets.left, insets.bottom,
                                                                         insets.right));
}

WrapOp op_min_width(double width) { return layout_wrap(std::make_shared<zub_core::layout::MinWidthLayout>(width)); }

WrapOp op_max_width(double width) { return layout_wrap(std::make_shared<zub_core::layout::MaxWidthLayout>(width)); }

WrapOp op_frame(std::optional<canvas::Reactive<double>> width, std::optional<canvas::Reactive<double>> height)
{
    return [width = std::move(width), height = std::move(height)](Builder content) mutable -> Builder {
        return [width = std::move(width), height = std::move(height),
                content = std::move(content)](BuildCx& cx) mutable {
            const bool reactive = (width && width->is_dynamic()) || (height && height->is_dynamic());
            ReactiveFrameLayout::Pair seed { read_length(width, false), read_length(height, false) };
            auto layout = std::make_shared<ReactiveFrameLayout>(seed);
            // Both lengths fixed: nothing inside can change the node's size.
            const bool barrier = !reactive && seed.width && seed.height;
            RNode wrapper = cx.layout_only(layout, Flex {}, barrier);
            build_under(cx, wrapper, content);
            if (!reactive)
                return wrapper;
            zub_reactive::bind_seeded(
                seed,
                [width = std::move(width), height = std::move(height)] {
                    return ReactiveFrameLayout::Pair { read_length(width, true), read_length(height, true) };
                },
                [layout, wrapper](ReactiveFrameLayout::Pair pair) {
                    layout->set_pair(pair);
                    zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.mark_needs_measure(wrapper); });
                });
            return wrapper;
        };
    };
}

WrapOp op_grow_axes(bool grow_horizontal, bool grow_vertical)
{
    Flex flex;
    flex.grows_horizontally = grow_horizontal;
    flex.grows_vertically = grow_vertical;
    return layout_wrap(std::make_shared<zub_core::layout::GrowLayout>(grow_horizontal, grow_vertical), flex);
}

WrapOp op_aligned(Alignment alignment)
{
    return layout_wrap(std::make_shared<zub_core::layout::AlignmentLayout>(static_cast<std::uint8_t>(alignment)));
}

WrapOp op_aspect_ratio(double ratio)
{
    if (!(std::isfinite(ratio) && ratio > 0))
        return [](Builder content) { return content; };
    return layout_wrap(std::make_shared<zub_core::layout::AspectRatioLayout>(ratio));
}

WrapOp op_overlay_aligned(zub_core::build::AnyPiece overlay, Alignment alignment)
{
    return [overlay = std::move(overlay), alignment](Builder content) mutable -> Builder {
        return [overlay = std::move(overlay), alignment, content = std::move(content)](BuildCx& cx) mutable {
            auto layout = std::make_shared<zub_core::layout::OverlayLayout>(true, static_cast<std::uint8_t>(alignment));
            RNode container = cx.native("zub.container", plain_container(), layout, Flex {}, false);
            build_under(cx, container, content);
            BuildCx above(container);
            std::move(overlay).build(above);
            return container;
        };
    };
}

// ReactiveFrameLayout: a FrameLayout of the current pair.

Size ReactiveFrameLayout::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    return zub_core::layout::FrameLayout(m_pair.width, m_pair.height).measure(cx, children, proposal);
}

void ReactiveFrameLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    zub_core::layout::FrameLayout(m_pair.width, m_pair.height).place(cx, children, bounds);
}

std::optional<double> ReactiveFrameLayout::baseline(LayoutOps& cx, const std::vector<RNode>& children,
                                                    Size size) const
{
    return zub_core::layout::FrameLayout(m_pair.width, m_pair.height).baseline(cx, children, size);
}

// OverlayHost

Size OverlayHost::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    if (children.empty())
        return {};
    return cx.measure_child(children.front(), proposal);
}

void OverlayHost::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    for (std::size_t i = 0; i < children.size(); ++i)
        cx.place_child(children[i], i == 0 ? Rect { 0, 0, bounds.width, bounds.height } : Rect {});
}

std::optional<double> OverlayHost::baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const
{
    if (children.empty())
        return std::nullopt;
    return cx.baseline_of(children.front(), size);
}

} // namespace zub_pieces::decorators
