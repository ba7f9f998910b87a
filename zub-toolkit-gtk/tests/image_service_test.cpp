// The backend's image operations and off-screen exports: bitmaps held under
// their request's number, their descriptions, encoding, release, bitmaps
// painted on the painting pool and PDF documents with their information.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <zub_base/g_object.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_spec/draw_op.hpp>
#include <zub_toolkit_gtk/gtk.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "canvas.hpp"
#include "codec.hpp"
#include "image_fixtures.hpp"
#include "images/bitmaps.hpp"
#include "internal.hpp"
#include "render/offscreen.hpp"

namespace zub_toolkit_gtk {
namespace {

using zub_geometry::Color;
using zub_spec::BitmapInfo;
using zub_spec::DrawOp;
using zub_spec::ImageError;
using zub_spec::ImageFormat;
using zub_spec::NodeId;
namespace ev = zub_spec::events;
namespace draw = zub_spec::draw;

struct Images : ::testing::Test {
    Gtk gtk;
    testing::EventLog log;
    void SetUp() override { gtk.set_event_sink(log.sink()); }
    void TearDown() override { gtk.set_event_sink(nullptr); }

    template <class T>
    std::optional<T> answer(std::uint64_t request)
    {
        std::optional<T> found;
        testing::pump_until([&] {
            for (const auto& e : log.template all<T>())
                if (e.request == request)
                    found = e;
            return found.has_value();
        });
        return found;
    }
};

zub_spec::SharedBytes shared(testing::Bytes bytes)
{
    return std::make_shared<const zub_spec::Bytes>(std::move(bytes));
}

std::array<int, 4> pixel_of(zub_spec::BitmapId id, std::uint32_t x, std::uint32_t y)
{
    auto view = detail::view_of(detail::held_bitmap(id));
    if (!view.data || x >= view.width || y >= view.height)
        return { -1, -1, -1, -1 };
    auto p = images::detail::straight_rgba(view, x, y);
    return { p[0], p[1], p[2], p[3] };
}

DrawOp fill_all(double w, double h, Color c)
{
    return { draw::Fill { { zub_spec::shape::Rect { { 0, 0, w, h } } }, c } };
}

zub_spec::DisplayList list(std::vector<DrawOp> ops)
{
    return std::make_shared<const std::vector<DrawOp>>(std::move(ops));
}

TEST_F(Images, DecodedBitmapsAreHeldDescribedEncodedAndReleased)
{
    gtk.decode_image(5, shared(testing::pixbuf_encoded("png", 16, 16, testing::pattern, { { "x-dpi", "144" }, { "y-dpi", "144" } })));
    // Answered before the call returns.
    ASSERT_EQ(log.all<ev::ImageDecoded>().size(), 1u);
    const BitmapInfo png_info { { 16, 16 }, 1, ImageFormat::Png, true };
    EXPECT_EQ(log.all<ev::ImageDecoded>()[0], (ev::ImageDecoded { 5, png_info }));
    EXPECT_EQ(gtk.image_info(5), png_info);
    ASSERT_TRUE(gtk.image_properties(5).dpi);
    EXPECT_NEAR(*gtk.image_properties(5).dpi, 144, 0.05);
    EXPECT_EQ(pixel_of(5, 12, 12), (std::array<int, 4> { 255, 255, 255, 255 }));

    // Bytes nothing reads leave the registry as it was.
    gtk.decode_image(6, shared({ 'n', 'o', 'p', 'e' }));
    EXPECT_EQ(log.all<ev::ImageDecoded>().back(), (ev::ImageDecoded { 6, ImageError::Undecodable }));
    EXPECT_EQ(gtk.image_info(6), std::nullopt);
    EXPECT_EQ(gtk.image_info(5), png_info);

    // An icon decodes, but its magic names no format.
    gtk.decode_image(7, shared(testing::ico_of_png(testing::pixbuf_encoded("png", 16, 16, testing::pattern))));
    EXPECT_EQ(gtk.image_info(7), (BitmapInfo { { 16, 16 }, 1, std::nullopt, true }));

    // An image view shows a held bitmap.
    auto texture = zub_base::adopt_object(detail::texture_for(zub_spec::ImageSource::decoded(5)));
    ASSERT_TRUE(texture);
    EXPECT_EQ(gdk_texture_get_width(texture.get()), 16);

    EXPECT_EQ(gtk.encode_formats(), images::encode_formats());
    gtk.encode_image(8, 5, ImageFormat::Png, {});
    auto encoded = log.all<ev::ImageEncoded>();
    ASSERT_EQ(encoded.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<zub_spec::Bytes>(encoded[0].result));
    auto again = images::decode(std::get<zub_spec::Bytes>(encoded[0].result));
    ASSERT_TRUE(again.is_ok());
    EXPECT_EQ(again.value().pixels.data, images::decode(testing::pixbuf_encoded("png", 16, 16, testing::pattern)).value().pixels.data);

    gtk.encode_image(9, 5, ImageFormat::Webp, {});
    EXPECT_EQ(log.all<ev::ImageEncoded>().back(), (ev::ImageEncoded { ImageError::UnsupportedFormat, 9 }));

    gtk.release_image(5);
    gtk.release_image(5); // nothing the second time
    EXPECT_EQ(gtk.image_info(5), std::nullopt);
    EXPECT_EQ(gtk.image_properties(5), zub_spec::ImageProperties {});
    EXPECT_EQ(detail::texture_for(zub_spec::ImageSource::decoded(5)), nullptr);
    gtk.encode_image(10, 5, ImageFormat::Png, {});
    EXPECT_EQ(log.all<ev::ImageEncoded>().back(), (ev::ImageEncoded { ImageError::Released, 10 }));
}

TEST_F(Images, AMaximumSizeScalesDownKeepingTheAspectAndNeverEnlarges)
{
    struct Case {
        const char* why;
        std::uint32_t width, height;
        zub_geometry::Size max;
        std::uint32_t out_width, out_height;
    };
    const Case cases[] = {
        { "wide, held to the width", 400, 100, { 100, 100 }, 100, 25 },
        { "tall, held to the height", 100, 400, { 1000, 50 }, 13, 50 },
        { "smaller than the maximum", 400, 100, { 800, 800 }, 400, 100 },
        { "exactly the maximum", 64, 32, { 64, 32 }, 64, 32 },
        { "a maximum under a pixel still gives one", 40, 10, { 1, 1 }, 1, 1 },
    };
    std::uint64_t request = 100;
    for (const auto& c : cases) {
        auto png = testing::pixbuf_encoded("png", c.width, c.height, testing::pattern);
        gtk.decode_image(request, shared(png));
        gtk.encode_image(request + 1, request, ImageFormat::Png, { .max_size = c.max });
        auto encoded = log.all<ev::ImageEncoded>().back();
        ASSERT_EQ(encoded.request, request + 1) << c.why;
        ASSERT_TRUE(std::holds_alternative<zub_spec::Bytes>(encoded.result)) << c.why;
        auto decoded = images::decode(std::get<zub_spec::Bytes>(encoded.result));
        ASSERT_TRUE(decoded.is_ok()) << c.why;
        EXPECT_EQ(decoded.value().pixels.width, c.out_width) << c.why;
        EXPECT_EQ(decoded.value().pixels.height, c.out_height) << c.why;
        EXPECT_EQ(gtk.image_info(request)->pixels, (zub_geometry::Size { double(c.width), double(c.height) }))
            << c.why << ": the held bitmap keeps its size";
        gtk.release_image(request);
        request += 2;
    }
}

TEST_F(Images, AnOversizedImageIsRefused)
{
    auto huge = testing::png_claiming(testing::pixbuf_encoded("png", 16, 16, testing::pattern), 100000, 100000);
    gtk.decode_image(11, shared(huge));
    EXPECT_EQ(log.all<ev::ImageDecoded>().back(), (ev::ImageDecoded { 11, ImageError::Undecodable }));
    EXPECT_EQ(gtk.image_info(11), std::nullopt);
}

TEST_F(Images, NamedImagesAreDecodedFromTheFilesTheirLookupFound)
{
    zub_base::testing::TempDir dir("zub-named-images");
    zub_base::testing::ScopedEnv svg_root("ZUB_VECTOR_SVG_ROOT", dir.path().c_str());
    zub_base::testing::ScopedEnv image_root("ZUB_IMAGE_ROOT", dir.path().c_str());
    zub_base::testing::write_text(dir.path() / "star.svg",
                                  "<svg xmlns='http://www.w3.org/2000/svg' width='12' height='10'>"
                                  "<rect width='12' height='10' fill='red'/></svg>");
    auto png = testing::pixbuf_encoded("png", 7, 5, testing::pattern);
    zub_base::testing::write_text(dir.path() / "photo.png", std::string(png.begin(), png.end()));
    zub_base::testing::write_text(dir.path() / "broken.png", "not an image");

    const struct {
        const char* name;
        int width; // 0: no texture
        int height;
    } cases[] = { { "star", 12, 10 }, { "photo", 7, 5 }, { "broken", 0, 0 }, { "missing", 0, 0 } };
    for (const auto& c : cases) {
        auto texture = zub_base::adopt_object(detail::texture_for(zub_spec::ImageSource::named(c.name)));
        if (c.width == 0) {
            EXPECT_FALSE(texture) << c.name;
            continue;
        }
        ASSERT_TRUE(texture) << c.name;
        EXPECT_EQ(gdk_texture_get_width(texture.get()), c.width) << c.name;
        EXPECT_EQ(gdk_texture_get_height(texture.get()), c.height) << c.name;
    }
}

// The first pixel of a texture as red, green, blue, alpha.
std::array<int, 4> first_pixel(GdkTexture* texture)
{
    std::vector<guchar> pixels(static_cast<std::size_t>(gdk_texture_get_width(texture))
                               * gdk_texture_get_height(texture) * 4);
    gdk_texture_download(texture, pixels.data(), static_cast<std::size_t>(gdk_texture_get_width(texture)) * 4);
    // Premultiplied BGRA in memory; these are opaque.
    return { pixels[2], pixels[1], pixels[0], pixels[3] };
}

TEST_F(Images, AVectorIsDrawnFromTheRasterRenderedBesideItUnlessThatIsOlder)
{
    zub_base::testing::TempDir dir("zub-vector-rasters");
    zub_base::testing::ScopedEnv svg_root("ZUB_VECTOR_SVG_ROOT", dir.path().c_str());
    const std::string red_svg = "<svg xmlns='http://www.w3.org/2000/svg' width='12' height='10'>"
                                "<rect width='12' height='10' fill='#ff0000'/></svg>";
    auto blue = testing::pixbuf_encoded("png", 12, 10, [](std::uint32_t, std::uint32_t) {
        return testing::Rgba { 0, 0, 255, 255 };
    });
    const std::string blue_png(blue.begin(), blue.end());
    enum class Raster { None, Newer, Older, Broken };
    const struct {
        const char* name;
        Raster raster;
        std::array<int, 4> drawn;
    } cases[] = {
        { "vector alone", Raster::None, { 255, 0, 0, 255 } },
        { "raster newer than the vector", Raster::Newer, { 0, 0, 255, 255 } },
        { "raster older than the vector", Raster::Older, { 255, 0, 0, 255 } },
        { "raster that does not decode", Raster::Broken, { 255, 0, 0, 255 } },
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string name = "icon" + std::to_string(n++);
        auto svg = dir.path() / (name + ".svg");
        auto png = dir.path() / (name + ".png");
        zub_base::testing::write_text(svg, red_svg);
        if (c.raster != Raster::None)
            zub_base::testing::write_text(png, c.raster == Raster::Broken ? std::string("not an image") : blue_png);
        if (c.raster == Raster::Older)
            std::filesystem::last_write_time(png, std::filesystem::last_write_time(svg) - std::chrono::seconds(10));
        auto texture = zub_base::adopt_object(detail::texture_for(zub_spec::ImageSource::named(name)));
        ASSERT_TRUE(texture) << c.name;
        EXPECT_EQ(gdk_texture_get_width(texture.get()), 12) << c.name;
        EXPECT_EQ(gdk_texture_get_height(texture.get()), 10) << c.name;
        EXPECT_EQ(first_pixel(texture.get()), c.drawn) << c.name;
    }
}

TEST_F(Images, ThemedSymbolsAreDrawnFromTheThemesRastersAtSizesBetweenThem)
{
    // The theme holds these as rasters at 16 and 24 pixels and as vectors for
    // any size: none of them may need an SVG renderer at the buttons' 20.
    using S = zub_spec::Symbol;
    for (S symbol : { S::Back, S::Forward, S::Refresh, S::Home, S::More, S::Add, S::Bookmark, S::Share, S::Close }) {
        for (int size : { 16, 20, 24 }) {
            auto icon = zub_base::adopt_object(detail::icon_paintable(zub_spec::Icon { symbol }, size));
            ASSERT_TRUE(icon && GTK_IS_ICON_PAINTABLE(icon.get())) << *detail::symbol_icon_name(symbol);
            auto file = zub_base::adopt_object(gtk_icon_paintable_get_file(GTK_ICON_PAINTABLE(icon.get())));
            ASSERT_TRUE(file);
            g_autofree char* path = g_file_get_path(file.get());
            EXPECT_TRUE(g_str_has_suffix(path, ".png")) << path << " at " << size;
            EXPECT_GE(gdk_paintable_get_intrinsic_width(icon.get()), size) << path;
        }
    }
}

TEST_F(Images, BitmapExportsArePaintedOffTheMainThread)
{
    // Scale 2: a 100 × 50 point drawing is 200 × 100 pixels.
    gtk.render_bitmap(20, list({ fill_all(100, 50, { 1, 0, 0, 1 }) }), 100, 50, 2);
    EXPECT_TRUE(log.all<ev::BitmapRendered>().empty()) << "answered later";
    auto red = answer<ev::BitmapRendered>(20);
    ASSERT_TRUE(red);
    const BitmapInfo info { { 200, 100 }, 2, std::nullopt, true };
    EXPECT_EQ(red->result, zub_spec::BitmapResult(info));
    EXPECT_EQ(gtk.image_info(20), info);
    EXPECT_EQ(pixel_of(20, 199, 99), (std::array<int, 4> { 255, 0, 0, 255 }));

    // The same identifier again replaces the bitmap once painted.
    gtk.render_bitmap(20, list({ fill_all(10, 10, { 0, 0, 1, 1 }) }), 10, 10, 1);
    testing::pump_until([&] { return log.all<ev::BitmapRendered>().size() == 2; });
    EXPECT_EQ(gtk.image_info(20), (BitmapInfo { { 10, 10 }, 1, std::nullopt, true }));
    EXPECT_EQ(pixel_of(20, 5, 5), (std::array<int, 4> { 0, 0, 255, 255 }));

    // No operations: a transparent bitmap of the asked size.
    gtk.render_bitmap(21, nullptr, 3.5, 2, 1);
    auto empty = answer<ev::BitmapRendered>(21);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->result, zub_spec::BitmapResult(BitmapInfo { { 4, 2 }, 1, std::nullopt, true }));
    EXPECT_EQ(pixel_of(21, 3, 1), (std::array<int, 4> { 0, 0, 0, 0 }));

    // A drawing of no pixels fails at the surface.
    gtk.render_bitmap(22, nullptr, 0, 10, 1);
    auto none = answer<ev::BitmapRendered>(22);
    ASSERT_TRUE(none);
    ASSERT_TRUE(std::holds_alternative<zub_spec::ExportError>(none->result));
    EXPECT_EQ(std::get<zub_spec::ExportError>(none->result).message(), "rendering failed: Cairo refused a 0x10 image surface");
}

TEST_F(Images, ExportsDrawHeldBitmapsAndTextWithResolvedFonts)
{
    gtk.decode_image(30, shared(testing::pixbuf_encoded("png", 16, 16, testing::pattern)));
    DrawOp image { draw::Image { std::nullopt, 30, { 0, 0, 16, 16 }, 1 } };
    DrawOp released { draw::Image { std::nullopt, 31, { 0, 0, 16, 16 }, 1 } };
    gtk.render_bitmap(32, list({ image, released }), 16, 16, 1);
    auto drawn = answer<ev::BitmapRendered>(32);
    ASSERT_TRUE(drawn);
    ASSERT_TRUE(std::holds_alternative<BitmapInfo>(drawn->result)) << "a released bitmap draws nothing";
    EXPECT_EQ(pixel_of(32, 4, 12), (std::array<int, 4> { 0, 0, 255, 255 }));
    EXPECT_EQ(pixel_of(32, 0, 0), (std::array<int, 4> { 0, 0, 0, 0 }));

    auto text = [](zub_spec::CanvasFont font) {
        return DrawOp { draw::Text { "Hi", std::move(font), 4, 4, 24, { 0, 0, 0, 1 }, {} } };
    };
    zub_spec::CanvasFont regular {}, bold { std::nullopt, false, zub_spec::FontWeight::Bold };
    std::vector<DrawOp> texts = { text(regular), text(regular), text(bold), image, image };
    auto resources = detail::OffscreenResources::collect(texts);
    EXPECT_EQ(resources.font_count(), 2u) << "one font per distinct size, style, family and weight";
    EXPECT_EQ(resources.image_count(), 1u);

    gtk.render_bitmap(33, list({ fill_all(60, 40, { 1, 1, 1, 1 }), text(bold) }), 60, 40, 1);
    ASSERT_TRUE(answer<ev::BitmapRendered>(33));
    int dark = 0;
    for (std::uint32_t y = 0; y < 40; ++y)
        for (std::uint32_t x = 0; x < 60; ++x)
            dark += pixel_of(33, x, y)[0] < 100;
    EXPECT_GT(dark, 20) << "the text was painted";
    EXPECT_EQ(detail::offscreen_font(bold, 24), nullptr) << "the paint's fonts are gone with it";
}

std::string text_of(const zub_spec::Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(Images, PdfDocumentsCarryTheirPagesAndInformation)
{
    std::vector<zub_spec::PdfPage> pages = { { list({ fill_all(200, 100, { 1, 0, 0, 1 }) }), 200, 100 },
                                             { list({}), 300, 400 } };
    gtk.render_pdf(40, pages, { "Quarterly Report", "Zub Tests" });
    auto both = log.all<ev::PdfRendered>();
    ASSERT_EQ(both.size(), 1u) << "answered before the call returns";
    ASSERT_TRUE(std::holds_alternative<zub_spec::Bytes>(both[0].result));
    std::string pdf = text_of(std::get<zub_spec::Bytes>(both[0].result));
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_NE(pdf.find("/Title (Quarterly Report)"), std::string::npos);
    EXPECT_NE(pdf.find("/Author (Zub Tests)"), std::string::npos);
    EXPECT_EQ(count(pdf, "/Type /Page\n") + count(pdf, "/Type /Page "), 2u);
    EXPECT_NE(pdf.find("/MediaBox [ 0 0 200 100 ]"), std::string::npos);
    EXPECT_NE(pdf.find("/MediaBox [ 0 0 300 400 ]"), std::string::npos);

    gtk.render_pdf(41, { pages[0] }, { "Only a title", std::nullopt });
    std::string titled = text_of(std::get<zub_spec::Bytes>(log.all<ev::PdfRendered>().back().result));
    EXPECT_NE(titled.find("/Title (Only a title)"), std::string::npos);
    EXPECT_EQ(titled.find("/Author"), std::string::npos);

    gtk.render_pdf(42, {}, {});
    auto empty = log.all<ev::PdfRendered>().back();
    EXPECT_EQ(empty.request, 42u);
    ASSERT_TRUE(std::holds_alternative<zub_spec::ExportError>(empty.result));
    EXPECT_EQ(std::get<zub_spec::ExportError>(empty.result).message(), "the drawing has no size or the PDF has no pages");
}

} // namespace
} // namespace zub_toolkit_gtk
