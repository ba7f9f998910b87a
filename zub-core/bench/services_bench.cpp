// The costs the services promise to keep small: a text measurement found in
// the cache (one key written into a reused buffer, one lookup), and a task
// that completes in the poll it gets when spawned (one table insert and
// removal, a waker that allocates nothing).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <zub_core/fonts/fonts.hpp>
#include <zub_core/present/present.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

namespace {

using namespace zub_core;

struct Installed {
    int window = 0;
    Installed()
    {
        auto toolkit = std::make_unique<zub_spec::testing::MockToolkit>();
        zub_spec::Handle root = toolkit->adopt(&window);
        tree::install_tree(std::make_unique<tree::Tree>(std::move(toolkit), root, 800, 600));
    }
    ~Installed() { tree::uninstall_tree(); }
};

void BM_MeasureTextCached(benchmark::State& state)
{
    Installed installed;
    zub_spec::CanvasFont font { std::string("Inter"), false, zub_spec::FontWeight::Semibold };
    std::string text = "The quick brown fox jumps over the lazy dog";
    benchmark::DoNotOptimize(fonts::measure_text(text, 13, font));
    for (auto _ : state)
        benchmark::DoNotOptimize(fonts::measure_text(text, 13, font));
    state.counters["misses"] = static_cast<double>(fonts::text_metrics_cache_stats().misses);
}
BENCHMARK(BM_MeasureTextCached);

struct Ready {
    zub_async::Poll<void> poll(zub_async::Context&) { return zub_async::Poll<void>::ready(); }
};

void BM_TaskCompletingAtSpawn(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(present::task(Ready {}));
}
BENCHMARK(BM_TaskCompletingAtSpawn);

} // namespace

BENCHMARK_MAIN();
