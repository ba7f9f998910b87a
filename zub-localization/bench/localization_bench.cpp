// Lookups with fallback and locale-formatted numbers, dates and searches.

#include <benchmark/benchmark.h>

#include <zub_localization/collate.hpp>
#include <zub_localization/datetime.hpp>
#include <zub_localization/decimal.hpp>
#include <zub_localization/lookup.hpp>

namespace {

using namespace zub_localization;

constexpr CatalogEntry APP[] = {
    { "en", "tabs = { $n ->\n [one] One tab\n *[other] { $n } tabs\n}\nsize = { NUMBER($n, maximumFractionDigits: 1) } MB\n" },
    { "de", "tabs = { $n ->\n [one] Ein Tab\n *[other] { $n } Tabs\n}\n" },
};

void BM_FormatPluralMessage(benchmark::State& state)
{
    install("en", APP);
    double n = 0;
    for (auto _ : state) {
        auto text = format_in("de", "tabs", { { "n", into_farg(n) } });
        benchmark::DoNotOptimize(text);
        n += 1;
    }
}
BENCHMARK(BM_FormatPluralMessage);

void BM_FormatNumberOption(benchmark::State& state)
{
    install("en", APP);
    for (auto _ : state) {
        auto text = format_in("en", "size", { { "n", into_farg(1234.567) } });
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FormatNumberOption);

void BM_FallbackToCore(benchmark::State& state)
{
    install("en", APP);
    for (auto _ : state) {
        auto text = format_in("fr-CA", "zub_cancel", {});
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FallbackToCore);

void BM_FormatDecimal(benchmark::State& state)
{
    for (auto _ : state) {
        auto text = decimal::format_decimal_in("de", 2, 1234567.891);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FormatDecimal);

void BM_ParseNumber(benchmark::State& state)
{
    NumberFormat format { 2, false };
    for (auto _ : state) {
        auto value = format.parse_in("de", "1.234.567,89");
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ParseNumber);

void BM_FormatDate(benchmark::State& state)
{
    for (auto _ : state) {
        auto text = datetime::format_date_in("en", datetime::DateFields::YearMonthDay, 19723.0 * 86400);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FormatDate);

void BM_MatchSearch(benchmark::State& state)
{
    for (auto _ : state) {
        bool hit = search::matches_search_in("en", "The Quick Brown Fox Jumps Over The Lazy Dog", "lazy d");
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_MatchSearch);

} // namespace

BENCHMARK_MAIN();
