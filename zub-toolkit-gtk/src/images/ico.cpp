// Windows icons through gdk-pixbuf's loader. The loader allocates as soon as
// it has read an entry's header, so every entry's size is read and checked
// here first, from the directory and from the entry's own PNG or bitmap header.

#include "codec.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

#include <zub_base/g_object.hpp>

namespace zub_toolkit_gtk::images::detail {

namespace {

using Span = std::span<const std::uint8_t>;

std::uint32_t le32(Span b, std::size_t at)
{
    return std::uint32_t { b[at] } | std::uint32_t { b[at + 1] } << 8 | std::uint32_t { b[at + 2] } << 16
        | std::uint32_t { b[at + 3] } << 24;
}
std::uint32_t be32(Span b, std::size_t at)
{
    return std::uint32_t { b[at] } << 24 | std::uint32_t { b[at + 1] } << 16 | std::uint32_t { b[at + 2] } << 8
        | std::uint32_t { b[at + 3] };
}

enum class Entries { Fit, TooLarge, Broken };

bool is_png(Span data)
{
    return data.size() >= 24 && std::memcmp(data.data(), "\x89PNG\r\n\x1A\n", 8) == 0;
}

// The entry a reader shows: the most pixels, then the most bits per pixel.
Span best_entry(Span b)
{
    std::size_t count = b[4] | b[5] << 8;
    Span best;
    std::uint64_t best_pixels = 0;
    unsigned best_bits = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t e = 6 + i * 16;
        std::uint64_t pixels = std::uint64_t { b[e] ? b[e] : 256u } * (b[e + 1] ? b[e + 1] : 256u);
        unsigned bits = b[e + 6] | b[e + 7] << 8;
        if (pixels > best_pixels || (pixels == best_pixels && bits > best_bits)) {
            best = b.subspan(le32(b, e + 12), le32(b, e + 8));
            best_pixels = pixels;
            best_bits = bits;
        }
    }
    return best;
}

Entries check_entries(Span b, const Limits& limits)
{
    std::size_t count = b[4] | b[5] << 8;
    if (6 + count * 16 > b.size())
        return Entries::Broken;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t e = 6 + i * 16;
        std::uint64_t w = b[e] ? b[e] : 256, h = b[e + 1] ? b[e + 1] : 256;
        std::uint32_t size = le32(b, e + 8), at = le32(b, e + 12);
        if (at > b.size() || size > b.size() - at)
            return Entries::Broken;
        Span data = b.subspan(at, size);
        if (is_png(data)) {
            w = be32(data, 16);
            h = be32(data, 20);
        } else if (data.size() >= 12) {
            auto dw = static_cast<std::int32_t>(le32(data, 4));
            auto dh = static_cast<std::int32_t>(le32(data, 8));
            // The bitmap's height counts its mask too.
            w = dw < 0 ? -std::int64_t { dw } : dw;
            h = (dh < 0 ? -std::int64_t { dh } : dh) / 2;
        } else {
            return Entries::Broken;
        }
        if (w * h > limits.held())
            return Entries::TooLarge;
    }
    return Entries::Fit;
}

struct Loader {
    // Always closed before it goes.
    zub_base::GObjectRef<GdkPixbufLoader> held
        = zub_base::adopt_object(gdk_pixbuf_loader_new_with_type("ico", nullptr));
    GdkPixbufLoader* loader = held.get();
};

} // namespace

zub_base::Result<Decoded, DecodeFailure> decode_ico(Span bytes, const Limits& limits)
{
    switch (check_entries(bytes, limits)) {
    case Entries::TooLarge: return zub_base::Err { DecodeFailure::TooLarge };
    case Entries::Broken: return zub_base::Err { DecodeFailure::Undecodable };
    case Entries::Fit: break;
    }
    // Icons of PNG entries are read as the PNG (gdk-pixbuf reads only bitmap entries).
    if (Span png = best_entry(bytes); is_png(png)) {
        return decode_png(png, limits);
    }
    Loader l;
    if (!l.loader)
        return zub_base::Err { DecodeFailure::Undecodable };
    bool ok = gdk_pixbuf_loader_write(l.loader, bytes.data(), bytes.size(), nullptr);
    ok = gdk_pixbuf_loader_close(l.loader, nullptr) && ok;
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(l.loader) : nullptr;
    if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB)
        return zub_base::Err { DecodeFailure::Undecodable };
    int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    if (w <= 0 || h <= 0 || channels < 3)
        return zub_base::Err { DecodeFailure::Undecodable };
    auto pixels = allocate(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), limits);
    if (!pixels)
        return zub_base::Err { DecodeFailure::TooLarge };
    Decoded out;
    out.pixels = std::move(*pixels);
    out.pixels.has_alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guint8* src = gdk_pixbuf_read_pixels(pixbuf);
    auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    for (int y = 0; y < h; ++y) {
        const guint8* row = src + static_cast<std::size_t>(y) * stride;
        std::uint8_t* dst = out.pixels.data.data() + static_cast<std::size_t>(y) * out.pixels.stride();
        for (int x = 0; x < w; ++x) {
            const guint8* p = row + static_cast<std::size_t>(x) * channels;
            dst[x * 4] = p[0];
            dst[x * 4 + 1] = p[1];
            dst[x * 4 + 2] = p[2];
            dst[x * 4 + 3] = channels == 4 ? p[3] : 255;
        }
    }
    finish_rgba(out.pixels, {});
    return out;
}

} // namespace zub_toolkit_gtk::images::detail
