#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <zub_spec/image.hpp>
#include <zub_spec/symbol.hpp>

using namespace zub_spec;

namespace {
Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes padded(std::string_view head, std::size_t size)
{
    Bytes b = bytes_of(head);
    b.resize(size, 0);
    return b;
}

void put_be16(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
void put_le16(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put_le32(Bytes& b, std::size_t at, std::uint32_t v)
{
    put_le16(b, at, v & 0xFFFF);
    put_le16(b, at + 2, v >> 16);
}
} // namespace

TEST(ImageFormat, Sniff)
{
    using F = ImageFormat;
    struct Case {
        Bytes bytes;
        std::optional<F> want;
        const char* why;
    } cases[] = {
        { {}, std::nullopt, "empty" },
        { bytes_of("B"), std::nullopt, "one byte" },
        { bytes_of("BM"), F::Bmp, "two bytes BM" },
        { bytes_of("BX"), std::nullopt, "two other bytes" },
        { bytes_of("\x89PNG\r\n\x1A\n"), F::Png, "PNG signature" },
        { bytes_of("\x89PNG\r\n\x1A"), std::nullopt, "PNG signature cut short" },
        { bytes_of("\xFF\xD8\xFF"), F::Jpeg, "JPEG" },
        { bytes_of("GIF89a"), F::Gif, "GIF89a" },
        { bytes_of("GIF87a"), F::Gif, "GIF87a" },
        { bytes_of("GIF87"), std::nullopt, "GIF cut short" },
        { bytes_of("BMxyz"), F::Bmp, "BMP" },
        { bytes_of("II*"), std::nullopt, "three bytes" },
        { bytes_of(std::string_view("II*\0", 4)), F::Tiff, "little-endian TIFF" },
        { bytes_of(std::string_view("MM\0*", 4)), F::Tiff, "big-endian TIFF" },
        { bytes_of("RIFF\0\0\0\0WEB"), std::nullopt, "eleven bytes" },
        { bytes_of(std::string_view("RIFF\0\0\0\0WEBP", 12)), F::Webp, "WebP" },
        { bytes_of(std::string_view("RIFF\0\0\0\0WAVE", 12)), std::nullopt, "RIFF but not WebP" },
        { bytes_of(std::string_view("\0\0\0\x18" "ftypavif", 12)), std::nullopt, "AVIF brand" },
        { bytes_of(std::string_view("\0\0\0\x18" "ftypmif1", 12)), F::Heif, "HEIF mif1" },
        { bytes_of(std::string_view("\0\0\0\x18" "ftypheic", 12)), F::Heif, "HEIC" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(sniff_format(c.bytes), c.want) << c.why;
}

TEST(ImageFormat, PngAndGifAndBmpDimensions)
{
    Bytes png = padded("\x89PNG\r\n\x1A\n", 24);
    png[18] = 0x01; // width 256 + 2
    png[19] = 0x02;
    png[23] = 0x07; // height 7
    EXPECT_EQ(image_dimensions(png), (PixelSize { 258, 7 }));
    png.resize(23);
    EXPECT_FALSE(image_dimensions(png)) << "PNG shorter than 24 bytes";

    Bytes gif = padded("GIF89a", 10);
    put_le16(gif, 6, 640);
    put_le16(gif, 8, 480);
    EXPECT_EQ(image_dimensions(gif), (PixelSize { 640, 480 }));

    Bytes bmp = padded("BM", 26);
    put_le32(bmp, 18, 100);
    put_le32(bmp, 22, static_cast<std::uint32_t>(-50)); // top-down rows
    EXPECT_EQ(image_dimensions(bmp), (PixelSize { 100, 50 }));
    put_le32(bmp, 22, 0x80000000u); // the most negative height still has a magnitude
    EXPECT_EQ(image_dimensions(bmp), (PixelSize { 100, 0x80000000u }));
    bmp.resize(25);
    EXPECT_FALSE(image_dimensions(bmp));

    EXPECT_FALSE(image_dimensions(bytes_of(std::string_view("II*\0....", 8)))) << "TIFF has no header reading";
}

TEST(ImageFormat, JpegSkipsSegmentsUntilAFrame)
{
    Bytes jpeg = bytes_of("\xFF\xD8");
    // A Huffman table (C4) must be skipped as a segment, not read as a frame.
    Bytes dht = { 0xFF, 0xC4, 0x00, 0x06, 0x01, 0x02, 0x03, 0x04 };
    Bytes sof = { 0xFF, 0xC0, 0x00, 0x11, 0x08, 0, 0, 0, 0, 0x03 };
    put_be16(sof, 5, 300); // height
    put_be16(sof, 7, 400); // width
    jpeg.insert(jpeg.end(), dht.begin(), dht.end());
    jpeg.insert(jpeg.end(), sof.begin(), sof.end());
    EXPECT_EQ(image_dimensions(jpeg), (PixelSize { 400, 300 }));

    Bytes cut(jpeg.begin(), jpeg.begin() + 12);
    EXPECT_FALSE(image_dimensions(cut)) << "frame marker beyond the bytes";

    // A segment length that points past the end ends the scan without reading past it.
    Bytes huge = { 0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0 };
    EXPECT_FALSE(image_dimensions(huge));
    EXPECT_FALSE(image_dimensions(bytes_of("\xFF\xD8\xFF\xC0\x00\x11\x08\x00"))) << "shorter than 11 bytes";
}

TEST(ImageFormat, WebpChunks)
{
    Bytes lossy = padded(std::string_view("RIFF\0\0\0\0WEBPVP8 ", 16), 30);
    put_le16(lossy, 26, 0xC000 | 320); // top two bits are scaling, not size
    put_le16(lossy, 28, 240);
    EXPECT_EQ(image_dimensions(lossy), (PixelSize { 320, 240 }));

    Bytes lossless = padded(std::string_view("RIFF\0\0\0\0WEBPVP8L", 16), 25);
    put_le32(lossless, 21, (99u) | (49u << 14));
    EXPECT_EQ(image_dimensions(lossless), (PixelSize { 100, 50 }));

    Bytes extended = padded(std::string_view("RIFF\0\0\0\0WEBPVP8X", 16), 30);
    extended[24] = 0xFF; // width - 1 = 0x0001FF
    extended[25] = 0x01;
    extended[27] = 0x09; // height - 1 = 9
    EXPECT_EQ(image_dimensions(extended), (PixelSize { 512, 10 }));

    extended.resize(29);
    EXPECT_FALSE(image_dimensions(extended));
    Bytes other = padded(std::string_view("RIFF\0\0\0\0WEBPVP8Q", 16), 30);
    EXPECT_FALSE(image_dimensions(other));
}

TEST(ImageSource, DebugTextsAndSharing)
{
    EXPECT_EQ(debug_text(ImageSource::named("logo")), "Named(\"logo\")");
    EXPECT_EQ(debug_text(ImageSource::bytes(Bytes(12))), "Bytes(12)");
    EXPECT_EQ(debug_text(ImageSource::decoded(5)), "Decoded(5)");

    Bytes raw = { 1, 2, 3 };
    const auto* data = raw.data();
    auto source = ImageSource::bytes(std::move(raw));
    EXPECT_EQ(std::get<ImageSource::Encoded>(source.value).bytes->data(), data) << "taken over, not copied";
    EXPECT_EQ(source, ImageSource::bytes({ 1, 2, 3 }));
    EXPECT_NE(source, ImageSource::bytes({ 1, 2 }));
}

TEST(ImageErrors, Texts)
{
    EXPECT_EQ(message(ImageError::Undecodable), "the bytes are not a decodable image");
    EXPECT_EQ(message(ImageError::Released), "the image was released");
    EXPECT_EQ((ExportError { ExportError::TooLarge { 20000, 30000 } }).message(),
              "a 20000 \xC3\x97 30000 pixel bitmap is too large to render");
    EXPECT_EQ((ExportError { ExportError::Failed { "no memory" } }).message(), "rendering failed: no memory");
    EXPECT_EQ((ExportError { ExportError::Empty {} }).message(), "the drawing has no size or the PDF has no pages");
    EXPECT_EQ((ExportError { ExportError::Unsupported {} }).message(), "this export is unavailable on this backend");
}

TEST(BitmapInfo, DebugText)
{
    BitmapInfo info { { 64, 32 }, 2, ImageFormat::Png, true };
    EXPECT_EQ(debug_text(info),
              "BitmapInfo { pixels: Size { width: 64.0, height: 32.0 }, scale: 2.0, format: Some(Png), has_alpha: true }");
    info.format.reset();
    EXPECT_NE(debug_text(info).find("format: None"), std::string::npos);
}

TEST(StatusImage, LengthMustMatchBeforeUse)
{
    using Kind = PixelDataError::Kind;
    auto bytes = [](std::size_t n) { return std::make_shared<const Bytes>(n); };
    struct Case {
        std::uint32_t w, h;
        double scale;
        std::size_t length;
        std::optional<Kind> error;
    } cases[] = {
        { 2, 3, 1, 24, std::nullopt },
        { 2, 3, 1, 23, Kind::LengthMismatch },
        { 2, 3, 1, 25, Kind::LengthMismatch },
        { 0, 3, 1, 0, Kind::NoPixels },
        { 2, 3, 0, 24, Kind::BadScale },
        { 2, 3, std::nan(""), 24, Kind::BadScale },
        { 2, 3, -1, 24, Kind::BadScale },
        // width × height × 4 passes 64 bits: must not wrap around to a small number
        { 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 16, Kind::LengthMismatch },
        { 0x80000000u, 0x80000000u, 1, 0, Kind::LengthMismatch },
    };
    for (const auto& c : cases) {
        auto made = StatusImage::make(c.w, c.h, c.scale, bytes(c.length));
        if (!c.error) {
            EXPECT_TRUE(made.is_ok()) << c.w << "x" << c.h;
        } else {
            ASSERT_TRUE(made.is_error()) << c.w << "x" << c.h;
            EXPECT_EQ(made.error().kind, *c.error);
        }
    }
    auto mismatch = StatusImage::make(2, 2, 1, bytes(15));
    ASSERT_TRUE(mismatch.is_error());
    EXPECT_EQ(mismatch.error().message(), "the image data holds 15 bytes but its size needs 16");
    EXPECT_TRUE(StatusImage::make(2, 2, 1, nullptr).is_error());
}

TEST(StatusImage, DisplaySizeNeverScalesUp)
{
    auto make = [](std::uint32_t w, std::uint32_t h, double scale) {
        return StatusImage::make(w, h, scale, std::make_shared<const Bytes>(std::size_t { w } * h * 4)).value();
    };
    EXPECT_EQ(make(16, 16, 1).display_size(), (zub_geometry::Size { 16, 16 }));
    EXPECT_EQ(make(72, 36, 2).display_size(), (zub_geometry::Size { 36, 18 }));
    EXPECT_EQ(make(40, 72, 2).display_size(), (zub_geometry::Size { 10, 18 }));
    EXPECT_EQ(debug_text(make(2, 2, 1)), "StatusImage { width: 2, height: 2, scale: 1.0, bytes: 16 }");
}

TEST(ExportPixels, CeilAndClamp)
{
    struct Case {
        double w, h, scale;
        PixelSize want;
    } cases[] = {
        { 100.2, 50, 2, { 201, 100 } },
        { -10, 50, 1, { 0, 50 } },
        { std::nan(""), 1, 1, { 0, 1 } },
        { 1e12, 1, 1, { 4294967295u, 1 } },
        { std::numeric_limits<double>::infinity(), 0, 1, { 4294967295u, 0 } },
        { 0.1, 0.1, 1, { 1, 1 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(export_pixels(c.w, c.h, c.scale), c.want) << c.w << "x" << c.h << "@" << c.scale;
}

TEST(CaptureScale, ParsesTrimmedFiniteValuesInRange)
{
    struct Case {
        const char* text;
        std::optional<double> want;
    } cases[] = {
        { " 2 ", 2.0 },    { "0.5", 0.5 },          { "4", 4.0 },           { "4.0", 4.0 },      { "+1.5", 1.5 },
        { "4.5", std::nullopt }, { "0.25", std::nullopt }, { "inf", std::nullopt }, { "nan", std::nullopt },
        { "x", std::nullopt }, { "", std::nullopt }, { "2x", std::nullopt },   { "\xE3\x80\x80" "3", 3.0 }, // ideographic space
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_capture_scale(c.text), c.want) << c.text;

    ::setenv("ZUB_CAPTURE_SCALE", " 2 ", 1);
    EXPECT_EQ(capture_scale(), 2.0);
    ::unsetenv("ZUB_CAPTURE_SCALE");
    EXPECT_FALSE(capture_scale());
}

TEST(FrameTimestamp, StartsNearZeroAndNeverGoesBack)
{
    double first = frame_timestamp();
    double second = frame_timestamp();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 60) << "origin is fixed by the first call in this process";
    EXPECT_GE(second, first);
}

TEST(Symbol, NamesAndPlatformNames)
{
    struct Case {
        Symbol symbol;
        const char* name;
        const char* platform;
    } cases[] = {
        { Symbol::Add, "Add", "plus" },
        { Symbol::Code, "Code", "chevron.left.forwardslash.chevron.right" },
        { Symbol::Open, "Open", "folder" },
        { Symbol::Folder, "Folder", "folder" },
        { Symbol::Group, "Group", "square.on.square" },
        { Symbol::Tabs, "Tabs", "square.on.square" },
        { Symbol::History, "History", "clock.arrow.circlepath" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(symbol_name(c.symbol), c.name);
        EXPECT_EQ(sf_symbol_name(c.symbol), c.platform) << c.name;
        EXPECT_EQ(symbol_from_name(c.name), c.symbol);
    }
    EXPECT_EQ(static_cast<int>(Symbol::Location), 54);
    EXPECT_EQ(static_cast<int>(Symbol::History), 57);
}
