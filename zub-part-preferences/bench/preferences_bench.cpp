// What a preference costs: a save of the file after one change (what one
// reactive turn with writes pays), and a read of a preference's signal.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <zub_base/testing/temp_dir.hpp>
#include <zub_part_preferences/file_store.hpp>
#include <zub_part_preferences/typed.hpp>

namespace fs = std::filesystem;
using namespace zub_part_preferences;

namespace {


// A store the size of a browser's: a hundred small settings and a saved session.
struct FilledStore {
    zub_base::testing::TempDir folder { "zub-prefs-bench" };
    FileStore store { folder.path() / "preferences.json" };
    FilledStore()
    {
        for (int i = 0; i < 100; ++i)
            store.stage_set("velto.setting." + std::to_string(i), std::to_string(i * 7));
        store.stage_set("velto.session", std::string(200 * 1024, 's'));
        (void)store.save();
    }
};

void BM_SaveAfterOneChange(benchmark::State& state)
{
    FilledStore filled;
    FileStore& store = filled.store;
    int n = 0;
    for (auto _ : state) {
        store.stage_set("velto.setting.0", std::to_string(++n));
        benchmark::DoNotOptimize(store.save());
    }
}
BENCHMARK(BM_SaveAfterOneChange)->Unit(benchmark::kMicrosecond);

// What the caller waits for when the save goes to the store's thread (what
// the main loop pays at the end of a turn); the writes themselves are
// finished outside the timing.
void BM_HandOverOneChange(benchmark::State& state)
{
    FilledStore filled;
    FileStore& store = filled.store;
    int n = 0;
    for (auto _ : state) {
        store.stage_set("velto.setting.0", std::to_string(++n));
        store.save_in_background();
        state.PauseTiming();
        store.wait_for_saves();
        state.ResumeTiming();
    }
}
// A fixed count: the writes waited for outside the timing would otherwise
// let the iterations grow until the run takes minutes.
BENCHMARK(BM_HandOverOneChange)->Unit(benchmark::kMicrosecond)->Iterations(300);

bool default_false() { return false; }

void BM_ReadPreferenceSignal(benchmark::State& state)
{
    typed::install_store(std::make_shared<typed::MemoryStore>());
    static constexpr typed::Pref<bool> flag { "velto.flag", default_false };
    for (auto _ : state)
        benchmark::DoNotOptimize(flag.signal().get());
    typed::install_store(nullptr);
}
BENCHMARK(BM_ReadPreferenceSignal);

} // namespace

BENCHMARK_MAIN();
