// Resident rows over model stores: faulting 20,000 rows in by key, and
// re-reading them when nothing changed (one comparison per row, nothing
// announced) or when every title changed (one announced set per row).

#include <benchmark/benchmark.h>

#include "../tests/support/records.hpp"

#include <zub_persistence/model_binding.hpp>
#include <zub_reactive/flush.hpp>

using namespace zub_persistence;
using namespace test_support;

namespace {

constexpr std::uint64_t ROWS = 20000;

Track page(std::uint64_t id) { return library_track(id); }

ModelContainer filled()
{
    auto c
        = ModelContainer::open_with(Sqlite::in_memory(), Schema().with<Track>(model_store<Track>()), MigrationPlan {})
              .value();
    c.set_cache_limit(ROWS);
    for (std::uint64_t id = 1; id <= ROWS; ++id)
        c.insert(page(id));
    if (c.save().is_error())
        std::abort();
    return c;
}

std::vector<std::uint64_t> all_keys()
{
    std::vector<std::uint64_t> keys;
    for (std::uint64_t id = 1; id <= ROWS; ++id)
        keys.push_back(id);
    return keys;
}

void fault_in(benchmark::State& state)
{
    auto c = filled();
    auto store = c.cache<Track>();
    auto keys = all_keys();
    for (auto _ : state) {
        state.PauseTiming();
        store->dispose_contents();
        state.ResumeTiming();
        if (c.fault_into(store->number(), keys).is_error())
            state.SkipWithError("fault failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ROWS));
}
BENCHMARK(fault_in)->Unit(benchmark::kMillisecond);

void refresh_unchanged(benchmark::State& state)
{
    auto c = filled();
    for (auto _ : state) {
        auto r = c.refresh_resident_in(std::nullopt);
        if (r.is_error() || r.value())
            state.SkipWithError("refresh failed or changed rows");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ROWS));
}
BENCHMARK(refresh_unchanged)->Unit(benchmark::kMillisecond);

void refresh_every_title(benchmark::State& state)
{
    auto c = filled();
    std::int64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            auto loan = c.conn();
            std::vector<Value> p { Value::integer(++round) };
            if (loan->execute("UPDATE tracks SET title = 'round ' || ?", p).is_error())
                state.SkipWithError("update failed");
        }
        state.ResumeTiming();
        auto r = c.refresh_resident_in(std::nullopt);
        if (r.is_error() || !r.value())
            state.SkipWithError("refresh failed or changed nothing");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ROWS));
}
BENCHMARK(refresh_every_title)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
