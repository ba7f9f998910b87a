// A web view piece in a window: its page state reaches the binding,
// evaluation answers JSON, website-data requests answer, and the window shows the page.

#include <webkit/webkit.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include <zub_piece_webview/cookies.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_reactive/trigger.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>

namespace webkitgtk_test {
namespace {

using Bound = PageBinding;

wv::PageState state_of(const Bound& b) { return b.state->get_untracked(); }

template <class F>
auto await_result(F future)
{
    auto captured = spawn_capture(std::move(future));
    EXPECT_TRUE(pump_until([&] { return captured.out->has_value(); }));
    return captured.out->has_value() ? std::optional(std::move(**captured.out)) : std::nullopt;
}

TEST(WebKitGtkPage, PageStateReachesTheBindingAndEvaluationAnswersJson)
{
    Server server;
    server.page("/one", "<html><head><title>First page</title></head>"
                        "<body style='background:#1e90ff'><h1>One</h1><a id=next href='/two'>two</a></body></html>");
    server.page("/two", "<html><head><title>Second page</title></head><body style='background:#2e8b57'>Two</body></html>");
    Bound b;
    std::string one = server.url("/one");
    std::string two = server.url("/two");
    run_app([&] { return zub_core::build::AnyPiece(bind_view(b, one)); },
            [&] {
                ASSERT_TRUE(pump_until([&] { return page_loaded(b, one) && state_of(b).title == "First page"; }));
                auto s = state_of(b);
                EXPECT_FALSE(s.can_go_back);
                EXPECT_FALSE(s.can_go_forward);

                // The window shows the page.
                GtkWidget* web = web_view_widget();
                ASSERT_NE(web, nullptr);
                EXPECT_EQ(gtk_widget_get_width(web), 800);
                // The page's background reaches the screen once the engine has painted.
                EXPECT_TRUE(pump_until([] {
                    auto screen = zub_toolkit_gtk::testing::read_screen();
                    return screen && screen->at(400, 300) == std::array<int, 3> { 0x1e, 0x90, 0xff };
                }, std::chrono::seconds(60)));
                std::string shot = save_window_png("webkitgtk-page");
                EXPECT_FALSE(shot.empty());

                auto value = await_result(b.js.eval("({ sum: 1 + 2, title: document.title, list: [true, null] })"));
                ASSERT_TRUE(value);
                ASSERT_TRUE(value->is_ok()) << value->error().text();
                EXPECT_EQ(nlohmann::json::parse(value->value()),
                          nlohmann::json::parse(R"({"sum":3,"title":"First page","list":[true,null]})"));

                auto thrown = await_result(b.js.eval("(() => { throw new TypeError('bad thing'); })()"));
                ASSERT_TRUE(thrown);
                ASSERT_FALSE(thrown->is_ok());
                EXPECT_EQ(thrown->error().text(), "TypeError: bad thing");

                // A navigation the address binding asks for; back and forward follow.
                b.url->set(two);
                b.load->notify();
                // The engine may name the title after the load ends; the binding follows.
                ASSERT_TRUE(pump_until([&] {
                    return page_loaded(b, two) && state_of(b).can_go_back && state_of(b).title == "Second page";
                }));

                auto nav = await_result(b.js.data_request("navigation", "", ""));
                ASSERT_TRUE(nav && nav->is_ok());
                auto parsed = wv::NavigationState::parse(nav->value());
                ASSERT_TRUE(parsed);
                EXPECT_EQ(parsed.value().url, two);
                EXPECT_EQ(parsed.value().title, "Second page");
                EXPECT_TRUE(parsed.value().can_go_back);
                EXPECT_FALSE(parsed.value().can_go_forward);

                auto unknown = await_result(b.js.data_request("nothing", "", ""));
                ASSERT_TRUE(unknown && !unknown->is_ok());
                EXPECT_EQ(unknown->error().text(), "StorageError: unknown operation");
            });
}

} // namespace
} // namespace webkitgtk_test

namespace webkitgtk_test {
namespace {

// The engine hands each key the page is given to a hidden text view of its own, which
// translates the editing keys. On a desktop that blinks carets its caret blinked there
// too, unseen, and the window drew a frame on every tick for ten seconds after a key.
TEST(WebKitGtkPage, AKeyGivenToThePageIsEditedAndLeavesTheWindowIdle)
{
    Server server;
    server.page("/field", "<html><body><input id=field value='abc'></body></html>");
    Bound b;
    std::string page = server.url("/field");
    run_app([&] { return zub_core::build::AnyPiece(bind_view(b, page)); },
            [&] {
                ASSERT_TRUE(pump_until([&] { return page_loaded(b, page); }));
                GtkWidget* web = web_view_widget();
                ASSERT_NE(web, nullptr);
                g_object_set(gtk_widget_get_settings(web), "gtk-cursor-blink", TRUE, nullptr);
                gtk_widget_grab_focus(web);
                auto focused
                    = await_result(b.js.eval("(() => { const f = document.getElementById('field'); f.focus();"
                                             " f.setSelectionRange(3, 3); return document.activeElement === f; })()"));
                ASSERT_TRUE(focused && focused->is_ok());
                ASSERT_EQ(focused->value(), "true");

                // Backspace is one of the keys that view translates: the page's field is edited.
                ASSERT_TRUE(zub_toolkit_gtk::testing::press_keys({ GDK_KEY_BackSpace }));
                std::string value;
                for (int i = 0; i < 50 && value != "\"ab\""; ++i) {
                    pump_for(std::chrono::milliseconds(100));
                    auto read = await_result(b.js.eval("document.getElementById('field').value"));
                    value = read && read->is_ok() ? read->value() : "";
                }
                EXPECT_EQ(value, "\"ab\"");

                // The page's own caret blinks a few times a second; a blink in the hidden view, every frame.
                GdkFrameClock* clock = gtk_widget_get_frame_clock(web);
                ASSERT_NE(clock, nullptr);
                int frames = 0;
                gulong counting = g_signal_connect_swapped(clock, "update", G_CALLBACK(+[](int* n) { ++*n; }), &frames);
                pump_for(std::chrono::milliseconds(1000));
                g_signal_handler_disconnect(clock, counting);
                EXPECT_LT(frames, 20) << "the window drew " << frames << " frames in the second after the key";
            });
}

TEST(WebKitGtkPage, AnAddressForAnotherApplicationNeedsAUserGesture)
{
    Server server;
    server.page("/page", "<html><body><script>location.href = 'mailto:someone@example.com';</script></body></html>");
    Bound b;
    std::vector<std::string> external;
    std::string page = server.url("/page");
    run_app(
        [&] {
            return zub_core::build::AnyPiece(bind_view(b, page).on_external_link([&](const std::string& url) {
                external.push_back(url);
                return wv::LinkAction::Handled;
            }));
        },
        [&] {
            ASSERT_TRUE(pump_until([&] { return page_loaded(b, page); }));
            // The script's navigation is decided while the page loads; give its report time to arrive.
            pump_for(std::chrono::milliseconds(1000));
            EXPECT_TRUE(external.empty());
        });
}

TEST(WebKitGtkPage, AnInlineSiteReadsOnlyItsOwnFolder)
{
    std::filesystem::path assets = private_root() / "assets";
    std::filesystem::create_directories(assets / "site");
    std::ofstream(assets / "site" / "index.html")
        << "<html><head><title>inline</title></head><body><script>"
           "Promise.all([fetch('data.txt').then(r => r.text()),"
           " fetch('..%2Fsecret.txt').then(r => String(r.status), () => 'refused')])"
           ".then(([own, other]) => { window.result = own + ' ' + other; });</script></body></html>";
    std::ofstream(assets / "site" / "data.txt") << "own";
    std::ofstream(assets / "secret.txt") << "secret";
    ::setenv("ZUB_ASSET_ROOT", assets.c_str(), 1);
    Bound b;
    run_app([&] { return zub_core::build::AnyPiece(bind_view(b, "").inline_site("site", "index.html")); },
            [&] {
                ASSERT_TRUE(pump_until([&] { return b.state->get_untracked().title == "inline"; }));
                EXPECT_TRUE(b.state->get_untracked().url.starts_with("zub-resource://site/site/"));
                std::string result;
                ASSERT_TRUE(pump_until([&] {
                    auto r = await_result(b.js.eval("window.result === undefined ? null : window.result"));
                    if (r && r->is_ok() && r->value() != "null")
                        result = nlohmann::json::parse(r->value()).get<std::string>();
                    return !result.empty();
                }));
                EXPECT_EQ(result, "own 403");
                EXPECT_EQ(result.find("secret"), std::string::npos);
            });
}

} // namespace
} // namespace webkitgtk_test

namespace webkitgtk_test {
namespace {

// A page of an http origin can neither show a local file in a frame nor read
// one: the frame stays empty and every read is refused.
TEST(WebKitGtkPage, AnHttpPageNeitherShowsNorReadsALocalFile)
{
    const std::filesystem::path secret = private_root() / "local-secret.txt";
    std::ofstream(secret) << "local secret";
    const std::string file_url = "file://" + secret.string();
    Server server;
    server.page("/framing", "<html><head><title>framing</title></head><body>"
                            "<iframe id=f src='" + file_url + "'></iframe><script>"
                            "const f = document.getElementById('f');"
                            "const frame = () => { try { const d = f.contentDocument;"
                            "  return d && d.body ? 'read:' + d.body.innerText : 'closed'; } catch (e) { return 'closed'; } };"
                            "const ask = (how) => how.then(r => r.text()).then(t => 'read:' + t, () => 'refused');"
                            "const xhr = () => new Promise(done => { const x = new XMLHttpRequest();"
                            "  try { x.open('GET', '" + file_url + "'); x.onload = () => done('read:' + x.responseText);"
                            "  x.onerror = () => done('refused'); x.send(); } catch (e) { done('refused'); } });"
                            "setTimeout(() => Promise.all([ask(fetch('" + file_url + "')), xhr()])"
                            "  .then(([fetched, requested]) => { window.result = [frame(), fetched, requested].join(' '); }),"
                            "  1500);"
                            "</script></body></html>");
    Bound b;
    const std::string page = server.url("/framing");
    run_app([&] { return zub_core::build::AnyPiece(bind_view(b, page)); },
            [&] {
                ASSERT_TRUE(pump_until([&] { return page_loaded(b, page) && state_of(b).title == "framing"; }));
                std::string result;
                ASSERT_TRUE(pump_until([&] {
                    auto r = await_result(b.js.eval("window.result === undefined ? null : window.result"));
                    if (r && r->is_ok() && r->value() != "null")
                        result = nlohmann::json::parse(r->value()).get<std::string>();
                    return !result.empty();
                }));
                EXPECT_EQ(result, "closed refused refused");
                EXPECT_EQ(result.find("secret"), std::string::npos);
                EXPECT_EQ(state_of(b).url, page) << "the page stays where it was";
                std::string shot = save_window_png("webkitgtk-file-frame");
                EXPECT_FALSE(shot.empty());
            });
}

// The engine takes the clipboards through the browser's own process: the
// toolkit of its web process asks nothing of the selections the browser
// makes. The browser's toolkit (GTK 4.8) keeps each answer it gives, with a
// handler of every event it reads, for the life of the program: a field whose
// completion selects anew at every key would slow with every key.
TEST(WebKitGtkPage, TheWebProcessAsksNothingOfTheSelectionsTheBrowserMakes)
{
    Server server;
    server.page("/one", "<html><head><title>First page</title></head><body>One</body></html>");
    Bound b;
    std::string one = server.url("/one");
    run_app([&] { return zub_core::build::AnyPiece(bind_view(b, one)); },
            [&] {
                ASSERT_TRUE(pump_until([&] { return page_loaded(b, one); }));
                GdkDisplay* display = gdk_display_get_default();
                ASSERT_STREQ(G_OBJECT_TYPE_NAME(display), "GdkX11Display") << "the tests draw on Xvfb";
                // An X event starts with its type; a request for a selection is 30.
                constexpr int SELECTION_REQUEST = 30;
                int asked = 0;
                // Seen before the toolkit's own handlers, which take the requests.
                auto count = +[](GSignalInvocationHint*, guint, const GValue* values, gpointer n) -> gboolean {
                    if (*static_cast<const int*>(g_value_get_pointer(&values[1])) == SELECTION_REQUEST)
                        ++*static_cast<int*>(n);
                    return TRUE;
                };
                guint signal = g_signal_lookup("xevent", G_OBJECT_TYPE(display));
                ASSERT_NE(signal, 0u);
                gulong watch = g_signal_add_emission_hook(signal, 0, count, &asked, nullptr);
                GdkClipboard* primary = gdk_display_get_primary_clipboard(display);
                // Round trips in place of waits: the server has the selection, the
                // web process has turned its loop (reading the server's news of it),
                // and what it asked of the browser has reached the browser.
                auto settled = [&] {
                    gdk_display_sync(display);
                    ASSERT_TRUE(await_result(b.js.eval("1")).has_value()) << "the page answers";
                    gdk_display_sync(display);
                    bool turned = false;
                    g_idle_add_full(
                        G_PRIORITY_LOW,
                        +[](gpointer f) -> gboolean {
                            *static_cast<bool*>(f) = true;
                            return G_SOURCE_REMOVE;
                        },
                        &turned, nullptr);
                    pump_until([&] { return turned; });
                };
                for (int i = 0; i < 10; ++i) {
                    gdk_clipboard_set_text(primary, ("selection " + std::to_string(i)).c_str());
                    settled();
                }
                g_signal_remove_emission_hook(signal, watch);
                EXPECT_EQ(asked, 0) << "requests for the browser's selections";
            });
}

} // namespace
} // namespace webkitgtk_test
