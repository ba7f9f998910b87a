// The scaling and encoding of page snapshots, on cairo surfaces alone.

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "page_surface.hpp"
#include "webkitgtk/shrink.hpp"

namespace {

using zub_piece_webview::storage_webkitgtk::detail::png_bytes;
using zub_piece_webview::storage_webkitgtk::detail::shrink;
using zub_piece_webview::webkitgtk_owned::OwnedCairo;
using zub_piece_webview::webkitgtk_owned::OwnedSurface;
using zub_piece_webview::webkitgtk_testing::page_like;

OwnedSurface surface(int w, int h) { return OwnedSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)); }

std::uint32_t& at(cairo_surface_t* s, int x, int y)
{
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x];
}

std::uint32_t argb(int a, int r, int g, int b)
{
    return (std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
}

int channel(std::uint32_t p, int c) { return static_cast<int>((p >> (8 * c)) & 0xff); }

// The exact average of the area each result pixel covers, in floating point:
// what cairo's default filter makes of a shrink, and what thumbnails were made with.
std::vector<double> area_average(cairo_surface_t* from, int w, int h)
{
    const int sw = cairo_image_surface_get_width(from), sh = cairo_image_surface_get_height(from);
    const double fx = static_cast<double>(sw) / w, fy = static_cast<double>(sh) / h;
    std::vector<double> out(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double x0 = x * fx, x1 = (x + 1) * fx, y0 = y * fy, y1 = (y + 1) * fy;
            double sum[4] = {}, total = 0;
            for (int sy = static_cast<int>(y0); sy < std::ceil(y1) && sy < sh; ++sy)
                for (int sx = static_cast<int>(x0); sx < std::ceil(x1) && sx < sw; ++sx) {
                    const double weight = (std::min(x1, sx + 1.0) - std::max(x0, double(sx)))
                        * (std::min(y1, sy + 1.0) - std::max(y0, double(sy)));
                    for (int c = 0; c < 4; ++c)
                        sum[c] += weight * channel(at(from, sx, sy), c);
                    total += weight;
                }
            for (int c = 0; c < 4; ++c)
                out[(static_cast<std::size_t>(y) * w + x) * 4 + c] = sum[c] / total;
        }
    return out;
}

TEST(SnapshotShrink, EachPixelIsTheAverageOfTheAreaItCovers)
{
    struct Case {
        int w, h, out_w, out_h;
    };
    // The usual window, a window at scale 2, a factor under two, just over two, odd sizes, one row.
    for (Case c : { Case { 1022, 785, 480, 369 }, Case { 2044, 1570, 480, 369 }, Case { 700, 500, 480, 343 },
                    Case { 961, 636, 480, 318 }, Case { 1001, 777, 333, 258 }, Case { 640, 1, 480, 1 } }) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " to " << c.out_w << "x" << c.out_h);
        OwnedSurface page = page_like(c.w, c.h);
        OwnedSurface got = shrink(page.get(), c.out_w, c.out_h);
        ASSERT_EQ(cairo_image_surface_get_width(got.get()), c.out_w);
        ASSERT_EQ(cairo_image_surface_get_height(got.get()), c.out_h);
        cairo_surface_flush(got.get());
        std::vector<double> want = area_average(page.get(), c.out_w, c.out_h);
        double worst = 0;
        for (int y = 0; y < c.out_h; ++y)
            for (int x = 0; x < c.out_w; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    worst = std::max(worst,
                                     std::abs(channel(at(got.get(), x, y), ch)
                                              - want[(static_cast<std::size_t>(y) * c.out_w + x) * 4 + ch]));
        // Rounding in fixed point, edges included: nothing fades or shifts.
        EXPECT_LE(worst, 1.5);
    }
}

TEST(SnapshotShrink, FineDetailIsAveragedNotPicked)
{
    // One-pixel black and white columns: any one sample would be black or white.
    OwnedSurface stripes = surface(1024, 768);
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x)
            at(stripes.get(), x, y) = x % 2 ? argb(255, 255, 255, 255) : argb(255, 0, 0, 0);
    cairo_surface_mark_dirty(stripes.get());
    OwnedSurface got = shrink(stripes.get(), 256, 192);
    cairo_surface_flush(got.get());
    for (int y = 1; y < 191; y += 17)
        for (int x = 1; x < 255; x += 13)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(channel(at(got.get(), x, y), ch), 128, 2) << x << "," << y;
}

TEST(SnapshotShrink, ASourcePixelSplitBetweenTwoCountsInBoth)
{
    // Three columns to two: the middle one covers a third of each result pixel.
    OwnedSurface s = surface(3, 1);
    at(s.get(), 0, 0) = argb(255, 0, 90, 255);
    at(s.get(), 1, 0) = argb(255, 240, 0, 0);
    at(s.get(), 2, 0) = argb(128, 30, 120, 0);
    cairo_surface_mark_dirty(s.get());
    OwnedSurface got = shrink(s.get(), 2, 1);
    cairo_surface_flush(got.get());
    const std::array<std::array<int, 4>, 2> want { { { 170, 60, 80, 255 }, { 0, 80, 100, 170 } } }; // b, g, r, a
    for (int x = 0; x < 2; ++x)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(channel(at(got.get(), x, 0), c), want[x][c], 1) << x << " channel " << c;
}

TEST(SnapshotShrink, TheSameSizeIsTheSameImage)
{
    OwnedSurface page = page_like(480, 300);
    OwnedSurface got = shrink(page.get(), 480, 300);
    cairo_surface_flush(got.get());
    for (int y = 0; y < 300; ++y)
        ASSERT_EQ(std::memcmp(&at(got.get(), 0, y), &at(page.get(), 0, y), 480 * 4), 0) << "row " << y;
}

// Straight RGBA rows of a PNG, read back with libpng.
std::vector<std::uint8_t> decoded(const std::string& bytes, png_uint_32& w, png_uint_32& h)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr))
        return {};
    w = image.width;
    h = image.height;
    return out;
}

TEST(SnapshotPng, ReadsBackAsTheStraightColoursOfTheSurface)
{
    OwnedSurface s = surface(5, 2);
    // Premultiplied in the surface: opaque, half, a quarter and no coverage.
    const std::array<std::uint32_t, 5> row { argb(255, 10, 200, 30), argb(128, 64, 32, 16), argb(64, 64, 0, 32),
                                             argb(0, 0, 0, 0), argb(255, 255, 255, 255) };
    const std::array<std::array<int, 4>, 5> straight {
        { { 10, 200, 30, 255 }, { 128, 64, 32, 128 }, { 255, 0, 128, 64 }, { 0, 0, 0, 0 }, { 255, 255, 255, 255 } }
    };
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            at(s.get(), x, y) = row[x];
    cairo_surface_mark_dirty(s.get());
    auto png = png_bytes(s.get());
    ASSERT_TRUE(png);
    png_uint_32 w = 0, h = 0;
    auto rgba = decoded(*png, w, h);
    ASSERT_EQ(w, 5u);
    ASSERT_EQ(h, 2u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(rgba[(y * 5 + x) * 4 + c], straight[x][c], 1) << x << "," << y << " channel " << c;
}

TEST(SnapshotPng, ASurfaceOfAnotherFormatIsRefused)
{
    OwnedSurface rgb(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4));
    EXPECT_FALSE(png_bytes(rgb.get()));
    OwnedSurface empty = surface(0, 0);
    EXPECT_FALSE(png_bytes(empty.get()));
}

} // namespace
