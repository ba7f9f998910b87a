// Live queries over 100,000 tracks rows with 50 queries open: the time of
// one changed row, saved and followed by the requeries it causes, and of a
// full requery of every query. The "requeries" counter is the number of
// query statements one iteration ran: a change touches ten of the fifty.

#include <benchmark/benchmark.h>

#include "../tests/support/query_mix.hpp"
#include "../tests/support/records.hpp"

#include <zub_persistence/live_query.hpp>
#include <zub_persistence/model_binding.hpp>

using namespace zub_persistence;
using namespace test_support;

namespace {

constexpr std::uint64_t ROWS = 100000;

struct Library {
    std::shared_ptr<std::uint64_t> reads = std::make_shared<std::uint64_t>(0);
    std::optional<ModelContainer> c;
    std::vector<Query<Track>> tracks;
    std::vector<Query<Cue>> cues;

    Library()
    {
        bind_model_store();
        auto counter = reads;
        Sqlite driver = Sqlite::in_memory().trace([counter](std::string_view s) {
            if (s.starts_with("SELECT \"tracks\".\"id\" FROM") || s.starts_with("SELECT \"cues\".\"id\" FROM"))
                ++*counter;
        });
        c.emplace(ModelContainer::open_with(std::move(driver),
                                            Schema().with<Track>(model_store<Track>()).with<Cue>(model_store<Cue>()),
                                            MigrationPlan {})
                      .value());
        {
            auto loan = c->conn();
            if (loan->begin().is_error())
                std::abort();
            for (std::uint64_t id = 1; id <= ROWS; ++id) {
                auto row = mixed_page(id).to_row();
                if (loan->execute("INSERT INTO \"tracks\" VALUES (?, ?, ?, ?, ?, ?, ?)", row).is_error())
                    std::abort();
            }
            for (std::int64_t id = 1; id <= 1000; ++id) {
                std::vector<Value> row = Cue { static_cast<std::uint64_t>(id), "u", "b", id % 50, 0 }.to_row();
                if (loan->execute("INSERT INTO \"cues\" VALUES (?, ?, ?, ?, ?)", row).is_error())
                    std::abort();
            }
            if (loan->commit().is_error())
                std::abort();
        }
        for (auto& m : query_mix()) {
            if (m.kind == MixedQuery::Kind::Cues)
                cues.push_back(install_query<Cue>(*c, std::move(m.fetch)));
            else
                tracks.push_back(install_query<Track>(*c, std::move(m.fetch)));
        }
    }
};

void report(benchmark::State& state, const Library& lib, std::uint64_t before)
{
    state.counters["requeries"] = benchmark::Counter(static_cast<double>(*lib.reads - before) / static_cast<double>(state.iterations()));
}

// One field of one row changes and is saved; the queries reading the field requery.
void change_one_row(benchmark::State& state)
{
    Library lib;
    auto store = lib.c->cache<Track>();
    const std::uint64_t key = 4242;
    if (lib.c->fault_into(store->number(), { key }).is_error())
        std::abort();
    Track page = *store->get(key);
    std::uint64_t before = *lib.reads;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        page.title = flip ? "Title of page 1 moved" : "Title of page 4242";
        store->replace(key, page, { "title" });
        if (lib.c->save().is_error())
            state.SkipWithError("save failed");
    }
    report(state, lib, before);
}
BENCHMARK(change_one_row)->Unit(benchmark::kMillisecond);

// A row inserted and saved: every query of the tracks table requeries.
void insert_one_row(benchmark::State& state)
{
    Library lib;
    std::uint64_t id = ROWS;
    std::uint64_t before = *lib.reads;
    for (auto _ : state) {
        lib.c->insert(mixed_page(++id));
        if (lib.c->save().is_error())
            state.SkipWithError("save failed");
    }
    report(state, lib, before);
}
BENCHMARK(insert_one_row)->Unit(benchmark::kMillisecond);

void full_requery(benchmark::State& state)
{
    Library lib;
    std::uint64_t before = *lib.reads;
    for (auto _ : state)
        lib.c->requery_all();
    report(state, lib, before);
}
BENCHMARK(full_requery)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
