// Keystroke to suggestion rows: an address of 12 characters typed one
// keystroke at a time against a library of 100,000 visits and 1,000
// bookmarks in a real library.db. Each keystroke is the address field's
// work for a new text: the library read on the worker (the candidates
// query), then the inline completion and the rows. One benchmark per
// keystroke, so the report gives the time of each; every iteration types
// the address from its first character, the keystrokes before the measured
// one untimed, as the field sends them. Beside them, single keystrokes of
// common and rare needles that no earlier keystroke narrows, at 100,000 and
// 1,000,000 visits. The library is timed as the browser leaves it: folded and
// indexed by its upkeep, which the first fill of a run pays for.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <fmt/core.h>
#include <unistd.h>

#include <velto_model/complete.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zubapp/store.hpp>

#include "store/open.hpp"

namespace {

using namespace zubapp;

constexpr std::string_view TYPED = "news.example";
constexpr int VISITS = 100'000;
constexpr int BOOKMARKS = 1'000;

struct Library {
    zub_base::testing::TempDir folder { "zubapp-bench" };
    std::filesystem::path dir = folder.path();
    std::unique_ptr<zub_persistence::DatabaseWorker> worker;

    explicit Library(int visits)
    {
        // Filling a million visits takes minutes; a run of many rounds keeps
        // one filled copy per size in the folder it names and starts from that.
        const char* kept = std::getenv("ZUBAPP_BENCH_LIBRARIES");
        std::filesystem::path copy;
        if (kept && *kept)
            copy = std::filesystem::path(kept) / fmt::format("visits-{}", visits);
        if (!copy.empty() && std::filesystem::exists(copy / "done")) {
            copy_library(copy / "data", dir / "data");
            open();
            return;
        }
        fill(visits);
        // Opened again, as a library kept over months would be, and brought
        // up to date by the upkeep as the browser leaves it.
        open();
        if (copy.empty())
            return;
        // The copy is taken once the upkeep has folded and indexed it and the
        // library closed cleanly: a later round starts where the browser
        // would, with nothing left to fold.
        if (auto closed = store::detail::close_cleanly(*worker).wait(); closed.is_error() || !closed.value()) {
            fmt::print(stderr, "the library did not close cleanly\n");
            std::abort();
        }
        (void)worker->close_blocking();
        worker.reset();
        std::filesystem::remove_all(copy);
        copy_library(dir / "data", copy / "data");
        // Written last: a run cut short while copying leaves no half copy in use.
        std::ofstream(copy / "done") << "filled\n";
        open();
    }

    // Opens the library and does what its open leaves to check or fold
    // before anything is timed.
    void open()
    {
        worker = std::make_unique<zub_persistence::DatabaseWorker>(store::detail::open_library(false, dir / "data"));
        store::detail::keep_up(*worker);
    }

    // The library's files with their times: the note of a clean close names
    // them, and a copy with other times would be checked again as touched.
    static void copy_library(const std::filesystem::path& from, const std::filesystem::path& to)
    {
        std::filesystem::create_directories(to);
        for (const auto& entry : std::filesystem::directory_iterator(from)) {
            const auto target = to / entry.path().filename();
            std::filesystem::copy_file(entry.path(), target);
            std::filesystem::last_write_time(target, std::filesystem::last_write_time(entry.path()));
        }
    }

    void fill(int visits)
    {
        worker = std::make_unique<zub_persistence::DatabaseWorker>(store::detail::open_library(false, dir / "data"));
        auto filled = worker->write<bool>([visits](store::ModelContainer& c) -> store::DbResult<bool> {
            auto loan = c.conn();
            for (int i = 1; i <= visits; ++i) {
                // A few sites share the typed words, as a real history would.
                std::string host = i % 50 == 0 ? fmt::format("news.example{}.com", i % 7) : fmt::format("site{}.test", i % 5000);
                std::vector<store::Value> row { store::Value::integer(i),
                                                store::Value::text(fmt::format("https://{}/articles/{}", host, i)),
                                                store::Value::text(fmt::format("Article {} on {}", i, host)),
                                                store::Value::integer(1 + i % 13),
                                                store::Value::integer(i % 3),
                                                store::Value::integer(1'700'000'000'000 + i),
                                                store::Value::integer(1'600'000'000'000 + i) };
                ZUB_TRY(loan->execute("INSERT INTO history VALUES (?, ?, ?, ?, ?, ?, ?)", row));
            }
            for (int i = 1; i <= BOOKMARKS; ++i) {
                std::vector<store::Value> row { store::Value::integer(i),
                                                store::Value::text(fmt::format("https://bookmark{}.test/", i)),
                                                store::Value::text(fmt::format("Bookmark {}", i)),
                                                store::Value::integer(i - 1),
                                                store::Value::integer(1'700'000'000'000 + i) };
                ZUB_TRY(loan->execute("INSERT INTO bookmarks VALUES (?, ?, ?, ?, ?)", row));
            }
            return true;
        }).wait();
        if (filled.is_error()) {
            fmt::print(stderr, "filling the library failed: {}\n", filled.error().display());
            std::abort();
        }
        (void)worker->close_blocking();
        worker.reset();
    }
    ~Library()
    {
        (void)worker->close_blocking();
    }
};

// Each is filled once, on first use, and kept for the run; main lets them go
// before the program's statics do, so their workers end and their folders go.
std::map<int, std::unique_ptr<Library>>& libraries()
{
    static auto* kept = new std::map<int, std::unique_ptr<Library>>;
    return *kept;
}

Library& library(int visits = VISITS)
{
    auto& lib = libraries()[visits];
    if (!lib)
        lib = std::make_unique<Library>(visits);
    return *lib;
}

// One keystroke's work: the library read, then the inline completion and the rows.
std::size_t keystroke(Library& lib, const std::string& text)
{
    auto read = lib.worker->read<std::vector<store::Candidate>>([text](store::ModelContainer& c) { return store::candidates(c, text, 300); });
    auto candidates = read.wait();
    if (candidates.is_error()) {
        fmt::print(stderr, "the library read failed: {}\n", candidates.error().display());
        std::abort();
    }
    const auto& list = candidates.value();
    std::int64_t now = 1'700'000'100'000;
    auto completion = velto_model::complete::inline_completion(text, list, now);
    auto built = velto_model::complete::rows(text, completion ? &*completion : nullptr, list, {}, {}, now, { 4, 5 });
    benchmark::DoNotOptimize(built);
    return built.size();
}

void BM_KeystrokeToRows(benchmark::State& state)
{
    auto& lib = library();
    const auto typed = static_cast<std::size_t>(state.range(0));
    std::string text(TYPED.substr(0, typed));
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The last session ended on the whole address; this one types it again.
        (void)keystroke(lib, std::string(TYPED));
        for (std::size_t n = 1; n < typed; ++n)
            (void)keystroke(lib, std::string(TYPED.substr(0, n)));
        state.ResumeTiming();
        rows = keystroke(lib, text);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetLabel(text);
}

BENCHMARK(BM_KeystrokeToRows)->DenseRange(1, static_cast<int>(TYPED.size()))->Unit(benchmark::kMillisecond);

// Needles read afresh, as the first keystroke that no earlier one narrows:
// common ones (every 50th page, nearly every page) and rare ones (a dozen
// pages, none at all), of one character and of many.
const char* const NEEDLES[] = { "news", "site", "n", "articles/4242", "zzq", "q" };

// One keystroke of each needle, the address field's whole work for it, in a
// library of 100,000 or 1,000,000 visits; a needle no page holds comes
// before each, so that none narrows the last.
void BM_NeedleKeystroke(benchmark::State& state)
{
    auto& lib = library(static_cast<int>(state.range(0)));
    std::string needle = NEEDLES[state.range(1)];
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        (void)keystroke(lib, "#");
        state.ResumeTiming();
        rows = keystroke(lib, needle);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetLabel(needle);
}

BENCHMARK(BM_NeedleKeystroke)
    ->ArgsProduct({ { VISITS, 10 * VISITS }, benchmark::CreateDenseRange(0, static_cast<int>(std::size(NEEDLES)) - 1, 1) })
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The plain history statement alone, every page folded twice, for comparison.
void BM_HistoryStatementOnly(benchmark::State& state)
{
    auto& lib = library();
    std::string needle(TYPED.substr(0, static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        auto ids = lib.worker->read<std::vector<std::uint64_t>>([needle](store::ModelContainer& c) {
                          std::vector<store::Value> params { store::Value::text(needle), store::Value::text(needle) };
                          return c.select_ids_checked("SELECT id FROM history WHERE instr(zub_fold(url), ?) > 0 OR instr(zub_fold(title), ?) > 0 "
                                                      "ORDER BY visits + 2 * typed DESC, last_visit DESC LIMIT 300",
                                                      params);
                      }).wait();
        benchmark::DoNotOptimize(ids);
    }
}

BENCHMARK(BM_HistoryStatementOnly)->Arg(1)->Arg(12)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    libraries().clear();
    return 0;
}
