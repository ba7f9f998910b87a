// The browser started on a local page, as a process of its own under Xvfb:
// the time from the process's start to the page's first paint on screen, and
// the resident memory of the browser and every process it started (web,
// network) with 1 tab and with 10 tabs open.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <zub_base/env.hpp>
#include <zub_part_preferences/preferences.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_piece_webview/testing/environment.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zubapp/testing/browser.hpp>

namespace {

using namespace std::chrono_literals;
using browser_gui::check;
using browser_gui::note;
using browser_gui::running_browser;

// The page's colour, looked for on screen.
constexpr std::array<int, 3> PAGE_COLOR { 0x2e, 0x8b, 0x57 };
constexpr int TABS = 10;

std::int64_t epoch_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// ---- In the browser process

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void scenario_bench()
{
    auto& browser = *running_browser();
    auto loaded = [&] {
        auto tabs = browser.all();
        return std::all_of(tabs.begin(), tabs.end(), [](const zubapp::browser::Tab& t) {
            return t.title.get_untracked() == "Bench" && !t.page.get_untracked().loading;
        });
    };
    check(webkitgtk_test::pump_until([&] { return !browser.all().empty() && loaded(); }, 60s), "the page loads");
    note("loaded");
    // The measuring side says when to open more, and when it is done.
    std::string more = zub_base::env::get("VELTO_TEST_MORE_FILE").value_or("");
    std::string done = zub_base::env::get("VELTO_TEST_DONE_FILE").value_or("");
    webkitgtk_test::pump_until([&] { return exists(more); }, 60s);
    std::string url = zub_base::env::get("VELTO_START_URL").value_or("");
    for (int i = 1; i < TABS; ++i)
        browser.open(url, zubapp::browser::Selection::Behind, zubapp::browser::Privacy::Normal, std::nullopt);
    check(webkitgtk_test::pump_until([&] { return browser.all().size() == TABS && loaded(); }, 120s), "every tab loads");
    note("tabs " + std::to_string(browser.all().size()));
    webkitgtk_test::pump_until([&] { return exists(done); }, 60s);
}

const bool registered = [] {
    browser_gui::scenarios()["bench"] = scenario_bench;
    return true;
}();

// ---- The measuring side

// Resident kibibytes of the process and all its descendants.
double tree_rss_kib(int root)
{
    std::map<int, std::vector<int>> children;
    DIR* proc = ::opendir("/proc");
    while (dirent* e = proc ? ::readdir(proc) : nullptr) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string text;
        std::getline(stat, text);
        auto close = text.rfind(')');
        int ppid = 0;
        if (close != std::string::npos && std::sscanf(text.c_str() + close + 1, " %*c %d", &ppid) == 1)
            children[ppid].push_back(std::atoi(e->d_name));
    }
    if (proc)
        ::closedir(proc);
    double total = 0;
    std::vector<int> todo { root };
    while (!todo.empty()) {
        int pid = todo.back();
        todo.pop_back();
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmRSS:"))
                total += std::stod(line.substr(6));
        auto& c = children[pid];
        todo.insert(todo.end(), c.begin(), c.end());
    }
    return total;
}

std::string after(const std::vector<std::string>& report, const std::string& prefix)
{
    for (const auto& line : report)
        if (line.starts_with(prefix))
            return line.substr(prefix.size());
    return {};
}

void BM_BrowserFirstPaintAndMemory(benchmark::State& state)
{
    webkitgtk_test::Server server;
    server.page("/bench.html", "<html><head><title>Bench</title></head><body style='background:#2e8b57'><h1>Bench</h1></body></html>");
    for (auto _ : state) {
        auto profile = browser_gui::fresh_profile("bench");
        std::string more = profile.dir("more");
        std::string done = profile.dir("done");
        double one_tab = 0;
        double ten_tabs = 0;
        std::optional<std::int64_t> painted;
        std::int64_t started = epoch_ms();
        auto run = browser_gui::launch("bench", profile,
                                       { { "VELTO_START_URL", server.url("/bench.html") }, { "VELTO_TEST_MORE_FILE", more },
                                         { "VELTO_TEST_DONE_FILE", done } },
                                       [&](int pid, const std::vector<std::string>& report) {
                                           if (!painted) {
                                               auto screen = zub_toolkit_gtk::testing::read_screen();
                                               if (screen && screen->at(640, 500) == PAGE_COLOR)
                                                   painted = epoch_ms();
                                               return;
                                           }
                                           if (one_tab == 0 && std::find(report.begin(), report.end(), "NOTE loaded") != report.end()) {
                                               // Let the engine settle after the first paint.
                                               webkitgtk_test::pump_for(1s);
                                               one_tab = tree_rss_kib(pid);
                                               std::ofstream(more) << "more\n";
                                           }
                                           if (ten_tabs == 0 && !after(report, "NOTE tabs ").empty()) {
                                               webkitgtk_test::pump_for(1s);
                                               ten_tabs = tree_rss_kib(pid);
                                               std::ofstream(done) << "done\n";
                                           }
                                       });
        if (run.failed()) {
            state.SkipWithError(run.text().c_str());
            break;
        }
        if (!painted) {
            state.SkipWithError("the page was never seen on screen");
            break;
        }
        double first_paint = static_cast<double>(*painted - started) / 1000.0;
        state.SetIterationTime(first_paint);
        state.counters["first_paint_ms"] = first_paint * 1000.0;
        state.counters["rss_1_tab_MiB"] = one_tab / 1024.0;
        state.counters["rss_10_tabs_MiB"] = ten_tabs / 1024.0;
        std::printf("first paint after %.0f ms; resident memory of all processes: %.1f MiB with 1 tab, %.1f MiB with %d tabs\n",
                    first_paint * 1000.0, one_tab / 1024.0, ten_tabs / 1024.0, TABS);
    }
}
BENCHMARK(BM_BrowserFirstPaintAndMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--browser") == 0) {
        // No list downloads from a benchmark.
        zub_part_preferences::set("velto.blocking.level", "off");
        return browser_gui::run_browser(argv[2]);
    }
    ::benchmark::Initialize(&argc, argv);
    // Wide enough for the browser window of 1280 points and its frame.
    if (!webkitgtk_test::start_environment("1600x1200"))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    webkitgtk_test::stop_environment();
    return 0;
}
