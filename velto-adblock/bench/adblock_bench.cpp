// Preparing the strong level from downloaded lists, and loading it from the
// engine cache as a start does. Reads EasyList and EasyPrivacy from the
// shared test data (ZUB_TESTDATA); without them it reports an error.

#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include <zub_base/files.hpp>

#include <velto_adblock/compile.hpp>
#include <velto_adblock/update.hpp>

namespace {

namespace fs = std::filesystem;
using namespace velto_adblock;

std::optional<std::string> testdata(std::string_view name)
{
    fs::path dir;
    if (const char* env = std::getenv("ZUB_TESTDATA"); env && *env)
        dir = env;
    else
        dir = ZUB_TESTDATA_DIR;
    auto r = zub_base::read_file(dir / name);
    if (!r || !r.value())
        return std::nullopt;
    return *r.value();
}

struct Prepared {
    fs::path dir;
    std::vector<Input> inputs;
    std::vector<SourceId> missing;
};

std::optional<Prepared> downloaded(const fs::path& dir)
{
    auto easylist = testdata("easylist/easylist.txt");
    auto easyprivacy = testdata("easylist/easyprivacy.txt");
    if (!easylist || !easyprivacy)
        return std::nullopt;
    Prepared p { dir, {}, {} };
    fs::remove_all(dir);
    for (auto [id, text, purpose] : { std::tuple { "easylist", &*easylist, Purpose::Ads },
                                      std::tuple { "easyprivacy", &*easyprivacy, Purpose::Privacy } }) {
        SourceId sid(id);
        fs::path path = list_path(dir, sid);
        if (!write_atomic(path, *text))
            return std::nullopt;
        p.inputs.push_back(Input { path, content_hash(*text), sid, ListFormat::Adblock, purpose });
    }
    for (const char* id : { "abp-anti-cv", "adblock-warning-removal", "torvik-social" })
        p.missing.emplace_back(id);
    return p;
}

fs::path bench_dir(std::string_view name)
{
    auto base = zub_base::private_temp_dir();
    return base ? base.value() / name : fs::temp_directory_path() / name;
}

// The strong level built from the stored lists, with nothing built before
// (as after an update): its engine, and its WebKit rules when asked.
void build_strong_level(benchmark::State& state, std::string_view name, bool with_rules)
{
    auto p = downloaded(bench_dir(name));
    if (!p) {
        state.SkipWithError("the shared test data is absent");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& e : fs::directory_iterator(p->dir))
            if (!e.path().filename().string().ends_with(".txt"))
                fs::remove_all(e.path());
        state.ResumeTiming();
        // As a start builds: the file reaches the disk after blocking is ready.
        auto engine = load_or_build(p->dir, Level::strong(), p->inputs, p->missing, zub_base::Sync::Later);
        bool rules = !with_rules || content_rules(p->dir, Level::strong(), p->inputs, 150000);
        if (!engine || !rules)
            state.SkipWithError("the build failed");
        benchmark::DoNotOptimize(engine);
    }
}

void BM_PrepareStrongLevel(benchmark::State& state) { build_strong_level(state, "prepare", true); }
BENCHMARK(BM_PrepareStrongLevel)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

// What a first start after an update waits for before blocking is ready: the
// engine from the stored lists, its file gone.
void BM_BuildStrongEngineCold(benchmark::State& state) { build_strong_level(state, "cold", false); }
// CPU time is that of every thread: the lists are built side by side where there are cores for it.
BENCHMARK(BM_BuildStrongEngineCold)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_LoadStrongLevelAtStart(benchmark::State& state)
{
    auto p = downloaded(bench_dir("load"));
    if (!p || !load_or_build(p->dir, Level::strong(), p->inputs, p->missing)) {
        state.SkipWithError("the shared test data is absent");
        return;
    }
    for (auto _ : state) {
        auto engine = load_or_build(p->dir, Level::strong(), p->inputs, p->missing);
        benchmark::DoNotOptimize(engine);
    }
}
BENCHMARK(BM_LoadStrongLevelAtStart)->Unit(benchmark::kMillisecond);

// What a start with the level exported before does besides: its exported
// rules found and checked before they are handed to the web views.
void BM_ReuseStrongLevelRulesAtStart(benchmark::State& state)
{
    auto p = downloaded(bench_dir("reuse"));
    if (!p || !content_rules(p->dir, Level::strong(), p->inputs, 150000)) {
        state.SkipWithError("the shared test data is absent");
        return;
    }
    for (auto _ : state) {
        auto rules = content_rules(p->dir, Level::strong(), p->inputs, 150000);
        if (!rules)
            state.SkipWithError("the export was not reused");
        benchmark::DoNotOptimize(rules);
    }
}
BENCHMARK(BM_ReuseStrongLevelRulesAtStart)->Unit(benchmark::kMillisecond);

void BM_DecideSubresource(benchmark::State& state)
{
    auto p = downloaded(bench_dir("decide"));
    auto engine = p ? load_or_build(p->dir, Level::strong(), p->inputs, p->missing) : zub_base::Err { Error::job_not_run() };
    if (!engine) {
        state.SkipWithError("the shared test data is absent");
        return;
    }
    const char* urls[] = { "https://www.google-analytics.com/analytics.js", "https://cdn.example.net/app/main.js",
                           "https://ads.doubleclick.net/pagead/ad.gif", "https://images.example.org/photo.jpg" };
    std::size_t i = 0;
    for (auto _ : state) {
        RequestInfo r { urls[i++ % 4], "https://news.example.com/article", std::nullopt, false };
        benchmark::DoNotOptimize(engine.value()->decide(r));
    }
}
BENCHMARK(BM_DecideSubresource);

} // namespace

BENCHMARK_MAIN();
