#include <zub_pieces/canvas/output.hpp>

#include <memory>

namespace zub_pieces::canvas {

namespace image = zub_core::image;

namespace {

zub_spec::DisplayList share(std::vector<zub_spec::DrawOp> ops)
{
    return std::make_shared<const std::vector<zub_spec::DrawOp>>(std::move(ops));
}

// Owns the render it awaits, so the drawing may go before the task is polled.
zub_async::Task<PngResult> encode_rendered(image::RenderBitmap render)
{
    zub_base::Result<image::Bitmap, zub_spec::ExportError> bitmap = co_await std::move(render);
    if (bitmap.is_error())
        co_return zub_base::Err { PngError { bitmap.error() } };
    zub_base::Result<zub_spec::Bytes, zub_spec::ImageError> png
        = co_await bitmap.value().encode(zub_spec::ImageFormat::Png);
    if (png.is_error())
        co_return zub_base::Err { PngError { png.error() } };
    co_return std::move(png).value();
}

} // namespace

image::RenderBitmap Drawing::to_bitmap(double scale) const
{
    return image::render_bitmap(share(ops), width, height, scale);
}

zub_async::Task<PngResult> Drawing::to_png(double scale) const
{
    return encode_rendered(to_bitmap(scale));
}

PdfDocument Drawing::to_pdf() const
{
    return PdfDocument {}.page(*this);
}

PdfDocument PdfDocument::page(Drawing drawing) &&
{
    pages.push_back(std::move(drawing));
    return std::move(*this);
}

image::RenderPdf PdfDocument::render() &&
{
    std::vector<zub_spec::PdfPage> out;
    out.reserve(pages.size());
    for (auto& p : pages)
        out.push_back(zub_spec::PdfPage { share(std::move(p.ops)), p.width, p.height });
    return image::render_pdf(std::move(out), std::move(info));
}

} // namespace zub_pieces::canvas
