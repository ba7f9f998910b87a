#include <zub_pieces/canvas/canvas.hpp>

#include <memory>
#include <vector>

#include <zub_core/tree/access.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/trigger.hpp>
#include <zub_spec/kinds.hpp>
#include <zub_spec/props.hpp>

namespace zub_pieces::canvas {

using zub_core::build::BuildCx;
using zub_core::build::RNode;

RNode canvas_leaf(BuildCx& cx, const zub_core::layout::Flex& options, DrawFn draw)
{
    RNode node = cx.leaf(zub_spec::kind_key(zub_spec::Builtin::Canvas), zub_spec::props::CanvasProps {}, options);
    zub_reactive::Trigger redraw = zub_reactive::Trigger::create();
    // Resizes reach the drawing only through the node's size report.
    cx.on(node, [redraw](const zub_spec::Event& event) {
        if (event.is<zub_spec::events::Resized>())
            redraw.notify();
    });
    zub_reactive::bind(
        [redraw, node, draw = std::move(draw)] {
            redraw.track();
            std::optional<Rect> frame = zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { return tree.node_frame(node); });
            Size size = frame ? frame->size() : Size {};
            Draw recorder;
            draw(recorder, size);
            return recorder.take();
        },
        [node](std::vector<DrawOp> ops) {
            // The node gets a copy; the binding keeps its own for the next comparison.
            auto shared = std::make_shared<const std::vector<DrawOp>>(std::move(ops));
            zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.replay(node, shared); });
        });
    return node;
}

zub_core::build::PieceFn canvas(DrawFn draw)
{
    return zub_core::build::PieceFn([draw = std::move(draw)](BuildCx& cx) { return canvas_leaf(cx, {}, draw); });
}

} // namespace zub_pieces::canvas
