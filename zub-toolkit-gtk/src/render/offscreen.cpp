// Bitmap exports painted on the off-screen pool and PDF exports made at once,
// both through the canvas's painter on Cairo image and PDF surfaces.

#include "offscreen.hpp"
#include "../owned.hpp"

#include <cairo-pdf.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <variant>

#include <fmt/core.h>

#include <zub_base/log.hpp>
#include <zub_process/ffi_guard.hpp>
#include <zub_spec/offscreen.hpp>

#include "../canvas.hpp"
#include "../images/bitmaps.hpp"
#include "../state.hpp"

namespace zub_toolkit_gtk {

namespace detail {

namespace {

std::vector<std::pair<FontKey, PangoFontDescription*>>& installed_fonts()
{
    thread_local std::vector<std::pair<FontKey, PangoFontDescription*>> fonts;
    return fonts;
}

FontKey key_of(const zub_spec::CanvasFont& font, double size)
{
    return { size, font.italic, font.family, font.weight };
}

zub_spec::ExportError failed(std::string text)
{
    return zub_spec::ExportError { zub_spec::ExportError::Failed { std::move(text) } };
}

} // namespace

const PangoFontDescription* offscreen_font(const zub_spec::CanvasFont& font, double size)
{
    auto& fonts = installed_fonts();
    if (fonts.empty())
        return nullptr;
    FontKey key = key_of(font, size);
    for (const auto& [k, desc] : fonts)
        if (k == key)
            return desc;
    return nullptr;
}

OffscreenResources OffscreenResources::collect(const std::vector<zub_spec::DrawOp>& ops)
{
    OffscreenResources r;
    for (const auto& op : ops) {
        if (const auto* image = std::get_if<zub_spec::draw::Image>(&op.op)) {
            bool seen = std::any_of(r.m_images.begin(), r.m_images.end(),
                                    [&](const auto& e) { return e.first == image->bitmap; });
            // A bitmap released before the export simply does not appear.
            if (cairo_surface_t* surface = seen ? nullptr : held_bitmap(image->bitmap))
                r.m_images.emplace_back(image->bitmap, cairo_surface_reference(surface));
        } else if (const auto* text = std::get_if<zub_spec::draw::Text>(&op.op)) {
            FontKey key = key_of(text->font, text->size);
            bool seen = std::any_of(r.m_fonts.begin(), r.m_fonts.end(), [&](const auto& e) { return e.first == key; });
            if (!seen)
                r.m_fonts.emplace_back(std::move(key), canvas_font(text->font, text->size));
        }
    }
    return r;
}

OffscreenResources::OffscreenResources(OffscreenResources&& other) noexcept
    : m_fonts(std::move(other.m_fonts)), m_images(std::move(other.m_images))
{
    other.m_fonts.clear();
    other.m_images.clear();
}

OffscreenResources::~OffscreenResources()
{
    for (auto& [key, desc] : m_fonts)
        pango_font_description_free(desc);
    for (auto& [id, surface] : m_images)
        cairo_surface_destroy(static_cast<cairo_surface_t*>(surface));
}

namespace {
// What this thread's paint inserted, so that removal leaves the rest alone.
thread_local std::vector<std::uint64_t> inserted_images;
thread_local std::size_t fonts_before = 0;
} // namespace

void OffscreenResources::install()
{
    fonts_before = installed_fonts().size();
    for (const auto& font : m_fonts)
        installed_fonts().push_back(font);
    inserted_images.clear();
    for (const auto& [id, surface] : m_images) {
        // Run on the main thread (no painting thread), the entries are already there.
        if (held_bitmap(id) == surface)
            continue;
        hold_bitmap(id, cairo_surface_reference(static_cast<cairo_surface_t*>(surface)));
        inserted_images.push_back(id);
    }
}

void OffscreenResources::remove()
{
    installed_fonts().resize(fonts_before);
    for (std::uint64_t id : inserted_images)
        drop_bitmap(id);
    inserted_images.clear();
}

} // namespace detail

using namespace detail;

namespace {

struct Painted {
    OwnedSurface surface;
    zub_spec::PixelSize pixels;
};
using PaintOutcome = std::variant<Painted, zub_spec::ExportError>;

PaintOutcome paint_bitmap(OffscreenResources& resources, const std::vector<zub_spec::DrawOp>& ops, double width,
                          double height, double scale)
{
    auto started = std::chrono::steady_clock::now();
    zub_spec::PixelSize pixels = zub_spec::export_pixels(width, height, scale);
    PaintOutcome outcome = failed(fmt::format("Cairo refused a {}x{} image surface", pixels.width, pixels.height));
    if (pixels.width == 0 || pixels.height == 0 || pixels.width > 32767 || pixels.height > 32767)
        return outcome;
    resources.with_installed([&] {
        OwnedSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pixels.width),
                                                        static_cast<int>(pixels.height)));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
            return;
        cairo_status_t status = CAIRO_STATUS_SUCCESS;
        {
            OwnedCairo cr(cairo_create(surface.get()));
            cairo_scale(cr.get(), scale, scale);
            paint_ops(cr.get(), ops);
            status = cairo_status(cr.get());
        }
        cairo_surface_flush(surface.get());
        if (status != CAIRO_STATUS_SUCCESS) {
            outcome = failed(fmt::format("Cairo could not paint the drawing: {}", cairo_status_to_string(status)));
            return;
        }
        outcome = Painted { std::move(surface), pixels };
    });
    if (zub_base::log::enabled(zub_base::log::Level::Debug)) {
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        ZUB_DEBUG(LOG_TARGET, "zub-toolkit-gtk: bitmap {}x{} painted in {:.1f} ms ({} ops)", width * scale,
                  height * scale, ms, ops.size());
    }
    return outcome;
}

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length)
{
    auto* out = static_cast<zub_spec::Bytes*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

zub_spec::PdfResult make_pdf(const std::vector<zub_spec::PdfPage>& pages, const zub_spec::PdfInfo& info)
{
    if (pages.empty())
        return zub_spec::ExportError { zub_spec::ExportError::Empty {} };
    zub_spec::Bytes bytes;
    // The first page's size is the document's; each page then takes its own.
    OwnedSurface surface(cairo_pdf_surface_create_for_stream(append_bytes, &bytes, pages[0].width, pages[0].height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return failed(std::string("Cairo refused the document: ")
                      + cairo_status_to_string(cairo_surface_status(surface.get())));
    if (info.title)
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, info.title->c_str());
    if (info.author)
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, info.author->c_str());
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    {
        OwnedCairo cr(cairo_create(surface.get()));
        for (const auto& page : pages) {
            cairo_pdf_surface_set_size(surface.get(), page.width, page.height);
            if (page.ops)
                paint_ops(cr.get(), *page.ops);
            cairo_show_page(cr.get());
        }
        status = cairo_status(cr.get());
    }
    // The document is written out before the bytes are handed back.
    cairo_surface_finish(surface.get());
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface.get());
    surface.reset();
    if (status != CAIRO_STATUS_SUCCESS)
        return failed(fmt::format("Cairo could not write the document: {}", cairo_status_to_string(status)));
    return bytes;
}

} // namespace

void Gtk::render_bitmap(std::uint64_t request, zub_spec::DisplayList ops, double width, double height, double scale)
{
    auto list = ops ? std::move(ops) : std::make_shared<const std::vector<zub_spec::DrawOp>>();
    auto resources = std::make_shared<OffscreenResources>(OffscreenResources::collect(*list));
    zub_spec::offscreen::spawn([request, list = std::move(list), resources, width, height, scale]() mutable {
        auto outcome = std::make_shared<PaintOutcome>(zub_process::ffi_guard::contain(
            PaintOutcome { failed("the offscreen painter panicked") },
            [&] { return paint_bitmap(*resources, *list, width, height, scale); }));
        list.reset();
        // Delivered on the main thread, also when the paint ran there.
        add_idle([request, scale, outcome, resources = std::move(resources)] {
            if (auto* painted = std::get_if<Painted>(outcome.get())) {
                zub_spec::BitmapInfo info { { static_cast<double>(painted->pixels.width),
                                              static_cast<double>(painted->pixels.height) },
                                            scale, std::nullopt, true };
                keep_bitmap(request, painted->surface.release(), info);
                emit(zub_spec::NodeId::none(), zub_spec::events::BitmapRendered { request, info });
            } else {
                emit(zub_spec::NodeId::none(),
                     zub_spec::events::BitmapRendered { request, std::get<zub_spec::ExportError>(*outcome) });
            }
        });
    });
}

void Gtk::render_pdf(std::uint64_t request, const std::vector<zub_spec::PdfPage>& pages, const zub_spec::PdfInfo& info)
{
    emit(zub_spec::NodeId::none(), zub_spec::events::PdfRendered { make_pdf(pages, info), request });
}

} // namespace zub_toolkit_gtk
