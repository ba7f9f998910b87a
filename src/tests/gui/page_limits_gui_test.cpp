// What a web page may reach through the browser, on pages of a loopback
// server: the tabs its clicks open (pop-ups, links to new windows, middle
// clicks), the element-hiding rules a frame inside another site's page may
// read, and the memory it may hold.

#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <velto_adblock/catalog.hpp>
#include <zub_part_http/test_server.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zubapp/testing/browser.hpp>
#include <zubapp/testing/widgets.hpp>

namespace {

using namespace std::chrono_literals;
using namespace browser_gui;

// ---- In the browser process

// One click on the opener page: what it opens, and how.
enum class How { Open, BlankLink, MiddleClick };
struct Click {
    How how;
    std::string target;
};

std::string js_text(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

// Clicks the page of the first tab as a person does and waits until the page heard it.
bool click_page(const Browser& browser, zubapp::browser::TabKey first, const Click& click)
{
    browser.select(first);
    auto tab = browser.tab(first);
    WebKitWebView* view = nullptr;
    auto opener_shown = [&] {
        view = shown_web_view();
        const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
        return uri && env("VELTO_START_URL") == uri && !webkit_web_view_is_loading(view);
    };
    if (!tab || !pump_until(opener_shown))
        return false;
    std::string heard = page_value(*tab, "window.heard");
    std::string how = click.how == How::Open ? "open" : click.how == How::BlankLink ? "blank" : "link";
    std::string ask = "window.how = " + js_text(how) + "; window.next = " + js_text(click.target) + "; true";
    if (page_value(*tab, ask) != "true")
        return false;
    pump_for(300ms); // past the double-click time
    if (!zub_toolkit_gtk::testing::click(view, 200, 200, 0ms, click.how == How::MiddleClick ? 2 : 1))
        return false;
    return pump_until([&] { return page_value(*tab, "window.heard") != heard; }, 10s);
}

void scenario_openers()
{
    await_page("Openers", "the opener page loads");
    Browser browser = *running_browser();
    zubapp::browser::TabKey first = browser.tabs.ids().front();
    std::string passwd = "file:///etc/passwd";
    std::string script = "data:text/html,<script>document.title=\"ran\"</script>";
    // The page's own address, in a form no tab shows unless one opened it.
    std::string source = "view-source:" + env("VELTO_START_URL");
    const Click refused[] = {
        { How::Open, passwd }, // a local file
        { How::Open, "about:config" }, // an internal page
        { How::Open, source }, // a source view
        { How::Open, "zub-resource://p1/" }, // the application's resources
        { How::Open, script }, // a data document whose script would run
        { How::BlankLink, passwd }, // the same through links to new windows
        { How::BlankLink, script },
        { How::MiddleClick, passwd }, // and through middle clicks
        { How::MiddleClick, source },
    };
    for (const Click& click : refused)
        check(click_page(browser, first, click), "the page hears the click that opens " + click.target);
    // Tabs open in the order the page asked for them: once the next one is
    // there, any of those would be too.
    std::size_t tabs = browser.tabs.ids().size();
    check(click_page(browser, first, { How::Open, env("VELTO_TEST_PAGE_B") })
              && pump_until([&] { return browser.tabs.ids().size() > tabs; }, 20s),
          "a pop-up on the web opens a tab");
    note("after refused " + joined(browser.open_urls()));

    const Click allowed[] = {
        { How::Open, "about:blank" },
        { How::Open, env("VELTO_TEST_HTTPS") },
        { How::BlankLink, env("VELTO_TEST_PAGE_B") + "?link" },
        { How::MiddleClick, env("VELTO_TEST_PAGE_B") + "?middle" },
    };
    for (const Click& click : allowed) {
        std::size_t before = browser.tabs.ids().size();
        check(click_page(browser, first, click) && pump_until([&] { return browser.tabs.ids().size() > before; }, 20s),
              "a click opens a tab for " + click.target);
    }
    note("after allowed " + joined(browser.open_urls()));
    browser.select(first);
    save_screen("page-limits-openers");
}

// The top page asks for its own rules and hides what they name; the frame
// from another site names the top page's address to read them.
void scenario_frame_rules()
{
    await_page("Top", "the top page loads");
    auto tab = running_browser()->current_untracked();
    check(pump_until([&] { return page_value(*tab, "window.heard.length >= 2") == "true"; }, 30s),
          "the frame tells what both of its routes answered");
    note("frame heard " + page_value(*tab, "window.heard.slice().sort().join(' | ')"));
    check(
        pump_until(
            [&] { return page_value(*tab, "getComputedStyle(document.getElementById('own')).display") == "\"none\""; },
            30s),
        "the top page hides what its own rules name");
    save_screen("page-limits-frame-rules");
}

// The start page grows without end: its tab shows it was ended for its memory.
void scenario_memory()
{
    Browser browser = *running_browser();
    auto tab = browser.current_untracked();
    bool ended = tab
        && pump_until(
                     [&] {
                         auto error = tab->error.get_untracked();
                         return error && error->kind == zubapp::browser::PageError::Kind::Memory
                             && named("error_page:" + std::to_string(tab->id));
                     },
                     60s);
    check(ended, "the tab shows its page was ended for its memory");
    if (!ended)
        return;
    pump_for(300ms);
    std::string id = std::to_string(tab->id);
    note("error title " + label_of(named("error_title:" + id)));
    note("error message " + label_of(named("error_message:" + id)));
    note("field " + text_of(named("address")));
    save_screen("page-limits-memory");
}

const bool registered = add_scenarios({
    { "page_openers", scenario_openers },
    { "page_frame_rules", scenario_frame_rules },
    { "page_memory", scenario_memory },
});

// ---- In the test

// The page opens `window.next` on a click, or follows it as a link to a new
// window, or as a link a middle click opens; either way it counts what it heard.
constexpr const char* OPENERS = R"(<a id=pad style='position:fixed;inset:0;display:block'>Openers</a><script>
window.heard = 0; window.how = 'open'; window.next = '';
const pad = document.getElementById('pad');
pad.addEventListener('mousedown', () => {
  pad.href = window.next;
  pad.target = window.how === 'blank' ? '_blank' : '';
});
pad.addEventListener('click', e => {
  window.heard++;
  if (window.how !== 'open') return;
  e.preventDefault();
  window.open(window.next);
});
pad.addEventListener('auxclick', () => { window.heard++; });
</script>)";

TEST(PageLimits, APageOpensInNewTabsOnlyWebAndBlankAddresses)
{
    Server server;
    server.route("/openers.html", [](const std::string&, SoupServerMessage*) { return page("Openers", OPENERS); });
    server.route("/b.html", [](const std::string&, SoupServerMessage*) { return page("Page B", "<h1>Page B</h1>"); });
    std::string https = "https://127.0.0.1:" + std::to_string(zub_part_http::testing::unused_loopback_port()) + "/";
    auto profile = fresh_profile("page-openers");
    auto run = launch("page_openers", profile,
                      { { "VELTO_START_URL", server.url("/openers.html") },
                        { "VELTO_TEST_PAGE_B", server.url("/b.html") },
                        { "VELTO_TEST_HTTPS", https } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE after refused "), server.url("/openers.html") + " | " + server.url("/b.html"))
        << "no local file, internal page, source view or data document opened";

    std::string all = run.line_after("NOTE after allowed ");
    // The pop-ups and links of the web, and the page blank pop-ups write themselves.
    const std::string opened_all[] = { "about:blank", https, server.url("/b.html?link"), server.url("/b.html?middle") };
    for (const std::string& opened : opened_all)
        EXPECT_NE(all.find(opened), std::string::npos) << opened << " opens: " << all;
    for (const char* refused : { "file:", "data:", "view-source:", "zub-resource:", "about:config" })
        EXPECT_EQ(all.find(refused), std::string::npos) << refused << " in " << all;
}

TEST(PageLimits, AFrameFromAnotherSiteCannotReadTheTopSitesHidingRules)
{
    Server server;
    // The top page is on 127.0.0.1 and its frame on localhost: another site.
    std::string top = server.url("/top.html");
    std::string frame = server.url("/frame.html");
    frame.replace(frame.find("127.0.0.1"), 9, "localhost");
    server.route("/top.html", [frame](const std::string&, SoupServerMessage*) {
        return page("Top",
                    "<div id=own class=top-secret>hidden by the top site's rules</div><iframe src='" + frame
                        + "'></iframe><script>window.heard = [];"
                          "addEventListener('message', e => window.heard.push(String(e.data)));</script>");
    });
    // Both routes a frame's script has to the browser, each naming the top page.
    server.route("/frame.html", [top](const std::string&, SoupServerMessage*) {
        std::string ask = "JSON.stringify({ v: 1, type: 'page', url: '" + top + "' })";
        return page("Frame",
                    "<script>const ask = " + ask
                        + ";"
                          "const tell = (how, v) => parent.postMessage(how + ' ' + v, '*');"
                          "try { Promise.resolve(window.zubMessage('zubAdblock', ask))"
                          "  .then(v => tell('bridge', v), () => tell('bridge', 'refused')); }"
                          "catch (e) { tell('bridge', 'none'); }"
                          "try { window.webkit.messageHandlers.zubAdblock.postMessage(ask)"
                          "  .then(v => tell('handler', v), () => tell('handler', 'refused')); }"
                          "catch (e) { tell('handler', 'none'); }</script>");
    });
    auto profile = fresh_profile("page-frame-rules");
    ASSERT_TRUE(
        write_fresh_lists(profile, velto_adblock::Level::strong(), "! Title: test rules\n127.0.0.1##.top-secret\n"));
    auto run = launch("page_frame_rules", profile, { { "VELTO_START_URL", top }, { "VELTO_TEST_LEVEL", "strong" } });
    ASSERT_FALSE(run.failed()) << run.text();
    std::string heard = run.line_after("NOTE frame heard ");
    EXPECT_EQ(heard.find("top-secret"), std::string::npos) << "the frame read the top site's rules: " << heard;
    EXPECT_NE(heard.find("bridge "), std::string::npos) << heard;
    EXPECT_NE(heard.find("handler "), std::string::npos) << heard;
}

} // namespace

TEST(PageLimits, APageThatGrowsWithoutEndIsEndedForItsMemoryWithinAPollOfItsLine)
{
    // Given 384 MiB, as a user may give it, the browser ends a web process
    // at 90% of it, checking every 1.25 s: a page taking RATE MiB a second
    // goes past that line by what it takes in a check's time and the half
    // second its end takes to land, no more.
    constexpr int RATE = 160;
    const double line = 384 * 0.9;
    const double margin = RATE * (1.25 + 0.5);
    Server server;
    server.route("/grows.html", [](const std::string&, SoupServerMessage*) {
        return page("Grows", "<h1>Grows</h1><script>" + webkitgtk_test::growing_script(RATE) + "</script>");
    });
    unsigned long held_most = 0; // MiB, as the page last told
    server.route("/held", [&](const std::string&, SoupServerMessage* message) {
        if (const char* query = g_uri_get_query(soup_server_message_get_uri(message)))
            held_most = std::max(held_most, std::strtoul(query, nullptr, 10));
        return Served { 204, "text/plain", "", {} };
    });
    webkitgtk_test::PeakWatch watch;
    auto profile = fresh_profile("page-memory");
    auto run = launch("page_memory", profile,
                      { { "VELTO_START_URL", server.url("/grows.html") }, { "ZUB_WEB_PROCESS_MEMORY_MIB", "384" } },
                      [&](int pid, const std::vector<std::string>&) { watch.set_root(pid); });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE error title "), "This Page Used Too Much Memory");
    EXPECT_EQ(run.line_after("NOTE error message "),
              "Velto closed the page because it was using too much of your computer’s memory.");
    EXPECT_EQ(run.line_after("NOTE field "), host_of(server.url("/grows.html")))
        << "the address field keeps the page's address";
    EXPECT_GE(held_most, line / 2) << "the page was ended long before its line of " << line << " MiB";

    std::size_t reached = 0;
    for (const auto& [pid, mib] : watch.peaks_mib()) {
        EXPECT_LE(mib, line + margin) << "web process " << pid << " held " << mib << " MiB, past its line of "
                                      << std::lround(line) << " MiB by more than " << std::lround(margin);
        reached += mib >= line;
    }
    EXPECT_EQ(reached, 1u) << "one process, the growing page's, reaches the line";
}
