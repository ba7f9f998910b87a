// A 4,000 × 3,000 photograph-like JPEG: decoding it, and decoding it and
// scaling it to a quarter of each side with Cairo, the way a canvas or an
// image view shows a large picture small.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "codec.hpp"

namespace {

using zub_toolkit_gtk::images::Pixels;
namespace images = zub_toolkit_gtk::images;

constexpr std::uint32_t WIDTH = 4000, HEIGHT = 3000;

// Smooth gradients with grain, so the coder has detail to keep.
const std::vector<std::uint8_t>& photo_jpeg()
{
    static const std::vector<std::uint8_t> bytes = [] {
        Pixels p = *images::detail::allocate(WIDTH, HEIGHT, {});
        std::uint32_t seed = 1;
        for (std::uint32_t y = 0; y < HEIGHT; ++y) {
            for (std::uint32_t x = 0; x < WIDTH; ++x) {
                seed = seed * 1664525 + 1013904223;
                int grain = static_cast<int>(seed >> 28) - 8;
                std::uint8_t* d = p.data.data() + (std::size_t { y } * WIDTH + x) * 4;
                d[0] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(x * 255 / WIDTH) + grain, 0, 255));
                d[1] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(y * 255 / HEIGHT) + grain, 0, 255));
                d[2] = static_cast<std::uint8_t>(128 + 100 * std::sin((x + y) / 300.0));
                d[3] = 255;
            }
        }
        images::detail::finish_rgba(p, {});
        return images::encode(images::view_of(p), zub_spec::ImageFormat::Jpeg, 0.9).value();
    }();
    return bytes;
}

void BM_DecodeJpeg(benchmark::State& state)
{
    const auto& bytes = photo_jpeg();
    for (auto _ : state) {
        auto decoded = images::decode(bytes);
        benchmark::DoNotOptimize(decoded.value().pixels.data.data());
    }
    state.counters["megapixels"] = WIDTH * HEIGHT / 1e6;
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_DecodeAndScaleJpeg(benchmark::State& state)
{
    const auto& bytes = photo_jpeg();
    constexpr int OUT_W = WIDTH / 4, OUT_H = HEIGHT / 4;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, OUT_W, OUT_H);
    for (auto _ : state) {
        auto decoded = images::decode(bytes);
        Pixels& p = decoded.value().pixels;
        cairo_surface_t* source = cairo_image_surface_create_for_data(
            p.data.data(), CAIRO_FORMAT_ARGB32, static_cast<int>(p.width), static_cast<int>(p.height),
            static_cast<int>(p.stride()));
        cairo_t* cr = cairo_create(out);
        cairo_scale(cr, static_cast<double>(OUT_W) / p.width, static_cast<double>(OUT_H) / p.height);
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(source);
        cairo_surface_flush(out);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(out));
    }
    cairo_surface_destroy(out);
    state.counters["megapixels"] = WIDTH * HEIGHT / 1e6;
}

BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DecodeAndScaleJpeg)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

BENCHMARK_MAIN();
