// Completion on every keystroke: inline completion and suggestion rows over
// 1,000 to 100,000 history and bookmark candidates. A keystroke must stay well
// inside one 60 Hz frame (16 ms) at 100,000 candidates.

#include <velto_model/complete.hpp>

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

using namespace velto_model::complete;

namespace {

constexpr std::int64_t NOW = 1'700'000'000'000;
constexpr std::int64_t DAY = 86'400'000;

const char* const WORDS[] = { "news", "wiki", "recipes", "travel", "music", "shop", "code", "docs", "maps",
                              "photo", "sport", "games", "forum", "blog", "mail", "video", "books", "cloud" };

// A library of pages over n / 10 sites, as the library's queries return them:
// mostly serialised addresses, a few typed in other forms.
std::vector<Candidate> library(std::size_t n)
{
    std::mt19937_64 random(42);
    auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    std::size_t sites = std::max<std::size_t>(n / 10, 1);
    std::vector<Candidate> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t site = pick(sites);
        std::string host = std::string(WORDS[site % std::size(WORDS)]) + std::to_string(site) + ".example";
        if (site % 3 == 0)
            host = "www." + host;
        std::string url = (site % 4 == 0 ? "http://" : "https://") + host + "/";
        if (i % 5 != 0)
            url += std::string(WORDS[pick(std::size(WORDS))]) + "/" + std::to_string(i);
        if (i % 50 == 0)
            url = "HTTPS://User:pw@" + host + "/Mixed Case/" + std::to_string(i) + "#frag";
        std::string title = std::string(WORDS[pick(std::size(WORDS))]) + " " + WORDS[pick(std::size(WORDS))] + " page "
            + std::to_string(i);
        auto visits = static_cast<std::uint32_t>(pick(40));
        out.push_back({ std::move(url), std::move(title), NOW - static_cast<std::int64_t>(pick(120)) * DAY, visits,
                        static_cast<std::uint32_t>(pick(4)), pick(20) == 0 });
    }
    return out;
}

const std::vector<std::string> OPEN_TABS = { "https://news1.example/", "https://wiki2.example/docs/7" };
const std::vector<std::string> SUGGESTIONS = { "wiki", "wikipedia", "wiki how", "wiki travel", "wiki leaks" };

// What the address field's controller does on one keystroke. A text meant to
// complete must complete in every library, or the figure is of a scan that
// finds nothing.
void keystroke(benchmark::State& state, const char* typed, bool completes)
{
    auto candidates = library(static_cast<std::size_t>(state.range(0)));
    if (completes && !inline_completion(typed, candidates, NOW)) {
        state.SkipWithError("the typed text completes nothing in this library");
        return;
    }
    for (auto _ : state) {
        auto completion = inline_completion(typed, candidates, NOW);
        auto shown = rows(typed, completion ? &*completion : nullptr, candidates, OPEN_TABS, SUGGESTIONS, NOW);
        benchmark::DoNotOptimize(shown);
    }
    state.SetComplexityN(state.range(0));
}

void BM_KeystrokeHost(benchmark::State& state) { keystroke(state, "wik", true); }
// Site 19 is a "wiki" site in every library size, with a "travel" page in each.
void BM_KeystrokePath(benchmark::State& state) { keystroke(state, "wiki19.example/tr", true); }
void BM_KeystrokeWords(benchmark::State& state) { keystroke(state, "travel page", false); }

void BM_InlineHost(benchmark::State& state)
{
    auto candidates = library(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(inline_completion("wik", candidates, NOW));
    state.SetComplexityN(state.range(0));
}

void BM_Rows(benchmark::State& state)
{
    auto candidates = library(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rows("travel page", nullptr, candidates, OPEN_TABS, SUGGESTIONS, NOW));
    state.SetComplexityN(state.range(0));
}

void BM_Rank(benchmark::State& state)
{
    auto candidates = library(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rank(candidates, NOW));
    state.SetComplexityN(state.range(0));
}

void BM_TopSites(benchmark::State& state)
{
    auto candidates = library(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(top_sites(candidates, NOW, 8));
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_KeystrokeHost)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_KeystrokePath)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_KeystrokeWords)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_InlineHost)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_Rows)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_Rank)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_TopSites)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
