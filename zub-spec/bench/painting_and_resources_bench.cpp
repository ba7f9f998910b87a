// Submitting painting jobs, opening mapped resources against copying them,
// resource lookups that read the file system afresh, and reading font lists.

#include <atomic>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include <zub_base/testing/temp_dir.hpp>
#include <zub_spec/font.hpp>
#include <zub_spec/offscreen.hpp>
#include <zub_spec/resource.hpp>

namespace {

// Submission only queues: it must not wait for painting.
void BM_OffscreenSpawn(benchmark::State& state)
{
    static std::atomic<std::uint64_t> ran { 0 };
    for (auto _ : state)
        zub_spec::offscreen::spawn([] { ran.fetch_add(1, std::memory_order_relaxed); });
}
BENCHMARK(BM_OffscreenSpawn);

// A folder of assets for the lookups, named by ZUB_ASSET_ROOT and ZUB_IMAGE_ROOT.
struct Assets {
    zub_base::testing::TempDir dir { "resource-bench" };
    Assets()
    {
        dir.write("big.bin", std::vector<std::uint8_t>(8 << 20, 7));
        dir.write("page.html", std::vector<std::uint8_t>(16 << 10, 'p'));
        dir.write("icons/logo.webp", { 1, 2, 3 });
        ::setenv("ZUB_ASSET_ROOT", dir.path().c_str(), 1);
        ::setenv("ZUB_IMAGE_ROOT", dir.path().c_str(), 1);
    }
};
Assets& assets()
{
    static Assets a;
    return a;
}

// An 8 MiB file.
void BM_DefaultOpenLarge(benchmark::State& state)
{
    assets();
    for (auto _ : state) {
        auto r = zub_spec::resource::default_open("big.bin");
        benchmark::DoNotOptimize(r->bytes().data());
    }
}
BENCHMARK(BM_DefaultOpenLarge);

// A 16 KiB file, the size of a typical icon or page.
void BM_DefaultOpenSmall(benchmark::State& state)
{
    assets();
    for (auto _ : state) {
        auto r = zub_spec::resource::default_open("page.html");
        benchmark::DoNotOptimize(r->bytes().data());
    }
}
BENCHMARK(BM_DefaultOpenSmall);

void BM_DefaultOpenThenCopy(benchmark::State& state)
{
    assets();
    for (auto _ : state) {
        auto bytes = zub_spec::resource::default_open("big.bin")->to_vec();
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_DefaultOpenThenCopy);

// Tries five extensions before the one that exists.
void BM_ResolveImageFile(benchmark::State& state)
{
    assets();
    for (auto _ : state)
        benchmark::DoNotOptimize(zub_spec::resource::resolve_image_file("icons/logo"));
}
BENCHMARK(BM_ResolveImageFile);

void BM_ParseFontList(benchmark::State& state)
{
    std::string text;
    for (int family = 0; family < 300; ++family) {
        if (family > 0)
            text += '\x1e';
        text += "Family " + std::to_string(family);
        for (int weight = 100; weight <= 900; weight += 100)
            text += "\x1f" "Face " + std::to_string(weight) + "\x1f" + std::to_string(weight) + "\x1f" + "0";
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(zub_spec::parse_font_list(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseFontList);

} // namespace

BENCHMARK_MAIN();
