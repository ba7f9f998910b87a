// A page snapshot made into a thumbnail 480 wide: the shrink and the PNG
// encoding, beside cairo's own scale and PNG writer for the same image.

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>
#include <string>

#include "../tests/webkitgtk/page_surface.hpp"
#include "webkitgtk/shrink.hpp"

namespace {

namespace detail = zub_piece_webview::storage_webkitgtk::detail;
using zub_piece_webview::webkitgtk_owned::OwnedCairo;
using zub_piece_webview::webkitgtk_owned::OwnedSurface;
using zub_piece_webview::webkitgtk_testing::page_like;

constexpr int THUMBNAIL_WIDTH = 480;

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
    OwnedSurface source = page_like(w, h);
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
    OwnedSurface source = page_like(w, h);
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
