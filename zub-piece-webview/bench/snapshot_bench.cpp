// A page snapshot made into a thumbnail 480 wide: the shrink and the PNG
// encoding, beside cairo's own scale and PNG writer for the same image.

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>
#include <string>

#include "webkitgtk/shrink.hpp"

namespace {

namespace detail = zub_piece_webview::storage_webkitgtk::detail;
using zub_piece_webview::webkitgtk_owned::OwnedCairo;
using zub_piece_webview::webkitgtk_owned::OwnedSurface;

constexpr int THUMBNAIL_WIDTH = 480;

// A window's worth of page: a gradient, a column of text, thin rules.
OwnedSurface page(int w, int h)
{
    OwnedSurface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    OwnedCairo cr(cairo_create(s.get()));
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.18, 0.55, 0.34);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.25, 0.41, 0.88);
    cairo_set_source(cr.get(), sky);
    cairo_paint(cr.get());
    cairo_pattern_destroy(sky);
    cairo_set_source_rgb(cr.get(), 0.99, 0.99, 0.97);
    cairo_rectangle(cr.get(), 16, 0, w * 0.55, h);
    cairo_fill(cr.get());
    cairo_set_source_rgb(cr.get(), 0.07, 0.07, 0.07);
    cairo_set_font_size(cr.get(), 14);
    for (int y = 30; y < h; y += 22) {
        cairo_move_to(cr.get(), 30, y);
        cairo_show_text(cr.get(), "lorem ipsum dolor sit amet consectetur adipiscing elit sed do");
    }
    cairo_set_line_width(cr.get(), 1);
    for (int x = w * 6 / 10; x < w; x += 7) {
        cairo_move_to(cr.get(), x + 0.5, 0);
        cairo_line_to(cr.get(), x + 0.5, h);
    }
    cairo_stroke(cr.get());
    cairo_surface_flush(s.get());
    return s;
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Argument: the page's width (its height in the window's proportion).
void BM_ThumbnailShrinkAndPng(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0));
    const int h = w * 785 / 1022;
    OwnedSurface source = page(w, h);
    const int out_h = static_cast<int>(std::lround(static_cast<double>(h) * THUMBNAIL_WIDTH / w));
    for (auto _ : state) {
        OwnedSurface small = detail::shrink(source.get(), THUMBNAIL_WIDTH, out_h);
        auto png = detail::png_bytes(small.get());
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(BM_ThumbnailShrinkAndPng)->Arg(1022)->Arg(2044)->Unit(benchmark::kMillisecond);

void BM_ThumbnailCairoScaleAndPng(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0));
    const int h = w * 785 / 1022;
    OwnedSurface source = page(w, h);
    const int out_h = static_cast<int>(std::lround(static_cast<double>(h) * THUMBNAIL_WIDTH / w));
    for (auto _ : state) {
        OwnedSurface small(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, THUMBNAIL_WIDTH, out_h));
        OwnedCairo cr(cairo_create(small.get()));
        cairo_scale(cr.get(), static_cast<double>(THUMBNAIL_WIDTH) / w, static_cast<double>(out_h) / h);
        cairo_set_source_surface(cr.get(), source.get(), 0, 0);
        cairo_paint(cr.get());
        std::string png;
        cairo_surface_write_to_png_stream(small.get(), append, &png);
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(BM_ThumbnailCairoScaleAndPng)->Arg(1022)->Arg(2044)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
