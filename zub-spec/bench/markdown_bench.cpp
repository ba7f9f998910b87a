#include <zub_spec/markdown.hpp>
#include <zub_spec/markup.hpp>

#include <string>

#include <benchmark/benchmark.h>

namespace {

const zub_spec::TextFontKind BODY {};

// A label as the engine builds them.
void BM_ParseLabel(benchmark::State& state)
{
    const std::string label = "Open **Settings** and choose *Privacy*, then read "
                              "[the guide](https://example.com/guide) or run `velto --reset`.";
    for (auto _ : state)
        benchmark::DoNotOptimize(zub_spec::markdown::parse(label, BODY));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * label.size()));
}
BENCHMARK(BM_ParseLabel);

// Unmatched openers of every kind, the parser's costly case: the time must
// grow polynomially with the length, not exponentially.
void BM_ParseUnmatchedOpeners(benchmark::State& state)
{
    std::string source;
    while (source.size() < static_cast<std::size_t>(state.range(0)))
        source += "*_`[~~";
    source += "](x)";
    for (auto _ : state)
        benchmark::DoNotOptimize(zub_spec::markdown::parse(source, BODY));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseUnmatchedOpeners)->RangeMultiplier(4)->Range(16, 4096)->Complexity();

// Nested brackets that each find the same closing bracket.
void BM_ParseNestedBrackets(benchmark::State& state)
{
    const std::string source = std::string(static_cast<std::size_t>(state.range(0)), '[') + "](x)";
    for (auto _ : state)
        benchmark::DoNotOptimize(zub_spec::markdown::parse(source, BODY));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseNestedBrackets)->RangeMultiplier(4)->Range(16, 4096)->Complexity();

void BM_RunsToMarkup(benchmark::State& state)
{
    const auto parsed = zub_spec::markdown::parse(
        "Open **Settings** and choose *Privacy*, then read [the guide](https://example.com/guide) & \"more\".", BODY);
    for (auto _ : state)
        benchmark::DoNotOptimize(zub_spec::runs_to_markup(parsed.text, parsed.runs, zub_spec::MarkupDialect::Span, 16));
}
BENCHMARK(BM_RunsToMarkup);

} // namespace

BENCHMARK_MAIN();
