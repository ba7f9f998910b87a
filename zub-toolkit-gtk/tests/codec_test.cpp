// Decoding and encoding of image bytes: each format's pixels, the pixel
// limit read from the header, broken input, properties and colour profiles.

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <lcms2.h>
#include <webp/encode.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <zub_base/g_object.hpp>

#include "codec.hpp"
#include "image_fixtures.hpp"

namespace zub_toolkit_gtk {
namespace {

using images::DecodeFailure;
using images::Limits;
using testing::Bytes;
using testing::Rgba;
using zub_spec::ImageFormat;

constexpr std::uint32_t SIDE = 16;

std::vector<Rgba> palette()
{
    return { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 }, { 255, 255, 255, 255 },
             { 0, 0, 0, 255 },   { 0, 0, 0, 255 },   { 0, 0, 0, 255 },   { 0, 0, 0, 255 } };
}

int quadrant_index(std::uint32_t x, std::uint32_t y, bool transparent_corner)
{
    if (transparent_corner && x == 0 && y == 0)
        return 7;
    return (x >= 8 ? 1 : 0) + (y >= 8 ? 2 : 0);
}

Bytes png_pattern() { return testing::pixbuf_encoded("png", SIDE, SIDE, testing::pattern); }

// Our own TIFF's width and height, the values of its first two directory entries.
Bytes tiff_claiming(Bytes tiff, std::uint32_t width, std::uint32_t height)
{
    std::uint32_t directory = tiff[4] | tiff[5] << 8 | tiff[6] << 16 | std::uint32_t { tiff[7] } << 24;
    for (int i = 0; i < 4; ++i) {
        tiff[directory + 2 + 8 + i] = static_cast<std::uint8_t>(width >> (8 * i));
        tiff[directory + 2 + 12 + 8 + i] = static_cast<std::uint8_t>(height >> (8 * i));
    }
    return tiff;
}

Bytes our_tiff()
{
    auto decoded = images::decode(png_pattern());
    return images::encode(images::view_of(decoded.value().pixels), ImageFormat::Tiff, std::nullopt).value();
}

struct Case {
    const char* name;
    std::function<Bytes()> bytes;
    bool alpha;
    int tolerance; // lossy formats
};

std::vector<Case> cases()
{
    auto gif = [](bool interlaced) {
        return [interlaced] {
            return testing::gif_encoded(SIDE, SIDE, [](std::uint32_t x, std::uint32_t y) { return quadrant_index(x, y, true); },
                                        palette(), true, interlaced);
        };
    };
    return {
        { "PNG with alpha", png_pattern, true, 0 },
        { "JPEG",
          [] {
              return testing::pixbuf_encoded("jpeg", SIDE, SIDE, testing::opaque_pattern, { { "quality", "100" } });
          },
          false, 12 },
        { "GIF with a transparent index", gif(false), true, 0 },
        { "interlaced GIF", gif(true), true, 0 },
        { "lossless WebP", [] { return testing::webp_lossless(SIDE, SIDE, testing::pattern); }, true, 0 },
        { "ICO holding a PNG", [] { return testing::ico_of_png(png_pattern()); }, true, 0 },
        { "ICO holding a bitmap", [] { return testing::pixbuf_encoded("ico", SIDE, SIDE, testing::pattern); }, true,
          0 },
        { "24-bit BMP", [] { return testing::pixbuf_encoded("bmp", SIDE, SIDE, testing::opaque_pattern); }, false, 0 },
        { "TIFF with alpha", [] { return testing::pixbuf_encoded("tiff", SIDE, SIDE, testing::pattern); }, true, 0 },
        { "run-length 8-bit BMP",
          [] {
              return testing::bmp_run_length(
                  8, SIDE, SIDE, [](auto x, auto y) { return quadrant_index(x, y, false); }, palette());
          },
          false, 0 },
        { "run-length 4-bit BMP",
          [] {
              return testing::bmp_run_length(
                  4, SIDE, SIDE, [](auto x, auto y) { return quadrant_index(x, y, false); }, palette());
          },
          false, 0 },
        { "animated WebP: its first frame",
          [] {
              auto second = [](std::uint32_t, std::uint32_t) { return Rgba { 10, 20, 30, 255 }; };
              return testing::webp_animation(SIDE, SIDE, { testing::pattern, second });
          },
          true, 0 },
    };
}

void expect_pattern(const images::Pixels& pixels, bool alpha, int tolerance, const std::string& name)
{
    ASSERT_EQ(pixels.width, SIDE) << name;
    ASSERT_EQ(pixels.height, SIDE) << name;
    EXPECT_EQ(pixels.has_alpha, alpha) << name;
    auto view = images::view_of(pixels);
    int wrong = 0;
    for (std::uint32_t y = 0; y < SIDE; ++y) {
        for (std::uint32_t x = 0; x < SIDE; ++x) {
            // A lossy coder blurs the quadrants' edges: only their inner pixels count.
            if (tolerance && (x % 8 == 0 || x % 8 == 7 || y % 8 == 0 || y % 8 == 7))
                continue;
            Rgba want = alpha ? testing::pattern(x, y) : testing::opaque_pattern(x, y);
            auto got = images::detail::straight_rgba(view, x, y);
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(got[c]) - int(want[c])) > tolerance && wrong++ < 3)
                    ADD_FAILURE() << name << " at (" << x << ", " << y << ") channel " << c << ": " << int(got[c])
                                  << " instead of " << int(want[c]);
        }
    }
}

TEST(ImageCodec, EachFormatDecodesToItsPixels)
{
    for (const auto& c : cases()) {
        Bytes bytes = c.bytes();
        auto decoded = images::decode(bytes);
        ASSERT_TRUE(decoded.is_ok()) << c.name;
        expect_pattern(decoded.value().pixels, c.alpha, c.tolerance, c.name);
        // Colours are premultiplied: the transparent corner holds no colour.
        if (c.alpha) {
            std::uint32_t corner;
            std::memcpy(&corner, decoded.value().pixels.data.data(), 4);
            EXPECT_EQ(corner, 0u) << c.name;
        }
    }
}

TEST(ImageCodec, ThePixelLimitIsReadFromTheHeaderBeforeDecoding)
{
    struct Claim {
        const char* name;
        std::function<Bytes()> exact; // 16 × 16
        std::function<Bytes()> huge;  // far beyond the limit; allocating it would fail the test
    };
    const std::vector<Claim> claims = {
        { "PNG", png_pattern, [] { return testing::png_claiming(png_pattern(), 100000, 100000); } },
        { "JPEG", [] { return testing::pixbuf_encoded("jpeg", SIDE, SIDE, testing::opaque_pattern); },
          [] {
              return testing::jpeg_claiming(testing::pixbuf_encoded("jpeg", SIDE, SIDE, testing::opaque_pattern), 65000,
                                            65000);
          } },
        { "GIF",
          [] {
              return testing::gif_encoded(
                  SIDE, SIDE, [](auto x, auto y) { return quadrant_index(x, y, false); }, palette(), false, false);
          },
          [] {
              return testing::gif_claiming(
                  testing::gif_encoded(
                      SIDE, SIDE, [](auto x, auto y) { return quadrant_index(x, y, false); }, palette(), false, false),
                  65535, 65535);
          } },
        { "WebP", [] { return testing::webp_lossless(SIDE, SIDE, testing::pattern); },
          [] { return testing::webp_claiming(testing::webp_lossless(SIDE, SIDE, testing::pattern), 16384, 16384); } },
        { "BMP", [] { return testing::pixbuf_encoded("bmp", SIDE, SIDE, testing::opaque_pattern); },
          [] {
              return testing::bmp_claiming(testing::pixbuf_encoded("bmp", SIDE, SIDE, testing::opaque_pattern), 100000,
                                           -100000);
          } },
        { "ICO", [] { return testing::ico_of_png(png_pattern()); },
          [] { return testing::ico_of_png(testing::png_claiming(png_pattern(), 100000, 100000)); } },
        { "TIFF", our_tiff, [] { return tiff_claiming(our_tiff(), 100000, 100000); } },
        { "run-length BMP",
          [] {
              return testing::bmp_run_length(
                  8, SIDE, SIDE, [](auto x, auto y) { return quadrant_index(x, y, false); }, palette());
          },
          [] {
              return testing::bmp_claiming(testing::bmp_run_length(
                                               8, SIDE, SIDE, [](auto, auto) { return 0; }, palette()),
                                           100000, 100000);
          } },
        { "animated WebP",
          [] {
              return testing::webp_animation(SIDE, SIDE, { testing::pattern, testing::opaque_pattern });
          },
          [] {
              // The canvas size, less one, in 24 bits each after the extended header's flags.
              Bytes b = testing::webp_animation(SIDE, SIDE, { testing::pattern, testing::opaque_pattern });
              for (std::size_t at : { 24u, 27u }) {
                  b[at] = 0xFF;
                  b[at + 1] = 0x3F;
                  b[at + 2] = 0;
              }
              return b;
          } },
    };
    for (const auto& c : claims) {
        Bytes exact = c.exact();
        EXPECT_TRUE(images::decode(exact, Limits { SIDE * SIDE }).is_ok()) << c.name << " at the limit";
        auto over = images::decode(exact, Limits { SIDE * SIDE - 1 });
        ASSERT_TRUE(over.is_error()) << c.name << " one pixel over the limit";
        EXPECT_EQ(over.error(), DecodeFailure::TooLarge) << c.name;
        auto huge = images::decode(c.huge());
        ASSERT_TRUE(huge.is_error()) << c.name;
        EXPECT_EQ(huge.error(), DecodeFailure::TooLarge) << c.name;
    }
}

TEST(ImageCodec, BrokenAndUnknownBytesAreUndecodable)
{
    Bytes png = png_pattern();
    Bytes jpeg = testing::pixbuf_encoded("jpeg", SIDE, SIDE, testing::opaque_pattern);
    Bytes ico_out_of_range = testing::ico_of_png(png);
    ico_out_of_range[18] = 0xF0; // the entry's offset past the end
    Bytes bmp_short = testing::pixbuf_encoded("bmp", SIDE, SIDE, testing::opaque_pattern);
    bmp_short.resize(bmp_short.size() - 40); // rows missing
    const std::vector<std::pair<const char*, Bytes>> inputs = {
        { "nothing", {} },
        { "text", { 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd' } },
        { "a PNG cut inside its header", Bytes(png.begin(), png.begin() + 30) },
        { "a PNG cut inside its pixels", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2)) },
        { "a JPEG cut after its header", Bytes(jpeg.begin(), jpeg.begin() + 200) },
        { "a PNG with a wrong header checksum",
          [&] {
              Bytes b = png;
              b[29] ^= 0xFF;
              return b;
          }() },
        { "an icon whose entry lies outside the bytes", ico_out_of_range },
        { "a bitmap whose rows are missing", bmp_short },
        { "a zero-size PNG", testing::png_claiming(png, 0, 16) },
        { "a TIFF with an empty directory", { 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0 } },
        { "a TIFF cut before its directory",
          [&] {
              // Our own TIFF: its directory follows the pixels.
              Bytes b = our_tiff();
              b.resize(8 + SIDE * SIDE * 2);
              return b;
          }() },
        { "a run-length BMP of 24 bits",
          [] {
              Bytes b = testing::bmp_run_length(
                  8, SIDE, SIDE, [](auto, auto) { return 0; }, palette());
              b[28] = 24;
              return b;
          }() },
        { "a run-length BMP stored top-down",
          [] {
              Bytes b = testing::bmp_run_length(
                  8, SIDE, SIDE, [](auto, auto) { return 0; }, palette());
              b[22] = b[23] = b[24] = b[25] = 0xFF; // height -1
              return b;
          }() },
        { "an animated WebP cut after its first frame's header",
          [] {
              Bytes b = testing::webp_animation(SIDE, SIDE, { testing::pattern, testing::opaque_pattern });
              b.resize(60);
              return b;
          }() },
    };
    for (const auto& [name, bytes] : inputs) {
        auto decoded = images::decode(bytes);
        ASSERT_TRUE(decoded.is_error()) << name;
        EXPECT_EQ(decoded.error(), DecodeFailure::Undecodable) << name;
    }
}

// Hand-written codes of a 6 × 2 image, bottom row first, palette 0 red, 1 green, 2 blue.
TEST(ImageCodec, RunLengthBitmapsFollowTheirRunsLiteralsAndJumps)
{
    const std::vector<Rgba> colours = { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 } };
    constexpr Rgba R { 255, 0, 0, 255 }, G { 0, 255, 0, 255 }, B { 0, 0, 255, 255 }, NONE { 0, 0, 0, 0 };
    struct Case {
        const char* why;
        int bits;
        Bytes codes;
        std::array<Rgba, 12> want; // the top row, then the bottom row
        bool alpha;
    };
    const Case cases[] = {
        { "runs, then a literal stretch padded to an even length",
          8,
          { 2, 0, 0, 3, 1, 2, 1, 0, 1, 2, 0, 0, 6, 2, 0, 1 },
          { B, B, B, B, B, B, /* bottom */ R, R, G, B, G, B },
          false },
        { "a jump over pixels, which stay transparent",
          8,
          { 1, 1, 0, 2, 2, 1, 2, 2, 0, 1 },
          { NONE, NONE, NONE, B, B, NONE, /* bottom */ G, NONE, NONE, NONE, NONE, NONE },
          true },
        { "a run longer than its row is cut at the row's end",
          8,
          { 9, 2, 0, 0, 6, 1, 0, 1 },
          { G, G, G, G, G, G, /* bottom */ B, B, B, B, B, B },
          false },
        { "an image that ends early",
          8,
          { 6, 0, 0, 1 },
          { NONE, NONE, NONE, NONE, NONE, NONE, /* bottom */ R, R, R, R, R, R },
          true },
        { "four bits: runs alternate two indices, literals hold two a byte",
          4,
          { 6, 0x01, 0, 0, 0, 3, 0x21, 0x00, 3, 0x22, 0, 1 },
          { B, G, R, B, B, B, /* bottom */ R, G, R, G, R, G },
          false },
        { "a literal stretch cut short ends the image",
          8,
          { 0, 6, 1, 1 },
          { NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE },
          true },
    };
    for (const Case& c : cases) {
        auto decoded = images::decode(testing::bmp_run_length_codes(c.bits, 6, 2, colours, c.codes));
        ASSERT_TRUE(decoded.is_ok()) << c.why;
        const images::Pixels& p = decoded.value().pixels;
        ASSERT_EQ(p.width, 6u) << c.why;
        ASSERT_EQ(p.height, 2u) << c.why;
        EXPECT_EQ(p.has_alpha, c.alpha) << c.why;
        for (std::uint32_t i = 0; i < 12; ++i) {
            auto got = images::detail::straight_rgba(images::view_of(p), i % 6, i / 6);
            EXPECT_EQ(got, c.want[i]) << c.why << " at (" << i % 6 << ", " << i / 6 << ")";
        }
    }
}

// A caller that needs only a small image gets PNG, JPEG and lossy WebP
// shrunk while they are read; the other formats keep their size, within
// the limit of pixels held at full size.
TEST(ImageCodec, ImagesAreShrunkWhileTheyAreReadWhenTheCallerNeedsLess)
{
    constexpr std::uint32_t BIG = 64;
    auto quadrants = [](std::uint32_t x, std::uint32_t y) { return testing::opaque_pattern(x / 4, y / 4); };
    auto lossy_webp = [&] {
        Bytes rgba(std::size_t { BIG } * BIG * 4);
        for (std::uint32_t y = 0; y < BIG; ++y)
            for (std::uint32_t x = 0; x < BIG; ++x)
                std::memcpy(rgba.data() + (y * BIG + x) * 4, quadrants(x, y).data(), 4);
        std::uint8_t* out = nullptr;
        std::size_t size = WebPEncodeRGBA(rgba.data(), BIG, BIG, BIG * 4, 100, &out);
        Bytes bytes(out, out + size);
        WebPFree(out);
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint32_t side; // after reading with the caller's limits; 0: refused as too large
        bool alpha;
        int tolerance;
    };
    const Case cases[] = {
        // Its transparent corner block becomes one transparent pixel.
        { "PNG",
          testing::pixbuf_encoded("png", BIG, BIG, [](auto x, auto y) { return testing::pattern(x / 4, y / 4); }), 16,
          true, 0 },
        { "JPEG", testing::pixbuf_encoded("jpeg", BIG, BIG, quadrants, { { "quality", "100" } }), 16, false, 12 },
        { "lossy WebP", lossy_webp(), 16, false, 12 },
        { "lossless WebP", testing::webp_lossless(BIG, BIG, quadrants), 0, false, 0 },
        { "GIF",
          testing::gif_encoded(
              BIG, BIG, [](auto x, auto y) { return quadrant_index(x / 4, y / 4, false); }, palette(), false, false),
          0, false, 0 },
        { "BMP", testing::pixbuf_encoded("bmp", BIG, BIG, quadrants), 0, false, 0 },
        { "TIFF", testing::pixbuf_encoded("tiff", BIG, BIG, quadrants), 0, false, 0 },
    };
    Limits small;
    small.reduce_to = 16;
    small.max_full_pixels = BIG * BIG - 1;
    for (const Case& c : cases) {
        auto decoded = images::decode(c.bytes, small);
        if (c.side == 0) {
            ASSERT_TRUE(decoded.is_error()) << c.name;
            EXPECT_EQ(decoded.error(), DecodeFailure::TooLarge) << c.name;
            // Held at full size when the limit allows it.
            Limits roomy = small;
            roomy.max_full_pixels = BIG * BIG;
            auto whole = images::decode(c.bytes, roomy);
            ASSERT_TRUE(whole.is_ok()) << c.name;
            EXPECT_EQ(whole.value().pixels.width, BIG) << c.name;
            continue;
        }
        ASSERT_TRUE(decoded.is_ok()) << c.name;
        expect_pattern(decoded.value().pixels, c.alpha, c.tolerance, c.name);
    }
}

images::Pixels decoded_pattern()
{
    auto decoded = images::decode(png_pattern());
    EXPECT_TRUE(decoded.is_ok());
    return std::move(decoded.value().pixels);
}

// Through gdk-pixbuf's loader, a reader other than ours.
images::Pixels read_with_pixbuf(const Bytes& bytes)
{
    auto held = zub_base::adopt_object(gdk_pixbuf_loader_new());
    GdkPixbufLoader* loader = held.get();
    gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    images::Pixels out;
    if (GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader)) {
        out = *images::detail::allocate(static_cast<std::uint32_t>(gdk_pixbuf_get_width(p)),
                                        static_cast<std::uint32_t>(gdk_pixbuf_get_height(p)), {});
        out.has_alpha = gdk_pixbuf_get_has_alpha(p);
        int channels = gdk_pixbuf_get_n_channels(p), stride = gdk_pixbuf_get_rowstride(p);
        const guchar* px = gdk_pixbuf_read_pixels(p);
        for (std::uint32_t y = 0; y < out.height; ++y)
            for (std::uint32_t x = 0; x < out.width; ++x) {
                const guchar* s = px + y * stride + x * channels;
                std::uint8_t* d = out.data.data() + (y * out.width + x) * 4;
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = channels == 4 ? s[3] : 255;
            }
        images::detail::finish_rgba(out, {});
    }
    return out;
}

TEST(ImageCodec, EncodedFormatsReadBackAsThePixels)
{
    images::Pixels source = decoded_pattern();
    auto view = images::view_of(source);
    EXPECT_EQ(images::encode_formats(),
              (std::vector<ImageFormat> { ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Tiff, ImageFormat::Bmp, ImageFormat::Gif }));
    struct Round {
        ImageFormat format;
        bool alpha;
        int tolerance;
    };
    auto opaque = images::decode(testing::pixbuf_encoded("bmp", SIDE, SIDE, testing::opaque_pattern)).value().pixels;
    for (Round r : { Round { ImageFormat::Png, true, 0 }, Round { ImageFormat::Bmp, true, 0 },
                     Round { ImageFormat::Gif, true, 0 }, Round { ImageFormat::Tiff, true, 0 },
                     Round { ImageFormat::Jpeg, false, 12 } }) {
        std::string name = std::string(zub_spec::debug_text(r.format));
        auto encoded = images::encode(r.alpha ? view : images::view_of(opaque), r.format, 1.0);
        ASSERT_TRUE(encoded.is_ok()) << name;
        EXPECT_EQ(zub_spec::sniff_format(encoded.value()), r.format) << name;
        auto decoded = images::decode(encoded.value());
        ASSERT_TRUE(decoded.is_ok()) << name;
        expect_pattern(decoded.value().pixels, r.alpha, r.tolerance, name);
        // Another reader agrees on our TIFF.
        if (r.format == ImageFormat::Tiff)
            expect_pattern(read_with_pixbuf(encoded.value()), r.alpha, r.tolerance, name + " through gdk-pixbuf");
    }
    for (ImageFormat refused : { ImageFormat::Webp, ImageFormat::Heif }) {
        auto encoded = images::encode(view, refused, std::nullopt);
        ASSERT_TRUE(encoded.is_error());
        EXPECT_EQ(encoded.error(), zub_spec::ImageError::UnsupportedFormat);
    }
}

TEST(ImageCodec, JpegHasNoAlphaSoTransparencyComesOutBlack)
{
    images::Pixels clear = *images::detail::allocate(16, 16, {});
    auto encoded = images::encode(images::view_of(clear), ImageFormat::Jpeg, 1.0);
    ASSERT_TRUE(encoded.is_ok());
    auto back = images::decode(encoded.value());
    ASSERT_TRUE(back.is_ok());
    EXPECT_FALSE(back.value().pixels.has_alpha);
    auto p = images::detail::straight_rgba(images::view_of(back.value().pixels), 8, 8);
    EXPECT_EQ(p, (std::array<std::uint8_t, 4> { 0, 0, 0, 255 }));
}

TEST(ImageCodec, JpegQualityIsClampedToZeroToOne)
{
    // Noise, where quality changes the size.
    std::uint32_t seed = 7;
    images::Pixels noise = *images::detail::allocate(64, 64, {});
    for (auto& b : noise.data) {
        seed = seed * 1103515245 + 12345;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    for (std::size_t i = 3; i < noise.data.size(); i += 4)
        noise.data[i] = 255;
    images::detail::finish_rgba(noise, {});
    auto view = images::view_of(noise);
    auto at = [&](double q) { return images::encode(view, ImageFormat::Jpeg, q).value(); };
    EXPECT_LT(at(0.1).size(), at(1.0).size());
    EXPECT_EQ(at(1.7), at(1.0));
    EXPECT_EQ(at(-1), at(0.0));
}

// An EXIF block: IFD0 with Make and Orientation and a pointer to the EXIF
// directory holding DateTimeOriginal, in either byte order.
Bytes exif_block(bool big_endian, std::uint16_t orientation_type = 3)
{
    Bytes b;
    auto u16 = [&](std::uint16_t v) {
        if (big_endian) {
            b.push_back(static_cast<std::uint8_t>(v >> 8));
            b.push_back(static_cast<std::uint8_t>(v));
        } else {
            b.push_back(static_cast<std::uint8_t>(v));
            b.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    };
    auto u32 = [&](std::uint32_t v) {
        if (big_endian) {
            u16(static_cast<std::uint16_t>(v >> 16));
            u16(static_cast<std::uint16_t>(v));
        } else {
            u16(static_cast<std::uint16_t>(v));
            u16(static_cast<std::uint16_t>(v >> 16));
        }
    };
    const std::string date = "2026:12:17 10:30:00";
    b.push_back(big_endian ? 'M' : 'I');
    b.push_back(big_endian ? 'M' : 'I');
    u16(42);
    u32(8);
    // IFD0 at 8: three entries, then the next-directory link.
    std::uint32_t ifd0_end = 8 + 2 + 3 * 12 + 4;
    u16(3);
    u16(0x010F), u16(2), u32(4), b.insert(b.end(), { 'Z', 'u', 'b', 0 });
    u16(0x0112), u16(orientation_type), u32(1);
    if (orientation_type == 3)
        u16(6), u16(0);
    else
        u32(6);
    u16(0x8769), u16(4), u32(1), u32(ifd0_end);
    u32(0);
    // The EXIF directory: one entry whose text lies after it.
    std::uint32_t text_at = ifd0_end + 2 + 12 + 4;
    u16(1);
    u16(0x9003), u16(2), u32(static_cast<std::uint32_t>(date.size() + 1)), u32(text_at);
    u32(0);
    b.insert(b.end(), date.begin(), date.end());
    b.push_back(0);
    return b;
}

TEST(ImageCodec, PropertiesCarryResolutionAndExif)
{
    auto png_at = [](const char* dpi) {
        return testing::pixbuf_encoded("png", SIDE, SIDE, testing::pattern, { { "x-dpi", dpi }, { "y-dpi", dpi } });
    };
    auto dpi = images::decode(png_at("144")).value().properties.dpi;
    ASSERT_TRUE(dpi);
    EXPECT_NEAR(*dpi, 144, 0.05) << "pHYs keeps whole pixels per metre";
    EXPECT_EQ(images::decode(png_at("72")).value().properties.dpi, std::nullopt) << "72 dpi is not reported";
    EXPECT_EQ(images::decode(png_pattern()).value().properties.dpi, std::nullopt);

    Bytes jpeg = testing::pixbuf_encoded("jpeg", SIDE, SIDE, testing::opaque_pattern, { { "x-dpi", "144" }, { "y-dpi", "144" } });
    EXPECT_EQ(images::decode(jpeg).value().properties.dpi, std::optional<double>(144));

    using Exif = std::vector<std::pair<std::string, std::string>>;
    const Exif expected = { { "Make", "Zub" }, { "Orientation", "6" }, { "DateTimeOriginal", "2026:12:17 10:30:00" } };
    for (bool big : { false, true }) {
        auto decoded = images::decode(testing::with_exif(jpeg, exif_block(big)));
        ASSERT_TRUE(decoded.is_ok());
        EXPECT_EQ(decoded.value().properties.exif, expected) << (big ? "big-endian" : "little-endian");
    }
    // An EXIF pointer back to the directory that holds it is not followed again.
    Bytes looped = exif_block(false);
    looped[8 + 2 + 2 * 12 + 8] = 8;
    EXPECT_EQ(images::decode(testing::with_exif(jpeg, looped)).value().properties.exif,
              Exif(expected.begin(), expected.begin() + 2));
    // A value offset past the block's end drops that entry only.
    Bytes outside = exif_block(false);
    outside[outside.size() - 20 - 6] = 0xEE;
    auto partial = images::decode(testing::with_exif(jpeg, outside)).value().properties.exif;
    EXPECT_EQ(partial, Exif(expected.begin(), expected.begin() + 2));
}

// An RGB profile with the sRGB primaries of red and blue exchanged: its red is sRGB's blue.
Bytes swapped_profile()
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    cmsCIExyYTRIPLE primaries = { { 0.1500, 0.0600, 1.0 }, { 0.3000, 0.6000, 1.0 }, { 0.6400, 0.3300, 1.0 } };
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = { curve, curve, curve };
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes out(size);
    cmsSaveProfileToMem(profile, out.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return out;
}

TEST(ImageCodec, EmbeddedProfilesAreConvertedToSrgb)
{
    Bytes profile = swapped_profile();
    gchar* base64 = g_base64_encode(profile.data(), profile.size());
    Bytes png = testing::with_icc_profile(testing::pixbuf_encoded("png", SIDE, SIDE, testing::opaque_pattern), profile);
    Bytes jpeg = testing::pixbuf_encoded("jpeg", SIDE, SIDE, testing::opaque_pattern,
                                         { { "icc-profile", base64 }, { "quality", "100" } });
    g_free(base64);
    for (const auto& [name, bytes] : { std::pair { "PNG", png }, std::pair { "JPEG", jpeg } }) {
        auto decoded = images::decode(bytes);
        ASSERT_TRUE(decoded.is_ok()) << name;
        auto view = images::view_of(decoded.value().pixels);
        auto red_quadrant = images::detail::straight_rgba(view, 4, 4);
        EXPECT_LT(red_quadrant[0], 40) << name;
        EXPECT_GT(red_quadrant[2], 200) << name << ": the profile's red is sRGB blue";
        auto white = images::detail::straight_rgba(view, 12, 12);
        EXPECT_GT(white[0] + white[1] + white[2], 3 * 235) << name << ": white stays white";
    }
}

} // namespace
} // namespace zub_toolkit_gtk
