// Content rules, the web-process request filter, messages, dialogs (a page
// looping on them, the view's going or navigating with one showing),
// sign-in, certificates, downloads, snapshots, cookies and the end of the
// web process, on the real engine.

#include <webkit/webkit.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <zub_base/log.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_piece_webview/cookies.hpp>
#include <zub_piece_webview/downloads.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_piece_webview/webkitgtk.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_reactive/trigger.hpp>
#include <zub_toolkit_gtk/gtk.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "webkitgtk/internal.hpp"

namespace webkitgtk_test {
namespace {

using zub_reactive::AnyBinding;
using zub_reactive::Signal;
namespace fs = std::filesystem;

struct Bound {
    std::optional<Signal<std::string>> url;
    std::optional<Signal<wv::PageState>> state;
    std::optional<Signal<std::vector<wv::content::ContentRuleList>>> rules;
    std::optional<zub_reactive::Trigger> load;
    wv::JsHandle js;
};

wv::WebView bound_view(Bound& b, std::string first, std::vector<wv::content::ContentRuleList> rules = {})
{
    b.url = Signal<std::string>::create(std::move(first));
    b.state = Signal<wv::PageState>::create(wv::PageState {});
    b.rules = Signal<std::vector<wv::content::ContentRuleList>>::create(std::move(rules));
    b.load = zub_reactive::Trigger::create();
    b.js = wv::JsHandle();
    return wv::WebView(AnyBinding<std::string>::create(*b.url))
        .page_state(AnyBinding<wv::PageState>::create(*b.state))
        .content_rules(*b.rules)
        .load_trigger(*b.load)
        .js(b.js);
}

bool loaded(const Bound& b, std::string_view url)
{
    auto s = b.state->get_untracked();
    return s.url == url && s.progress == 1.0 && !s.loading;
}

template <class F>
auto await_result(F future)
{
    auto captured = spawn_capture(std::move(future));
    EXPECT_TRUE(pump_until([&] { return captured.out->has_value(); }));
    return captured.out->has_value() ? std::optional(std::move(**captured.out)) : std::nullopt;
}

// Whether the page's script saw a value in window.result; with `want`, the
// value once it is that one (else the last seen).
std::string page_result(Bound& b, std::optional<std::string_view> want = std::nullopt)
{
    std::string out;
    pump_until([&] {
        auto r = await_result(b.js.eval("window.result === undefined ? null : String(window.result)"));
        if (r && r->is_ok() && r->value() != "null")
            out = nlohmann::json::parse(r->value()).get<std::string>();
        return want ? out == *want : !out.empty();
    });
    return out;
}

std::size_t count(const std::vector<std::string>& v, std::string_view s) { return static_cast<std::size_t>(std::count(v.begin(), v.end(), s)); }

void page_dialogs_within(GtkWidget* w, std::vector<GtkWidget*>& out)
{
    if (GTK_IS_POPOVER(w) && gtk_widget_has_css_class(w, "zub-page-dialog") && gtk_widget_get_visible(w))
        out.push_back(w);
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        page_dialogs_within(c, out);
}

// The page's dialogs on screen: each a popover over its page, and no window
// of its own; none is ever a message dialog on the window.
std::vector<GtkWidget*> page_dialogs()
{
    std::vector<GtkWidget*> out;
    GListModel* tops = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(tops); ++i) {
        auto* w = static_cast<GtkWindow*>(g_list_model_get_item(tops, i));
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        EXPECT_FALSE(GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(GTK_WIDGET(w)))
            << "a page's dialog is modal on its window";
        G_GNUC_END_IGNORE_DEPRECATIONS
        page_dialogs_within(GTK_WIDGET(w), out);
        g_object_unref(w);
    }
    return out;
}

GtkWidget* await_dialog()
{
    GtkWidget* found = nullptr;
    pump_until([&] {
        auto shown = page_dialogs();
        found = shown.empty() ? nullptr : shown.front();
        return found && gtk_widget_get_mapped(found);
    });
    return found;
}

// Closes the dialog as a person does, with Escape.
void dismiss_with_escape(GtkWidget* dialog)
{
    GtkWidget* button = zub_toolkit_gtk::testing::find_widget(dialog, GTK_TYPE_BUTTON);
    ASSERT_NE(button, nullptr);
    gtk_widget_grab_focus(button);
    ASSERT_TRUE(zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Escape }));
}

// Twenty rounds of alert, confirm and prompt; the result says how far it got.
constexpr const char* LOOPING_PAGE = "<html><body><script>var i = 0;"
                                     "for (; i < 20; i++) {"
                                     "  if (i % 3 == 0) alert('round ' + i);"
                                     "  else if (i % 3 == 1) confirm('round ' + i + '?');"
                                     "  else prompt('round ' + i, 'x');"
                                     "}"
                                     "window.result = 'rounds ' + i;</script></body></html>";

wv::content::ContentRuleList block_list(std::string id, std::string version, std::string pattern)
{
    return { std::move(id), std::move(version),
             R"([{"trigger":{"url-filter":")" + pattern + R"("},"action":{"type":"block"}}])" };
}

TEST(WebKitGtkContent, CompiledRuleListsBlockImagesAndTheNewestSetWinsWhileTheNavigationIsHeld)
{
    Server server;
    server.page("/page", "<html><body><img src='/a.png'><img src='/b.png'></body></html>");
    server.route("/a.png", [](const std::string&, SoupServerMessage*) { return Served { 200, "image/png", "x", {} }; });
    server.route("/b.png", [](const std::string&, SoupServerMessage*) { return Served { 200, "image/png", "x", {} }; });
    Bound b;
    std::string page = server.url("/page");
    run_app([&] { return zub_core::build::AnyPiece(bound_view(b, page, { block_list("rules", "1", "a\\\\.png") })); },
            [&] {
                // A second set before the first has compiled: the held load runs once, under it.
                b.rules->set({ block_list("rules", "2", "b\\\\.png") });
                ASSERT_TRUE(pump_until([&] { return loaded(b, page); }));
                pump_for(std::chrono::milliseconds(500));
                EXPECT_EQ(count(server.requests, "/page"), 1u);
                EXPECT_EQ(count(server.requests, "/a.png"), 1u);
                EXPECT_EQ(count(server.requests, "/b.png"), 0u); // the server never saw it

                // The store keeps the list under "id@version" and no older version of it.
                fs::path store = private_root() / "zub-cache" / "content-rules";
                ASSERT_TRUE(pump_until([&] {
                    bool current = false, stale = false;
                    for (const auto& e : fs::directory_iterator(store)) {
                        std::string name = e.path().filename().string();
                        current = current || name.find("rules@2") != std::string::npos;
                        stale = stale || name.find("rules@1") != std::string::npos;
                    }
                    return current && !stale;
                }));
            });
}

// On WebKitGTK the web process decides; the view's filter only marks it as filtered.
struct Unused final : wv::content::RequestFilter {
    bool decide(const wv::content::SubresourceRequest&) const override { return false; }
};

TEST(WebKitGtkContent, TheRequestFilterBlocksAScriptAndTheViewReportsOneBatch)
{
    fs::path rules = private_root() / "decider-rules.txt";
    std::ofstream(rules) << "blocked-script";
    wv::webkitgtk::set_request_decider(wv::webkitgtk::RequestDecider {
        ZUB_WEBKITGTK_TEST_DECIDER, "test_decider", rules.string(), { rules.string() } });
    Server server;
    server.page("/page", "<html><body><script>window.result='page';</script>"
                         "<script src='/blocked-script.js'></script><script src='/fine.js'></script></body></html>");
    server.route("/blocked-script.js", [](const std::string&, SoupServerMessage*) {
        return Served { 200, "text/javascript", "window.result='loaded';", {} };
    });
    server.route("/fine.js", [](const std::string&, SoupServerMessage*) {
        return Served { 200, "text/javascript", "window.fine=1;", {} };
    });
    Bound b;
    std::vector<std::vector<wv::content::BlockedLoad>> batches;
    std::string page = server.url("/page");
    run_app(
        [&] {
            return zub_core::build::AnyPiece(bound_view(b, page).request_filter(std::make_shared<Unused>()).on_blocked(
                [&](const std::vector<wv::content::BlockedLoad>& loads) { batches.push_back(loads); }));
        },
        [&] {
            ASSERT_TRUE(pump_until([&] { return loaded(b, page) && !batches.empty(); }));
            pump_for(std::chrono::milliseconds(300));
            ASSERT_EQ(batches.size(), 1u);
            ASSERT_EQ(batches[0].size(), 1u);
            EXPECT_EQ(batches[0][0].url, server.url("/blocked-script.js"));
            EXPECT_EQ(batches[0][0].page_url, page);
            EXPECT_EQ(page_result(b), "page");
            EXPECT_EQ(count(server.requests, "/blocked-script.js"), 0u);
            EXPECT_EQ(count(server.requests, "/fine.js"), 1u);
        });
}

// A loopback port that counts the connections made to it, closing each at once.
class CountingPort {
public:
    CountingPort(int family, std::uint16_t port)
    {
        m_fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_storage address {};
        socklen_t length = 0;
        if (family == AF_INET6) {
            ::setsockopt(m_fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
            auto* a = reinterpret_cast<sockaddr_in6*>(&address);
            a->sin6_family = AF_INET6;
            a->sin6_port = htons(port);
            a->sin6_addr = in6addr_loopback;
            length = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&address);
            a->sin_family = AF_INET;
            a->sin_port = htons(port);
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *a;
        }
        bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(m_fd, 16) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        this->port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    }
    ~CountingPort() { ::close(m_fd); }
    CountingPort(const CountingPort&) = delete;
    CountingPort& operator=(const CountingPort&) = delete;

    // The connections made so far.
    int connections()
    {
        for (int fd; (fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            ::close(fd);
            ++m_count;
        }
        return m_count;
    }
    bool bound = false;
    std::uint16_t port = 0;

private:
    int m_fd = -1;
    int m_count = 0;
};

// Which the page's fetches reached: the automation port at each spelling of
// the loopback address, and another loopback port after them.
struct Reached {
    int automation = 0;
    int other = 0;
};

// A page that posts a request line with a token to the automation port, as
// an attack would, at 127.0.0.1, localhost and [::1]; then to another port.
Reached page_fetches(CountingPort& automation, CountingPort& automation_v6, CountingPort& other,
                     std::vector<wv::content::ContentRuleList> rules)
{
    Server server;
    const std::string a = std::to_string(automation.port);
    const std::string targets = "['http://127.0.0.1:" + a + "/', 'http://localhost:" + a + "/', 'http://[::1]:" + a
        + "/', 'http://127.0.0.1:" + std::to_string(other.port) + "/']";
    const std::string line = R"({\"token\":\"t\",\"step\":{\"op\":\"wait_idle\"}}\n)";
    server.page("/page",
                fmt::format(R"(<html><body><script>(async function () {{
  var targets = {};
  for (var i = 0; i < targets.length; i++) {{
    try {{ await fetch(targets[i], {{ method: 'POST', mode: 'no-cors', body: '{}' }}); }} catch (e) {{}}
  }}
  window.result = 'done';
}})();</script></body></html>)",
                            targets, line));
    Bound b;
    std::string page = server.url("/page");
    Reached reached;
    run_app([&] { return zub_core::build::AnyPiece(bound_view(b, page, rules)); },
            [&] {
                // The ports close what they take, so each fetch ends whether it got there or not.
                EXPECT_TRUE(pump_until([&] {
                    reached.automation = automation.connections() + automation_v6.connections();
                    reached.other = other.connections();
                    auto r = await_result(b.js.eval("String(window.result)"));
                    return r && r->is_ok() && r->value() == "\"done\"";
                }));
            });
    return reached;
}

TEST(WebKitGtkContent, NoPageReachesTheAutomationPortThoughOtherLoopbackPortsAnswer)
{
    CountingPort automation(AF_INET, 0);
    ASSERT_TRUE(automation.bound);
    CountingPort automation_v6(AF_INET6, automation.port);
    ASSERT_TRUE(automation_v6.bound);
    CountingPort other(AF_INET, 0);
    ASSERT_TRUE(other.bound);
    zub_base::testing::ScopedEnv port("ZUBSCRIPT_PORT", std::to_string(automation.port).c_str());
    Reached reached = page_fetches(automation, automation_v6, other, {});
    EXPECT_EQ(reached.automation, 0);
    EXPECT_GE(reached.other, 1) << "the page's fetches went out";
}

// Each of the two guards holds alone: the compiled rules where the request
// filter does not know the port, the request filter where no rules compile.
TEST(WebKitGtkContent, TheCompiledRulesAloneKeepAPageFromTheAutomationPort)
{
    CountingPort automation(AF_INET, 0);
    CountingPort automation_v6(AF_INET6, automation.port);
    CountingPort other(AF_INET, 0);
    ASSERT_TRUE(automation.bound && automation_v6.bound && other.bound);
    Reached reached
        = page_fetches(automation, automation_v6, other, { wv::content::automation_port_rules(automation.port) });
    EXPECT_EQ(reached.automation, 0);
    EXPECT_GE(reached.other, 1);
}

TEST(WebKitGtkContent, TheRequestFilterAloneKeepsAPageFromTheAutomationPort)
{
    CountingPort automation(AF_INET, 0);
    CountingPort automation_v6(AF_INET6, automation.port);
    CountingPort other(AF_INET, 0);
    ASSERT_TRUE(automation.bound && automation_v6.bound && other.bound);
    // A folder below a file: the rule store cannot open.
    std::ofstream(private_root() / "not-a-folder") << "x";
    zub_piece_webview::content_webkitgtk::set_store_directory((private_root() / "not-a-folder" / "rules").string());
    zub_base::testing::ScopedEnv port("ZUBSCRIPT_PORT", std::to_string(automation.port).c_str());
    Reached reached = page_fetches(automation, automation_v6, other, {});
    zub_piece_webview::content_webkitgtk::set_store_directory(std::nullopt);
    EXPECT_EQ(reached.automation, 0);
    EXPECT_GE(reached.other, 1);
}

// A change of the blocking state while a page is open: its web process
// decides with the new state once the page loads again.
TEST(WebKitGtkContent, ANewDeciderConfigurationReachesTheOpenPagesProcess)
{
    fs::path first = private_root() / "decider-first.txt";
    fs::path second = private_root() / "decider-second.txt";
    std::ofstream(first) << "first-script";
    std::ofstream(second) << "second-script";
    auto decider = [&](const fs::path& rules) {
        return wv::webkitgtk::RequestDecider { ZUB_WEBKITGTK_TEST_DECIDER, "test_decider", rules.string(), { first.string(), second.string() } };
    };
    wv::webkitgtk::set_request_decider(decider(first));
    Server server;
    server.page("/page", "<html><body><script src='/first-script.js'></script><script src='/second-script.js'></script></body></html>");
    for (const char* path : { "/first-script.js", "/second-script.js" })
        server.route(path, [](const std::string&, SoupServerMessage*) { return Served { 200, "text/javascript", "1;", {} }; });
    Bound b;
    std::vector<std::string> blocked;
    std::string page = server.url("/page");
    run_app(
        [&] {
            return zub_core::build::AnyPiece(bound_view(b, page).request_filter(std::make_shared<Unused>()).on_blocked(
                [&](const std::vector<wv::content::BlockedLoad>& loads) {
                    for (const auto& load : loads)
                        blocked.push_back(load.url);
                }));
        },
        [&] {
            ASSERT_TRUE(pump_until([&] { return loaded(b, page) && !blocked.empty(); }));
            EXPECT_EQ(blocked, (std::vector<std::string> { server.url("/first-script.js") }));
            EXPECT_EQ(count(server.requests, "/second-script.js"), 1u);

            wv::webkitgtk::set_request_decider(decider(second));
            blocked.clear();
            b.load->notify();
            ASSERT_TRUE(pump_until([&] { return !blocked.empty() && count(server.requests, "/first-script.js") == 1; }));
            pump_for(std::chrono::milliseconds(300));
            // The script may be asked for more than once in a load (a preload, then the parser).
            EXPECT_EQ(std::set<std::string>(blocked.begin(), blocked.end()), (std::set<std::string> { server.url("/second-script.js") }))
                << "the open page follows the new state";
            EXPECT_EQ(count(server.requests, "/second-script.js"), 1u) << "the second load never asked for it";
            EXPECT_EQ(count(server.requests, "/first-script.js"), 1u) << "and the first script is allowed now";
        });
    wv::webkitgtk::set_request_decider(std::nullopt);
}

// A configuration that blocks nothing leaves the module unloaded in the web
// process; the first one that may block reaches the open page's process,
// which loads the module then and decides with it.
TEST(WebKitGtkContent, AnIdleDeciderLoadsItsModuleWhenAConfigurationThatBlocksArrives)
{
    fs::path first = private_root() / "idle-first.txt";
    fs::path second = private_root() / "idle-second.txt";
    std::ofstream(first) << "first-script";
    std::ofstream(second) << "second-script";
    auto decider = [&](const fs::path& rules, bool idle) {
        wv::webkitgtk::RequestDecider d {
            ZUB_WEBKITGTK_TEST_DECIDER, "test_decider", rules.string(), { first.string(), second.string() }
        };
        d.idle = idle;
        return d;
    };
    std::vector<std::string> told;
    wv::webkitgtk::on_request_filter_failure([&](const std::string& why) { told.push_back(why); });
    // The idle configuration names a list the module would block by: unloaded, it blocks nothing.
    wv::webkitgtk::set_request_decider(decider(first, true));
    Server server;
    server.page(
        "/page",
        "<html><body><script src='/first-script.js'></script><script src='/second-script.js'></script></body></html>");
    for (const char* path : { "/first-script.js", "/second-script.js" })
        server.route(path, [](const std::string&, SoupServerMessage*) {
            return Served { 200, "text/javascript", "1;", {} };
        });
    Bound b;
    std::vector<std::string> blocked;
    std::string page = server.url("/page");
    run_app(
        [&] {
            return zub_core::build::AnyPiece(bound_view(b, page)
                                                 .request_filter(std::make_shared<Unused>())
                                                 .on_blocked([&](const std::vector<wv::content::BlockedLoad>& loads) {
                                                     for (const auto& load : loads)
                                                         blocked.push_back(load.url);
                                                 }));
        },
        [&] {
            // Both scripts reached the server: nothing was blocked, so no report can still be on its way.
            ASSERT_TRUE(pump_until([&] {
                return loaded(b, page) && count(server.requests, "/first-script.js") == 1
                    && count(server.requests, "/second-script.js") == 1;
            }));
            EXPECT_TRUE(blocked.empty()) << "an idle decider blocks nothing";
            EXPECT_TRUE(told.empty()) << "a module left unloaded is no failure: " << (told.empty() ? "" : told[0]);

            wv::webkitgtk::set_request_decider(decider(second, false));
            b.load->notify();
            // A block is reported while the reload runs, so the reload's end, after it, has seen every request.
            ASSERT_TRUE(pump_until([&] {
                return !blocked.empty() && count(server.requests, "/first-script.js") == 2 && loaded(b, page);
            }));
            EXPECT_EQ(std::set<std::string>(blocked.begin(), blocked.end()),
                      (std::set<std::string> { server.url("/second-script.js") }))
                << "the open page's process loaded the module for the new configuration";
            EXPECT_EQ(count(server.requests, "/second-script.js"), 1u) << "the second load never asked for it";
            EXPECT_TRUE(told.empty());
        });
    wv::webkitgtk::on_request_filter_failure(nullptr);
    wv::webkitgtk::set_request_decider(std::nullopt);
}

// A view kept ready for a profile: its web process starts before any page is
// asked for, and the profile's next page loads there, filtered, with nothing
// before it in its history; a private profile gets none.
TEST(WebKitGtkContent, AViewKeptReadyServesTheProfilesNextPageFromItsRunningProcess)
{
    fs::path rules = private_root() / "ready-rules.txt";
    std::ofstream(rules) << "blocked-script";
    wv::webkitgtk::set_request_decider(wv::webkitgtk::RequestDecider {
        ZUB_WEBKITGTK_TEST_DECIDER, "test_decider", rules.string(), { rules.string() } });
    std::vector<std::string> told;
    wv::webkitgtk::on_request_filter_failure([&](const std::string& why) { told.push_back(why); });
    Server server;
    server.page("/page", "<html><body><script>window.result='page';</script><script src='/blocked-script.js'></script></body></html>");
    server.route("/blocked-script.js", [](const std::string&, SoupServerMessage*) { return Served { 200, "text/javascript", "1;", {} }; });
    Bound b;
    std::vector<std::string> blocked;
    std::string page = server.url("/page");
    auto shown = Signal<bool>::create(false);
    run_app(
        [&] {
            // The bindings live as long as the root; the view is made once it is shown.
            static_cast<void>(bound_view(b, page));
            return zub_core::build::AnyPiece(zub_pieces::structure::when([shown] { return shown.get(); }, [&] {
                return wv::WebView(AnyBinding<std::string>::create(*b.url))
                    .page_state(AnyBinding<wv::PageState>::create(*b.state))
                    .content_rules(*b.rules)
                    .load_trigger(*b.load)
                    .js(b.js)
                    .request_filter(std::make_shared<Unused>())
                    .on_blocked([&](const std::vector<wv::content::BlockedLoad>& loads) {
                        for (const auto& load : loads)
                            blocked.push_back(load.url);
                    });
            }));
        },
        [&] {
            EXPECT_TRUE(web_processes().empty()) << "no page yet";
            wv::webkitgtk::keep_view_ready(wv::WebProfile { "private-tab", std::nullopt, true });
            wv::webkitgtk::keep_view_ready(wv::WebProfile::default_profile());
            wv::webkitgtk::keep_view_ready(wv::WebProfile::default_profile());
            ASSERT_TRUE(pump_until([] { return !web_processes().empty(); }));
            pump_for(std::chrono::milliseconds(1000));
            auto ready = web_processes();
            EXPECT_EQ(ready.size(), 1u) << "one view for the default profile, asked twice; none for the private one";
            EXPECT_TRUE(server.requests.empty());

            shown.set(true);
            ASSERT_TRUE(pump_until([&] { return loaded(b, page) && !blocked.empty(); }));
            EXPECT_EQ(page_result(b), "page");
            EXPECT_EQ(web_processes(), ready) << "the page runs in the process that was ready";
            // Made ahead, it paints as a view made on demand does.
            GtkWidget* web = web_view_widget();
            ASSERT_NE(web, nullptr);
            EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(web))),
                      zub_toolkit_gtk::software_gl() ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                                     : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
            EXPECT_FALSE(b.state->get_untracked().can_go_back) << "starting the process left no page in the history";
            EXPECT_EQ(blocked, (std::vector<std::string> { server.url("/blocked-script.js") }));
            EXPECT_EQ(count(server.requests, "/blocked-script.js"), 0u);
            EXPECT_TRUE(told.empty()) << "the filter was heard from the ready view: " << (told.empty() ? "" : told[0]);
        });
    wv::webkitgtk::on_request_filter_failure(nullptr);
    wv::webkitgtk::set_request_decider(std::nullopt);
}

TEST(WebKitGtkContent, ADeciderThatCannotLoadIsReportedOnceAndTheLogSaysWhyWhilePagesStillLoad)
{
    std::vector<std::string> errors;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        if (r.level == zub_base::log::Level::Error)
            errors.push_back(std::string(r.message));
    });
    std::vector<std::string> told;
    wv::webkitgtk::on_request_filter_failure([&](const std::string& why) { told.push_back(why); });
    fs::path missing = private_root() / "no-such-decider.so";
    wv::webkitgtk::set_request_decider(wv::webkitgtk::RequestDecider { missing.string(), "test_decider", "", {} });
    Server server;
    server.page("/page", "<html><body><script src='/blocked-script.js'></script></body></html>");
    server.route("/blocked-script.js", [](const std::string&, SoupServerMessage*) { return Served { 200, "text/javascript", "1;", {} }; });
    Bound b;
    std::string page = server.url("/page");
    run_app([&] { return zub_core::build::AnyPiece(bound_view(b, page).request_filter(std::make_shared<Unused>())); },
            [&] {
                ASSERT_TRUE(pump_until([&] { return loaded(b, page) && !told.empty(); }));
                EXPECT_EQ(count(server.requests, "/blocked-script.js"), 1u) << "without a decider everything loads";
                ASSERT_EQ(told.size(), 1u);
                EXPECT_NE(told[0].find("the request decider cannot be loaded: "), std::string::npos) << told[0];
                EXPECT_NE(told[0].find(missing.string()), std::string::npos) << "the reason names the module: " << told[0];
                ASSERT_EQ(errors.size(), 1u);
                EXPECT_EQ(errors[0], "zub-piece-webview: the request filter is off in a web process: " + told[0]);
                // A second load in the same process tells nothing new.
                b.load->notify();
                pump_for(std::chrono::milliseconds(500));
                EXPECT_EQ(told.size(), 1u);
            });
    wv::webkitgtk::on_request_filter_failure(nullptr);
    wv::webkitgtk::set_request_decider(std::nullopt);
}

// A rule list the engine takes a while to compile.
wv::content::ContentRuleList slow_list(std::string id)
{
    std::string rules = "[";
    for (int i = 0; i < 60000; ++i)
        rules += (i ? "," : "") + std::string(R"({"trigger":{"url-filter":"never-)") + std::to_string(i)
            + R"(\\.example/"},"action":{"type":"block"}})";
    rules += "]";
    return { std::move(id), "1", std::move(rules) };
}

// The decider blocks addresses holding the needle. The needles' folder is
// readable in web processes, whose sandbox is fixed when the first one starts.
void decide_with_needle(const std::string& name, const std::string& needle, bool ready = true)
{
    fs::path folder = private_root() / "needles";
    fs::create_directories(folder);
    std::ofstream(folder / name) << needle;
    wv::webkitgtk::set_request_decider(wv::webkitgtk::RequestDecider {
        ZUB_WEBKITGTK_TEST_DECIDER, "test_decider", (folder / name).string(), { folder.string() }, ready });
}

TEST(WebKitGtkContent, WithTheRequestFilterThePageLoadsFilteredWithoutWaitingForItsRuleLists)
{
    decide_with_needle("decider-early.txt", "blocked-script");
    std::atomic<int> attached { 0 };
    std::atomic<int> compiling { 0 };
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        if (r.message.find("content rule lists attached") != std::string_view::npos)
            ++attached;
        if (r.message.find("compiling content rule list") != std::string_view::npos)
            ++compiling;
    });
    Server server;
    // Read as the page is asked for: a load held for the lists would ask only once they are attached.
    std::optional<bool> before;
    server.route("/page", [&](const std::string&, SoupServerMessage*) {
        if (!before)
            before = attached.load() == 0;
        return Served { 200,
                        "text/html",
                        "<html><body><script>window.result='page';</script><script "
                        "src='/blocked-script.js'></script></body></html>",
                        {} };
    });
    server.route("/blocked-script.js", [](const std::string&, SoupServerMessage*) {
        return Served { 200, "text/javascript", "window.result='loaded';", {} };
    });
    Bound b;
    std::string page = server.url("/page");
    run_app(
        [&] {
            return zub_core::build::AnyPiece(
                bound_view(b, page, { slow_list("slow") }).request_filter(std::make_shared<Unused>()));
        },
        [&] {
            ASSERT_TRUE(pump_until([&] { return loaded(b, page); }, std::chrono::seconds(60)));
            EXPECT_EQ(before, true) << "the first load waited for the rule lists";
            EXPECT_EQ(page_result(b), "page");
            EXPECT_EQ(count(server.requests, "/blocked-script.js"), 0u) << "the request filter decided from the first load";
            ASSERT_TRUE(pump_until([&] { return attached.load() == 1; }, std::chrono::seconds(120)));
            EXPECT_EQ(compiling.load(), 1);
            // A second set of the same list is the loaded copy: nothing compiles again.
            b.rules->set({ slow_list("slow"), block_list("other", "1", "nothing-here") });
            ASSERT_TRUE(pump_until([&] { return attached.load() == 2; }));
            EXPECT_EQ(compiling.load(), 2) << "only the new list compiles";
        });
    wv::webkitgtk::set_request_decider(std::nullopt);
}

// The scheduling of a thread of this process: its policy and nice value.
struct Scheduling {
    int policy = -1;
    int nice = 0;
};

Scheduling scheduling_of(const fs::path& task)
{
    std::ifstream stat(task / "stat");
    std::string text;
    if (!std::getline(stat, text) || text.rfind(')') == std::string::npos)
        return {};
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> f((std::istream_iterator<std::string>(fields)), std::istream_iterator<std::string>());
    // From the state on: the nice value is the file's 19th field, the policy its 41st.
    if (f.size() < 39)
        return {};
    return { std::stoi(f[38]), std::stoi(f[16]) };
}

// The threads of this process by their kernel names.
std::multimap<std::string, Scheduling> threads_by_name()
{
    std::multimap<std::string, Scheduling> out;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name))
            out.emplace(name, scheduling_of(task.path()));
    }
    return out;
}

// A compile is nobody's wait: the engine's compiling thread gives way to any
// other work on the machine, and the window's thread keeps its priority.
TEST(WebKitGtkContent, RuleListsCompileOnAThreadAtTheLowestPriority)
{
    std::atomic<int> attached { 0 };
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        if (r.message.find("content rule lists attached") != std::string_view::npos)
            ++attached;
    });
    Server server;
    server.page("/page", "<html><body>page</body></html>");
    Bound b;
    std::string page = server.url("/page");
    run_app([&] { return zub_core::build::AnyPiece(bound_view(b, page, { slow_list("lowered") })); },
            [&] {
                ASSERT_TRUE(pump_until([&] { return attached.load() >= 1; }, std::chrono::seconds(120)));
                const auto threads = threads_by_name();
                const auto [from, to] = threads.equal_range("ileSystem Queue");
                ASSERT_NE(from, to) << "the engine's content rule store has no thread of that name";
                for (auto it = from; it != to; ++it) {
                    EXPECT_EQ(it->second.policy, SCHED_IDLE) << "the store's thread is not in the idle class";
                    EXPECT_EQ(it->second.nice, 19);
                }
                const Scheduling main = scheduling_of(fs::path("/proc/self/task") / std::to_string(::gettid()));
                EXPECT_EQ(main.policy, SCHED_OTHER);
                EXPECT_EQ(main.nice, 0) << "the window's thread was lowered too";
            });
}

// A page whose only script is the one the ready decider blocks.
void serve_tracked_page(Server& server)
{
    server.page("/page", "<html><body><script src='/tracker-script.js'></script></body></html>");
    server.route("/tracker-script.js", [](const std::string&, SoupServerMessage*) {
        return Served { 200, "text/javascript", "1;", {} };
    });
}

TEST(WebKitGtkContent, ADeciderNotReadyYetHoldsTheFirstPageUntilAReadyConfigurationComes)
{
    // Its process starts with a configuration that decides nothing yet, as while the engine is being made.
    decide_with_needle("decider-making.txt", "nothing-matches", false);
    std::atomic<bool> held { false };
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        if (r.message.find("the navigation waits for the request decider") != std::string_view::npos)
            held = true;
    });
    Server server;
    serve_tracked_page(server);
    Bound b;
    std::string page = server.url("/page");
    run_app([&] { return zub_core::build::AnyPiece(bound_view(b, page).request_filter(std::make_shared<Unused>())); },
            [&] {
                // The view says it holds the navigation; however long the engine takes, the page waits.
                ASSERT_TRUE(pump_until([&] { return held.load(); })) << "the first navigation was not held";
                EXPECT_EQ(count(server.requests, "/page"), 0u)
                    << "the page was asked for before the decider could decide";
                decide_with_needle("decider-made.txt", "tracker-script");
                // A script in the body is asked for before the load ends: the counts are whole once it has.
                ASSERT_TRUE(pump_until([&] { return loaded(b, page); }));
                EXPECT_EQ(count(server.requests, "/page"), 1u);
                EXPECT_EQ(count(server.requests, "/tracker-script.js"), 0u) << "the first page went unfiltered";
            });
    wv::webkitgtk::set_request_decider(std::nullopt);
}

// A page that takes the view kept ready in the turn that made it starts the
// process with its first load; one whose first load is held finds the process
// started meanwhile, and its page loads there.
TEST(WebKitGtkContent, AViewKeptReadyWhoseFirstPageIsHeldStartsItsProcessMeanwhile)
{
    decide_with_needle("decider-ready-view.txt", "nothing-matches", false);
    Server server;
    serve_tracked_page(server);
    Bound b;
    std::string page = server.url("/page");
    run_app(
        [&] {
            wv::webkitgtk::keep_view_ready(wv::WebProfile::default_profile());
            return zub_core::build::AnyPiece(bound_view(b, page).request_filter(std::make_shared<Unused>()));
        },
        [&] {
            // Nothing is asked of the page meanwhile: a script run in it would start its process.
            ASSERT_TRUE(pump_until([] { return !web_processes().empty(); })) << "the process waits for the first load";
            EXPECT_EQ(count(server.requests, "/page"), 0u) << "the first load was not held";
            auto ready = web_processes();
            decide_with_needle("decider-ready-view-made.txt", "tracker-script");
            ASSERT_TRUE(pump_until([&] { return loaded(b, page); }));
            EXPECT_EQ(web_processes(), ready) << "the page runs in the ready view's process";
        });
    wv::webkitgtk::set_request_decider(std::nullopt);
}

TEST(WebKitGtkContent, ADeciderNeverReadyHoldsThePageOnlyUntilItsOwnRuleListsAreAttached)
{
    decide_with_needle("decider-never.txt", "nothing-matches", false);
    std::atomic<int> attached { 0 };
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        if (r.message.find("content rule lists attached") != std::string_view::npos)
            ++attached;
    });
    Server server;
    std::optional<bool> after;
    serve_tracked_page(server);
    // Read as the page is asked for.
    server.route("/page", [&](const std::string&, SoupServerMessage*) {
        after = attached.load() > 0;
        return Served { 200, "text/html", "<html><body><script src='/tracker-script.js'></script></body></html>", {} };
    });
    Bound b;
    std::string page = server.url("/page");
    run_app(
        [&] {
            return zub_core::build::AnyPiece(
                bound_view(b, page, { slow_list("slow"), block_list("own", "1", "tracker-script") })
                    .request_filter(std::make_shared<Unused>()));
        },
        [&] {
            ASSERT_TRUE(pump_until([&] { return loaded(b, page); }, std::chrono::seconds(120)));
            EXPECT_EQ(after, true) << "the page was asked for before its lists were attached";
            // Asked for before the load ended, had the lists let it through.
            EXPECT_EQ(count(server.requests, "/tracker-script.js"), 0u) << "the lists block it";
        });
    wv::webkitgtk::set_request_decider(std::nullopt);
}

TEST(WebKitGtkContent, ARunningWebProcessDecidesWithANewConfigurationAndAnUnreadableOneIsReported)
{
    decide_with_needle("decider-first.txt", "first-script");
    std::vector<std::string> told;
    wv::webkitgtk::on_request_filter_failure([&](const std::string& why) { told.push_back(why); });
    Server server;
    server.page("/page", "<html><body><script src='/first-script.js'></script><script src='/second-script.js'></script></body></html>");
    for (const char* path : { "/first-script.js", "/second-script.js" })
        server.route(path, [](const std::string&, SoupServerMessage*) { return Served { 200, "text/javascript", "1;", {} }; });
    Bound b;
    std::string page = server.url("/page");
    run_app([&] { return zub_core::build::AnyPiece(bound_view(b, page).request_filter(std::make_shared<Unused>())); },
            [&] {
                ASSERT_TRUE(pump_until([&] { return loaded(b, page); }));
                EXPECT_EQ(count(server.requests, "/first-script.js"), 0u);
                EXPECT_EQ(count(server.requests, "/second-script.js"), 1u);
                // The same process, a new configuration.
                decide_with_needle("decider-second.txt", "second-script");
                pump_for(std::chrono::milliseconds(300));
                b.load->notify();
                ASSERT_TRUE(pump_until([&] { return count(server.requests, "/page") == 2 && loaded(b, page); }));
                pump_for(std::chrono::milliseconds(300));
                EXPECT_EQ(count(server.requests, "/first-script.js"), 1u);
                EXPECT_EQ(count(server.requests, "/second-script.js"), 1u) << "the new configuration decides";
                EXPECT_TRUE(told.empty()) << told.front();
                // A configuration the decider cannot read is said, not let through in silence.
                wv::webkitgtk::set_request_decider(wv::webkitgtk::RequestDecider {
                    ZUB_WEBKITGTK_TEST_DECIDER, "test_decider", (private_root() / "needles" / "none.txt").string(), {} });
                ASSERT_TRUE(pump_until([&] { return !told.empty(); }));
                EXPECT_EQ(told[0], "the request decider could not read all of its configuration; some pages are not filtered");
            });
    wv::webkitgtk::on_request_filter_failure(nullptr);
    wv::webkitgtk::set_request_decider(std::nullopt);
}

TEST(WebKitGtkContent, AMessageReachesItsHandlerAndTheReplySettlesThePromise)
{
    Server server;
    server.page("/page", "<html><body><script>window.zubMessage('echo', 'ping').then(v => window.result = 'got ' + v);"
                         "</script></body></html>");
    Bound b;
    std::vector<wv::content::ScriptMessage> seen;
    std::string page = server.url("/page");
    run_app(
        [&] {
            return zub_core::build::AnyPiece(bound_view(b, page).on_script_message(
                "echo", [&](const wv::content::ScriptMessage& m) -> std::optional<std::string> {
                    seen.push_back(m);
                    return m.payload + "-pong";
                }));
        },
        [&] {
            EXPECT_EQ(page_result(b), "got ping-pong");
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].name, "echo");
            EXPECT_EQ(seen[0].origin, server.url(""));
            EXPECT_TRUE(seen[0].main_frame);
        });
}

// A frame from another site inside the page is named as itself, whatever it
// sends: a handler never takes it for the page around it.
TEST(WebKitGtkContent, AFramesMessageCarriesTheFramesOwnOrigin)
{
    Server server;
    std::string frame = server.url("/frame");
    frame.replace(frame.find("127.0.0.1"), 9, "localhost");
    std::string frame_origin = frame.substr(0, frame.rfind('/'));
    server.page("/frame", "<html><body><script>window.zubMessage('echo', 'from the frame');</script></body></html>");
    server.page("/page",
                "<html><body><iframe src='" + frame
                    + "'></iframe><script>window.zubMessage('echo', 'ping').then(v => window.result = 'got ' + v);"
                      "</script></body></html>");
    Bound b;
    std::vector<wv::content::ScriptMessage> seen;
    run_app(
        [&] {
            return zub_core::build::AnyPiece(
                bound_view(b, server.url("/page")).on_script_message("echo", [&](const wv::content::ScriptMessage& m) {
                    seen.push_back(m);
                    return std::optional<std::string>(m.payload + "-pong");
                }));
        },
        [&] {
            EXPECT_EQ(page_result(b), "got ping-pong");
            ASSERT_TRUE(pump_until([&] { return seen.size() == 2; }));
            for (const auto& m : seen) {
                bool from_frame = m.payload == "from the frame";
                SCOPED_TRACE(m.payload);
                EXPECT_EQ(m.origin, from_frame ? frame_origin : server.url(""));
                EXPECT_EQ(m.main_frame, !from_frame);
            }
        });
}

TEST(WebKitGtkBrowsing, AlertAndConfirmReachTheDialogHandler)
{
    Server server;
    server.page("/page", "<html><body><script>alert('hello');window.result = confirm('sure?') ? 'yes' : 'no';"
                         "</script></body></html>");
    Bound b;
    std::vector<wv::browsing::DialogRequest> dialogs;
    std::string page = server.url("/page");
    run_app(
        [&] {
            return zub_core::build::AnyPiece(bound_view(b, page).on_dialog(
                [&](wv::browsing::DialogRequest r, wv::browsing::DialogResponder responder) {
                    dialogs.push_back(r);
                    if (r.kind == wv::browsing::DialogKind::Confirm)
                        std::move(responder).dismiss();
                    else
                        std::move(responder).accept();
                }));
        },
        [&] {
            EXPECT_EQ(page_result(b), "no");
            ASSERT_EQ(dialogs.size(), 2u);
            EXPECT_EQ(dialogs[0].kind, wv::browsing::DialogKind::Alert);
            EXPECT_EQ(dialogs[0].message, "hello");
            EXPECT_EQ(dialogs[0].url, page);
            EXPECT_EQ(dialogs[1].kind, wv::browsing::DialogKind::Confirm);
        });
}

TEST(WebKitGtkBrowsing, A401ReachesTheAuthenticationHandler)
{
    Server server;
    server.route("/secret", [](const std::string&, SoupServerMessage* m) {
        SoupMessageHeaders* h = soup_server_message_get_request_headers(m);
        const char* auth = soup_message_headers_get_one(h, "Authorization");
        // "user:pass" in Base64
        if (auth && std::string_view(auth) == "Basic dXNlcjpwYXNz")
            return Served { 200, "text/html", "<title>inside</title>", {} };
        return Served { 401, "text/html", "no", { { "WWW-Authenticate", "Basic realm=\"vault\"" } } };
    });
    Bound b;
    std::vector<wv::browsing::AuthRequest> asked;
    std::string page = server.url("/secret");
    run_app(
        [&] {
            return zub_core::build::AnyPiece(bound_view(b, page).on_auth(
                [&](wv::browsing::AuthRequest r, wv::browsing::AuthResponder responder) {
                    asked.push_back(r);
                    std::move(responder).sign_in("user", "pass");
                }));
        },
        [&] {
            ASSERT_TRUE(pump_until([&] { return loaded(b, page) && b.state->get_untracked().title == "inside"; }));
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].host, "127.0.0.1");
            EXPECT_EQ(asked[0].realm, "vault");
            EXPECT_EQ(asked[0].failures, 0u);
        });
}

namespace {

// The route of a page behind Basic sign-in ("user", "pass"), counting its requests.
Served vault(int& requests, SoupServerMessage* m)
{
    ++requests;
    const char* auth = soup_message_headers_get_one(soup_server_message_get_request_headers(m), "Authorization");
    if (auth && std::string_view(auth) == "Basic dXNlcjpwYXNz")
        return Served { 200, "text/html", "<title>inside</title>", {} };
    return Served { 401, "text/html", "no", { { "WWW-Authenticate", "Basic realm=\"vault\"" } } };
}

// Every sign-in the engine asks of any view, before the view hears it; the
// first is cancelled a moment later, as the engine does when the load's
// start reaches it after the request.
struct Challenges {
    int asked = 0;
    bool withdraw_first = true;
    bool withdrawn = false;
    gulong hook = 0;
    guint signal = 0;
    Challenges()
    {
        // The signal exists once the view's class is made.
        g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
        signal = g_signal_lookup("authenticate", WEBKIT_TYPE_WEB_VIEW);
        hook = g_signal_add_emission_hook(signal, 0, on_emit, this, nullptr);
    }
    ~Challenges() { g_signal_remove_emission_hook(signal, hook); }
    static gboolean on_emit(GSignalInvocationHint*, guint, const GValue* values, gpointer data)
    {
        auto* self = static_cast<Challenges*>(data);
        if (++self->asked == 1 && self->withdraw_first) {
            g_object_set_data_full(G_OBJECT(g_value_get_object(&values[0])), "first-challenge",
                                   g_value_dup_object(&values[1]), g_object_unref);
            g_idle_add(
                +[](gpointer data) {
                    auto* self = static_cast<Challenges*>(data);
                    for (GtkWidget* w = web_view_widget(); w; w = nullptr)
                        webkit_authentication_request_cancel(
                            WEBKIT_AUTHENTICATION_REQUEST(g_object_get_data(G_OBJECT(w), "first-challenge")));
                    self->withdrawn = true;
                    return G_SOURCE_REMOVE;
                },
                self);
        }
        return TRUE;
    }
};

// The page behind a sign-in the engine withdraws as it asks: the user's one
// answer, given as soon as the prompt shows or once the load was made again,
// signs in.
void sign_in_withdrawn(bool answer_at_once)
{
    Server server;
    int requests = 0;
    server.route("/secret", [&](const std::string&, SoupServerMessage* m) { return vault(requests, m); });
    Challenges challenges;
    Bound b;
    std::vector<wv::browsing::AuthRequest> shown;
    std::optional<wv::browsing::AuthResponder> held;
    std::string page = server.url("/secret");
    run_app(
        [&] {
            return zub_core::build::AnyPiece(
                bound_view(b, page).on_auth([&](wv::browsing::AuthRequest r, wv::browsing::AuthResponder responder) {
                    shown.push_back(r);
                    held.emplace(std::move(responder));
                }));
        },
        [&] {
            if (answer_at_once)
                ASSERT_TRUE(pump_until([&] { return challenges.withdrawn && held; }));
            else
                ASSERT_TRUE(pump_until([&] { return challenges.asked == 2 && held; }))
                    << "the load the engine cancelled with its sign-in is made again: " << challenges.asked
                    << " asked, " << requests << " requests";
            std::move(*held).sign_in("user", "pass");
            ASSERT_TRUE(pump_until([&] { return loaded(b, page) && b.state->get_untracked().title == "inside"; }))
                << challenges.asked << " asked, " << shown.size() << " shown, " << requests << " requests";
            EXPECT_EQ(shown.size(), 1u) << "the prompt shown answers the request that replaced the withdrawn one";
            EXPECT_EQ(challenges.asked, 2);
        });
}

} // namespace

TEST(WebKitGtkBrowsing, ASignInTheEngineWithdrawsIsAskedAgainAndAnsweredThroughThePromptShown)
{
    sign_in_withdrawn(false);
}

TEST(WebKitGtkBrowsing, AnAnswerToASignInTheEngineWithdrewGoesToTheRequestThatReplacesIt) { sign_in_withdrawn(true); }

TEST(WebKitGtkBrowsing, ASignInLeftForAnotherPageIsNotAskedAgain)
{
    Server server;
    int requests = 0;
    server.route("/secret", [&](const std::string&, SoupServerMessage* m) { return vault(requests, m); });
    server.route("/open", [](const std::string&, SoupServerMessage*) {
        return Served { 200, "text/html", "<title>open</title>", {} };
    });
    Challenges challenges;
    challenges.withdraw_first = false;
    Bound b;
    std::optional<wv::browsing::AuthResponder> held;
    std::string page = server.url("/secret");
    std::string open = server.url("/open");
    run_app(
        [&] {
            return zub_core::build::AnyPiece(
                bound_view(b, page).on_auth([&](wv::browsing::AuthRequest, wv::browsing::AuthResponder responder) {
                    // The user goes elsewhere without answering: the engine cancels the sign-in.
                    held.emplace(std::move(responder));
                    b.url->set(open);
                    b.load->notify();
                }));
        },
        [&] {
            ASSERT_TRUE(pump_until([&] { return loaded(b, open) && b.state->get_untracked().title == "open"; }))
                << requests << " requests, " << challenges.asked << " asked, page " << b.state->get_untracked().url
                << " \"" << b.state->get_untracked().title << "\"";
            // The page left ends as cancelled before the new one starts: a load of it made
            // again then would have taken the new one's place, which has loaded instead.
            EXPECT_EQ(requests, 1) << "the page left is not loaded again";
            EXPECT_EQ(challenges.asked, 1);
            EXPECT_EQ(b.state->get_untracked().url, open);
            held.reset(); // declines while the app still runs
        });
}

TEST(WebKitGtkBrowsing, ATrustedCertificateLoadsAndAnotherOneForTheSameHostDoesNot)
{
    GTlsCertificate* first = self_signed_certificate("first");
    GTlsCertificate* second = self_signed_certificate("second");
    ASSERT_TRUE(first && second);
    Server one(first);
    Server two(second);
    one.page("/", "<title>trusted</title>");
    two.page("/", "<title>other</title>");
    Bound b;
    std::vector<wv::browsing::LoadError> errors;
    std::vector<wv::browsing::LoadError> interrupted;
    std::string a = one.url("/");
    std::string other = two.url("/");
    // What the view went through, for a failure message.
    auto seen = [&] {
        std::string out;
        for (const auto* list : { &errors, &interrupted })
            for (const auto& e : *list)
                out += std::string(wv::browsing::text_name(e.error)) + " " + std::to_string(e.code) + " " + e.text + " <" + e.url + ">\n";
        auto s = b.state->get_untracked();
        return out + "page " + s.url + " \"" + s.title + "\" loading " + std::to_string(s.loading) + " progress " + std::to_string(s.progress);
    };
    // On a loaded machine the engine's network process sometimes drops a fresh
    // connection to a server whose certificate it has just refused, and the
    // load ends as "cancelled" before any certificate check: load again then,
    // as a person would.
    // The engine shows its own page for a failure first; a load started
    // before that one would be cancelled by it, or, on a loaded machine,
    // replaced without a word.
    auto load_after_error_page = [&] {
        pump_until([&] { return !b.state->get_untracked().loading; });
        pump_for(std::chrono::milliseconds(300));
        b.load->notify();
    };
    auto load_until = [&](const std::function<bool()>& done, bool load_first) {
        std::size_t retries = 0;
        if (load_first)
            load_after_error_page();
        while (pump_until([&] { return done() || interrupted.size() > retries; })) {
            if (done())
                return true;
            if (++retries > 3)
                return false;
            load_after_error_page();
        }
        return false;
    };
    run_app(
        [&] {
            return zub_core::build::AnyPiece(bound_view(b, a).on_load_error([&](const wv::browsing::LoadError& e) {
                bool cancelled = e.error == wv::browsing::LoadErrorKind::Other && e.code == G_IO_ERROR_CANCELLED;
                (cancelled ? interrupted : errors).push_back(e);
            }));
        },
        [&] {
            ASSERT_TRUE(load_until([&] { return !errors.empty(); }, false)) << seen();
            EXPECT_EQ(errors[0].error, wv::browsing::LoadErrorKind::Certificate) << seen();
            EXPECT_EQ(errors[0].url, a);
            EXPECT_EQ(count(one.requests, "/"), 0u);

            wv::browsing::trust_host("127.0.0.1");
            ASSERT_TRUE(load_until([&] { return loaded(b, a) && b.state->get_untracked().title == "trusted"; }, true)) << seen();
            EXPECT_EQ(errors.size(), 1u) << seen();
            EXPECT_FALSE(b.state->get_untracked().trusted)
                << "a certificate the user let through is no certificate the system trusts";

            // The exception is for that certificate, not for the host.
            b.url->set(other);
            ASSERT_TRUE(load_until([&] { return errors.size() == 2; }, true)) << seen();
            EXPECT_EQ(errors[1].error, wv::browsing::LoadErrorKind::Certificate) << seen();
            ASSERT_TRUE(load_until([&] { return errors.size() == 3; }, true)) << seen();
            EXPECT_EQ(errors[2].error, wv::browsing::LoadErrorKind::Certificate) << seen();
            EXPECT_EQ(count(two.requests, "/"), 0u);
        });
    g_object_unref(first);
    g_object_unref(second);
}

// The network process now and then drops a load as cancelled, on a busy
// machine several times in a row. Such a load is made again, three times at
// most: a page dropped once or twice shows, one dropped every time is one
// failure.
TEST(WebKitGtkBrowsing, ALoadTheEngineDropsAsCancelledIsMadeAgainAFewTimes)
{
    // The test serves an engine scheme that nothing else here serves:
    // zub-tab://once/ fails its first request as cancelled, zub-tab://twice/
    // its first two, zub-tab://always/ every one.
    static std::map<std::string, int> asked;
    asked.clear();
    auto serve = [](WebKitURISchemeRequest* request, gpointer) {
        std::string host = std::string(webkit_uri_scheme_request_get_uri(request)).substr(std::string_view("zub-tab://").size());
        host = host.substr(0, host.find('/'));
        int n = ++asked[host];
        if (n == 1 || (host == "twice" && n == 2) || host == "always") {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        static const char html[] = "<title>served</title>";
        GInputStream* body = g_memory_input_stream_new_from_data(html, sizeof html - 1, nullptr);
        webkit_uri_scheme_request_finish(request, body, sizeof html - 1, "text/html");
        g_object_unref(body);
    };
    Bound b;
    std::vector<wv::browsing::LoadError> errors;
    std::vector<std::string> addresses; // every address the view wrote to the tab
    run_app(
        [&] {
            auto view = bound_view(b, "about:blank").on_load_error([&](const wv::browsing::LoadError& e) {
                errors.push_back(e);
            });
            zub_reactive::watch([&] { return b.url->get(); },
                                [&](const std::string& now, const std::string&) { addresses.push_back(now); });
            return zub_core::build::AnyPiece(std::move(view));
        },
        [&] {
            GtkWidget* web = nullptr;
            ASSERT_TRUE(pump_until([&] { return (web = web_view_widget()) != nullptr; }));
            webkit_web_context_register_uri_scheme(webkit_web_view_get_context(WEBKIT_WEB_VIEW(web)), "zub-tab", serve, nullptr, nullptr);

            b.url->set("zub-tab://once/page");
            b.load->notify();
            auto seen = [&] {
                auto st = b.state->get_untracked();
                return "asked " + std::to_string(asked["once"]) + ", " + std::to_string(errors.size()) + " errors, page " + st.url + " \"" + st.title + "\"";
            };
            ASSERT_TRUE(pump_until([&] { return loaded(b, "zub-tab://once/page") && b.state->get_untracked().title == "served"; })) << seen();
            EXPECT_EQ(asked["once"], 2);
            EXPECT_TRUE(errors.empty()) << errors.front().text;

            b.url->set("zub-tab://twice/page");
            std::size_t asked_for = addresses.size();
            b.load->notify();
            ASSERT_TRUE(pump_until([&] {
                return loaded(b, "zub-tab://twice/page") && b.state->get_untracked().title == "served";
            })) << asked["twice"];
            EXPECT_EQ(asked["twice"], 3);
            // A dropped load committed nothing: the page before it is not the tab's address meanwhile.
            EXPECT_EQ(std::count(addresses.begin() + static_cast<std::ptrdiff_t>(asked_for), addresses.end(),
                                 "zub-tab://once/page"),
                      0);
            EXPECT_TRUE(errors.empty()) << errors.front().text;

            b.url->set("zub-tab://always/page");
            b.load->notify();
            ASSERT_TRUE(pump_until([&] { return !errors.empty(); }));
            EXPECT_EQ(errors[0].url, "zub-tab://always/page");
            EXPECT_EQ(errors[0].code, G_IO_ERROR_CANCELLED);
            pump_for(std::chrono::milliseconds(300));
            EXPECT_EQ(asked["always"], 4) << "made again three times, not more";
            EXPECT_EQ(errors.size(), 1u);
        });
}

TEST(WebKitGtkBrowsing, ADownloadIsSavedUnderDownloadsWithAFreeNameAndProgress)
{
    fs::path downloads = fs::path(g_getenv("HOME")) / "Downloads";
    fs::create_directories(downloads);
    std::ofstream(downloads / "report.pdf") << "taken";
    std::string body(300000, 'p');
    Server server;
    server.route("/report", [&](const std::string&, SoupServerMessage*) {
        return Served { 200, "application/pdf", body, { { "Content-Disposition", "attachment; filename=\"report.pdf\"" } } };
    });
    Bound b;
    std::vector<wv::browsing::DownloadEvent> events;
    std::vector<wv::browsing::DownloadRequest> offered;
    std::string url = server.url("/report");
    run_app(
        [&] {
            return zub_core::build::AnyPiece(bound_view(b, url).on_download(
                [&](wv::browsing::DownloadRequest r, wv::browsing::DownloadResponder responder) {
                    offered.push_back(r);
                    std::move(responder).save_to_downloads(r.name, [&](const wv::browsing::DownloadEvent& e) { events.push_back(e); });
                }));
        },
        [&] {
            ASSERT_TRUE(pump_until([&] {
                return !events.empty() && std::holds_alternative<wv::browsing::DownloadEvent::Finished>(events.back().value);
            }));
            ASSERT_EQ(offered.size(), 1u);
            EXPECT_EQ(offered[0].name, "report.pdf");
            auto& finished = std::get<wv::browsing::DownloadEvent::Finished>(events.back().value);
            EXPECT_EQ(finished.path, (downloads / "report (2).pdf").string());
            bool progress = std::any_of(events.begin(), events.end(), [](const auto& e) {
                return std::holds_alternative<wv::browsing::DownloadEvent::Progress>(e.value);
            });
            EXPECT_TRUE(progress);
            std::error_code ec;
            EXPECT_EQ(fs::file_size(finished.path, ec), body.size());
        });
}

// A name as long as the file system takes: the engine writes the download
// under it with ".wkdownload" added, which must fit too. The name is cut on
// a character boundary and keeps its extension, and a destination that the
// engine cannot write is reported as failed, never as canceled or running.
void download_long_name(const std::optional<std::string>& destination)
{
    fs::path downloads = fs::path(g_getenv("HOME")) / "Downloads";
    fs::create_directories(downloads);
    std::string e_acute = "\xC3\xA9";
    std::string escaped = "x";
    for (int i = 0; i < 140; ++i)
        escaped += "%C3%A9";
    std::string body(5000, 'z');
    Server server;
    server.route("/long", [&](const std::string&, SoupServerMessage*) {
        return Served { 200,
                        "application/pdf",
                        body,
                        { { "Content-Disposition", "attachment; filename*=UTF-8''" + escaped + ".pdf" } } };
    });
    Bound b;
    std::vector<wv::browsing::DownloadEvent> events;
    std::vector<wv::browsing::DownloadRequest> offered;
    run_app(
        [&] {
            return zub_core::build::AnyPiece(
                bound_view(b, server.url("/long"))
                    .on_download([&](wv::browsing::DownloadRequest r, wv::browsing::DownloadResponder responder) {
                        offered.push_back(r);
                        auto seen = [&](const wv::browsing::DownloadEvent& e) { events.push_back(e); };
                        if (destination)
                            std::move(responder).save_to(*destination, seen);
                        else
                            std::move(responder).save_to_downloads(r.name, seen);
                    }));
        },
        [&] {
            bool ended = pump_until([&] {
                return !events.empty()
                    && !std::holds_alternative<wv::browsing::DownloadEvent::Progress>(events.back().value);
            });
            ASSERT_TRUE(ended) << "the download ends, one way or the other";
            ASSERT_EQ(offered.size(), 1u);
            if (destination) {
                auto* failed = std::get_if<wv::browsing::DownloadEvent::Failed>(&events.back().value);
                ASSERT_NE(failed, nullptr);
                EXPECT_NE(failed->message, "canceled") << "the engine's reason, not a cancel";
                EXPECT_FALSE(fs::exists(*destination));
                return;
            }
            std::string name = offered[0].name;
            EXPECT_LE(name.size() + std::string_view(".wkdownload").size(), 255u) << name;
            std::string stem = "x";
            for (int i = 0; i < 119; ++i)
                stem += e_acute;
            EXPECT_EQ(name, stem + ".pdf") << "cut between characters, the extension kept";
            ASSERT_TRUE(std::holds_alternative<wv::browsing::DownloadEvent::Finished>(events.back().value));
            auto& finished = std::get<wv::browsing::DownloadEvent::Finished>(events.back().value);
            EXPECT_EQ(finished.path, (downloads / name).string());
            std::error_code ec;
            EXPECT_EQ(fs::file_size(finished.path, ec), body.size());
        });
}

TEST(WebKitGtkBrowsing, ADownloadWithALongNameIsSavedUnderANameTheEnginesTemporaryOneFitsBeside)
{
    download_long_name(std::nullopt);
}

TEST(WebKitGtkBrowsing, ADownloadTheEngineCannotWriteUnderItsChosenNameIsReportedAsFailed)
{
    download_long_name((fs::path(g_getenv("HOME")) / "Downloads" / (std::string(248, 'w') + ".bin")).string());
}

// A link planted under the name a download would take, leading where nothing
// can be written: the download neither writes through it nor, failing,
// deletes it; it takes the next free name.
TEST(WebKitGtkBrowsing, ALinkPlantedUnderADownloadsNameIsNeitherFollowedNorRemoved)
{
    fs::path downloads = fs::path(g_getenv("HOME")) / "Downloads";
    fs::create_directories(downloads);
    fs::path planted = downloads / "planted.bin";
    fs::remove(planted);
    fs::remove(downloads / "planted (2).bin");
    fs::create_symlink(downloads / "no-such-folder" / "target", planted);
    std::string body(1000, 'x');
    Server server;
    server.route("/planted", [&](const std::string&, SoupServerMessage*) {
        return Served {
            200, "application/octet-stream", body, { { "Content-Disposition", "attachment; filename=\"planted.bin\"" } }
        };
    });
    Bound b;
    std::vector<wv::browsing::DownloadEvent> events;
    std::string url = server.url("/planted");
    run_app(
        [&] {
            return zub_core::build::AnyPiece(bound_view(b, url).on_download(
                [&](wv::browsing::DownloadRequest r, wv::browsing::DownloadResponder responder) {
                    std::move(responder).save_to_downloads(
                        r.name, [&](const wv::browsing::DownloadEvent& e) { events.push_back(e); });
                }));
        },
        [&] {
            ASSERT_TRUE(pump_until([&] {
                return !events.empty()
                    && !std::holds_alternative<wv::browsing::DownloadEvent::Progress>(events.back().value);
            }));
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(planted))) << "the planted link is still there";
            EXPECT_FALSE(fs::exists(downloads / "no-such-folder")) << "nothing was written through it";
            ASSERT_TRUE(std::holds_alternative<wv::browsing::DownloadEvent::Finished>(events.back().value));
            auto& finished = std::get<wv::browsing::DownloadEvent::Finished>(events.back().value);
            EXPECT_EQ(finished.path, (downloads / "planted (2).bin").string());
            std::error_code ec;
            EXPECT_EQ(fs::file_size(finished.path, ec), body.size());
        });
    fs::remove(planted);
}

TEST(WebKitGtkBrowsing, SnapshotCookiesAndTheEndOfTheWebProcess)
{
    Server server;
    server.route("/page", [](const std::string&, SoupServerMessage*) {
        return Served { 200, "text/html", "<body style='background:#ff8800'>page</body>", { { "Set-Cookie", "served=1; Path=/" } } };
    });
    Bound b;
    std::vector<wv::browsing::RendererGone> gone;
    std::string page = server.url("/page");
    run_app(
        [&] {
            return zub_core::build::AnyPiece(
                bound_view(b, page).on_renderer_gone([&](const wv::browsing::RendererGone& g) { gone.push_back(g); }));
        },
        [&] {
            ASSERT_TRUE(pump_until([&] { return loaded(b, page); }));
            pump_for(std::chrono::milliseconds(300));

            // A PNG of the page at the asked width.
            auto shot = await_result(b.js.data_request_value(R"({"operation":"snapshot","width":480})"));
            ASSERT_TRUE(shot && shot->is_ok()) << (shot ? shot->error().text() : "");
            auto png = wv::base64_decode(nlohmann::json::parse(shot->value()).get<std::string>());
            ASSERT_TRUE(png && png->size() > 24);
            EXPECT_EQ(std::string(png->begin() + 1, png->begin() + 4), "PNG");
            auto be32 = [&](std::size_t at) {
                return (std::uint32_t { (*png)[at] } << 24) | (std::uint32_t { (*png)[at + 1] } << 16)
                    | (std::uint32_t { (*png)[at + 2] } << 8) | (*png)[at + 3];
            };
            EXPECT_EQ(be32(16), 480u);

            // Cookies read and set through the data requests.
            auto cookies = await_result(b.js.data_request("cookies", page, ""));
            ASSERT_TRUE(cookies && cookies->is_ok());
            EXPECT_EQ(cookies->value(), "\"served=1\"");
            auto set = await_result(b.js.set_cookie(page, "flavour=oat; Path=/page"));
            ASSERT_TRUE(set && set->is_ok()) << (set ? set->error().text() : "");
            auto both = await_result(b.js.data_request("cookies", page, ""));
            ASSERT_TRUE(both && both->is_ok());
            EXPECT_EQ(both->value(), "\"flavour=oat; served=1\"");
            auto bad = await_result(b.js.data_request("set-cookie", "not an address", "a=b"));
            ASSERT_TRUE(bad && !bad->is_ok());
            EXPECT_EQ(bad->error().text(), "StorageError: invalid URL");

            // The end of the web process is reported.
            webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(web_view_widget()));
            ASSERT_TRUE(pump_until([&] { return !gone.empty(); }));
            EXPECT_TRUE(gone[0].crashed);
        });
}

// A view whose web process has ended loads its next page in the view kept
// ready for its profile, which takes the ended one's place with what the page
// was given: the page scripts and message handlers, the rule lists, zoom,
// identity and the history; and another view is kept ready after.
TEST(WebKitGtkBrowsing, AnEndedViewsNextPageRunsInTheReadyProcessWithWhatTheViewWasGiven)
{
    Server server;
    server.page("/first", "<html><body>first</body></html>");
    server.page("/page",
                "<html><body><img src='/a.png'><script>window.zubMessage('echo', 'ping').then("
                "v => window.result = [v, window.planted, navigator.userAgent].join(' '));</script></body></html>");
    server.route("/a.png", [](const std::string&, SoupServerMessage*) { return Served { 200, "image/png", "x", {} }; });
    Bound b;
    std::vector<wv::browsing::RendererGone> gone;
    std::string first = server.url("/first");
    std::string page = server.url("/page");
    run_app(
        [&] {
            return zub_core::build::AnyPiece(
                bound_view(b, first, { block_list("rules", "1", "a\\\\.png") })
                    .zoom(1.5)
                    .user_agent(wv::browsing::UserAgent { wv::browsing::UserAgent::Custom { "ZubTest/1" } })
                    .user_script(wv::content::UserScript("window.planted = 'planted';",
                                                         wv::content::InjectionTime::DocumentStart,
                                                         wv::content::Frames::MainOnly))
                    .on_script_message("echo",
                                       [](const wv::content::ScriptMessage& m) -> std::optional<std::string> {
                                           return m.payload + "-pong";
                                       })
                    .on_renderer_gone([&](const wv::browsing::RendererGone& g) { gone.push_back(g); }));
        },
        [&] {
            ASSERT_TRUE(pump_until([&] { return loaded(b, first); }));
            auto own = web_processes();
            ASSERT_EQ(own.size(), 1u);
            wv::webkitgtk::keep_view_ready(wv::WebProfile::default_profile());
            ASSERT_TRUE(pump_until([] { return web_processes().size() == 2; }));
            auto ready = web_processes();
            for (const auto& pid : own)
                ready.erase(pid);

            GtkWidget* ended = web_view_widget();
            ASSERT_NE(ended, nullptr);
            webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(ended));
            ASSERT_TRUE(pump_until([&] { return !gone.empty(); }));

            b.url->set(page);
            b.load->notify();
            EXPECT_EQ(page_result(b), "ping-pong planted ZubTest/1");
            EXPECT_TRUE(pump_until([&] { return loaded(b, page); }));
            EXPECT_EQ(count(server.requests, "/a.png"), 0u) << "the rule list still blocks";
            GtkWidget* shown = web_view_widget();
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(b.state->get_untracked().can_go_back) << "the first page is behind";
            EXPECT_NE(shown, ended) << "the ready view took the ended one's place";
            EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(shown)), 1.5);
            EXPECT_TRUE(gtk_widget_get_mapped(shown));
            auto now = web_processes();
            for (const auto& pid : ready)
                EXPECT_TRUE(now.contains(pid)) << "the page runs in the process that was ready";
            EXPECT_TRUE(pump_until([] { return web_processes().size() == 2; })) << "another view is kept ready";
        });
}

TEST(WebKitGtkDialogs, APageLoopingOnDialogsLetsGoOnceTheUserStopsThem)
{
    Server server;
    server.page("/loop", LOOPING_PAGE);
    Bound b;
    run_app([&] { return zub_core::build::AnyPiece(bound_view(b, server.url("/loop"))); },
            [&] {
                for (int shown = 1; shown <= 2; ++shown) {
                    GtkWidget* dialog = await_dialog();
                    ASSERT_NE(dialog, nullptr) << "dialog " << shown;
                    EXPECT_EQ(gtk_widget_get_parent(dialog), gtk_widget_get_parent(web_view_widget()))
                        << "over its page";
                    GtkWidget* check = zub_toolkit_gtk::testing::find_widget(dialog, GTK_TYPE_CHECK_BUTTON);
                    if (shown < 2) {
                        EXPECT_EQ(check, nullptr) << "dialog " << shown << " offers nothing yet";
                        g_object_ref(dialog);
                        dismiss_with_escape(dialog);
                        ASSERT_TRUE(pump_until([&] { return gtk_widget_get_parent(dialog) == nullptr; }))
                            << "Escape closes it";
                        g_object_unref(dialog);
                        continue;
                    }
                    ASSERT_NE(check, nullptr) << "the second dialog in a row offers to stop the page's";
                    EXPECT_STREQ(gtk_check_button_get_label(GTK_CHECK_BUTTON(check)),
                                 "Don't allow this page to show more dialogs");
                    zub_toolkit_gtk::testing::wait_for_frame(check);
                    EXPECT_FALSE(save_window_png("dialogs_second_offers_stop").empty());
                    gtk_check_button_set_active(GTK_CHECK_BUTTON(check), TRUE);
                    dismiss_with_escape(dialog);
                }
                // The other eighteen are answered without showing, and the loop ends.
                EXPECT_EQ(page_result(b, "rounds 20"), "rounds 20");
                EXPECT_TRUE(page_dialogs().empty());
                EXPECT_FALSE(zub_core::present::pending_presentation().has_value());
            });
}

TEST(WebKitGtkDialogs, NavigatingOrClosingTheViewTakesItsDialogOffTheScreen)
{
    Server server;
    server.page("/ask", "<html><body><script>confirm('stay?'); window.result = 'asked';</script></body></html>");
    server.page("/next", "<html><body><script>window.result = 'next';</script></body></html>");
    Bound b;
    std::string first = server.url("/ask");
    auto shown = Signal<bool>::create(true);
    run_app(
        [&] {
            return zub_core::build::AnyPiece(zub_pieces::structure::when([shown] { return shown.get(); },
                                                                      [&] { return bound_view(b, first); })
                                                 .otherwise([] { return zub_pieces::leaves::label("closed"); }));
        },
        [&] {
            // Navigating: the dialog goes, the page gets its answer and the next one loads.
            ASSERT_NE(await_dialog(), nullptr);
            b.url->set(server.url("/next"));
            b.load->notify();
            EXPECT_TRUE(pump_until([] { return page_dialogs().empty(); }));
            EXPECT_EQ(page_result(b, "next"), "next");

            // Closing: the view goes with its dialog showing, and nothing stays on screen.
            b.url->set(server.url("/ask"));
            b.load->notify();
            ASSERT_NE(await_dialog(), nullptr);
            shown.set(false);
            EXPECT_TRUE(pump_until([] { return page_dialogs().empty(); }));
            zub_toolkit_gtk::testing::pump_for(std::chrono::milliseconds(300));
            EXPECT_TRUE(page_dialogs().empty()) << "a closed view leaves no dialog behind";
            EXPECT_FALSE(zub_core::present::pending_presentation().has_value());
            EXPECT_FALSE(save_window_png("dialogs_view_closed").empty());

            // The engine's last clean-up at exit, after the display is gone,
            // fails when no view is left: a quiet page comes back first.
            first = server.url("/next");
            shown.set(true);
            EXPECT_EQ(page_result(b, "next"), "next");
        });
}

} // namespace
} // namespace webkitgtk_test
