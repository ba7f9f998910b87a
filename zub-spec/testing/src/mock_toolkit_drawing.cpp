// The recording toolkit's images, snapshots, printing, text and appearance.

#include <zub_spec/testing/mock_toolkit.hpp>

#include <algorithm>

#include <fmt/format.h>

#include <zub_base/quote.hpp>
#include <zub_base/utf8.hpp>

namespace zub_spec::testing {

// ---- Images, rendering, snapshots

void MockToolkit::decode_image(std::uint64_t request, SharedBytes bytes)
{
    record("decode_image", nullptr, NodeId::none(), std::to_string(request));
    std::span<const std::uint8_t> data;
    if (bytes)
        data = *bytes;
    auto format = sniff_format(data);
    auto size = image_dimensions(data);
    if (!format || !size || size->width == 0 || size->height == 0) {
        later(NodeId::none(), events::ImageDecoded { request, ImageError::Undecodable });
        return;
    }
    BitmapInfo info {
        { static_cast<double>(size->width), static_cast<double>(size->height) }, 1, format, *format != ImageFormat::Jpeg
    };
    // The request identifier names the decoded bitmap.
    m_bitmaps.insert_or_assign(request, info);
    later(NodeId::none(), events::ImageDecoded { request, info });
}

std::optional<BitmapInfo> MockToolkit::image_info(BitmapId bitmap)
{
    record("image_info", nullptr, NodeId::none(), std::to_string(bitmap));
    auto it = m_bitmaps.find(bitmap);
    if (it == m_bitmaps.end())
        return std::nullopt;
    return it->second;
}

ImageProperties MockToolkit::image_properties(BitmapId bitmap)
{
    record("image_properties", nullptr, NodeId::none(), std::to_string(bitmap));
    auto it = m_bitmaps.find(bitmap);
    if (it == m_bitmaps.end() || it->second.scale <= 0)
        return {};
    return { 72 * it->second.scale, {} };
}

void MockToolkit::encode_image(std::uint64_t request, BitmapId bitmap, ImageFormat format, const EncodeOptions&)
{
    record("encode_image", nullptr, NodeId::none(), fmt::format("{} {}", bitmap, debug_text(format)));
    if (!m_bitmaps.contains(bitmap)) {
        later(NodeId::none(), events::ImageEncoded { ImageError::Released, request });
        return;
    }
    if (std::find(m_encode_formats.begin(), m_encode_formats.end(), format) == m_encode_formats.end()) {
        later(NodeId::none(), events::ImageEncoded { ImageError::UnsupportedFormat, request });
        return;
    }
    // Just the format's signature: enough for a caller to sniff what it got.
    static constexpr std::string_view signatures[]
        = { "\x89PNG\r\n\x1A\n", "\xFF\xD8\xFF", "RIFF", "GIF89a", "BM", std::string_view("II*\0", 4), "ftyp" };
    auto sig = signatures[static_cast<std::size_t>(format)];
    later(NodeId::none(), events::ImageEncoded { Bytes(sig.begin(), sig.end()), request });
}

std::vector<ImageFormat> MockToolkit::encode_formats()
{
    record("encode_formats", nullptr);
    return m_encode_formats;
}

void MockToolkit::release_image(BitmapId bitmap)
{
    record("release_image", nullptr, NodeId::none(), std::to_string(bitmap));
    m_bitmaps.erase(bitmap);
}

void MockToolkit::render_bitmap(std::uint64_t request, DisplayList, double width, double height, double scale)
{
    record("render_bitmap", nullptr, NodeId::none(), std::to_string(request));
    auto pixels = export_pixels(width, height, scale);
    if (pixels.width == 0 || pixels.height == 0) {
        later(NodeId::none(), events::BitmapRendered { request, ExportError { ExportError::Empty {} } });
        return;
    }
    if (pixels.width > m_max_render_side || pixels.height > m_max_render_side) {
        later(
            NodeId::none(),
            events::BitmapRendered { request, ExportError { ExportError::TooLarge { pixels.width, pixels.height } } });
        return;
    }
    BitmapInfo info {
        { static_cast<double>(pixels.width), static_cast<double>(pixels.height) }, scale, std::nullopt, true
    };
    m_bitmaps.insert_or_assign(request, info);
    later(NodeId::none(), events::BitmapRendered { request, info });
}

void MockToolkit::render_pdf(std::uint64_t request, const std::vector<PdfPage>& pages, const PdfInfo& info)
{
    std::string detail = fmt::format("{} pages", pages.size());
    if (info.title)
        detail += fmt::format(", title {}", zub_base::quoted_debug(*info.title));
    if (info.author)
        detail += fmt::format(", author {}", zub_base::quoted_debug(*info.author));
    record("render_pdf", nullptr, NodeId::none(), detail);
    bool empty = pages.empty()
        || std::any_of(pages.begin(), pages.end(), [](const PdfPage& p) { return !(p.width > 0) || !(p.height > 0); });
    if (empty) {
        later(NodeId::none(), events::PdfRendered { ExportError { ExportError::Empty {} }, request });
        return;
    }
    std::string doc = fmt::format("%PDF-1.4\n% {} pages\n%%EOF\n", pages.size());
    later(NodeId::none(), events::PdfRendered { Bytes(doc.begin(), doc.end()), request });
}

bool MockToolkit::window_image_support()
{
    record("window_image_support", nullptr);
    return false;
}

SnapshotResult MockToolkit::snapshot_of(const MockView& window)
{
    double scale = m_monitors.empty() ? 1 : m_monitors.front().scale;
    auto pixels = export_pixels(window.window->frame.width, window.window->frame.height, scale);
    std::size_t length = std::size_t { pixels.width } * pixels.height * 4;
    Bytes rgba(length);
    if (m_snapshot_painter)
        m_snapshot_painter(pixels.width, pixels.height, rgba);
    auto made
        = NativeSnapshot::make(pixels.width, pixels.height, scale, std::make_shared<const Bytes>(std::move(rgba)));
    if (made.is_error())
        return zub_base::Err { made.error().message() };
    return made.release_value();
}

SnapshotResult MockToolkit::snapshot_window()
{
    record("snapshot_window", nullptr);
    auto key = key_window();
    if (!key)
        return zub_base::Err { std::string(NO_WINDOW_CONTENT) };
    return snapshot_of(view(*key));
}

SnapshotResult MockToolkit::snapshot_window_of(const Handle& handle)
{
    record("snapshot_window_of", &handle);
    auto* v = live_window(handle);
    if (!v)
        return zub_base::Err { std::string(NO_WINDOW_CONTENT) };
    return snapshot_of(*v);
}

SnapshotResult MockToolkit::snapshot_window_chrome()
{
    record("snapshot_window_chrome", nullptr);
    return snapshot_window();
}

// ---- Text, fonts and appearance

TextMetrics MockToolkit::measure_text(std::string_view text, const TextFont& font)
{
    record("measure_text", nullptr, NodeId::none(), std::string(text));
    if (m_text_metrics)
        return m_text_metrics(text, font);
    // A fixed-pitch estimate: half the size per character, 1.25 lines high.
    double size = 13;
    if (const auto* s = std::get_if<TextFontKind::System>(&font.kind.value))
        size = s->size;
    else if (const auto* n = std::get_if<TextFontKind::Named>(&font.kind.value))
        size = n->size;
    size = std::max(1.0, size * font.scale);
    double width = 0.5 * size * static_cast<double>(zub_base::utf8::code_point_count(text));
    double height = 1.25 * size;
    return { { 0, 0, width, height }, { width, height }, size, 0.7 * size };
}

std::vector<FontFamilyInfo> MockToolkit::font_families()
{
    record("font_families", nullptr);
    return m_families;
}

zub_geometry::Color MockToolkit::system_color(SystemColor role)
{
    record("system_color", nullptr);
    return system_color_fallback(role, m_dark ? Appearance::Dark : Appearance::Light);
}

bool MockToolkit::dark_mode()
{
    record("dark_mode", nullptr);
    return m_dark;
}

void MockToolkit::set_appearance(Appearance appearance)
{
    record("set_appearance", nullptr);
    m_appearance = appearance;
    if (appearance != Appearance::System)
        m_dark = appearance == Appearance::Dark;
}

bool MockToolkit::reduce_motion()
{
    record("reduce_motion", nullptr);
    return m_reduce_motion;
}

} // namespace zub_spec::testing
