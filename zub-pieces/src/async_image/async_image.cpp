#include <zub_pieces/async_image/async_image.hpp>

#include <algorithm>
#include <memory>
#include <vector>

#include <zub_async/task.hpp>
#include <zub_base/log.hpp>
#include <zub_core/image/image.hpp>
#include <zub_core/present/present.hpp>
#include <zub_pieces/canvas/canvas.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>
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

namespace {

void record_async_image(canvas::Draw& d, AsyncImageShape shape, Color background, props::ImageMode fit,
                        std::optional<Drawn> bitmap, double w, double h)
{
    d.clipped(clip_of(shape, w, h), [&](canvas::Draw& in) {
        in.fill({ zub_spec::shape::Rect { Rect { 0, 0, w, h } } }, background);
        if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0)
            return;
        Rect dest { 0, 0, w, h };
        if (fit != props::ImageMode::Stretch) {
            double sx = w / bitmap->width;
            double sy = h / bitmap->height;
            double s = fit == props::ImageMode::Fill ? std::max(sx, sy) : std::min(sx, sy);
            double iw = bitmap->width * s;
            double ih = bitmap->height * s;
            dest = Rect { (w - iw) / 2, (h - ih) / 2, iw, ih };
        }
        in.image(bitmap->id, dest);
    });
}

} // namespace

zub_spec::DisplayList draw_async_image(AsyncImageShape shape, Color background, props::ImageMode fit,
                                       std::optional<Drawn> bitmap, double w, double h)
{
    canvas::Draw d;
    record_async_image(d, shape, background, fit, bitmap, w, h);
    return std::make_shared<const std::vector<zub_spec::DrawOp>>(d.take());
}

RNode AsyncImage::build(BuildCx& cx) &&
{
    // The bitmap shown, and the decode under way, stopped with the scope.
    BitmapSignal bitmap = BitmapSignal::create(std::nullopt);
    auto decoding = std::make_shared<Decoding>();
    zub_reactive::Scope::current().on_cleanup([decoding] { decoding->stop(); });

    // Decode what is there now, and each new value.
    start_decode(m_bytes.get_untracked(), decoding, bitmap);
    zub_reactive::watch([bytes = m_bytes] { return bytes.get(); },
                        [decoding, bitmap](const Bytes& next, const Bytes&) { start_decode(next, decoding, bitmap); });

    // A drawing leaf growing both ways, redrawn when the bitmap or its size changes.
    canvas::DrawFn draw = [bitmap, shape = m_shape, background = m_background,
                           fit = m_fit](canvas::Draw& d, zub_geometry::Size size) {
        std::optional<Drawn> drawn;
        bitmap.with([&](const std::optional<Bitmap>& b) {
            if (b)
                drawn = Drawn { b->id(), b->info().pixels.width / b->info().scale, b->info().pixels.height / b->info().scale };
        });
        record_async_image(d, shape, background, fit, drawn, size.width, size.height);
    };
    return zub_core::build::build(decorators::Decorated(canvas::canvas(std::move(draw))).grow(decorators::GrowAxis::Both),
                                  cx);
}

} // namespace zub_pieces::async_image
