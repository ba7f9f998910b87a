// BMP, our own reader and writer: uncompressed and bit-field images of 1 to
// 32 bits per pixel, bottom-up or top-down, and run-length images of 4 and 8
// bits. Every offset and length the headers claim is checked against the
// bytes before it is read.

#include "codec.hpp"

#include <bit>
#include <cstring>

namespace zub_toolkit_gtk::images::detail {

namespace {

using Span = std::span<const std::uint8_t>;

std::uint16_t le16(Span b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }
std::uint32_t le32(Span b, std::size_t at)
{
    return std::uint32_t { b[at] } | std::uint32_t { b[at + 1] } << 8 | std::uint32_t { b[at + 2] } << 16
        | std::uint32_t { b[at + 3] } << 24;
}

// One channel of a bit-field pixel, scaled to eight bits.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    explicit Field(std::uint32_t m) : mask(m)
    {
        if (!m)
            return;
        shift = std::countr_zero(m);
        max = m >> shift;
    }
    std::uint8_t of(std::uint32_t pixel) const
    {
        if (!mask)
            return 0;
        std::uint32_t v = (pixel & mask) >> shift;
        return static_cast<std::uint8_t>((std::uint64_t { v } * 255 + max / 2) / max);
    }
};

constexpr std::uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6;

using Palette = std::vector<std::array<std::uint8_t, 3>>;

// Runs and literal stretches of palette indices, rows bottom-up. Pixels the
// codes skip (a jump, or a line or the image ended early) stay transparent.
// A code cut short ends the image where it stands.
void decode_runs(Span b, std::size_t at, std::uint32_t bpp, const Palette& palette, Pixels& out)
{
    const std::uint64_t w = out.width, h = out.height;
    std::uint64_t x = 0, y = 0, written = 0;
    auto index_at = [bpp](std::uint8_t byte, std::size_t i) -> unsigned {
        return bpp == 8 ? byte : (i % 2 == 0 ? byte >> 4 : byte & 0x0F);
    };
    auto put = [&](unsigned index) {
        const auto& c = index < palette.size() ? palette[index] : palette[0];
        std::uint8_t* dst = out.data.data() + (h - 1 - y) * out.stride() + x * 4;
        dst[0] = c[0];
        dst[1] = c[1];
        dst[2] = c[2];
        dst[3] = 255;
        ++written;
    };
    while (y < h && at + 2 <= b.size()) {
        std::uint8_t count = b[at], value = b[at + 1];
        at += 2;
        if (count > 0) {
            // A run past the row's end is cut there.
            for (std::size_t i = 0; i < count && x < w; ++i, ++x)
                put(index_at(value, i));
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of image
            break;
        } else if (value == 2) { // jump right and up
            if (at + 2 > b.size())
                break;
            x += b[at];
            y += b[at + 1];
            at += 2;
        } else { // literal indices, padded to an even length
            std::size_t length = bpp == 8 ? value : (value + 1u) / 2;
            if (at + length > b.size())
                break;
            for (std::size_t i = 0; i < value && x < w; ++i, ++x)
                put(index_at(b[at + (bpp == 8 ? i : i / 2)], i));
            at += length + (length & 1);
        }
    }
    out.has_alpha = written < w * h;
}

} // namespace

zub_base::Result<Decoded, DecodeFailure> decode_bmp(Span b, const Limits& limits)
{
    auto bad = zub_base::Err { DecodeFailure::Undecodable };
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M')
        return bad;
    std::uint32_t data_at = le32(b, 10);
    std::uint32_t header = le32(b, 14);
    if (header < 12 || header > b.size() - 14)
        return bad;
    std::int64_t width = 0, height = 0;
    std::uint32_t bpp = 0, compression = BI_RGB, colours_used = 0;
    double dpi = 0;
    std::uint32_t masks[4] = { 0, 0, 0, 0 };
    bool core = header == 12;
    if (core) {
        width = le16(b, 18);
        height = le16(b, 20);
        bpp = le16(b, 24);
    } else {
        if (header < 40)
            return bad;
        width = static_cast<std::int32_t>(le32(b, 18));
        height = static_cast<std::int32_t>(le32(b, 22));
        bpp = le16(b, 28);
        compression = le32(b, 30);
        dpi = static_cast<std::int32_t>(le32(b, 38)) * 0.0254;
        colours_used = le32(b, 46);
        std::size_t mask_at = 14 + 40;
        std::size_t mask_count = header >= 56 ? 4 : header >= 52 ? 3 : 0;
        if (header == 40 && (compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS))
            mask_count = compression == BI_ALPHABITFIELDS ? 4 : 3; // right after the header
        if (mask_count && mask_at + mask_count * 4 > b.size())
            return bad;
        for (std::size_t i = 0; i < mask_count; ++i)
            masks[i] = le32(b, mask_at + i * 4);
        if (compression == BI_BITFIELDS && header < 56 && mask_count == 3)
            masks[3] = 0;
    }
    bool top_down = height < 0;
    if (top_down)
        height = -height;
    if (width <= 0 || height <= 0 || width > 0xFFFFFFFF || height > 0xFFFFFFFF)
        return bad;
    bool runs = compression == BI_RLE8 || compression == BI_RLE4;
    if (compression != BI_RGB && compression != BI_BITFIELDS && compression != BI_ALPHABITFIELDS && !runs)
        return bad; // embedded PNG or JPEG are not read
    bool fields = compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
    if (!(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32) || (fields && bpp != 16 && bpp != 32))
        return bad;
    // Run-length rows are always stored bottom-up.
    if (runs && (bpp != (compression == BI_RLE8 ? 8u : 4u) || top_down))
        return bad;
    auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    if (std::uint64_t { w } * h > limits.held())
        return zub_base::Err { DecodeFailure::TooLarge };

    std::uint64_t row_bytes = (std::uint64_t { w } * bpp + 31) / 32 * 4;
    if (data_at > b.size() || (!runs && row_bytes * h > b.size() - data_at))
        return bad;

    // The palette follows the header and any masks.
    Palette palette;
    if (bpp <= 8) {
        std::size_t entry = core ? 3 : 4;
        std::size_t at = 14 + header + (header == 40 && fields ? 12 : 0);
        std::uint32_t count = colours_used && colours_used <= (1u << bpp) ? colours_used : 1u << bpp;
        if (at > data_at)
            return bad;
        count = static_cast<std::uint32_t>(std::min<std::size_t>(count, (data_at - at) / entry));
        if (count == 0)
            return bad;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* p = b.data() + at + i * entry;
            palette.push_back({ p[2], p[1], p[0] });
        }
    }
    if (!fields) {
        if (bpp == 16) {
            masks[0] = 0x7C00;
            masks[1] = 0x03E0;
            masks[2] = 0x001F;
        } else if (bpp == 32) {
            masks[0] = 0x00FF0000;
            masks[1] = 0x0000FF00;
            masks[2] = 0x000000FF;
        }
    }
    Field red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);

    auto pixels = allocate(w, h, limits);
    if (!pixels)
        return zub_base::Err { DecodeFailure::TooLarge };
    Decoded out;
    out.pixels = std::move(*pixels);
    out.pixels.has_alpha = alpha.mask != 0;
    out.properties.dpi = reported_dpi(dpi);
    if (runs) {
        decode_runs(b, data_at, bpp, palette, out.pixels);
        finish_rgba(out.pixels, {});
        return out;
    }
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* src = b.data() + data_at + (top_down ? y : h - 1 - y) * row_bytes;
        std::uint8_t* dst = out.pixels.data.data() + y * out.pixels.stride();
        for (std::uint32_t x = 0; x < w; ++x, dst += 4) {
            if (bpp <= 8) {
                unsigned bit = x * bpp;
                unsigned index = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                const auto& c = index < palette.size() ? palette[index] : palette[0];
                dst[0] = c[0];
                dst[1] = c[1];
                dst[2] = c[2];
                dst[3] = 255;
            } else if (bpp == 24) {
                const std::uint8_t* p = src + std::size_t { x } * 3;
                dst[0] = p[2];
                dst[1] = p[1];
                dst[2] = p[0];
                dst[3] = 255;
            } else {
                std::uint32_t v = bpp == 16 ? le16(b, static_cast<std::size_t>(src - b.data()) + x * 2u)
                                            : le32(b, static_cast<std::size_t>(src - b.data()) + x * 4u);
                dst[0] = red.of(v);
                dst[1] = green.of(v);
                dst[2] = blue.of(v);
                dst[3] = alpha.mask ? alpha.of(v) : 255;
            }
        }
    }
    finish_rgba(out.pixels, {});
    return out;
}

std::optional<zub_spec::Bytes> encode_bmp(const PixelView& pixels)
{
    // A version 4 header: 32-bit pixels whose bit fields include alpha.
    constexpr std::uint32_t HEADER = 108, OFFSET = 14 + HEADER;
    std::uint64_t image = std::uint64_t { pixels.width } * pixels.height * 4;
    if (pixels.width > 0x7FFFFFFF || pixels.height > 0x7FFFFFFF || image > 0xFFFFFFFFu - OFFSET)
        return std::nullopt;
    zub_spec::Bytes out;
    out.reserve(OFFSET + image);
    out.push_back('B');
    out.push_back('M');
    put32(out, static_cast<std::uint32_t>(OFFSET + image));
    put32(out, 0);
    put32(out, OFFSET);
    put32(out, HEADER);
    put32(out, pixels.width);
    put32(out, pixels.height); // bottom-up
    put16(out, 1);
    put16(out, 32);
    put32(out, BI_BITFIELDS);
    put32(out, static_cast<std::uint32_t>(image));
    put32(out, 2835); // 72 dpi in pixels per metre
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0x00FF0000);
    put32(out, 0x0000FF00);
    put32(out, 0x000000FF);
    put32(out, 0xFF000000);
    put32(out, 0x73524742); // "sRGB"
    out.resize(OFFSET, 0);  // end points and gamma unused for sRGB
    for (std::uint32_t row = pixels.height; row-- > 0;) {
        for (std::uint32_t x = 0; x < pixels.width; ++x) {
            auto px = straight_rgba(pixels, x, row);
            out.push_back(px[2]);
            out.push_back(px[1]);
            out.push_back(px[0]);
            out.push_back(px[3]);
        }
    }
    return out;
}

} // namespace zub_toolkit_gtk::images::detail
