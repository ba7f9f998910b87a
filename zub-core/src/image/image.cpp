#include <zub_core/image/image.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/core.h>

#include <zub_core/tree/access.hpp>

#include "tree/seams.hpp"
#include "tree/thread_state.hpp"

namespace zub_core::image {

namespace {

constexpr std::uint32_t MAX_SIDE = 16384;
constexpr std::uint64_t MAX_PIXELS = std::uint64_t { 1 } << 26;

struct State {
    std::vector<BitmapId> deferred_release;
    std::unordered_map<std::uint64_t, Waiting<Made, ImageError>> pending_decode;
    std::unordered_map<std::uint64_t, Waiting<Bytes, ImageError>> pending_encode;
    std::unordered_map<std::uint64_t, Waiting<Made, ExportError>> pending_bitmap;
    std::unordered_map<std::uint64_t, Waiting<Bytes, ExportError>> pending_pdf;
    std::uint64_t next_req = 1;
    std::optional<CanvasExports> exports;
};

using Tls = zub_core::detail::ThreadState<State>;
State& state() { return Tls::get("zub_core::image"); }

template <class T, class E>
void deliver(Waiting<T, E> waiting, std::variant<T, E> result)
{
    if (waiting.callback) {
        waiting.callback(std::move(result));
        return;
    }
    Shared<T, E>& shared = *waiting.shared;
    shared.result = std::move(result);
    if (auto waker = std::exchange(shared.waker, std::nullopt))
        std::move(*waker).wake();
}

template <class T, class E>
std::uint64_t record(std::unordered_map<std::uint64_t, Waiting<T, E>> State::*table, Waiting<T, E> waiting)
{
    State& s = state();
    std::uint64_t id = s.next_req++;
    Waiting<T, E> displaced = std::exchange((s.*table)[id], std::move(waiting));
    return id;
}

template <class T, class E>
std::optional<Waiting<T, E>> take_entry(std::unordered_map<std::uint64_t, Waiting<T, E>> State::*table,
                                        std::uint64_t request)
{
    State* s = Tls::get_or_null();
    if (!s)
        return std::nullopt;
    auto node = (s->*table).extract(request);
    if (node.empty())
        return std::nullopt;
    return std::move(node.mapped());
}

void release_bitmap(BitmapId id);

// A bitmap-making answer: released at once when its future is gone.
template <class E>
void resolve_made(std::unordered_map<std::uint64_t, Waiting<Made, E>> State::*table, std::uint64_t request,
                  std::variant<BitmapInfo, E> result)
{
    auto waiting = take_entry(table, request);
    if (!waiting)
        return;
    if (!waiting->callback && waiting->shared->abandoned) {
        if (std::holds_alternative<BitmapInfo>(result))
            release_bitmap(request);
        return;
    }
    if (auto* info = std::get_if<BitmapInfo>(&result))
        deliver<Made, E>(std::move(*waiting), Made { request, *info });
    else
        deliver<Made, E>(std::move(*waiting), std::get<E>(std::move(result)));
}

void release_bitmap(BitmapId id)
{
    State* s = Tls::get_or_null();
    if (!s)
        return;
    if (tree::with_tree_if_free([id](tree::TreeOps& tree) { tree.release_image(id); }))
        return;
    if (!tree::has_tree())
        return; // the backend is gone, and its bitmaps with it
    s->deferred_release.push_back(id);
    tree::request_pump();
}

bool unsupported(zub_spec::Cap cap) { return support(cap) == zub_spec::Support::Unsupported; }

bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

zub_base::Result<void, ExportError> check_bitmap_size(double width, double height, double scale)
{
    if (!positive_finite(width) || !positive_finite(height) || !positive_finite(scale))
        return zub_base::Err { ExportError { ExportError::Empty {} } };
    auto pixels = zub_spec::export_pixels(width, height, scale);
    if (pixels.width > MAX_SIDE || pixels.height > MAX_SIDE
        || std::uint64_t { pixels.width } * pixels.height > MAX_PIXELS)
        return zub_base::Err { ExportError { ExportError::TooLarge { pixels.width, pixels.height } } };
    return {};
}

zub_base::Result<void, ExportError> check_pages(const std::vector<PdfPage>& pages)
{
    bool bad = pages.empty() || std::any_of(pages.begin(), pages.end(), [](const PdfPage& page) {
                   return !positive_finite(page.width) || !positive_finite(page.height);
               });
    if (bad)
        return zub_base::Err { ExportError { ExportError::Empty {} } };
    return {};
}

template <class E>
std::optional<zub_base::Result<Bitmap, E>> take_output(Shared<Made, E>& shared)
{
    auto result = std::exchange(shared.result, std::nullopt);
    if (!result)
        return std::nullopt;
    if (auto* made = std::get_if<Made>(&*result))
        return zub_base::Result<Bitmap, E>(Bitmap(made->id, made->info));
    return zub_base::Result<Bitmap, E>(zub_base::Err { std::get<E>(std::move(*result)) });
}

template <class E>
std::optional<zub_base::Result<Bytes, E>> take_output(Shared<Bytes, E>& shared)
{
    auto result = std::exchange(shared.result, std::nullopt);
    if (!result)
        return std::nullopt;
    if (auto* bytes = std::get_if<Bytes>(&*result))
        return zub_base::Result<Bytes, E>(std::move(*bytes));
    return zub_base::Result<Bytes, E>(zub_base::Err { std::get<E>(std::move(*result)) });
}

// One poll of a request's future: the answer once it is in. On the first
// poll `begin` refuses (answering the error) or starts the request, whose
// answer may already be in when it returns: a toolkit may answer from inside
// the starting call.
template <class T, class E, class Begin>
auto poll_request(Shared<T, E>& shared, bool& started, zub_async::Context& cx, Begin begin)
{
    using Out = typename decltype(take_output(shared))::value_type;
    if (auto out = take_output(shared))
        return zub_async::Poll<Out>(std::move(*out));
    if (!started) {
        started = true;
        if (std::optional<E> refused = begin())
            return zub_async::Poll<Out>(Out(zub_base::Err { std::move(*refused) }));
        if (auto out = take_output(shared))
            return zub_async::Poll<Out>(std::move(*out));
    }
    shared.waker = cx.waker();
    return zub_async::Poll<Out>(zub_async::pending);
}

// A dropped bitmap-making future: a result it never handed out is released,
// and a later answer is released by the resolver.
template <class E>
void abandon(const std::shared_ptr<Shared<Made, E>>& shared)
{
    if (!shared)
        return; // moved from
    auto result = std::exchange(shared->result, std::nullopt);
    if (result) {
        if (auto* made = std::get_if<Made>(&*result))
            release_bitmap(made->id);
    }
    shared->abandoned = true;
    shared->waker.reset();
}

} // namespace

// ---- Bitmaps

Bitmap::Inner::~Inner() { release_bitmap(id); }

EncodeFuture Bitmap::encode(ImageFormat format, EncodeOptions options) const
{
    return EncodeFuture(*this, format, options);
}

zub_spec::ImageProperties Bitmap::properties() const
{
    return tree::with_tree([id = id()](tree::TreeOps& tree) { return tree.image_properties(id); });
}

std::string debug_text(const Bitmap& bitmap)
{
    return fmt::format("Bitmap {{ id: {}, info: {} }}", bitmap.id(), zub_spec::debug_text(bitmap.info()));
}

// ---- Futures

DecodeFuture decode(zub_spec::SharedBytes bytes) { return DecodeFuture(std::move(bytes)); }

DecodeFuture::~DecodeFuture() { abandon(m_shared); }

zub_async::Poll<zub_base::Result<Bitmap, ImageError>> DecodeFuture::poll(zub_async::Context& cx)
{
    return poll_request(*m_shared, m_started, cx, [&]() -> std::optional<ImageError> {
        if (unsupported(zub_spec::Cap::ImageDecode))
            return ImageError::Unavailable;
        auto bytes = std::exchange(m_bytes, std::nullopt);
        start_decode(std::move(*bytes), Waiting<Made, ImageError> { m_shared, {} });
        return std::nullopt;
    });
}

zub_async::Poll<zub_base::Result<Bytes, ImageError>> EncodeFuture::poll(zub_async::Context& cx)
{
    return poll_request(*m_shared, m_started, cx, [&]() -> std::optional<ImageError> {
        if (unsupported(zub_spec::Cap::ImageEncode))
            return ImageError::Unavailable;
        start_encode(m_bitmap.id(), m_format, m_options, Waiting<Bytes, ImageError> { m_shared, {} });
        return std::nullopt;
    });
}

RenderBitmap render_bitmap(zub_spec::DisplayList ops, double width, double height, double scale)
{
    return RenderBitmap(std::move(ops), width, height, scale);
}

RenderBitmap::~RenderBitmap() { abandon(m_shared); }

zub_async::Poll<zub_base::Result<Bitmap, ExportError>> RenderBitmap::poll(zub_async::Context& cx)
{
    return poll_request(*m_shared, m_started, cx, [&]() -> std::optional<ExportError> {
        if (!m_ops)
            return ExportError { ExportError::Empty {} };
        if (auto admitted = admit_bitmap(m_width, m_height, m_scale); admitted.is_error())
            return admitted.release_error();
        auto ops = std::exchange(m_ops, std::nullopt);
        start_bitmap(std::move(*ops), m_width, m_height, m_scale, Waiting<Made, ExportError> { m_shared, {} });
        return std::nullopt;
    });
}

RenderPdf render_pdf(std::vector<PdfPage> pages, PdfInfo info) { return RenderPdf(std::move(pages), std::move(info)); }

zub_async::Poll<zub_base::Result<Bytes, ExportError>> RenderPdf::poll(zub_async::Context& cx)
{
    return poll_request(*m_shared, m_started, cx, [&]() -> std::optional<ExportError> {
        if (!m_pages)
            return ExportError { ExportError::Empty {} };
        if (auto admitted = admit_pdf(*m_pages); admitted.is_error())
            return admitted.release_error();
        auto pages = std::exchange(m_pages, std::nullopt);
        start_pdf(std::move(*pages), std::move(m_info), Waiting<Bytes, ExportError> { m_shared, {} });
        return std::nullopt;
    });
}

// ---- Validation and capabilities

zub_base::Result<void, ExportError> admit_bitmap(double width, double height, double scale)
{
    if (unsupported(zub_spec::Cap::CanvasBitmap))
        return zub_base::Err { ExportError { ExportError::Unsupported {} } };
    return check_bitmap_size(width, height, scale);
}

zub_base::Result<void, ExportError> admit_pdf(const std::vector<PdfPage>& pages)
{
    if (unsupported(zub_spec::Cap::CanvasPdf))
        return zub_base::Err { ExportError { ExportError::Unsupported {} } };
    return check_pages(pages);
}

CanvasExports canvas_exports()
{
    State& s = state();
    if (s.exports)
        return *s.exports;
    auto asked = tree::with_tree_if_free([](tree::TreeOps& tree) {
        CanvasExports exports;
        exports.bitmap = tree.capability(zub_spec::Cap::CanvasBitmap) != zub_spec::Support::Unsupported;
        exports.pdf = tree.capability(zub_spec::Cap::CanvasPdf) != zub_spec::Support::Unsupported;
        if (exports.bitmap) {
            auto formats = tree.image_encode_formats();
            exports.png = std::find(formats.begin(), formats.end(), ImageFormat::Png) != formats.end();
        }
        return exports;
    });
    if (!asked)
        return {};
    s.exports = *asked;
    return *asked;
}

zub_spec::Support support(zub_spec::Cap cap) { return tree::capability(cap); }
zub_spec::Support image_decode_support() { return support(zub_spec::Cap::ImageDecode); }
zub_spec::Support image_encode_support() { return support(zub_spec::Cap::ImageEncode); }

std::vector<ImageFormat> image_encode_formats()
{
    return tree::with_tree([](tree::TreeOps& tree) { return tree.image_encode_formats(); });
}

// ---- Requests

std::uint64_t start_decode(zub_spec::SharedBytes bytes, Waiting<Made, ImageError> waiting)
{
    std::uint64_t id = record(&State::pending_decode, std::move(waiting));
    tree::with_tree([&](tree::TreeOps& tree) { tree.decode_image(id, std::move(bytes)); });
    return id;
}

std::uint64_t start_encode(BitmapId bitmap, ImageFormat format, EncodeOptions options,
                           Waiting<Bytes, ImageError> waiting)
{
    std::uint64_t id = record(&State::pending_encode, std::move(waiting));
    tree::with_tree([&](tree::TreeOps& tree) { tree.encode_image(id, bitmap, format, options); });
    return id;
}

std::uint64_t start_bitmap(zub_spec::DisplayList ops, double width, double height, double scale,
                           Waiting<Made, ExportError> waiting)
{
    std::uint64_t id = record(&State::pending_bitmap, std::move(waiting));
    tree::with_tree([&](tree::TreeOps& tree) { tree.render_bitmap(id, std::move(ops), width, height, scale); });
    return id;
}

std::uint64_t start_pdf(std::vector<PdfPage> pages, PdfInfo info, Waiting<Bytes, ExportError> waiting)
{
    std::uint64_t id = record(&State::pending_pdf, std::move(waiting));
    tree::with_tree([&](tree::TreeOps& tree) { tree.render_pdf(id, pages, info); });
    return id;
}

void resolve_image_decode(std::uint64_t request, zub_spec::DecodeResult result)
{
    resolve_made<ImageError>(&State::pending_decode, request, std::move(result));
}

void resolve_bitmap_render(std::uint64_t request, zub_spec::BitmapResult result)
{
    resolve_made<ExportError>(&State::pending_bitmap, request, std::move(result));
}

void resolve_image_encode(std::uint64_t request, zub_spec::EncodeResult result)
{
    if (auto waiting = take_entry(&State::pending_encode, request))
        deliver<Bytes, ImageError>(std::move(*waiting), std::move(result));
}

void resolve_pdf_render(std::uint64_t request, zub_spec::PdfResult result)
{
    if (auto waiting = take_entry(&State::pending_pdf, request))
        deliver<Bytes, ExportError>(std::move(*waiting), std::move(result));
}

void flush_deferred_releases()
{
    State* s = Tls::get_or_null();
    if (!s || s->deferred_release.empty())
        return;
    std::vector<BitmapId> due = std::exchange(s->deferred_release, {});
    std::vector<BitmapId> still;
    for (BitmapId id : due) {
        if (!tree::with_tree_if_free([id](tree::TreeOps& tree) { tree.release_image(id); }))
            still.push_back(id);
    }
    if (!still.empty()) {
        s = Tls::get_or_null();
        if (s)
            s->deferred_release.insert(s->deferred_release.begin(), still.begin(), still.end());
    }
}

void reset()
{
    State* s = Tls::get_or_null();
    if (!s)
        return;
    // Each table is taken whole before any answer runs code of its own.
    auto decodes = std::exchange(s->pending_decode, {});
    for (auto& [id, waiting] : decodes)
        deliver<Made, ImageError>(std::move(waiting), ImageError::Unavailable);
    s = &state();
    auto encodes = std::exchange(s->pending_encode, {});
    for (auto& [id, waiting] : encodes)
        deliver<Bytes, ImageError>(std::move(waiting), ImageError::Unavailable);
    s = &state();
    auto bitmaps = std::exchange(s->pending_bitmap, {});
    for (auto& [id, waiting] : bitmaps)
        deliver<Made, ExportError>(std::move(waiting), ExportError { ExportError::Unsupported {} });
    s = &state();
    auto pdfs = std::exchange(s->pending_pdf, {});
    for (auto& [id, waiting] : pdfs)
        deliver<Bytes, ExportError>(std::move(waiting), ExportError { ExportError::Unsupported {} });
    s = &state();
    s->deferred_release.clear();
    s->exports.reset();
}

} // namespace zub_core::image

// This service's handlers for the tree.
ZUB_TREE_HANDLERS(images, Images, {
    .resolve_image_decode = image::resolve_image_decode,
    .resolve_bitmap_render = image::resolve_bitmap_render,
    .deliver_image_encode = image::resolve_image_encode,
    .deliver_pdf_render = image::resolve_pdf_render,
    .flush_deferred_releases = image::flush_deferred_releases,
    .reset_images = image::reset,
    .compute_canvas_exports = [] { (void)image::canvas_exports(); },
});
