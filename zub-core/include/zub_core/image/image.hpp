#pragma once

// Image and export requests as awaitables: decoding bytes into a bitmap the
// toolkit keeps, encoding such a bitmap, rendering a drawing into a bitmap,
// and rendering pages into a PDF. Each request is numbered per thread and
// handed to the toolkit through the installed tree; the toolkit answers with
// an event carrying the number, which the event pump routes back here. The
// toolkit keeps a decoded or rendered bitmap under its request's number.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <zub_async/task.hpp>
#include <zub_base/result.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_spec/caps.hpp>
#include <zub_spec/display_list.hpp>
#include <zub_spec/image.hpp>

namespace zub_core::image {

using zub_spec::BitmapId;
using zub_spec::BitmapInfo;
using zub_spec::Bytes;
using zub_spec::EncodeOptions;
using zub_spec::ExportError;
using zub_spec::ImageError;
using zub_spec::ImageFormat;
using zub_spec::PdfInfo;
using zub_spec::PdfPage;

// A bitmap the toolkit made, with the identifier it keeps it under.
struct Made {
    BitmapId id = 0;
    BitmapInfo info;
};

// The state a request shares between its future and its table entry.
template <class T, class E>
struct Shared {
    std::optional<std::variant<T, E>> result;
    std::optional<zub_async::Waker> waker;
    bool abandoned = false; // the future was dropped
};

// How an answer reaches its requester: through the shared state, or through
// the callback when one is given.
template <class T, class E>
struct Waiting {
    std::shared_ptr<Shared<T, E>> shared = std::make_shared<Shared<T, E>>();
    zub_base::UniqueFunction<void(std::variant<T, E>)> callback;
};

class EncodeFuture;

// A shared reference to a toolkit bitmap; the bitmap is released when the
// last reference goes (at the next pump when the tree is busy then).
class Bitmap {
public:
    Bitmap(BitmapId id, BitmapInfo info) : m_inner(std::make_shared<Inner>(id, info)) {}

    BitmapId id() const { return m_inner->id; }
    const BitmapInfo& info() const { return m_inner->info; }
    EncodeFuture encode(ImageFormat format, EncodeOptions options = {}) const;
    zub_spec::ImageProperties properties() const;

private:
    struct Inner {
        Inner(BitmapId i, BitmapInfo f) : id(i), info(f) {}
        ~Inner();
        Inner(const Inner&) = delete;
        Inner& operator=(const Inner&) = delete;
        BitmapId id;
        BitmapInfo info;
    };
    std::shared_ptr<Inner> m_inner;
};

// Bitmap { id: 1, info: … }
std::string debug_text(const Bitmap& bitmap);

class DecodeFuture {
public:
    explicit DecodeFuture(zub_spec::SharedBytes bytes) : m_bytes(std::move(bytes)) {}
    DecodeFuture(DecodeFuture&&) noexcept = default;
    DecodeFuture& operator=(DecodeFuture&&) = delete;
    ~DecodeFuture();
    zub_async::Poll<zub_base::Result<Bitmap, ImageError>> poll(zub_async::Context& cx);

private:
    std::shared_ptr<Shared<Made, ImageError>> m_shared = std::make_shared<Shared<Made, ImageError>>();
    std::optional<zub_spec::SharedBytes> m_bytes;
    bool m_started = false;
};

class EncodeFuture {
public:
    EncodeFuture(Bitmap bitmap, ImageFormat format, EncodeOptions options)
        : m_bitmap(std::move(bitmap)), m_format(format), m_options(options)
    {
    }
    zub_async::Poll<zub_base::Result<Bytes, ImageError>> poll(zub_async::Context& cx);

private:
    Bitmap m_bitmap;
    ImageFormat m_format;
    EncodeOptions m_options;
    std::shared_ptr<Shared<Bytes, ImageError>> m_shared = std::make_shared<Shared<Bytes, ImageError>>();
    bool m_started = false;
};

class RenderBitmap {
public:
    RenderBitmap(zub_spec::DisplayList ops, double width, double height, double scale)
        : m_ops(std::move(ops)), m_width(width), m_height(height), m_scale(scale)
    {
    }
    RenderBitmap(RenderBitmap&&) noexcept = default;
    RenderBitmap& operator=(RenderBitmap&&) = delete;
    ~RenderBitmap();
    zub_async::Poll<zub_base::Result<Bitmap, ExportError>> poll(zub_async::Context& cx);

private:
    std::optional<zub_spec::DisplayList> m_ops;
    double m_width;
    double m_height;
    double m_scale;
    std::shared_ptr<Shared<Made, ExportError>> m_shared = std::make_shared<Shared<Made, ExportError>>();
    bool m_started = false;
};

class RenderPdf {
public:
    explicit RenderPdf(std::vector<PdfPage> pages, PdfInfo info = {})
        : m_pages(std::move(pages)), m_info(std::move(info))
    {
    }
    zub_async::Poll<zub_base::Result<Bytes, ExportError>> poll(zub_async::Context& cx);

private:
    std::optional<std::vector<PdfPage>> m_pages;
    PdfInfo m_info;
    std::shared_ptr<Shared<Bytes, ExportError>> m_shared = std::make_shared<Shared<Bytes, ExportError>>();
    bool m_started = false;
};

DecodeFuture decode(zub_spec::SharedBytes bytes);
RenderBitmap render_bitmap(zub_spec::DisplayList ops, double width, double height, double scale);
// The information's title and author go into the document when present.
RenderPdf render_pdf(std::vector<PdfPage> pages, PdfInfo info = {});

// Whether a render would be accepted, without rendering: the error its future would give.
zub_base::Result<void, ExportError> admit_bitmap(double width, double height, double scale);
zub_base::Result<void, ExportError> admit_pdf(const std::vector<PdfPage>& pages);

// Which canvas exports the toolkit offers; asked of a free tree and then
// remembered, all false (and not remembered) while the tree is busy or absent.
struct CanvasExports {
    bool bitmap = false;
    bool pdf = false;
    bool png = false;
    friend bool operator==(const CanvasExports&, const CanvasExports&) = default;
};
CanvasExports canvas_exports();

zub_spec::Support support(zub_spec::Cap cap);
zub_spec::Support image_decode_support();
zub_spec::Support image_encode_support();
std::vector<ImageFormat> image_encode_formats();

// ---- Framework-internal: requests, their answers and the tree's lifetime

// Each answers the request's number.
std::uint64_t start_decode(zub_spec::SharedBytes bytes, Waiting<Made, ImageError> waiting);
std::uint64_t start_encode(BitmapId bitmap, ImageFormat format, EncodeOptions options,
                           Waiting<Bytes, ImageError> waiting);
std::uint64_t start_bitmap(zub_spec::DisplayList ops, double width, double height, double scale,
                           Waiting<Made, ExportError> waiting);
std::uint64_t start_pdf(std::vector<PdfPage> pages, PdfInfo info, Waiting<Bytes, ExportError> waiting);

// The pump's routes for the four answer events; an answer nobody waits for is dropped.
void resolve_image_decode(std::uint64_t request, zub_spec::DecodeResult result);
void resolve_image_encode(std::uint64_t request, zub_spec::EncodeResult result);
void resolve_bitmap_render(std::uint64_t request, zub_spec::BitmapResult result);
void resolve_pdf_render(std::uint64_t request, zub_spec::PdfResult result);

// Releases the bitmaps whose release waited for the tree; at the start of every pump cycle.
void flush_deferred_releases();
// Fails every outstanding request and forgets pending releases: the tree is going away.
void reset();

} // namespace zub_core::image
