#include <zub_spec/image.hpp>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include <zub_base/env.hpp>
#include <zub_base/saturate.hpp>
#include <zub_spec/resource.hpp>

#include "detail.hpp"

namespace zub_spec {

using zub_geometry::debug_number;

std::string_view debug_text(ImageFormat format)
{
    static constexpr std::array<std::string_view, 7> names { "Png", "Jpeg", "Webp", "Gif", "Bmp", "Tiff", "Heif" };
    return detail::name_of(names, format, "ImageFormat");
}

namespace {

using ByteSpan = std::span<const std::uint8_t>;

bool starts_with_at(ByteSpan bytes, std::size_t offset, std::string_view magic)
{
    if (offset > bytes.size() || bytes.size() - offset < magic.size())
        return false;
    return std::memcmp(bytes.data() + offset, magic.data(), magic.size()) == 0;
}

std::uint32_t be16(ByteSpan b, std::size_t at) { return (std::uint32_t { b[at] } << 8) | b[at + 1]; }
std::uint32_t be32(ByteSpan b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
std::uint32_t le16(ByteSpan b, std::size_t at) { return std::uint32_t { b[at] } | (std::uint32_t { b[at + 1] } << 8); }
std::uint32_t le24(ByteSpan b, std::size_t at) { return le16(b, at) | (std::uint32_t { b[at + 2] } << 16); }
std::uint32_t le32(ByteSpan b, std::size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

std::optional<PixelSize> jpeg_dimensions(ByteSpan b)
{
    if (b.size() < 11)
        return std::nullopt;
    std::size_t pos = 2;
    while (pos + 9 <= b.size()) {
        if (b[pos] != 0xFF) {
            ++pos;
            continue;
        }
        std::uint8_t marker = b[pos + 1];
        if (marker == 0xFF || (marker >= 0xD0 && marker <= 0xD9) || marker == 0x01) {
            ++pos;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // pos + 9 <= size, so both fields lie within the bytes.
            return PixelSize { be16(b, pos + 7), be16(b, pos + 5) };
        }
        pos += 2 + be16(b, pos + 2);
    }
    return std::nullopt;
}

std::optional<PixelSize> webp_dimensions(ByteSpan b)
{
    if (b.size() < 16 || !starts_with_at(b, 12, "VP8"))
        return std::nullopt;
    switch (b[15]) {
    case ' ':
        if (b.size() < 30)
            return std::nullopt;
        return PixelSize { le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF };
    case 'L': {
        if (b.size() < 25)
            return std::nullopt;
        std::uint32_t bits = le32(b, 21);
        return PixelSize { (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1 };
    }
    case 'X':
        if (b.size() < 30)
            return std::nullopt;
        return PixelSize { le24(b, 24) + 1, le24(b, 27) + 1 };
    default:
        return std::nullopt;
    }
}

std::uint32_t abs_i32(std::uint32_t raw)
{
    auto value = static_cast<std::int32_t>(raw);
    // |INT32_MIN| still fits the unsigned result.
    return value < 0 ? 0u - raw : raw;
}

} // namespace

std::optional<ImageFormat> sniff_format(ByteSpan b)
{
    if (b.size() <= 1)
        return std::nullopt;
    if (b.size() == 2)
        return starts_with_at(b, 0, "BM") ? std::optional(ImageFormat::Bmp) : std::nullopt;
    if (starts_with_at(b, 0, "\x89PNG\r\n\x1A\n"))
        return ImageFormat::Png;
    if (starts_with_at(b, 0, "\xFF\xD8\xFF"))
        return ImageFormat::Jpeg;
    if (starts_with_at(b, 0, "GIF87a") || starts_with_at(b, 0, "GIF89a"))
        return ImageFormat::Gif;
    if (starts_with_at(b, 0, "BM"))
        return ImageFormat::Bmp;
    if (b.size() == 3)
        return std::nullopt;
    if (starts_with_at(b, 0, std::string_view("II*\0", 4)) || starts_with_at(b, 0, std::string_view("MM\0*", 4)))
        return ImageFormat::Tiff;
    if (b.size() < 12)
        return std::nullopt;
    if (starts_with_at(b, 0, "RIFF") && starts_with_at(b, 8, "WEBP"))
        return ImageFormat::Webp;
    if (starts_with_at(b, 4, "ftyp")) {
        for (std::string_view brand : { "heic", "heix", "mif1", "msf1" }) {
            if (starts_with_at(b, 8, brand))
                return ImageFormat::Heif;
        }
    }
    return std::nullopt;
}

std::optional<PixelSize> image_dimensions(ByteSpan b)
{
    auto format = sniff_format(b);
    if (!format)
        return std::nullopt;
    switch (*format) {
    case ImageFormat::Png:
        if (b.size() < 24)
            return std::nullopt;
        return PixelSize { be32(b, 16), be32(b, 20) };
    case ImageFormat::Jpeg:
        return jpeg_dimensions(b);
    case ImageFormat::Webp:
        return webp_dimensions(b);
    case ImageFormat::Gif:
        if (b.size() < 10)
            return std::nullopt;
        return PixelSize { le16(b, 6), le16(b, 8) };
    case ImageFormat::Bmp:
        if (b.size() < 26)
            return std::nullopt;
        return PixelSize { abs_i32(le32(b, 18)), abs_i32(le32(b, 22)) };
    case ImageFormat::Tiff:
    case ImageFormat::Heif:
        return std::nullopt;
    }
    return std::nullopt;
}

bool operator==(const ImageSource::Encoded& a, const ImageSource::Encoded& b)
{
    if (a.bytes == b.bytes)
        return true;
    return a.bytes && b.bytes && *a.bytes == *b.bytes;
}

ImageSource ImageSource::from(const resource::VectorName& vector) { return named(vector.text()); }

std::string debug_text(const ImageSource& source)
{
    return std::visit(detail::Overload {
                          [](const ImageSource::Named& n) { return fmt::format("Named(\"{}\")", n.name); },
                          [](const ImageSource::Encoded& e) {
                              return fmt::format("Bytes({})", e.bytes ? e.bytes->size() : 0);
                          },
                          [](const ImageSource::Decoded& d) { return fmt::format("Decoded({})", d.bitmap); },
                      },
                      source.value);
}

std::string debug_text(const BitmapInfo& info)
{
    std::string format = info.format ? fmt::format("Some({})", debug_text(*info.format)) : "None";
    return fmt::format("BitmapInfo {{ pixels: {}, scale: {}, format: {}, has_alpha: {} }}",
                       zub_geometry::debug_text(info.pixels), debug_number(info.scale), format, info.has_alpha);
}

std::string_view message(ImageError error)
{
    static constexpr std::array<std::string_view, 4> texts {
        "the bytes are not a decodable image",
        "this backend cannot encode that format",
        "image support is unavailable on this backend",
        "the image was released",
    };
    return detail::name_of(texts, error, "ImageError");
}

std::string ExportError::message() const
{
    return std::visit(detail::Overload {
                          [](const Unsupported&) { return std::string("this export is unavailable on this backend"); },
                          [](const TooLarge& t) {
                              return fmt::format("a {} \u00D7 {} pixel bitmap is too large to render", t.width, t.height);
                          },
                          [](const Empty&) { return std::string("the drawing has no size or the PDF has no pages"); },
                          [](const Failed& f) { return "rendering failed: " + f.text; },
                      },
                      value);
}

std::string PixelDataError::message() const
{
    switch (kind) {
    case Kind::NoPixels:
        return "the image has no pixels";
    case Kind::BadScale:
        return "the image scale is not a positive finite number";
    case Kind::LengthMismatch:
        return fmt::format("the image data holds {} bytes but its size needs {}", actual, expected);
    }
    return "the image data is malformed";
}

zub_base::Result<void, PixelDataError> check_rgba(std::uint32_t width, std::uint32_t height, double scale,
                                                  std::size_t length)
{
    using Kind = PixelDataError::Kind;
    if (width == 0 || height == 0)
        return zub_base::Err { PixelDataError { Kind::NoPixels, 0, length } };
    if (!std::isfinite(scale) || scale <= 0)
        return zub_base::Err { PixelDataError { Kind::BadScale, 0, length } };
    // At most (2^32 - 1)^2 · 4, which can pass 2^64: saturate rather than wrap.
    std::uint64_t expected = zub_base::saturating_mul(zub_base::saturating_mul<std::uint64_t>(width, height), std::uint64_t { 4 });
    if (expected != length)
        return zub_base::Err { PixelDataError { Kind::LengthMismatch, expected, length } };
    return {};
}

zub_base::Result<StatusImage, PixelDataError> StatusImage::make(std::uint32_t width, std::uint32_t height, double scale,
                                                                SharedBytes bytes)
{
    ZUB_TRY(check_rgba(width, height, scale, bytes ? bytes->size() : 0));
    return StatusImage(width, height, scale, std::move(bytes));
}

bool operator==(const RgbaImage& a, const RgbaImage& b)
{
    return a.m_width == b.m_width && a.m_height == b.m_height && a.m_scale == b.m_scale
        && (a.m_bytes == b.m_bytes || *a.m_bytes == *b.m_bytes);
}

zub_geometry::Size StatusImage::display_size() const
{
    double w = width() / scale();
    double h = height() / scale();
    constexpr double MAX_HEIGHT = 18;
    if (h > MAX_HEIGHT) {
        w *= MAX_HEIGHT / h;
        h = MAX_HEIGHT;
    }
    return { w, h };
}

std::string debug_text(const StatusImage& image)
{
    return fmt::format("StatusImage {{ width: {}, height: {}, scale: {}, bytes: {} }}", image.width(), image.height(),
                       debug_number(image.scale()), image.bytes()->size());
}

PixelSize export_pixels(double width, double height, double scale)
{
    // saturating_cast maps NaN and negatives to 0 and clamps at the top.
    return { zub_base::saturating_cast<std::uint32_t>(std::ceil(width * scale)),
             zub_base::saturating_cast<std::uint32_t>(std::ceil(height * scale)) };
}

std::optional<double> parse_capture_scale(std::string_view text)
{
    auto value = detail::parse_decimal(detail::trim_white_space(text));
    if (!value || !std::isfinite(*value) || *value < 0.5 || *value > 4.0)
        return std::nullopt;
    return value;
}

std::optional<double> capture_scale()
{
    auto text = zub_base::env::get_unicode("ZUB_CAPTURE_SCALE");
    if (!text)
        return std::nullopt;
    return parse_capture_scale(*text);
}

double frame_timestamp()
{
    static const auto origin = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
}

} // namespace zub_spec
