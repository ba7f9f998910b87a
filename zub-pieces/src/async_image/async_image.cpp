#include <zub_pieces/async_image/async_image.hpp>

#include <algorithm>
#include <memory>
#include <vector>

#include <zub_async/task.hpp>
#include <zub_base/log.hpp>
#include <zub_core/image/image.hpp>
#include <zub_core/layout/modifiers.hpp>
#include <zub_core/present/present.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_reactive/trigger.hpp>
#include <zub_spec/draw_op.hpp>

namespace zub_pieces::async_image {

namespace props = zub_spec::props;
namespace draw = zub_spec::draw;
using zub_core::image::Bitmap;
using zub_geometry::Rect;

namespace {

constexpr const char* TARGET = "zub_pieces::async_image";

using BitmapSignal = zub_reactive::Signal<std::optional<Bitmap>>;

// Decodes the bytes and hands the bitmap (or none, on failure) to the signal.
struct DecodeJob {
    zub_core::image::DecodeFuture future;
    BitmapSignal out;

    zub_async::Poll<void> poll(zub_async::Context& cx)
    {
        auto answer = future.poll(cx);
        if (answer.is_pending())
            return zub_async::pending;
        auto result = answer.take();
        if (result)
            out.set(std::move(result).value());
        else
            out.set(std::nullopt);
        return zub_async::Poll<void>::ready();
    }
};

struct Decoding {
    std::optional<zub_core::present::TaskHandle> task;

    void stop()
    {
        if (auto running = std::exchange(task, std::nullopt))
            running->abort();
    }
};

void start_decode(const Bytes& bytes, const std::shared_ptr<Decoding>& decoding, BitmapSignal bitmap)
{
    decoding->stop();
    bitmap.set(std::nullopt);
    if (!bytes || !*bytes || !admit_decode(**bytes))
        return;
    decoding->task = zub_core::present::task(DecodeJob { zub_core::image::decode(*bytes), bitmap });
}

zub_spec::Shape clip_of(AsyncImageShape shape, double w, double h)
{
    switch (shape.kind) {
    case AsyncImageShape::Kind::Circle: {
        double m = std::min(w, h);
        return { zub_spec::shape::Ellipse { Rect { (w - m) / 2, (h - m) / 2, m, m } } };
    }
    case AsyncImageShape::Kind::RoundedRect: return { zub_spec::shape::RoundedRect { shape.radius, Rect { 0, 0, w, h } } };
    case AsyncImageShape::Kind::Rect: break;
    }
    return { zub_spec::shape::Rect { Rect { 0, 0, w, h } } };
}

} // namespace

bool admit_decode(const zub_spec::Bytes& bytes)
{
    auto size = zub_spec::image_dimensions(bytes);
    if (!size || size->width == 0 || size->height == 0) {
        ZUB_WARN(TARGET, "image bytes not decoded: their header gives no pixel size");
        return false;
    }
    if (size->width > MAX_DECODE_SIDE || size->height > MAX_DECODE_SIDE
        || std::uint64_t { size->width } * size->height > MAX_DECODE_PIXELS) {
        ZUB_WARN(TARGET, "image of {}\u00d7{} pixels not decoded: larger than the limit of {} pixels, {} a side",
                 size->width, size->height, MAX_DECODE_PIXELS, MAX_DECODE_SIDE);
        return false;
    }
    return true;
}

zub_spec::DisplayList draw_async_image(AsyncImageShape shape, Color background, props::ImageMode fit,
                                       std::optional<Drawn> bitmap, double w, double h)
{
    std::vector<zub_spec::DrawOp> ops;
    ops.push_back({ draw::Save {} });
    ops.push_back({ draw::Clip { clip_of(shape, w, h) } });
    ops.push_back({ draw::Fill { { zub_spec::shape::Rect { Rect { 0, 0, w, h } } }, background } });
    if (bitmap && bitmap->width > 0 && bitmap->height > 0) {
        Rect dest { 0, 0, w, h };
        if (fit != props::ImageMode::Stretch) {
            double sx = w / bitmap->width;
            double sy = h / bitmap->height;
            double s = fit == props::ImageMode::Fill ? std::max(sx, sy) : std::min(sx, sy);
            double iw = bitmap->width * s;
            double ih = bitmap->height * s;
            dest = Rect { (w - iw) / 2, (h - ih) / 2, iw, ih };
        }
        ops.push_back({ draw::Image { std::nullopt, bitmap->id, dest, 1 } });
    }
    ops.push_back({ draw::Restore {} });
    return std::make_shared<const std::vector<zub_spec::DrawOp>>(std::move(ops));
}

RNode AsyncImage::build(BuildCx& cx) &&
{
    // 1–2. The bitmap shown, and the decode under way, stopped with the scope.
    BitmapSignal bitmap = BitmapSignal::create(std::nullopt);
    auto decoding = std::make_shared<Decoding>();
    zub_reactive::Scope::current().on_cleanup([decoding] { decoding->stop(); });

    // 3–5. Decode what is there now, and each new value.
    start_decode(m_bytes.get_untracked(), decoding, bitmap);
    zub_reactive::watch([bytes = m_bytes] { return bytes.get(); },
                        [decoding, bitmap](const Bytes& next, const Bytes&) { start_decode(next, decoding, bitmap); });

    // 7. A drawing leaf growing both ways, redrawn when the bitmap or its size changes.
    // FIXME: build this through the canvas piece and the grow modifier once they exist.
    zub_core::build::Flex grows;
    grows.grows_horizontally = true;
    grows.grows_vertically = true;
    RNode grow = cx.layout_only(std::make_shared<zub_core::layout::GrowLayout>(true, true), grows, false);
    BuildCx inner(grow);
    RNode canvas = inner.leaf("zub.canvas", props::CanvasProps {}, zub_core::build::Flex {});
    zub_reactive::Trigger resized = zub_reactive::Trigger::create();
    inner.on(canvas, [resized](const zub_spec::Event& event) {
        if (event.is<zub_spec::events::Resized>())
            resized.notify();
    });
    auto last = std::make_shared<zub_spec::DisplayList>();
    zub_reactive::create_reaction(
        [canvas, resized, bitmap, last, shape = m_shape, background = m_background, fit = m_fit] {
            resized.track();
            Rect size = zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) {
                            return tree.node_frame(canvas);
                        }).value_or(Rect {});
            std::optional<Drawn> drawn;
            bitmap.with([&](const std::optional<Bitmap>& b) {
                if (b)
                    drawn = Drawn { b->id(), b->info().pixels.width / b->info().scale, b->info().pixels.height / b->info().scale };
            });
            zub_spec::DisplayList list = draw_async_image(shape, background, fit, drawn, size.width, size.height);
            if (*last && **last == *list)
                return;
            *last = list;
            zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.replay(canvas, list); });
        },
        zub_reactive::BINDING_CLASS);
    zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.set_element_outer(canvas, grow); });
    return grow;
}

} // namespace zub_pieces::async_image
