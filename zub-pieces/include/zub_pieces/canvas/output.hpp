#pragma once

// Recorded drawings leaving the screen: as a bitmap, PNG bytes or a PDF.
// These only package the request; the image service paints on its painter
// threads and the answers arrive as futures awaited on the main thread.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <zub_async/task.hpp>
#include <zub_base/result.hpp>
#include <zub_core/image/image.hpp>
#include <zub_spec/draw_op.hpp>

namespace zub_pieces::canvas {

// The document information of a PDF: title and author, written when present.
using zub_spec::PdfInfo;

// A PNG export fails with the render's error or with the encoding's.
using PngError = std::variant<zub_spec::ExportError, zub_spec::ImageError>;
using PngResult = zub_base::Result<zub_spec::Bytes, PngError>;

struct PdfDocument;

// A recorded list with its size in points; exporting leaves it unchanged.
struct Drawing {
    std::vector<zub_spec::DrawOp> ops {};
    double width = 0;
    double height = 0;

    zub_core::image::RenderBitmap to_bitmap(double scale) const;
    zub_async::Task<PngResult> to_png(double scale) const;
    PdfDocument to_pdf() const;
};

struct PdfDocument {
    std::vector<Drawing> pages {};
    PdfInfo info {};

    PdfDocument page(Drawing drawing) &&;
    // The pages in order, each at its drawing's size.
    zub_core::image::RenderPdf render() &&;
};

} // namespace zub_pieces::canvas
