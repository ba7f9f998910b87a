// The window's tabs on the recording toolkit: a window restoring a session of
// 2, 11, 50, 500 and 10,000 tabs, only the selected one loading, up to its
// first laid-out frame, with the nodes, toolkit views and built tabs it holds
// then and the time each tab costs; opening the overview
// of 50 tabs that all have thumbnails, up to its first laid-out frame; and
// adding, closing and selecting one tab among 100, with the toolkit calls each
// one makes and how many of them fall on the chips of other tabs (none should).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <velto_model/tabs.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_part_preferences/typed.hpp>

#include "browser/windows.hpp"
#include "lib/stored.hpp"

#include "support/chrome_window.hpp"
#include "support/home.hpp"
#include "support/png.hpp"

namespace {

using test_chrome::MockToolkit;
using test_chrome::RNode;
using test_chrome::Tree;

// The chrome window fixture, driven by hand instead of by a test runner.
class Window : public test_chrome::ChromeWindowTest {
public:
    // A window of its own, or the primary one restoring the session text.
    explicit Window(std::optional<std::string> session = std::nullopt) : m_session(std::move(session)) { SetUp(); }
    ~Window() override { TearDown(); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    using ChromeWindowTest::browser;
    using ChromeWindowTest::find;
    using ChromeWindowTest::kit;
    using ChromeWindowTest::turn;
    using ChromeWindowTest::with;

    void open_background(std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            browser->open("https://site" + std::to_string(i) + ".test/",
                    zubapp::browser::Selection::Behind, zubapp::browser::Privacy::Normal, std::nullopt);
        turn();
    }
    // The toolkit views of the element and of everything under it.
    std::set<std::uint64_t> views_under(const std::string& id)
    {
        std::set<std::uint64_t> out;
        auto start = find(id);
        if (!start)
            return out;
        with([&](Tree& t) {
            std::vector<RNode> todo { *start };
            while (!todo.empty()) {
                RNode at = todo.back();
                todo.pop_back();
                if (auto handle = t.node_handle_any(at))
                    out.insert(MockToolkit::view(*handle).id);
                if (auto* data = t.node(at))
                    todo.insert(todo.end(), data->children.begin(), data->children.end());
            }
        });
        return out;
    }
    // The views of every chip but those of the tabs named.
    std::set<std::uint64_t> other_chips(const std::set<zubapp::browser::TabKey>& changed)
    {
        std::set<std::uint64_t> out;
        for (const auto& id : browser->tabs.ids())
            if (!changed.contains(id))
                out.merge(views_under("tab:" + std::to_string(id)));
        return out;
    }
    // Toolkit calls since the last clear that fell on the views given.
    std::size_t calls_on(const std::set<std::uint64_t>& views)
    {
        std::size_t n = 0;
        for (const auto& call : kit->calls())
            n += views.contains(call.view) ? 1 : 0;
        return n;
    }

private:
    void TestBody() override {}
    void prepare() override
    {
        if (!m_session)
            return;
        zubapp::browser::detail::reset_primary();
        zubapp::stored::session_store()->set("velto.session", *m_session);
    }

    std::optional<std::string> m_session;
};

// Each program run keeps its files in a directory of its own.
void private_home()
{
    static const bool done = [] {
        static const zub_base::testing::TempDir folder { "zubapp-bench" };
        const std::string home = folder.path().string();
        test_home::use_home(home);
        ::unsetenv("VELTO_START_URL");
        return true;
    }();
    static_cast<void>(done);
}

void BM_WindowRestoresTabs(benchmark::State& state)
{
    private_home();
    // Viewed just now, so that none of them is old enough to expire.
    const std::int64_t now
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count();
    velto_model::tabs::Session session;
    for (std::int64_t i = 1; i <= state.range(0); ++i)
        session.tabs.push_back({ "https://site" + std::to_string(i) + ".test/", "Site " + std::to_string(i), now - i });
    const std::string text = session.encode();
    std::size_t nodes = 0;
    std::size_t views = 0;
    std::size_t models = 0;
    for (auto _ : state) {
        std::optional<Window> w;
        w.emplace(text);
        state.PauseTiming();
        if (w->browser->tabs.ids().size() != session.tabs.size()) {
            state.SkipWithError("the session was not restored");
            break;
        }
        nodes = w->with([](Tree& t) { return t.live_node_count(); });
        views = w->kit->count("realize");
        models = w->browser->built.get_untracked().size();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["views"] = static_cast<double>(views);
    // The tabs built: a tab not shown yet stays a record.
    state.counters["models"] = static_cast<double>(models);
    // The time each tab costs: flat when a session of many tabs costs each no more than one of few.
    state.counters["per_tab"]
        = benchmark::Counter(static_cast<double>(session.tabs.size()),
                             benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WindowRestoresTabs)->Arg(2)->Arg(11)->Arg(50)->Arg(500)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_OverviewOpensWithFiftyThumbnails(benchmark::State& state)
{
    private_home();
    Window w;
    w.open_background(49);
    auto shot = std::make_shared<const std::vector<std::uint8_t>>(test_png::png(320, 410, 0xFF2E8B57));
    for (const auto& tab : w.browser->all())
        tab.thumbnail.set(zubapp::browser::Icon { shot });
    w.turn();
    for (auto _ : state) {
        w.browser->show_overview();
        w.turn();
        benchmark::DoNotOptimize(w.find("overview"));
        state.PauseTiming();
        if (!w.find("overview"))
            state.SkipWithError("the overview did not open");
        w.browser->overview.set(false);
        w.turn();
        state.ResumeTiming();
    }
    state.counters["tabs"] = static_cast<double>(w.browser->tabs.ids().size());
}
BENCHMARK(BM_OverviewOpensWithFiftyThumbnails)->Unit(benchmark::kMillisecond);

enum class Change { Add, Close, Select };

// One change among 100 tabs; the counters are per change.
void strip_change(benchmark::State& state, Change change)
{
    private_home();
    Window w;
    w.open_background(99);
    std::size_t calls = 0;
    std::size_t on_others = 0;
    std::size_t changes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // No tab has key 0.
        zubapp::browser::TabKey id = 0;
        auto ids = w.browser->tabs.ids();
        if (change == Change::Close) {
            id = w.browser->open("https://extra.test/",
                    zubapp::browser::Selection::Behind, zubapp::browser::Privacy::Normal, std::nullopt);
            w.turn();
        } else if (change == Change::Select) {
            id = ids[changes % 2 == 0 ? 10 : 20];
        }
        // The chips the change may touch: its tab's, and the one losing the selection.
        auto others = w.other_chips({ id, w.browser->tabs.selected.get_untracked().value_or(0) });
        w.kit->clear_calls();
        state.ResumeTiming();
        if (change == Change::Add)
            id = w.browser->open("https://extra.test/",
                    zubapp::browser::Selection::Behind, zubapp::browser::Privacy::Normal, std::nullopt);
        else if (change == Change::Close)
            w.browser->close(id);
        else
            w.browser->tabs.select(id);
        w.turn();
        state.PauseTiming();
        calls += w.kit->calls().size();
        on_others += w.calls_on(others);
        ++changes;
        if (change == Change::Add) {
            w.browser->close(id);
            w.turn();
        }
        state.ResumeTiming();
    }
    state.counters["calls"] = benchmark::Counter(static_cast<double>(calls) / static_cast<double>(changes));
    state.counters["other_chips"] = benchmark::Counter(static_cast<double>(on_others) / static_cast<double>(changes));
    state.counters["tabs"] = static_cast<double>(w.browser->tabs.ids().size());
}

void BM_StripAddsOneTabAmongAHundred(benchmark::State& state) { strip_change(state, Change::Add); }
void BM_StripClosesOneTabAmongAHundred(benchmark::State& state) { strip_change(state, Change::Close); }
void BM_StripSelectsOneTabAmongAHundred(benchmark::State& state) { strip_change(state, Change::Select); }
BENCHMARK(BM_StripAddsOneTabAmongAHundred)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripClosesOneTabAmongAHundred)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripSelectsOneTabAmongAHundred)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
