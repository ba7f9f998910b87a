// The keyboard focus as a person moves it with Tab and Shift+Tab: round the
// whole window, from the toolbar into the loaded page and out of it again,
// with nothing logged as critical on the way.

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_piece_webview/testing/app.hpp>
#include <zub_piece_webview/testing/environment.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zubapp/testing/browser.hpp>

namespace {

using namespace std::chrono_literals;
using browser_gui::await_page;
using browser_gui::check;
using browser_gui::find_widget;
using browser_gui::joined;
using browser_gui::main_window;
using browser_gui::named;
using browser_gui::note;
using browser_gui::page_value;
using browser_gui::running_browser;
using webkitgtk_test::pump_for;
using webkitgtk_test::pump_until;
using webkitgtk_test::Served;
using webkitgtk_test::Server;
using zubapp::browser::Browser;
using zubapp::browser::Tab;

// ---- In the browser process

std::atomic<int> criticals { 0 };

void count_critical(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer)
{
    int n = ++criticals;
    if (n <= 3)
        note(std::string("critical ") + (domain ? domain : "") + ": " + (message ? message : ""));
    // A focus search that never ends logs without end: stop and say so.
    if (n > 1000) {
        check(false, "GTK logs criticals without end");
        std::_Exit(3);
    }
}

GtkWidget* focus_widget()
{
    GtkWindow* window = main_window();
    return window ? gtk_root_get_focus(GTK_ROOT(window)) : nullptr;
}

bool within(GtkWidget* w, GtkWidget* ancestor)
{
    return w && ancestor && (w == ancestor || gtk_widget_is_ancestor(w, ancestor));
}

WebKitWebView* shown_web_view()
{
    GtkWidget* w = find_widget([](GtkWidget* c) { return WEBKIT_IS_WEB_VIEW(c) && gtk_widget_get_opacity(c) > 0; });
    return w ? WEBKIT_WEB_VIEW(w) : nullptr;
}

// "page" and the id of the page's focused element, without the quotes of its JSON.
std::string trimmed(std::string name)
{
    std::erase(name, '"');
    while (name.ends_with(' '))
        name.pop_back();
    return name;
}

// Where the focus is, as a person would name it: the address field, a
// page's element by its id, or a toolbar control by its tooltip.
std::string focus_name(const Tab& tab)
{
    GtkWidget* focus = focus_widget();
    if (!focus)
        return "nothing";
    if (within(focus, named("address")))
        return "address";
    if (WebKitWebView* view = shown_web_view(); within(focus, GTK_WIDGET(view)))
        return trimmed(
            "page "
            + page_value(
                tab,
                "document.activeElement && document.activeElement !== document.body ? document.activeElement.id : ''"));
    for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w))
        if (const char* tip = gtk_widget_get_tooltip_text(w))
            return std::string("chrome ") + tip;
    return std::string("chrome ") + G_OBJECT_TYPE_NAME(focus);
}

// Presses the key as many times as a round takes at most, naming where the
// focus is after each press.
enum class Way { Forward, Backward };

std::vector<std::string> walk(const Tab& tab, Way way, int presses)
{
    std::vector<std::string> seen;
    for (int i = 0; i < presses; ++i) {
        std::string before = focus_name(tab);
        bool sent = way == Way::Forward ? zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Tab })
                                        : zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Shift_L, GDK_KEY_Tab });
        check(sent, "the key is pressed");
        // The page names its own element once the engine has moved its focus.
        pump_until([&] { return focus_name(tab) != before; }, 3s);
        pump_for(100ms);
        seen.push_back(focus_name(tab));
    }
    return seen;
}

void scenario_focus_round()
{
    await_page("Fields", "the page with fields loads");
    Browser browser = *running_browser();
    Tab tab = browser.current_untracked().value();
    for (const char* domain : { "Gtk", "Gdk" })
        g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                          count_critical, nullptr);
    for (auto [name, way] : { std::pair { "forward", Way::Forward }, std::pair { "backward", Way::Backward } }) {
        check(zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Control_L, GDK_KEY_l })
                  && pump_until([&] { return focus_name(tab) == "address"; }, 10s),
              "Ctrl+L focuses the address field");
        // The field's clear button, new with the editing, has its place on screen.
        check(pump_until([] {
                  GtkWidget* clear = named("address_clear");
                  return clear && gtk_widget_get_width(clear) > 0;
              }),
              "the field shows its clear button");
        note(std::string(name) + " " + joined(walk(tab, way, 16)));
    }
    // The window still answers keys after the rounds.
    check(zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Control_L, GDK_KEY_t })
              && pump_until([&] { return browser.tabs.ids().size() == 2; }, 10s),
          "Ctrl+T opens a tab after the rounds");
    note("criticals " + std::to_string(criticals.load()));
}

const bool registered = [] {
    browser_gui::scenarios()["focus-round"] = scenario_focus_round;
    return true;
}();

// ---- In the test

std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t end = line.find(" | ", start);
        out.push_back(line.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 3;
    }
    return out;
}

// The places the focus passes, in order, until it reaches `to` again.
std::vector<std::string> until(const std::vector<std::string>& seen, const std::string& to)
{
    auto end = std::find(seen.begin(), seen.end(), to);
    return { seen.begin(), end };
}

TEST(WindowFocus, TabAndShiftTabGoRoundTheToolbarAndThePage)
{
    Server server;
    server.route("/f.html", [](const std::string&, SoupServerMessage*) {
        return Served { 200,
                        "text/html",
                        "<html><head><title>Fields</title></head><body style='font:20px sans-serif'>"
                        "<p>Two fields</p><input id=one><input id=two></body></html>",
                        {} };
    });
    auto profile = browser_gui::fresh_profile("focus-round");
    auto run = browser_gui::launch("focus-round", profile, { { "VELTO_START_URL", server.url("/f.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE criticals "), "0") << run.text();
    struct Case {
        const char* name;
        std::vector<std::string> page; // the page's fields in the order the key visits them
    };
    for (const Case& c :
         { Case { "forward", { "page one", "page two" } }, Case { "backward", { "page two", "page one" } } }) {
        SCOPED_TRACE(c.name);
        auto seen = split(run.line_after(std::string("NOTE ") + c.name + " "));
        SCOPED_TRACE(joined(seen));
        auto round = until(seen, "address");
        ASSERT_LT(round.size(), seen.size()) << "the focus comes back to the address field";
        // Out of the field, through the page's fields in turn, and out of the page to the toolbar again.
        auto first = std::find(round.begin(), round.end(), c.page.front());
        ASSERT_NE(first, round.end()) << "the page's fields get the focus: " << joined(round);
        ASSERT_LT(first + 1, round.end());
        EXPECT_EQ(*(first + 1), c.page.back()) << joined(round);
        EXPECT_TRUE(std::all_of(first + 2, round.end(), [](const std::string& s) { return s.starts_with("chrome "); }))
            << "past the page's last field the toolbar's controls come: " << joined(round);
        EXPECT_TRUE(std::none_of(round.begin(), round.end(), [](const std::string& s) { return s == "nothing"; }))
            << joined(round);
    }
}

} // namespace
