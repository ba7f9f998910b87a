// Speed and size of the engine over EasyList plus EasyPrivacy and the
// requests of the matching set: parse and build, serialise and load, the
// memory of a loaded engine, and the time of one request check (median and
// 99th percentile over every request of the set).
//
// BM_OneEngine is the shape other blockers are measured in: both lists as one
// engine, built once, serialised, loaded, then every request checked five
// rounds with no warm-up. It runs before the others, so that in a fresh
// process its build is the first.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <velto_filters/content_rules.hpp>
#include <velto_filters/engine.hpp>

namespace {

using namespace velto_filters;

std::string read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::filesystem::path data_dir()
{
    if (const char* env = std::getenv("ZUB_TESTDATA"); env && *env && std::filesystem::is_directory(env))
        return env;
    return ZUB_TESTDATA_DIR;
}

struct Data {
    std::string easylist, easyprivacy;
    std::vector<Request> requests;
    bool ok = false;
};

const Data& data()
{
    static const Data d = [] {
        Data d;
        auto dir = data_dir();
        d.easylist = read(dir / "easylist/easylist.txt");
        d.easyprivacy = read(dir / "easylist/easyprivacy.txt");
        std::string requests = read(dir / "adblock/matching-test-requests.json");
        if (d.easylist.empty() || d.easyprivacy.empty() || requests.empty())
            return d;
        for (const auto& c : nlohmann::json::parse(requests)) {
            std::string type = c.at("type");
            if (type == "xhr" || type == "fetch")
                type = "xmlhttprequest";
            auto r = Request::make(c.at("url").get<std::string>(), c.at("sourceUrl").get<std::string>(), type);
            if (r)
                d.requests.push_back(std::move(r).value());
        }
        d.ok = true;
        return d;
    }();
    return d;
}

// One engine per list, as the blocker keeps them.
struct Engines {
    Engine easylist, easyprivacy;
};

Engines build()
{
    const Data& d = data();
    FilterSet a, b;
    a.add_list(d.easylist, ListFormat::Standard);
    b.add_list(d.easyprivacy, ListFormat::Standard);
    return { Engine(a), Engine(b) };
}

const Engines& engines()
{
    static const Engines e = build();
    return e;
}

// Registered first, so that it runs first in a process that runs it with others.
void BM_OneEngine(benchmark::State& state)
{
    if (!data().ok)
        return state.SkipWithError("the shared test data is absent");
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    const std::string both = data().easylist + "\n" + data().easyprivacy;
    const auto& requests = data().requests;
    constexpr int ROUNDS = 5;
    for (auto _ : state) {
        auto start = Clock::now();
        std::clock_t cpu_start = std::clock();
        FilterSet set;
        set.add_list(both, ListFormat::Standard);
        Engine built(set);
        auto built_at = Clock::now();
        std::clock_t cpu_built = std::clock();
        std::string bytes = built.serialize();
        auto serialised_at = Clock::now();
        Engine engine;
        if (!engine.deserialize(bytes))
            return state.SkipWithError("load failed");
        auto loaded_at = Clock::now();

        std::vector<double> times;
        times.reserve(requests.size() * ROUNDS);
        std::size_t blocked = 0;
        for (int round = 0; round < ROUNDS; ++round) {
            for (const Request& r : requests) {
                auto s = Clock::now();
                CheckResult c = engine.check(r);
                auto e = Clock::now();
                benchmark::DoNotOptimize(c);
                times.push_back(std::chrono::duration<double, std::nano>(e - s).count());
                if (round == 0)
                    blocked += c.matched && !c.exception;
            }
        }
        std::sort(times.begin(), times.end());
        auto at = [&](double p) { return times[std::min(times.size() - 1, static_cast<std::size_t>(p * static_cast<double>(times.size())))]; };
        state.counters["build_ms"] = ms(built_at - start);
        // The processor time of the build: on a busy machine the wall time also holds the waits for a core.
        state.counters["build_cpu_ms"] = 1000.0 * static_cast<double>(cpu_built - cpu_start) / CLOCKS_PER_SEC;
        state.counters["serialised_bytes"] = static_cast<double>(bytes.size());
        state.counters["serialise_ms"] = ms(serialised_at - built_at);
        state.counters["load_ms"] = ms(loaded_at - serialised_at);
        state.counters["median_us"] = at(0.5) / 1000;
        state.counters["p99_us"] = at(0.99) / 1000;
        state.counters["blocked_requests"] = static_cast<double>(blocked);
        state.counters["requests"] = static_cast<double>(requests.size());
    }
}
BENCHMARK(BM_OneEngine)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ParseAndBuild(benchmark::State& state)
{
    if (!data().ok)
        return state.SkipWithError("the shared test data is absent");
    for (auto _ : state) {
        Engines e = build();
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_ParseAndBuild)->Unit(benchmark::kMillisecond);

// A list whose one line is a regular expression of 50 MB, as a hostile or
// broken download would bring: refused at the cost of reading it.
void BM_ParseAHugeRegularExpressionLine(benchmark::State& state)
{
    const std::string list = "||a.example^\n/" + std::string(50 << 20, 'x') + "/\n||b.example^\n";
    for (auto _ : state) {
        FilterSet set;
        ParseStats stats = set.add_list(list, ListFormat::Standard);
        if (stats.unsupported != 1)
            state.SkipWithError("the long line was not refused");
        benchmark::DoNotOptimize(stats);
    }
}
BENCHMARK(BM_ParseAHugeRegularExpressionLine)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Serialise(benchmark::State& state)
{
    if (!data().ok)
        return state.SkipWithError("the shared test data is absent");
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string a = engines().easylist.serialize(), b = engines().easyprivacy.serialize();
        bytes = a.size() + b.size();
        benchmark::DoNotOptimize(a);
    }
    state.counters["serialised_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_Serialise)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state)
{
    if (!data().ok)
        return state.SkipWithError("the shared test data is absent");
    std::string a = engines().easylist.serialize(), b = engines().easyprivacy.serialize();
    std::size_t memory = 0;
    for (auto _ : state) {
        Engine x, y;
        if (!x.deserialize(a) || !y.deserialize(b))
            return state.SkipWithError("load failed");
        memory = x.memory_bytes() + y.memory_bytes();
        benchmark::DoNotOptimize(x);
    }
    state.counters["engine_MB"] = static_cast<double>(memory) / 1e6;
    state.counters["serialised_MB"] = static_cast<double>(a.size() + b.size()) / 1e6;
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// Every request of the set against both engines, timed one by one.
void BM_CheckRequest(benchmark::State& state)
{
    if (!data().ok)
        return state.SkipWithError("the shared test data is absent");
    const auto& requests = data().requests;
    const Engines& e = engines();
    for (const Request& r : requests) { // compile the lazily built regular expressions first
        benchmark::DoNotOptimize(e.easylist.check(r));
        benchmark::DoNotOptimize(e.easyprivacy.check(r));
    }
    std::vector<double> times;
    times.reserve(requests.size() * 8);
    std::size_t blocked = 0;
    for (auto _ : state) {
        for (const Request& r : requests) {
            auto start = std::chrono::steady_clock::now();
            CheckResult a = e.easylist.check(r);
            CheckResult b = e.easyprivacy.check(r);
            auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(a);
            benchmark::DoNotOptimize(b);
            blocked += (a.matched && !a.exception) || (b.matched && !b.exception);
            times.push_back(std::chrono::duration<double, std::nano>(end - start).count());
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ns"] = times[times.size() / 2];
    state.counters["p99_ns"] = times[times.size() * 99 / 100];
    state.counters["max_ns"] = times.back();
    state.counters["blocked_share"] = static_cast<double>(blocked) / static_cast<double>(times.size());
    state.counters["blocked_requests"] = static_cast<double>(blocked) / static_cast<double>(state.iterations());
    state.counters["requests"] = static_cast<double>(requests.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(times.size()));
}
BENCHMARK(BM_CheckRequest)->Unit(benchmark::kMillisecond)->Iterations(5);


void BM_MakeRequest(benchmark::State& state)
{
    std::size_t n = 0;
    for (auto _ : state) {
        auto r = Request::make("https://securepubads.g.doubleclick.net/tag/js/gpt.js?x=1",
                               "https://www.example.co.uk/news/", "script");
        benchmark::DoNotOptimize(r);
        ++n;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(n));
}
BENCHMARK(BM_MakeRequest);

void BM_CosmeticResources(benchmark::State& state)
{
    if (!data().ok)
        return state.SkipWithError("the shared test data is absent");
    for (auto _ : state) {
        auto a = engines().easylist.cosmetic_resources("https://www.example.com/news/article");
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_CosmeticResources)->Unit(benchmark::kMicrosecond);

void BM_ConvertToContentRules(benchmark::State& state)
{
    if (!data().ok)
        return state.SkipWithError("the shared test data is absent");
    std::size_t rules = 0;
    for (auto _ : state) {
        FilterSet set;
        set.add_list(data().easylist, ListFormat::Standard);
        set.add_list(data().easyprivacy, ListFormat::Standard);
        auto c = to_content_rules(set);
        rules = c.rules.size();
        benchmark::DoNotOptimize(c);
    }
    state.counters["rules"] = static_cast<double>(rules);
}
BENCHMARK(BM_ConvertToContentRules)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
