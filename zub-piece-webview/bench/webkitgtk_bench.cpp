// A web view made by the WebKitGTK renderer for a local page (served by a
// resource provider): the time from make to the first page-state report
// with progress 1.0, and the resident memory of the UI process and of the
// web processes afterwards. Runs under its own Xvfb and session bus.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <vector>
#include <string>

#include <zub_piece_webview/events.hpp>
#include <zub_piece_webview/renderer.hpp>
#include <zub_piece_webview/testing/environment.hpp>
#include <zub_piece_webview/webkitgtk.hpp>
#include <zub_toolkit_gtk/gtk.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>

namespace {

namespace wv = zub_piece_webview;
using zub_toolkit_gtk::Gtk;

// Resident kilobytes of a process, from its status file.
double rss_kib(const std::string& pid)
{
    std::ifstream in("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("VmRSS:"))
            return std::stod(line.substr(6));
    return 0;
}

// The web processes descend from this process (through the sandbox's launcher).
double web_process_rss_kib()
{
    std::map<std::string, std::string> parents;
    std::vector<std::string> web;
    DIR* proc = ::opendir("/proc");
    while (dirent* e = proc ? ::readdir(proc) : nullptr) {
        std::string pid = e->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string text;
        std::getline(stat, text);
        auto close = text.rfind(')');
        if (close == std::string::npos || close + 2 >= text.size())
            continue;
        std::string rest = text.substr(close + 2); // the state, then the parent's pid
        auto space = rest.find(' ');
        parents[pid] = rest.substr(space + 1, rest.find(' ', space + 1) - space - 1);
        if (text.find("(WebKitWebProces") != std::string::npos)
            web.push_back(pid);
    }
    if (proc)
        ::closedir(proc);
    std::string self = std::to_string(::getpid());
    double total = 0;
    for (const auto& pid : web) {
        std::string p = pid;
        for (int depth = 0; depth < 8 && parents.contains(p) && p != self; ++depth)
            p = parents[p];
        if (p == self)
            total += rss_kib(pid);
    }
    return total;
}

void BM_MakeToLoadedPage(benchmark::State& state)
{
    Gtk gtk;
    gtk.renderers().register_renderer(wv::webkitgtk::renderer());
    bool loaded = false;
    gtk.set_event_sink([&](zub_spec::NodeId, zub_spec::Event event) {
        auto* custom = event.get_if<zub_spec::events::Custom>();
        if (!custom || custom->name != wv::EVENT_STATE)
            return;
        if (auto page = wv::decode_page_state(custom->text); page && page->progress == 1.0 && !page->loading
                                                            && !page->url.empty())
            loaded = true;
    });
    auto provider = wv::resources::ResourceProvider::create([](const wv::resources::ResourceRequest&) {
        return wv::resources::ResourceResponse("text/html", std::string_view("<html><title>local</title><body>local page</body></html>"));
    });
    zub_spec::WindowOptions options;
    options.width = 800;
    options.height = 600;
    zub_spec::Handle root = gtk.open_window(zub_spec::NodeId::from_parts(1, 1), options, false);
    std::uint32_t next = 2;
    for (auto _ : state) {
        wv::WebProps props;
        props.url = provider.url("index.html");
        props.resources = provider;
        loaded = false;
        auto start = std::chrono::steady_clock::now();
        zub_spec::Handle view = gtk.realize(wv::WEBVIEW_KIND, props, zub_spec::NodeId::from_parts(1, next++));
        gtk.insert(root, view, 0);
        gtk.set_frame(view, { 0, 0, 800, 600 }, nullptr);
        if (!zub_toolkit_gtk::testing::pump_until([&] { return loaded; }, std::chrono::seconds(30))) {
            state.SkipWithError("the page did not load");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        state.counters["ui_rss_MiB"] = rss_kib("self") / 1024;
        state.counters["web_rss_MiB"] = web_process_rss_kib() / 1024;
        gtk.release_piece(wv::WEBVIEW_KIND, view);
        gtk.remove(root, view);
        gtk.release(view);
        zub_toolkit_gtk::testing::pump_for(std::chrono::milliseconds(50));
        state.ResumeTiming();
    }
    gtk.close_window(root);
}
BENCHMARK(BM_MakeToLoadedPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!webkitgtk_test::start_environment())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    webkitgtk_test::stop_environment();
    return 0;
}
