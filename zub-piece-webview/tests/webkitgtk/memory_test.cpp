// A page that grows without bound, on the real engine: its web process is
// ended within a poll of its line and said to be ended for its memory, the
// view beside it goes on, and the emptied view paints its next page at once,
// in the view kept ready. How large the limit is, and where it comes from.
// Where GL is drawn in software pages paint on the CPU, without the engine's
// GL compositor.

#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>

#include <zub_base/testing/temp_dir.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_piece_webview/webkitgtk.hpp>
#include <zub_toolkit_gtk/gtk.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>

#include "webkitgtk/internal.hpp"
#include "webkitgtk/memory.hpp"

namespace webkitgtk_test {
namespace {

struct Bound : PageBinding {
    std::vector<wv::browsing::RendererGone> gone;
};

wv::WebView bound_view(Bound& b, std::string first)
{
    return bind_view(b, std::move(first)).on_renderer_gone([&b](const wv::browsing::RendererGone& g) { b.gone.push_back(g); });
}

std::string page(std::string_view colour, std::string_view script = "")
{
    return fmt::format("<!doctype html><body style='margin:0;background:#{}'><script>{}</script></body>", colour, script);
}

bool shows(int x, int y, std::array<int, 3> colour)
{
    auto screen = zub_toolkit_gtk::testing::read_screen();
    return screen && screen->at(x, y) == colour;
}

void count_paint(GdkFrameClock*, gpointer painted) { ++*static_cast<int*>(painted); }

namespace memory = zub_piece_webview::memory_webkitgtk;

// MiB a second the growing page takes.
constexpr int RATE = 160;

// The cap web processes inherit is in the environment before any view or
// thread: set later, it raced the threads that read the environment.
TEST(WebKitGtkMemory, TheArenaCapIsInTheEnvironmentBeforeTheBackendStarts)
{
    const char* cap = std::getenv("MALLOC_ARENA_MAX");
    ASSERT_NE(cap, nullptr);
    EXPECT_GT(std::strtol(cap, nullptr, 10), 0);
}

// A limit given in the environment, as a user gives one, is the limit; one
// that is no number of MiB is said and leaves the share of the memory the
// browser may use, an eighth of it and never under 512 MiB.
TEST(WebKitGtkMemory, TheLimitIsTheEnvironmentsWholeMiBOrAnEighthOfTheUsableMemory)
{
    constexpr std::uint64_t GIB = std::uint64_t { 1 } << 30;
    EXPECT_EQ(memory::web_process_limit_mib(24 * GIB), 3072u);
    EXPECT_EQ(memory::web_process_limit_mib(4 * GIB), 512u);
    EXPECT_EQ(memory::web_process_limit_mib(1 * GIB), memory::LEAST_MIB);
    EXPECT_EQ(memory::web_process_limit_mib(0), std::nullopt);

    // Set before the application starts, as the test environment sets its
    // own: no thread that reads the environment runs yet.
    auto share = memory::web_process_limit_mib(memory::usable_memory());
    ASSERT_TRUE(share);
    const std::pair<const char*, std::uint32_t> cases[] = {
        { "384", 384 },   { "+100", 100 },      { "lots", *share }, { "0", *share },
        { "-5", *share }, { "12 MiB", *share }, { "", *share },     { "99999999999", *share },
    };
    for (const auto& [text, limit] : cases) {
        SCOPED_TRACE(text);
        ::setenv(memory::LIMIT_VARIABLE, text, 1);
        EXPECT_EQ(memory::web_process_limit_mib(), limit);
    }
    ::unsetenv(memory::LIMIT_VARIABLE);
    EXPECT_EQ(memory::web_process_limit_mib(), share);
}

// The lowest limit on the process's memory cgroup or one above it, in
// either version's files; levels that set none, and lines of other
// controllers, change nothing.
TEST(WebKitGtkMemory, ACgroupsMemoryLimitIsTheLowestOnItsPath)
{
    struct Case {
        const char* what;
        const char* self;
        std::vector<std::pair<const char*, const char*>> files; // below the root: content
        std::optional<std::uint64_t> limit;
    };
    const Case cases[] = {
        { "a systemd scope's MemoryMax",
          "0::/user.slice/app.slice/velto.scope\n",
          { { "user.slice/app.slice/velto.scope/memory.max", "4294967296\n" }, { "user.slice/memory.max", "max\n" } },
          4294967296 },
        { "a slice above it holds less",
          "0::/user.slice/app.slice/velto.scope\n",
          { { "user.slice/app.slice/velto.scope/memory.max", "max\n" }, { "user.slice/memory.max", "2147483648\n" } },
          2147483648 },
        { "a container's own root", "0::/\n", { { "memory.max", "1073741824\n" } }, 1073741824 },
        { "version 1, under a root without one",
          "4:memory:/box/inner\n3:cpu:/other\n0::/\n",
          { { "memory/box/inner/memory.limit_in_bytes", "9223372036854771712\n" },
            { "memory/box/memory.limit_in_bytes", "3221225472\n" },
            { "memory/memory.limit_in_bytes", "9223372036854771712\n" },
            { "cpu/other/memory.limit_in_bytes", "1\n" } },
          3221225472 },
        { "version 1 with memory among other controllers",
          "7:cpuacct,memory:/box\n",
          { { "memory/box/memory.limit_in_bytes", "536870912\n" } },
          536870912 },
        { "both versions",
          "4:memory:/a\n0::/b\n",
          { { "memory/a/memory.limit_in_bytes", "3000000000\n" }, { "b/memory.max", "2000000000\n" } },
          2000000000 },
        { "no level sets one",
          "0::/user.slice/velto.scope\n",
          { { "user.slice/velto.scope/memory.max", "max\n" } },
          std::nullopt },
        { "no files at all", "0::/user.slice/velto.scope\n4:memory:/x\n", {}, std::nullopt },
        { "text that is no limit", "0::/a\n", { { "a/memory.max", "lots\n" } }, std::nullopt },
        { "lines that are no cgroup", "garbage\n\n:\n", { { "memory.max", "1\n" } }, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zub_base::testing::TempDir root("cgroup");
        for (const auto& [name, content] : c.files) {
            auto file = root.path() / name;
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << content;
        }
        EXPECT_EQ(memory::cgroup_memory_limit(c.self, root.path()), c.limit);
    }
}

TEST(WebKitGtkMemory, APageThatGrowsWithoutEndIsEndedWithinAPollOfItsLineEachTime)
{
    // Lowered as a user lowers it, before the application starts: no thread
    // that reads the environment runs yet.
    ::setenv(memory::LIMIT_VARIABLE, "384", 1);
    ASSERT_EQ(memory::web_process_limit_mib(), 384u);
    // A process is ended at 90% of its limit, checked every 1.25 s: past that
    // line, the page takes what it takes in a check's time and the half
    // second its end takes to land, no more.
    const double line = 384 * 0.9;
    const double margin = RATE * (1.25 + 0.5);
    constexpr std::size_t ROUNDS = 3;

    Server server;
    server.page("/grows", page("aa2222", growing_script(RATE)));
    server.page("/calm", page("2e8b57", "window.alive = 'yes';"));
    server.page("/next", page("1e90ff"));
    unsigned long held_most = 0; // MiB, as the page last told
    server.route("/held", [&](const std::string&, SoupServerMessage* message) {
        if (const char* query = g_uri_get_query(soup_server_message_get_uri(message)))
            held_most = std::max(held_most, std::strtoul(query, nullptr, 10));
        return Served { 204, "text/plain", "", {} };
    });

    PeakWatch watch;
    Bound grows;
    Bound calm;
    run_app(
        [&] {
            namespace deco = zub_pieces::decorators;
            auto half = [](wv::WebView view) { return deco::Decorated(std::move(view)).grow(deco::GrowAxis::Both); };
            return zub_core::build::AnyPiece(zub_pieces::containers::row(half(bound_view(grows, server.url("/grows"))),
                                                                         half(bound_view(calm, server.url("/calm")))));
        },
        [&] {
            // As the browser keeps one for the profile's next page.
            zub_piece_webview::webkitgtk::keep_view_ready(wv::WebProfile::default_profile());
            ASSERT_TRUE(pump_until([&] { return page_loaded(calm, server.url("/calm")); }));
            // Three times, a new process each time: where the engine's checks
            // fall in the page's growth differs from one to the next.
            for (std::size_t round = 0; round < ROUNDS; ++round) {
                SCOPED_TRACE("round " + std::to_string(round + 1));
                ASSERT_TRUE(pump_until([&] { return grows.gone.size() > round; }, std::chrono::seconds(60)))
                    << "the growing page still runs, holding " << held_most << " MiB";
                EXPECT_GE(held_most, line / 2) << "the process was ended long before its line of " << line << " MiB";
                EXPECT_TRUE(grows.gone[round].crashed);
                EXPECT_TRUE(grows.gone[round].memory) << "the view is not told the page ended for its memory";
                held_most = 0;
                if (round + 1 < ROUNDS) {
                    grows.url->set(server.url("/grows?" + std::to_string(round + 1)));
                    grows.load->notify();
                }
            }
            // The ended process is read until it is gone.
            pump_for(std::chrono::milliseconds(300));
            std::size_t reached = 0;
            for (const auto& [pid, mib] : watch.peaks_mib()) {
                EXPECT_LE(mib, line + margin) << "process " << pid << " held " << mib << " MiB, past its line of "
                                              << std::lround(line) << " MiB by more than " << std::lround(margin);
                reached += mib >= line;
            }
            EXPECT_EQ(reached, ROUNDS) << "a process that reached its line was not the growing page's";

            // The view beside it keeps its process and its page.
            EXPECT_TRUE(calm.gone.empty());
            auto captured = spawn_capture(calm.js.eval("window.alive"));
            ASSERT_TRUE(pump_until([&] { return captured.out->has_value(); }));
            ASSERT_TRUE((*captured.out)->is_ok());
            EXPECT_EQ(nlohmann::json::parse((*captured.out)->value()), "yes");

            // The emptied view paints its next page at once: the page goes
            // to the view kept ready, whose process runs already, not to a
            // process started when it is asked for.
            WebKitWebView* ready = zub_piece_webview::spare_webkitgtk::ready(wv::WebProfile::default_profile());
            ASSERT_TRUE(ready) << "no view is kept ready for the next page";
            g_object_ref(ready);
            grows.url->set(server.url("/next"));
            grows.load->notify();
            EXPECT_TRUE(pump_until([] {
                return shows(200, 300, { 0x1e, 0x90, 0xff });
            })) << "the next page is not painted";
            EXPECT_TRUE(pump_until([&] { return page_loaded(grows, server.url("/next")); }))
                << "the emptied view does not load its next page";
            bool went_to_ready
                = gtk_widget_get_root(GTK_WIDGET(ready)) && webkit_web_view_get_uri(ready) == server.url("/next");
            EXPECT_TRUE(went_to_ready) << "the next page went to a view made for it, not to the one kept ready";
            g_object_unref(ready);
            EXPECT_TRUE(shows(600, 300, { 0x2e, 0x8b, 0x57 }));
            EXPECT_FALSE(save_window_png("webkitgtk-memory-limit").empty());
        });
}

TEST(WebKitGtkMemory, APageThatHoldsItsProcessLosesItAndTheNextAddressLoadsInAFreshOne)
{
    Server server;
    // Once shown, the page's script never returns: its process answers nothing more.
    server.page("/busy", page("aa2222", "onload = () => setTimeout(() => { for (;;) {} }, 50);"));
    server.page("/next", page("1e90ff", "window.alive = 'yes';"));
    Bound b;
    run_app([&] { return zub_core::build::AnyPiece(bound_view(b, server.url("/busy"))); },
            [&] {
                ASSERT_TRUE(pump_until([&] { return page_loaded(b, server.url("/busy")); }));
                pump_for(std::chrono::milliseconds(300));
                auto before = web_processes();

                b.url->set(server.url("/next"));
                b.load->notify();
                ASSERT_TRUE(pump_until([&] { return page_loaded(b, server.url("/next")); }, std::chrono::seconds(30)))
                    << "the busy process still holds the tab";
                auto captured = spawn_capture(b.js.eval("window.alive"));
                ASSERT_TRUE(pump_until([&] { return captured.out->has_value(); }));
                ASSERT_TRUE((*captured.out)->is_ok());
                EXPECT_EQ(nlohmann::json::parse((*captured.out)->value()), "yes");
                EXPECT_TRUE(b.gone.empty()) << "ending the process for the next address is no crash of the page";
                auto after = web_processes();
                EXPECT_NE(before, after) << "the next page runs in another process";
            });
}

// A box moved and doubled by a transform, a canvas drawn by a script, a box
// whose colour and one whose place an animation changes, on green.
constexpr const char* PAINTED = R"(<!doctype html><style>
body { margin: 0; background: #2e8b57 }
div, canvas { position: absolute; width: 100px; height: 100px }
#moved { left: 100px; top: 100px; background: #1e90ff; transform: translateX(200px) scale(2) }
#drawn { left: 550px; top: 100px }
#flips { left: 100px; top: 350px; animation: flip 0.6s step-end infinite }
#slides { left: 400px; top: 350px; background: #ffffff; animation: slide 0.6s step-end infinite }
@keyframes flip { 0% { background: #aa2222 } 50% { background: #ffd700 } }
@keyframes slide { 0% { transform: none } 50% { transform: translateX(200px) } }
</style>
<div id=moved></div><canvas id=drawn width=100 height=100></canvas><div id=flips></div><div id=slides></div>
<script>
const c = document.getElementById('drawn').getContext('2d');
c.fillStyle = '#ffa500';
c.fillRect(0, 0, 100, 100);
</script>)";

TEST(WebKitGtkMemory, OnSoftwareGlPagesPaintOnTheCpuTransformsCanvasAndAnimationsIncluded)
{
    Server server;
    server.page("/painted", PAINTED);
    Bound b;
    std::string url = server.url("/painted");
    run_app([&] { return zub_core::build::AnyPiece(bind_view(b, url)); },
            [&] {
                const auto& gl = zub_toolkit_gtk::software_gl();
                ASSERT_TRUE(gl) << "the test display's GL is Mesa's software rasteriser";
                ASSERT_TRUE(pump_until([&] { return page_loaded(b, url); }));
                GtkWidget* web = web_view_widget();
                ASSERT_NE(web, nullptr);
                EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(web))),
                          WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER)
                    << *gl;

                // The page's point x,y on the screen: the window is at the screen's origin.
                GtkNative* native = gtk_widget_get_native(web);
                const graphene_point_t corner {};
                graphene_point_t at {};
                ASSERT_TRUE(gtk_widget_compute_point(web, GTK_WIDGET(native), &corner, &at));
                double dx = 0, dy = 0;
                gtk_native_get_surface_transform(native, &dx, &dy);
                auto on_page = [&](int x, int y) {
                    return std::array<int, 2> { x + static_cast<int>(at.x + dx), y + static_cast<int>(at.y + dy) };
                };
                auto page_shows = [&](int x, int y, std::array<int, 3> colour) {
                    auto [sx, sy] = on_page(x, y);
                    return shows(sx, sy, colour);
                };
                using Colour = std::array<int, 3>;
                const Colour green { 0x2e, 0x8b, 0x57 }, blue { 0x1e, 0x90, 0xff }, orange { 0xff, 0xa5, 0x00 };
                const Colour red { 0xaa, 0x22, 0x22 }, gold { 0xff, 0xd7, 0x00 }, white { 0xff, 0xff, 0xff };
                EXPECT_TRUE(pump_until([&] { return page_shows(350, 150, blue) && page_shows(600, 150, orange); },
                                       std::chrono::seconds(30)))
                    << "the moved box and the canvas are on screen";
                EXPECT_TRUE(page_shows(140, 150, green)) << "the box left its place";
                EXPECT_TRUE(page_shows(260, 60, blue)) << "and is twice its size";
                // Both states of each animation reach the screen. The screen
                // is read once for each frame the window paints, all points
                // from one read: a read is slow on a loaded machine, and reads
                // between frames only held up the loop that paints them, so
                // that a state stayed on screen for seconds; points from two
                // reads could mix two states.
                GdkFrameClock* clock = gtk_widget_get_frame_clock(web);
                ASSERT_NE(clock, nullptr);
                int painted = 0, read_at = -1;
                gulong counting = g_signal_connect(clock, "after-paint", G_CALLBACK(count_paint), &painted);
                bool seen[4] = {};
                EXPECT_TRUE(pump_until(
                    [&] {
                        if (painted == read_at)
                            return false;
                        read_at = painted;
                        auto screen = zub_toolkit_gtk::testing::read_screen();
                        if (!screen)
                            return false;
                        auto is = [&](int x, int y, const Colour& colour) {
                            auto [sx, sy] = on_page(x, y);
                            return screen->at(sx, sy) == colour;
                        };
                        seen[0] = seen[0] || is(150, 400, red);
                        seen[1] = seen[1] || is(150, 400, gold);
                        seen[2] = seen[2] || (is(450, 400, white) && is(650, 400, green));
                        seen[3] = seen[3] || (is(450, 400, green) && is(650, 400, white));
                        return seen[0] && seen[1] && seen[2] && seen[3];
                    },
                    std::chrono::seconds(20)))
                    << "red " << seen[0] << ", gold " << seen[1] << ", at rest " << seen[2] << ", moved " << seen[3]
                    << " in " << read_at << " frames";
                g_signal_handler_disconnect(clock, counting);
                EXPECT_FALSE(save_window_png("webkitgtk-cpu-painting").empty());

                // The engine heard the policy: its web process keeps no GL compositor or GPU painter.
                auto processes = web_processes();
                ASSERT_FALSE(processes.empty());
                for (const auto& pid : processes) {
                    auto threads = thread_names(pid);
                    EXPECT_FALSE(threads.empty()) << pid;
                    for (const auto& name : threads) {
                        EXPECT_EQ(name.find("Compositor"), std::string::npos) << pid << " runs " << name;
                        EXPECT_EQ(name.find("SkiaGPU"), std::string::npos) << pid << " runs " << name;
                    }
                }
            });
}

} // namespace
} // namespace webkitgtk_test
