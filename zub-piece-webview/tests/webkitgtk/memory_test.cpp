// A page that grows without bound, on the real engine: its web process is
// ended once it holds the machine's share, the view beside it goes on, and
// the emptied view paints its next page at once.

#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>

#include <zub_piece_webview/testing/app.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>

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

// Holds 64 MiB more each turn, every page of it written, and tells the server
// how much it holds, up to CAP MiB.
constexpr const char* GROW = R"(
const held = [];
let mib = 0;
function grow() {
    for (let i = 0; i < 4 && mib < CAP; i++) {
        held.push(new Uint8Array(64 << 20).fill(1));
        mib += 64;
    }
    fetch('/held?' + mib);
    if (mib < CAP)
        setTimeout(grow, 0);
}
grow();
)";

TEST(WebKitGtkMemory, APageThatOutgrowsItsShareEndsAloneAndItsViewPaintsTheNextPageAtOnce)
{
    auto limit = zub_piece_webview::memory_webkitgtk::web_process_limit_mib();
    ASSERT_TRUE(limit) << "the machine's memory is unknown";
    // Past the limit by more than the rest of the process holds, and no
    // further: a limit that does not hold leaves the page standing there.
    std::uint32_t cap = *limit + 256;

    Server server;
    server.page("/grows", page("aa2222", fmt::format("const CAP = {};{}", cap, GROW)));
    server.page("/calm", page("2e8b57", "window.alive = 'yes';"));
    server.page("/next", page("1e90ff"));
    unsigned long held_most = 0; // MiB, as the page last told
    server.route("/held", [&](const std::string&, SoupServerMessage* message) {
        if (const char* query = g_uri_get_query(soup_server_message_get_uri(message)))
            held_most = std::max(held_most, std::strtoul(query, nullptr, 10));
        return Served { 204, "text/plain", "", {} };
    });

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
            ASSERT_TRUE(pump_until([&] { return page_loaded(calm, server.url("/calm")); }));
            ASSERT_TRUE(pump_until([&] { return !grows.gone.empty(); }, std::chrono::seconds(60)))
                << "the growing page still runs, holding " << held_most << " MiB of " << cap;
            EXPECT_GE(held_most, *limit / 2)
                << "the process was ended long before it reached the limit of " << *limit << " MiB";
            EXPECT_TRUE(grows.gone[0].crashed);

            // The view beside it keeps its process and its page.
            EXPECT_TRUE(calm.gone.empty());
            auto captured = spawn_capture(calm.js.eval("window.alive"));
            ASSERT_TRUE(pump_until([&] { return captured.out->has_value(); }));
            ASSERT_TRUE((*captured.out)->is_ok());
            EXPECT_EQ(nlohmann::json::parse((*captured.out)->value()), "yes");

            // The emptied view paints its next page within two seconds.
            grows.url->set(server.url("/next"));
            grows.load->notify();
            EXPECT_TRUE(pump_until([&] { return shows(200, 300, { 0x1e, 0x90, 0xff }); }, std::chrono::seconds(2)));
            EXPECT_TRUE(shows(600, 300, { 0x2e, 0x8b, 0x57 }));
            EXPECT_FALSE(save_window_png("webkitgtk-memory-limit").empty());
        });
}

} // namespace
} // namespace webkitgtk_test
