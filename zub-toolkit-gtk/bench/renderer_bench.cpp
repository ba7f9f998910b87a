// The cost of telling which GL the display has, which every start pays
// before its first window: asked of GLX, and read through a GL context.
// Runs under its own Xvfb like the tests.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <zub_toolkit_gtk/testing/display.hpp>

#include "render/renderer.hpp"

namespace {

void BM_GlRendererQueried(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(zub_toolkit_gtk::render::queried_gl_renderer());
}
BENCHMARK(BM_GlRendererQueried)->Unit(benchmark::kMicrosecond);

void BM_GlRendererThroughContext(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(zub_toolkit_gtk::render::context_gl_renderer());
}
BENCHMARK(BM_GlRendererThroughContext)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!zub_toolkit_gtk::testing::start_display())
        return 1;
    gtk_init();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    zub_toolkit_gtk::testing::stop_display();
    return 0;
}
