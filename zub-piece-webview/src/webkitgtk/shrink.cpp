#include "shrink.hpp"

#include <codec.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace zub_piece_webview::storage_webkitgtk::detail {

namespace {

using webkitgtk_owned::OwnedCairo;
using webkitgtk_owned::OwnedSurface;

// Which source pixels make one pixel of the result along an axis, and by how
// much: the share of each in the span the result's pixel covers, in 1/2^14.
struct Taps {
    std::vector<int> first; // per result pixel, its first source pixel
    std::vector<int> count; // per result pixel, how many follow from there
    std::vector<std::uint32_t> weights; // all result pixels' weights, in order
    std::vector<std::size_t> offset; // per result pixel, where its weights start
};

constexpr int WEIGHT_BITS = 14;

Taps area_taps(int from, int to)
{
    Taps t;
    t.first.resize(static_cast<std::size_t>(to));
    t.count.resize(static_cast<std::size_t>(to));
    t.offset.resize(static_cast<std::size_t>(to));
    const double step = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        const double a = i * step, b = std::min((i + 1) * step, static_cast<double>(from));
        const int first = std::min(static_cast<int>(a), from - 1);
        const int last = std::max(first, std::min(static_cast<int>(std::ceil(b)) - 1, from - 1));
        t.first[static_cast<std::size_t>(i)] = first;
        t.count[static_cast<std::size_t>(i)] = last - first + 1;
        t.offset[static_cast<std::size_t>(i)] = t.weights.size();
        std::uint32_t sum = 0;
        std::size_t biggest = t.weights.size();
        for (int s = first; s <= last; ++s) {
            const double cover = std::min(b, s + 1.0) - std::max(a, static_cast<double>(s));
            auto w = static_cast<std::uint32_t>(std::lround(std::max(cover, 0.0) / (b - a) * (1 << WEIGHT_BITS)));
            t.weights.push_back(w);
            sum += w;
            if (w > t.weights[biggest])
                biggest = t.weights.size() - 1;
        }
        // The weights add up to one exactly, so a flat colour stays that colour.
        t.weights[biggest] += (1u << WEIGHT_BITS) - sum;
    }
    return t;
}

// The average of the source over each result pixel's area, one axis at a
// time; what cairo's default filter computes when it shrinks, in a fraction
// of the work.
OwnedSurface area_scaled(cairo_surface_t* source, int width, int height)
{
    const int sw = cairo_image_surface_get_width(source);
    const int sh = cairo_image_surface_get_height(source);
    OwnedSurface out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_surface_flush(source);
    cairo_surface_flush(out.get());
    const unsigned char* src = cairo_image_surface_get_data(source);
    const int src_stride = cairo_image_surface_get_stride(source);
    unsigned char* dst = cairo_image_surface_get_data(out.get());
    const int dst_stride = cairo_image_surface_get_stride(out.get());
    if (!src || !dst)
        return out;
    const Taps across = area_taps(sw, width);
    const Taps down = area_taps(sh, height);
    // Each source row narrowed to the result's width, channels in 8.8 fixed point.
    const auto row_len = static_cast<std::size_t>(width) * 4;
    // Every element is written before it is read.
    std::unique_ptr<std::uint16_t[]> narrow(new std::uint16_t[row_len * static_cast<std::size_t>(sh)]);
    for (int y = 0; y < sh; ++y) {
        const unsigned char* in = src + static_cast<std::ptrdiff_t>(y) * src_stride;
        std::uint16_t* o = narrow.get() + row_len * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x) {
            const auto ux = static_cast<std::size_t>(x);
            const std::uint32_t* w = across.weights.data() + across.offset[ux];
            const unsigned char* p = in + 4 * across.first[ux];
            std::uint32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
            for (int k = 0; k < across.count[ux]; ++k, p += 4) {
                c0 += w[k] * p[0];
                c1 += w[k] * p[1];
                c2 += w[k] * p[2];
                c3 += w[k] * p[3];
            }
            constexpr int SHIFT = WEIGHT_BITS - 8;
            constexpr std::uint32_t ROUND = 1u << (SHIFT - 1);
            o[4 * ux] = static_cast<std::uint16_t>((c0 + ROUND) >> SHIFT);
            o[4 * ux + 1] = static_cast<std::uint16_t>((c1 + ROUND) >> SHIFT);
            o[4 * ux + 2] = static_cast<std::uint16_t>((c2 + ROUND) >> SHIFT);
            o[4 * ux + 3] = static_cast<std::uint16_t>((c3 + ROUND) >> SHIFT);
        }
    }
    std::vector<std::uint32_t> sums(row_len);
    for (int y = 0; y < height; ++y) {
        const auto uy = static_cast<std::size_t>(y);
        std::fill(sums.begin(), sums.end(), 0u);
        const std::uint32_t* w = down.weights.data() + down.offset[uy];
        for (int k = 0; k < down.count[uy]; ++k) {
            const std::uint16_t* row = narrow.get() + row_len * static_cast<std::size_t>(down.first[uy] + k);
            for (std::size_t i = 0; i < row_len; ++i)
                sums[i] += w[k] * row[i];
        }
        unsigned char* o = dst + static_cast<std::ptrdiff_t>(y) * dst_stride;
        constexpr int SHIFT = WEIGHT_BITS + 8;
        constexpr std::uint32_t ROUND = 1u << (SHIFT - 1);
        for (std::size_t i = 0; i < row_len; ++i)
            o[i] = static_cast<unsigned char>((sums[i] + ROUND) >> SHIFT);
    }
    cairo_surface_mark_dirty(out.get());
    return out;
}

} // namespace

OwnedSurface shrink(cairo_surface_t* source, int width, int height)
{
    const int w = cairo_image_surface_get_width(source);
    const int h = cairo_image_surface_get_height(source);
    if (w == width && h == height)
        return OwnedSurface(cairo_surface_reference(source));
    if (width > 0 && height > 0 && width <= w && height <= h)
        return area_scaled(source, width, height);
    // Larger, or nothing: cairo's own scale.
    OwnedSurface scaled(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    OwnedCairo cr(cairo_create(scaled.get()));
    cairo_scale(cr.get(), static_cast<double>(width) / std::max(w, 1), static_cast<double>(height) / std::max(h, 1));
    cairo_set_source_surface(cr.get(), source, 0, 0);
    cairo_paint(cr.get());
    return scaled;
}

std::optional<std::string> png_bytes(cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || width <= 0 || height <= 0 || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return std::nullopt;
    zub_toolkit_gtk::images::PixelView view { static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                              static_cast<std::size_t>(cairo_image_surface_get_stride(surface)), data };
    auto png = zub_toolkit_gtk::images::encode_quick_png(view);
    if (!png)
        return std::nullopt;
    return std::string(png->begin(), png->end());
}

} // namespace zub_piece_webview::storage_webkitgtk::detail
