#include <zub_pieces/decorators/look_ops.hpp>

#include <memory>

#include <zub_core/layout/modifiers.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/reaction.hpp>

#include "decorators/wrappers.hpp"

namespace zub_pieces::decorators {

using zub_core::layout::Flex;
using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;

namespace {

const zub_core::layout::LayoutRef& fill_through()
{
    // Stateless, so one object serves every container.
    static const zub_core::layout::LayoutRef layout = std::make_shared<zub_core::layout::FillThrough>();
    return layout;
}

RNode container(BuildCx& cx, const zub_spec::props::ContainerProps& props)
{
    return cx.native("zub.container", props, fill_through(), Flex {}, false);
}

// A container made from the props, with the content built inside it.
WrapOp container_wrap(zub_spec::props::ContainerProps props)
{
    return [props](Builder content) -> Builder {
        return [props, content = std::move(content)](BuildCx& cx) mutable {
            return build_under(cx, container(cx, props), content);
        };
    };
}

} // namespace

RNode layer_node(BuildCx& cx) { return container(cx, plain_container()); }

WrapOp op_background(canvas::Reactive<Color> color)
{
    return [color = std::move(color)](Builder content) mutable -> Builder {
        return [color = std::move(color), content = std::move(content)](BuildCx& cx) mutable {
            zub_spec::props::ContainerProps props = plain_container();
            props.background = color.get_untracked();
            RNode node = build_under(cx, container(cx, props), content);
            if (color.is_dynamic()) {
                zub_reactive::bind([color = std::move(color)] { return color.get(); },
                                   [node](Color fill) {
                                       zub_spec::props::ContainerPatch patch;
                                       patch.surface.background = fill;
                                       with_tree([&](TreeOps& tree) { tree.patch(node, patch, false); });
                                   });
            }
            return node;
        };
    };
}

WrapOp op_surface(SurfaceStyle style, double radius)
{
    zub_spec::props::ContainerProps props;
    props.corner_radius = radius;
    props.clip = true;
    props.surface_style = style == SurfaceStyle::SectionCard ? 0 : 255;
    return container_wrap(props);
}

WrapOp op_corner_radius(double radius)
{
    zub_spec::props::ContainerProps props = plain_container();
    props.corner_radius = radius;
    props.clip = true;
    return container_wrap(props);
}

WrapOp op_opacity(canvas::Reactive<double> opacity)
{
    return [opacity = std::move(opacity)](Builder content) mutable -> Builder {
        return [opacity = std::move(opacity), content = std::move(content)](BuildCx& cx) mutable {
            RNode node = build_under(cx, layer_node(cx), content);
            // Also a fixed value goes through the binding: it is applied once, at its first run.
            zub_reactive::bind([opacity = std::move(opacity)] { return opacity.get(); },
                               [node](double value) {
                                   with_tree([&](TreeOps& tree) { tree.set_node_opacity(node, value); });
                               });
            return node;
        };
    };
}

WrapOp op_cursor(canvas::Reactive<Cursor> cursor)
{
    return [cursor = std::move(cursor)](Builder content) mutable -> Builder {
        return [cursor = std::move(cursor), content = std::move(content)](BuildCx& cx) mutable {
            RNode node = content(cx);
            content = nullptr;
            Cursor first = cursor.get_untracked();
            with_tree([&](TreeOps& tree) { tree.set_node_cursor(node, first); });
            if (cursor.is_dynamic()) {
                zub_reactive::bind([cursor = std::move(cursor)] { return cursor.get(); },
                                   [node](Cursor value) {
                                       with_tree([&](TreeOps& tree) { tree.set_node_cursor(node, value); });
                                   });
            }
            return node;
        };
    };
}

} // namespace zub_pieces::decorators
