#pragma once

// Images as the engine and the toolkit exchange them: where an image comes
// from, which encoded format bytes hold, decoded bitmaps, raw pixel images,
// and the errors of image work and export.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_geometry/geometry.hpp>

namespace zub_spec {

namespace resource {
struct VectorKind;
template <class Kind>
class Name;
} // namespace resource

using Bytes = std::vector<std::uint8_t>;
// Encoded images travel shared: property records are copied often.
using SharedBytes = std::shared_ptr<const Bytes>;

// A bitmap the toolkit holds for the engine; freed with `release_image`.
using BitmapId = std::uint64_t;

enum class ImageFormat : std::uint8_t { Png, Jpeg, Webp, Gif, Bmp, Tiff, Heif };
std::string_view debug_text(ImageFormat format);

// The format the bytes hold, by their magic bytes; none when unknown.
std::optional<ImageFormat> sniff_format(std::span<const std::uint8_t> bytes);

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The pixel dimensions from the header of a PNG, JPEG, WebP, GIF or BMP;
// none for other formats and for headers cut short. Never reads past the bytes.
std::optional<PixelSize> image_dimensions(std::span<const std::uint8_t> bytes);

struct ImageSource {
    struct Named {
        std::string name; // an image resource
        friend bool operator==(const Named&, const Named&) = default;
    };
    struct Encoded {
        SharedBytes bytes;
        // Equal when they share the buffer or hold the same bytes.
        friend bool operator==(const Encoded& a, const Encoded& b);
    };
    struct Decoded {
        BitmapId bitmap = 0;
        friend bool operator==(const Decoded&, const Decoded&) = default;
    };
    std::variant<Named, Encoded, Decoded> value;

    static ImageSource named(std::string name) { return { Named { std::move(name) } }; }
    // Takes the vector over without copying it.
    static ImageSource bytes(Bytes bytes) { return { Encoded { std::make_shared<const Bytes>(std::move(bytes)) } }; }
    static ImageSource decoded(BitmapId id) { return { Decoded { id } }; }
    // A vector image names its resource with the same text.
    static ImageSource from(const resource::Name<resource::VectorKind>& vector);

    friend bool operator==(const ImageSource&, const ImageSource&) = default;
};

// Named("name"), Bytes(12), Decoded(5).
std::string debug_text(const ImageSource& source);

struct BitmapInfo {
    zub_geometry::Size pixels {};
    double scale = 1; // pixels per point
    std::optional<ImageFormat> format {};
    bool has_alpha = false;
    friend bool operator==(const BitmapInfo&, const BitmapInfo&) = default;
};
std::string debug_text(const BitmapInfo& info);

enum class ImageError : std::uint8_t { Undecodable, UnsupportedFormat, Unavailable, Released };
std::string_view message(ImageError error);

struct ExportError {
    struct Unsupported {
        friend bool operator==(const Unsupported&, const Unsupported&) = default;
    };
    struct TooLarge {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    struct Empty {
        friend bool operator==(const Empty&, const Empty&) = default;
    };
    struct Failed {
        std::string text;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    std::variant<Unsupported, TooLarge, Empty, Failed> value;

    std::string message() const;
    friend bool operator==(const ExportError&, const ExportError&) = default;
};

// Results carried by the image events.
using DecodeResult = std::variant<BitmapInfo, ImageError>;
using EncodeResult = std::variant<Bytes, ImageError>;
using BitmapResult = std::variant<BitmapInfo, ExportError>;
using PdfResult = std::variant<Bytes, ExportError>;

// Options of `encode_image`; a format ignores what it cannot use.
struct EncodeOptions {
    std::optional<double> quality {}; // 0 … 1, for lossy formats
    // In pixels: a larger bitmap is scaled down to fit, its aspect kept; a
    // smaller one is never enlarged.
    std::optional<zub_geometry::Size> max_size {};
    friend bool operator==(const EncodeOptions&, const EncodeOptions&) = default;
};

// What the toolkit knows about a decoded image.
struct ImageProperties {
    std::optional<double> dpi {}; // pixel width ÷ width in points × 72, when known
    std::vector<std::pair<std::string, std::string>> exif {};
    friend bool operator==(const ImageProperties&, const ImageProperties&) = default;
};

// Raw pixels from outside: the length must match before anything reads them.
struct PixelDataError {
    enum class Kind : std::uint8_t { NoPixels, BadScale, LengthMismatch };
    Kind kind = Kind::NoPixels;
    std::uint64_t expected = 0; // bytes that width × height × 4 need (saturated)
    std::uint64_t actual = 0;

    std::string message() const;
    friend bool operator==(const PixelDataError&, const PixelDataError&) = default;
};

// Checks 8-bit RGBA rows of width × 4 bytes: a non-zero size, a finite
// positive scale, and exactly width × height × 4 bytes (computed without overflow).
zub_base::Result<void, PixelDataError> check_rgba(std::uint32_t width, std::uint32_t height, double scale,
                                                  std::size_t length);

// Raw 8-bit RGBA pixels whose length was checked when they were made.
class RgbaImage {
public:
    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    double scale() const { return m_scale; }
    const SharedBytes& bytes() const { return m_bytes; }

    friend bool operator==(const RgbaImage& a, const RgbaImage& b);

protected:
    RgbaImage(std::uint32_t w, std::uint32_t h, double scale, SharedBytes bytes)
        : m_width(w), m_height(h), m_scale(scale), m_bytes(std::move(bytes))
    {
    }

private:
    std::uint32_t m_width;
    std::uint32_t m_height;
    double m_scale;
    SharedBytes m_bytes;
};

// The image of a status item: sRGB, not premultiplied.
class StatusImage : public RgbaImage {
public:
    static zub_base::Result<StatusImage, PixelDataError> make(std::uint32_t width, std::uint32_t height, double scale,
                                                              SharedBytes bytes);

    // Points: width and height divided by the scale, scaled down (never up)
    // so that the height is at most 18.
    zub_geometry::Size display_size() const;
    // The size shown when there is no usable image.
    static constexpr zub_geometry::Size FALLBACK_SIZE { 18, 18 };

private:
    using RgbaImage::RgbaImage;
};
// StatusImage { width: 2, height: 2, scale: 1.0, bytes: 16 }
std::string debug_text(const StatusImage& image);

// The pixel size of an export: each side ceil(points × scale), with negative
// and NaN results 0 and results past the 32-bit range clamped.
PixelSize export_pixels(double width, double height, double scale);

// ZUB_CAPTURE_SCALE, trimmed, when it is a finite number from 0.5 to 4.0.
std::optional<double> capture_scale();
std::optional<double> parse_capture_scale(std::string_view text);

// Seconds since a process-wide origin fixed on the first call.
double frame_timestamp();

} // namespace zub_spec
