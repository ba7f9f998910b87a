// Full-text searches over 100,000 notes: one answer of a live query for a
// word in one note of a hundred and for a word in every note, unranked and
// in rank order. The full-text rowids reach the row keys through the key table.

#include <benchmark/benchmark.h>

#include "../tests/support/note_record.hpp"

#include <zub_persistence/compile.hpp>
#include <zub_persistence/live_query.hpp>
#include <zub_persistence/model_binding.hpp>

using namespace zub_persistence;
using namespace test_support;

namespace {

constexpr std::uint64_t ROWS = 100000;
const std::vector<std::string_view> NOTE_TEXT { "title", "body" };

struct Library {
    std::optional<ModelContainer> c;

    Library()
    {
        bind_model_store();
        c.emplace(ModelContainer::open_with(Sqlite::in_memory(), Schema().with<Note>(model_store<Note>()), MigrationPlan {}).value());
        auto loan = c->conn();
        if (loan->begin().is_error())
            std::abort();
        for (std::uint64_t id = 1; id <= ROWS; ++id) {
            // Keys apart from the full-text rowids, as after deletions.
            Note n { id * 3 + 7, "Note " + std::to_string(id), id % 100 == 0 ? "a rare common word" : "a common word", static_cast<std::int64_t>(id % 5) };
            if (loan->execute("INSERT INTO \"notes\" VALUES (?, ?, ?, ?)", n.to_row()).is_error())
                std::abort();
        }
        if (loan->commit().is_error())
            std::abort();
    }
};

void answer(benchmark::State& state, std::string_view text, bool ranked, std::optional<std::uint64_t> limit)
{
    Library lib;
    Fetch fetch = Fetch {}.filter(FtsRef { NOTE_TEXT }.search(text));
    if (ranked)
        fetch = std::move(fetch).sort(Sort::by_rank());
    fetch.limit = limit;
    auto q = install_query<Note>(*lib.c, std::move(fetch));
    std::size_t rows = 0;
    for (auto _ : state) {
        lib.c->requery_all();
        auto ids = q.try_ids();
        if (ids.is_error()) {
            state.SkipWithError("query failed");
            break;
        }
        rows = ids.value().size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void rare_word(benchmark::State& state) { answer(state, "rare", false, std::nullopt); }
void rare_word_ranked(benchmark::State& state) { answer(state, "rare", true, std::nullopt); }
void common_word_first_20(benchmark::State& state) { answer(state, "common", false, 20); }
void common_word_ranked_first_20(benchmark::State& state) { answer(state, "common", true, 20); }
BENCHMARK(rare_word)->Unit(benchmark::kMillisecond);
BENCHMARK(rare_word_ranked)->Unit(benchmark::kMillisecond);
BENCHMARK(common_word_first_20)->Unit(benchmark::kMillisecond);
BENCHMARK(common_word_ranked_first_20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
