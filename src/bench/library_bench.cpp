// The library's pages against a library.db of 100,000 visits and 1,000
// bookmarks, on the recording toolkit with the main loop driven by hand:
// one keystroke of a history search, from the search text changing to the
// rows being in the native list's model, and a new tab's start page, from
// the new tab to its page laid out with both of its lists read. Each
// reports its 95th percentile beside the mean.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <unistd.h>

#include <zub_base/testing/temp_dir.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>
#include <zub_core/tree/pump.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/clock.hpp>
#include <zubapp/library_pages.hpp>

#include <zub_core/element_id/element_id.hpp>

#include "store/search.hpp"
#include "store/search_schema.hpp"
#include "support/catalogs.hpp"
#include "support/home.hpp"
#include "support/loop.hpp"

namespace {

using namespace zubapp;
using Clock = std::chrono::steady_clock;
using zub_core::tree::RNode;
using zub_core::tree::Tree;
using zub_core::tree::TreeOps;
using zub_spec::testing::MockToolkit;

constexpr int VISITS = 100'000;
constexpr int BOOKMARKS = 1'000;

// The process's own library, in a folder of its own, filled once.
void fill_library()
{
    static bool filled = [] {
        auto filled = store::write<bool>([](store::ModelContainer& c) -> store::DbResult<bool> {
            auto loan = c.conn();
            std::int64_t now = zubapp::clock::now_ms();
            for (int i = 1; i <= VISITS; ++i) {
                std::string host = i % 50 == 0 ? fmt::format("news.example{}.com", i % 7) : fmt::format("site{}.test", i % 5000);
                std::vector<store::Value> row { store::Value::integer(i),
                                                store::Value::text(fmt::format("https://{}/articles/{}", host, i)),
                                                store::Value::text(fmt::format("Article {} on {}", i, host)),
                                                store::Value::integer(1 + i % 13),
                                                store::Value::integer(i % 3),
                                                store::Value::integer(now - (VISITS - i) * 60'000LL),
                                                store::Value::integer(now - (VISITS - i) * 60'000LL) };
                ZUB_TRY(loan->execute("INSERT INTO history VALUES (?, ?, ?, ?, ?, ?, ?)", row));
            }
            for (int i = 1; i <= BOOKMARKS; ++i) {
                std::vector<store::Value> row { store::Value::integer(i), store::Value::text(fmt::format("https://bookmark{}.test/", i)),
                                                store::Value::text(fmt::format("Bookmark {}", i)), store::Value::integer(i - 1),
                                                store::Value::integer(now) };
                ZUB_TRY(loan->execute("INSERT INTO bookmarks VALUES (?, ?, ?, ?, ?)", row));
            }
            return true;
        }).wait();
        // Folded, as the library's own writes and its upkeep leave it: a
        // batch at a time, until none is left.
        for (bool left = true; left && !filled.is_error();)
            filled = store::write<bool>([&left](store::ModelContainer& c) -> store::DbResult<bool> {
                         ZUB_TRY(store::detail::fold_pending(c));
                         std::int64_t unfolded = 0;
                         ZUB_TRY(c.conn()->query("SELECT EXISTS (SELECT 1 FROM history_search WHERE folded IS NULL) OR "
                                                 "EXISTS (SELECT 1 FROM bookmarks_search WHERE folded IS NULL)",
                                                 {}, [&](const store::Row& row) {
                                                     store::Value v = row.get(0);
                                                     unfolded = v.is_int() ? v.int_unchecked() : 0;
                                                 }));
                         left = unfolded != 0;
                         return true;
                     }).wait();
        if (filled.is_error()) {
            fmt::print(stderr, "filling the library failed: {}\n", filled.error().display());
            std::abort();
        }
        return true;
    }();
    (void)filled;
}

// A window on the recording toolkit with the main loop of the tests.
struct Window {
    MockToolkit* kit = nullptr;
    RNode root;
    zub_reactive::Scope scope;
    int handle = 0;

    Window()
    {
        test_loop::Loop::get().install_on_this_thread();
        zub_part_preferences::typed::install_store(std::make_shared<zub_part_preferences::typed::MemoryStore>());
        test_catalogs::install();
        auto toolkit = std::make_unique<MockToolkit>();
        kit = toolkit.get();
        zub_spec::Handle view = kit->adopt(&handle);
        zub_core::tree::install_tree(std::make_unique<Tree>(std::move(toolkit), view, 1280, 840));
        kit->set_event_sink(zub_spec::EventSink(&zub_core::tree::enqueue_native_event));
        root = zub_core::tree::with_tree([](TreeOps& t) { return t.root_node(); });
        scope = zub_reactive::Scope::root().create_child();
    }
    ~Window()
    {
        scope.dispose();
        zub_reactive::flush_sync();
        test_loop::Loop::get().run_ready();
        zub_core::tree::uninstall_tree();
    }
    void build(zub_core::build::AnyPiece piece)
    {
        scope.enter([&] {
            zub_core::build::BuildCx cx(root);
            static_cast<void>(zub_core::build::build(std::move(piece), cx));
        });
    }
    // One turn of the main loop and a layout, as the application's turn ends.
    void turn()
    {
        test_loop::Loop::get().run_ready();
        zub_reactive::flush_sync();
        zub_core::tree::with_tree([&](TreeOps& t) {
            auto& tree = static_cast<Tree&>(t);
            tree.set_root_size(root, 1280, 840);
            tree.layout_if_needed();
        });
    }
    // Turns until `done` holds; the worker answers meanwhile.
    template <class Done>
    void until(Done done)
    {
        auto limit = Clock::now() + std::chrono::seconds(30);
        while (!done()) {
            turn();
            if (Clock::now() > limit) {
                fmt::print(stderr, "the benchmark waited in vain\n");
                std::abort();
            }
            std::this_thread::yield();
        }
    }
    std::optional<RNode> find(const std::string& id)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return static_cast<Tree&>(t).find_by_id(id); });
    }
    const zub_spec::testing::MockView* view(const std::string& id)
    {
        auto node = find(id);
        if (!node)
            return nullptr;
        auto h = zub_core::tree::with_tree([&](TreeOps& t) { return static_cast<Tree&>(t).node_handle_any(*node); });
        return h ? &MockToolkit::view(*h) : nullptr;
    }
    std::size_t list_rows(const std::string& id)
    {
        auto* v = view(id);
        return v && v->list_source ? v->list_source->row_count() : 0;
    }
};

void report_p95(benchmark::State& state, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    state.counters["max_ms"] = ms.back();
}

// What the list model holds: its length and its first and last row tokens.
std::array<std::uint64_t, 3> fingerprint(const zub_spec::testing::MockView* v)
{
    std::size_t n = v->list_source->row_count();
    return { n, n ? v->list_source->row_key(0) : 0, n ? v->list_source->row_key(n - 1) : 0 };
}

// Each keystroke of a search for "/12345" in the history pane; every one
// changes the rows, so the model shows when the answer is in.
void BM_HistorySearchKeystroke(benchmark::State& state)
{
    fill_library();
    Window w;
    auto browser = w.scope.enter([] { return browser::Browser::create(); });
    auto search = w.scope.enter([] { return zub_reactive::Signal<std::string>::create(""); });
    w.build(library::history_list(browser, search));
    w.until([&] { return w.list_rows("history_list") > 0; });
    const std::vector<std::string> keystrokes { "/1", "/12", "/123", "/1234", "/12345" };
    std::vector<double> times;
    std::size_t at = 0;
    for (auto _ : state) {
        const std::string& text = keystrokes[at++ % keystrokes.size()];
        const auto* v = w.view("history_list");
        auto before = fingerprint(v);
        auto start = Clock::now();
        search.set(text);
        w.until([&] { return fingerprint(v) != before; });
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    report_p95(state, std::move(times));
}

BENCHMARK(BM_HistorySearchKeystroke)->Iterations(60)->Unit(benchmark::kMillisecond);

// A new tab's start page: built, both reads answered and laid out.
void BM_StartPageOfANewTab(benchmark::State& state)
{
    fill_library();
    Window w;
    auto browser = w.scope.enter([] { return browser::Browser::create(); });
    w.build(chrome::window(browser));
    w.turn();
    // The first frequent site, as the page ranks them.
    auto recent = store::read<std::vector<store::Candidate>>([](store::ModelContainer& c) {
                      return store::recent_candidates(c, library::RECENT_PAGES);
                  }).wait();
    auto sites = zub_reactive::untrack([&] { return library::frequent_sites(recent.value(), false, zubapp::clock::now_ms()); });
    if (sites.empty())
        std::abort();
    std::string first_frequent = zub_core::element_id::ElementId::with_key(
                                     ZUB_ELEMENT_ID_DECLARE("frequent", zub_core::element_id::KEYED), sites.front().url)
                                     .text()
                                     .data();
    std::vector<double> times;
    for (auto _ : state) {
        auto start = Clock::now();
        browser.new_tab(zubapp::browser::Privacy::Normal);
        std::string page = "start_page:" + std::to_string(browser.current_untracked()->id);
        w.until([&] { return w.find(page) && w.find("favorite:1000") && w.find(first_frequent); });
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        state.PauseTiming();
        browser.close_current();
        w.turn();
        state.ResumeTiming();
    }
    report_p95(state, std::move(times));
}

BENCHMARK(BM_StartPageOfANewTab)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The library opens in a folder of the benchmark's own.
    zub_base::testing::TempDir folder { "zubapp-library-bench" };
    const std::string home = folder.path().string();
    test_home::use_home(home);
    ::unsetenv("VELTO_MEMORY_LIBRARY");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
