#pragma once

// Decoding and encoding of image bytes, without GTK: PNG (libpng), JPEG
// (libjpeg-turbo), GIF (giflib), WebP (libwebp, animations through its demux
// library), TIFF (libtiff), BMP (our own) and ICO (gdk-pixbuf), with embedded
// colour profiles converted to sRGB (lcms2).
// Every decoder reads the pixel size from the header and refuses it before
// any pixel buffer exists; the libraries' own limits are set to the same.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_spec/image.hpp>

namespace zub_toolkit_gtk::images {

// Cairo's ARGB32: one native-endian 32-bit word per pixel, alpha in the top
// byte, colours premultiplied; rows of width × 4 bytes, top row first.
struct Pixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> data;
    bool has_alpha = false;

    std::size_t stride() const { return std::size_t { width } * 4; }
};

// A read-only view of such pixels at any stride (a Cairo surface's rows).
struct PixelView {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;
    const std::uint8_t* data = nullptr;
};

struct Decoded {
    Pixels pixels;
    zub_spec::ImageProperties properties;
};

// Largest input and largest pixel count decoded (the framework's export limit).
inline constexpr std::size_t MAX_BYTES = std::size_t { 64 } << 20;
inline constexpr std::uint64_t MAX_PIXELS = std::uint64_t { 1 } << 26;

struct Limits {
    // The most pixels a header may name.
    std::uint64_t max_pixels = MAX_PIXELS;
    // Zero keeps the full size. Otherwise a caller that needs no more than
    // this many pixels a side: PNG, JPEG and lossy WebP are shrunk by a
    // whole factor while they are read, keeping both sides at least this.
    std::uint32_t reduce_to = 0;
    // The most pixels held at full size, for images that cannot be shrunk
    // while they are read.
    std::uint64_t max_full_pixels = MAX_PIXELS;

    std::uint64_t held() const { return max_pixels < max_full_pixels ? max_pixels : max_full_pixels; }
};

enum class DecodeFailure : std::uint8_t {
    Undecodable, // not an image we read, or broken before its first row
    TooLarge,    // the header names more pixels than the limit
};

zub_base::Result<Decoded, DecodeFailure> decode(std::span<const std::uint8_t> bytes, Limits limits = {});

// The formats `encode` writes, in the backend's order.
std::vector<zub_spec::ImageFormat> encode_formats();

// Quality 0 … 1 (clamped) for JPEG; the other formats are lossless and ignore it.
zub_base::Result<zub_spec::Bytes, zub_spec::ImageError> encode(const PixelView& pixels, zub_spec::ImageFormat format,
                                                                std::optional<double> quality);

// PNG written for speed over size (one filter, a low level), for images made
// often and kept a while, such as page thumbnails; `encode` writes the smallest.
std::optional<zub_spec::Bytes> encode_quick_png(const PixelView& pixels);

inline PixelView view_of(const Pixels& pixels)
{
    return { pixels.width, pixels.height, pixels.stride(), pixels.data.data() };
}

// ---- Shared by the format files

namespace detail {

// A zeroed buffer of width × height pixels once the size passes the limit of
// pixels held; none for a zero side or too many pixels.
std::optional<Pixels> allocate(std::uint32_t width, std::uint32_t height, const Limits& limits);

// The whole factor an image of this size is shrunk by while it is read: 1
// unless the limits ask for less and both sides keep `reduce_to`.
std::uint32_t reduce_factor(std::uint32_t width, std::uint32_t height, const Limits& limits);

// Averages straight RGBA rows of a source image over factor × factor blocks
// into `out` (sized to the sides divided by the factor, rounded up), weighting
// colours by alpha so transparent pixels lend no colour.
class RowReducer {
public:
    RowReducer(Pixels& out, std::uint32_t source_width, std::uint32_t factor);
    // The next source row, top to bottom: source_width × 4 bytes.
    void add(const std::uint8_t* row);
    // Writes a last band that had fewer rows than the factor.
    void finish();

private:
    void flush();

    Pixels& m_out;
    std::uint32_t m_source_width;
    std::uint32_t m_factor;
    std::uint32_t m_rows = 0; // source rows in the current band
    std::uint32_t m_next = 0; // output row the band becomes
    // Per output pixel: alpha-weighted red, green, blue, then alpha and the pixel count.
    std::vector<std::uint64_t> m_sums;
};

// The rows hold straight RGBA bytes; converts them in place to premultiplied
// ARGB32, first through the colour profile when one is given and it is RGB.
void finish_rgba(Pixels& pixels, std::span<const std::uint8_t> icc_profile);

// Straight RGBA of one pixel of an ARGB32 view.
std::array<std::uint8_t, 4> straight_rgba(const PixelView& view, std::uint32_t x, std::uint32_t y);

// The EXIF block (a TIFF structure, after any "Exif\0\0" prefix) as
// (tag name, value text) pairs, in file order; tags we have no name for are left out.
std::vector<std::pair<std::string, std::string>> read_exif(std::span<const std::uint8_t> tiff);

// Appends the value least significant byte first, as BMP and our TIFF files store it.
inline void put16(zub_spec::Bytes& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(zub_spec::Bytes& out, std::uint32_t v)
{
    put16(out, static_cast<std::uint16_t>(v));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// Reported only when it is not 72 (more than half a dot away).
std::optional<double> reported_dpi(double dpi);

zub_base::Result<Decoded, DecodeFailure> decode_png(std::span<const std::uint8_t> bytes, const Limits& limits);
zub_base::Result<Decoded, DecodeFailure> decode_jpeg(std::span<const std::uint8_t> bytes, const Limits& limits);
zub_base::Result<Decoded, DecodeFailure> decode_gif(std::span<const std::uint8_t> bytes, const Limits& limits);
zub_base::Result<Decoded, DecodeFailure> decode_webp(std::span<const std::uint8_t> bytes, const Limits& limits);
zub_base::Result<Decoded, DecodeFailure> decode_bmp(std::span<const std::uint8_t> bytes, const Limits& limits);
zub_base::Result<Decoded, DecodeFailure> decode_ico(std::span<const std::uint8_t> bytes, const Limits& limits);

zub_base::Result<Decoded, DecodeFailure> decode_tiff(std::span<const std::uint8_t> bytes, const Limits& limits);

// How hard the PNG writer tries for a small file.
enum class PngEffort : std::uint8_t { Smallest, Quick };
std::optional<zub_spec::Bytes> encode_png(const PixelView& pixels, PngEffort effort);
std::optional<zub_spec::Bytes> encode_jpeg(const PixelView& pixels, double quality);
std::optional<zub_spec::Bytes> encode_gif(const PixelView& pixels);
std::optional<zub_spec::Bytes> encode_bmp(const PixelView& pixels);
std::optional<zub_spec::Bytes> encode_tiff(const PixelView& pixels);

} // namespace detail

} // namespace zub_toolkit_gtk::images
