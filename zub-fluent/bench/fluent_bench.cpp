// Parsing the large catalog and formatting its messages with arguments.
// The "per_entry" and "per_message" counters are the time for one entry parsed
// and one message formatted.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include <zub_base/env.hpp>
#include <zub_fluent/builtins.hpp>
#include <zub_fluent/bundle.hpp>

namespace {

using namespace zub_fluent;

std::string catalog(const char* name)
{
    std::filesystem::path root = ZUB_TESTDATA_DIR;
    if (auto env = zub_base::env::get("ZUB_TESTDATA"); env && !env->empty())
        root = *env;
    std::ifstream in(root / "fluent" / "bench" / name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void BM_Parse(benchmark::State& state, const char* name)
{
    std::string source = catalog(name);
    if (source.empty()) {
        state.SkipWithError("the benchmark catalog is absent");
        return;
    }
    std::size_t entries = 0;
    for (auto _ : state) {
        auto parsed = parse(source);
        entries = parsed.resource.body.size();
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
    state.counters["per_entry"] = benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Format(benchmark::State& state, const char* name)
{
    std::string source = catalog(name);
    if (source.empty()) {
        state.SkipWithError("the benchmark catalog is absent");
        return;
    }
    FluentBundle bundle({ LanguageIdentifier::parse("en-US").value() });
    (void)bundle.add_resource(FluentResource::from_source(source));
    (void)bundle.add_function("NUMBER", &number_function);
    auto resource = FluentResource::from_source(source);
    std::vector<const ast::Pattern*> patterns;
    for (const auto& entry : resource->ast.body) {
        if (const auto* message = std::get_if<ast::Message>(&entry.kind)) {
            auto view = bundle.get_message(message->id.name);
            if (view && view->value)
                patterns.push_back(view->value);
        }
    }
    FluentArgs args;
    for (const char* var : { "name", "tabCount", "amount", "unit", "type", "num", "count", "version", "email" })
        args.set(var, std::string(var) == "tabCount" || std::string(var) == "count" || std::string(var) == "num" ? FluentValue(3.0) : FluentValue("value"));
    std::vector<FluentError> errors;
    for (auto _ : state) {
        for (const auto* pattern : patterns) {
            errors.clear();
            auto text = bundle.format_pattern(*pattern, &args, errors);
            benchmark::DoNotOptimize(text);
        }
    }
    state.counters["per_message"] = benchmark::Counter(static_cast<double>(patterns.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_Parse, gecko_strings, "gecko_strings.ftl");
BENCHMARK_CAPTURE(BM_Format, gecko_strings, "gecko_strings.ftl");
BENCHMARK_CAPTURE(BM_Format, preferences, "preferences.ftl");

} // namespace

BENCHMARK_MAIN();
