// Where the keys go, sent through the display server as a person types them:
// the settings and About windows keep their own (Ctrl+W and Escape close
// them, and no browser window hears them), and the keyboard focus comes back
// to the page, or to what had it before, when a bar, a sheet or a window
// closes.

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/windows/windows.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zubapp/browser.hpp>
#include <zubapp/library.hpp>
#include <zubapp/testing/browser.hpp>
#include <zubapp/testing/widgets.hpp>

namespace {

using namespace std::chrono_literals;
using namespace browser_gui;
namespace testing_gtk = zub_toolkit_gtk::testing;
using zubapp::library::Pane;

// ---- In the browser process

bool press(const std::vector<unsigned long>& keys)
{
    switch (keys.size()) {
    case 1: return testing_gtk::press_keys({ keys[0] });
    case 2: return testing_gtk::press_keys({ keys[0], keys[1] });
    default: return testing_gtk::press_keys({ keys[0], keys[1], keys[2] });
    }
}

// The window holding the widget with the element id, once it shows.
GtkWindow* window_with(const std::string& id)
{
    GtkWidget* w = named(id);
    GtkRoot* root = w ? gtk_widget_get_root(w) : nullptr;
    return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

// Puts the pointer over the window, which on a display without a window
// manager gives it the keyboard, and waits until it has it. Near its far
// corner: the settings and About windows open over the browser's near one.
// A window that another one's closing uncovers is given the keyboard as the
// desktop's window manager gives it.
bool give_keys(GtkWindow* window)
{
    if (!window)
        return false;
    int width = gtk_widget_get_width(GTK_WIDGET(window));
    int height = gtk_widget_get_height(GTK_WIDGET(window));
    if (!testing_gtk::move_pointer(window, std::max(width - 60, 10), std::max(height - 30, 10)))
        return false;
    if (!pump_until([&] { return gtk_window_is_active(window); }, 2s))
        gtk_window_present(window);
    return pump_until([&] { return gtk_window_is_active(window); }, 10s);
}

// What has the keyboard focus in the window, for a report line.
std::string focus_in(GtkWindow* window)
{
    GtkWidget* focus = window ? gtk_root_get_focus(GTK_ROOT(window)) : nullptr;
    if (!focus)
        return "nothing";
    for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w))
        if (const char* name = gtk_widget_get_name(w); name && name[0] != '\0' && !g_str_has_prefix(name, "Gtk"))
            return std::string(G_OBJECT_TYPE_NAME(focus)) + " in " + name;
    return G_OBJECT_TYPE_NAME(focus);
}

// A second window of the browser's own: the settings, opened by their key in
// the browser window, or About, by its entry in the application menu.
struct Auxiliary {
    const char* name;
    const char* shown_by; // an element id inside it
    std::function<void()> open;
};

void open_settings_by_key() { testing_gtk::press_keys({ GDK_KEY_Control_L, GDK_KEY_comma }); }

void open_about_from_menu()
{
    GApplication* app = g_application_get_default();
    std::string about = "zub-" + std::to_string(zub_core::windows::about_action_id());
    g_action_group_activate_action(G_ACTION_GROUP(app), about.c_str(), nullptr);
}

void scenario_window_keys()
{
    await_page("Page A", "the start address loads");
    Browser browser = *running_browser();
    GtkWindow* window = main_window();
    check(give_keys(window), "the browser window has the keyboard");
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_t }, [&] { return browser.tabs.ids().size() == 2; }),
          "Ctrl+T opens a second tab");
    const Auxiliary windows[] = {
        { "settings", "prefs_nav", open_settings_by_key },
        { "about", "about_version", open_about_from_menu },
    };
    struct Key {
        std::vector<unsigned long> keys;
        const char* name;
    };
    const Key keys[] = { { { GDK_KEY_Control_L, GDK_KEY_w }, "Ctrl+W" }, { { GDK_KEY_Escape }, "Escape" } };
    for (const Auxiliary& aux : windows)
        for (const Key& key : keys) {
            std::string what = std::string(key.name) + " in the " + aux.name + " window";
            // The keys that open it go to the browser window.
            give_keys(window);
            aux.open();
            GtkWindow* opened = nullptr;
            check(pump_until([&] { return (opened = window_with(aux.shown_by)) != nullptr; }, 20s),
                  what + ": the window opens");
            check(give_keys(opened), what + ": the window has the keyboard");
            pump_for(300ms);
            if (std::string(aux.name) == "settings" && std::string(key.name) == "Escape")
                save_screen("window-keys-settings");
            check(press(key.keys) && pump_until([&] { return named(aux.shown_by) == nullptr; }, 10s),
                  what + " closes it");
            pump_for(300ms);
            check(browser.tabs.ids().size() == 2, what + " closes no tab of the browser window");
            note(what + " tabs " + std::to_string(browser.tabs.ids().size()));
        }
    note("window keys done");
}

// The key the page heard last, as its own listener wrote it down.
std::string heard(const Tab& tab) { return page_value(tab, "document.getElementById('heard').textContent"); }

bool page_has_keys() { return holds_focus(GTK_WIDGET(shown_web_view())); }

// Types a letter and waits until the page has heard it.
bool page_hears(const Tab& tab, unsigned long keysym, const std::string& letter)
{
    return testing_gtk::press_keys({ keysym }) && pump_until([&] { return heard(tab) == "\"" + letter + "\""; }, 10s);
}

void scenario_focus_comes_back()
{
    await_page("Keys", "the listening page loads");
    Browser browser = *running_browser();
    Tab tab = browser.current_untracked().value();
    GtkWindow* window = main_window();
    check(give_keys(window), "the browser window has the keyboard");
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_l }, [] { return holds_focus(named("address")); }),
          "Ctrl+L goes to the address field");
    check(keys_then({ GDK_KEY_F6 }, page_has_keys), "F6 goes on to the page");
    check(page_hears(tab, GDK_KEY_a, "a"), "the page hears a letter");

    // The settings window, opened from the page and from the address field, and closed.
    struct Before {
        const char* what;
        std::vector<unsigned long> keys;
        std::function<bool()> holds;
    };
    const Before befores[] = {
        { "the page", {}, page_has_keys },
        { "the address field",
          { GDK_KEY_Control_L, GDK_KEY_l },
          [&] { return browser.omnibox.editing.get_untracked() && holds_focus(named("address")); } },
    };
    for (const Before& before : befores) {
        std::string what = std::string("the settings window opened from ") + before.what;
        if (!before.keys.empty())
            check(press(before.keys) && pump_until(before.holds), std::string(before.what) + " has the keys");
        check(before.holds(), std::string(before.what) + " has the keys before the settings open");
        open_settings_by_key();
        GtkWindow* settings = nullptr;
        check(pump_until([&] { return (settings = window_with("prefs_nav")) != nullptr; }, 20s), what + " opens");
        check(give_keys(settings), what + " has the keyboard");
        check(keys_then({ GDK_KEY_Control_L, GDK_KEY_w }, [] { return named("prefs_nav") == nullptr; }),
              what + " closes on Ctrl+W");
        check(give_keys(window), "the browser window has the keyboard again");
        check(pump_until(before.holds),
              std::string(before.what) + " has the keys again after " + what + ": " + focus_in(window));
    }
    // What is typed now replaces the whole address.
    check(type_text("xyz") && pump_until([&] { return browser.omnibox.typed.get_untracked() == "xyz"; }),
          "typing goes into the address field, in place of the address: " + browser.omnibox.typed.get_untracked());
    check(keys_then({ GDK_KEY_F6 }, page_has_keys), "F6 goes on to the page again");

    // The find bar: opened, typed into and put away with Escape.
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_f }, [] { return holds_focus(named("find_field")); }),
          "Ctrl+F opens the find bar with its field focused");
    check(type_text("key"), "the search is typed");
    pump_for(300ms);
    save_screen("focus-find-bar");
    check(keys_then({ GDK_KEY_Escape }, [] { return named("find_bar") == nullptr; }), "Escape closes the find bar");
    check(pump_until(page_has_keys), "the page has the keys back after the find bar: " + focus_in(window));
    check(page_hears(tab, GDK_KEY_b, "b"), "a letter reaches the page after the find bar");
    save_screen("focus-after-find-bar", PAGE_SHOWN);

    // Each sheet closes on Escape and hands the keys back.
    struct Sheet {
        std::vector<unsigned long> keys;
        Pane::Value pane;
        const char* what;
    };
    const Sheet sheets[] = {
        { { GDK_KEY_Control_L, GDK_KEY_h }, Pane::History, "the history sheet (Ctrl+H)" },
        { { GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_o }, Pane::Bookmarks, "the bookmarks sheet (Shift+Ctrl+O)" },
        { { GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_y }, Pane::Downloads, "the downloads sheet (Shift+Ctrl+Y)" },
    };
    for (const Sheet& sheet : sheets) {
        std::string what = sheet.what;
        check(press(sheet.keys) && pump_until([&] { return browser.library_pane.get_untracked() == Pane(sheet.pane); }),
              what + " opens");
        pump_for(500ms);
        if (sheet.pane == Pane::History)
            save_screen("focus-history-sheet");
        check(keys_then({ GDK_KEY_Escape }, [&] { return !browser.library_pane.get_untracked().has_value(); }),
              "Escape closes " + what);
        check(pump_until(page_has_keys), what + " gives the page the keys back: " + focus_in(window));
    }

    // The tab overview.
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_backslash },
                    [] { return named("overview") != nullptr; }),
          "Shift+Ctrl+\\ shows the tab overview");
    pump_for(300ms);
    check(keys_then({ GDK_KEY_Escape },
                    [&] { return !browser.overview.get_untracked() && named("overview") == nullptr; }),
          "Escape closes the tab overview");
    check(pump_until(page_has_keys), "the overview gives the page the keys back: " + focus_in(window));

    note("focus done");
}

const bool registered = add_scenarios({
    { "window-keys", scenario_window_keys },
    { "focus-comes-back", scenario_focus_comes_back },
});

// ---- In the test

TEST(FocusedWindow, SettingsAndAboutCloseOnTheirKeysAndLeaveTheBrowsersTabs)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "<h1>Page A</h1>"); });
    auto profile = fresh_profile("window-keys");
    auto run = launch("window-keys", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_TRUE(run.has("NOTE window keys done")) << run.text();
}

TEST(FocusedWindow, TheFocusComesBackWhenABarASheetOrAWindowCloses)
{
    Server server;
    server.route("/keys.html", [](const std::string&, SoupServerMessage*) {
        return page("Keys", "<p>a key for the find bar</p><p id=heard></p>", Heading::Title, Background::Pale,
                    "<script>addEventListener('keydown', e => { document.getElementById('heard').textContent = e.key; "
                    "});</script>");
    });
    auto profile = fresh_profile("focus-comes-back");
    auto run = launch("focus-comes-back", profile, { { "VELTO_START_URL", server.url("/keys.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_TRUE(run.has("NOTE focus done")) << run.text();
}

} // namespace
