// The browser's preferences window as a new user meets it: opened from the
// browser's own start-up, its groups in order with About at the top, the
// search engine chosen there reaching the open window's address field, the
// privacy group and its filter-lists page, and the settings window turning
// German with the language choice.

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_localization/lookup.hpp>
#include <zub_piece_settings/install.hpp>
#include <zub_piece_settings/installed.hpp>
#include <zub_piece_settings/general.hpp>
#include <zub_reactive/scope.hpp>
#include <zubapp/settings.hpp>

#include "app.hpp"
#include "browser.hpp"
#include "display.hpp"
#include "environment.hpp"

namespace {

using namespace std::chrono_literals;
using browser_gui::await_page;
using browser_gui::check;
using browser_gui::note;
using webkitgtk_test::pump_for;
using webkitgtk_test::pump_until;
using webkitgtk_test::Served;
using webkitgtk_test::Server;

// ---- In the browser process

void save_screen(const std::string& name) { browser_gui::save_screenshot(std::string(ZUBAPP_SHOT_DIR) + "/" + name + ".png"); }

// The window holding the settings' group navigation, once one is shown.
GtkWindow* settings_window()
{
    GtkWidget* nav = browser_gui::named("prefs_nav");
    GtkRoot* root = nav ? gtk_widget_get_root(nav) : nullptr;
    return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

// The browser's own window: the one without the settings.
GtkWindow* browser_window()
{
    GtkWindow* found = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
        auto* top = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        if (GTK_IS_APPLICATION_WINDOW(top) && gtk_widget_get_mapped(top) && GTK_WINDOW(top) != settings_window())
            found = GTK_WINDOW(top);
        g_object_unref(top);
    }
    return found;
}

void each_label(GtkWidget* w, const std::function<void(GtkWidget*, const std::string&)>& seen)
{
    if (!gtk_widget_get_mapped(w))
        return;
    if (GTK_IS_LABEL(w))
        seen(w, zub_localization::strip_isolates(gtk_label_get_text(GTK_LABEL(w))));
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        each_label(c, seen);
}

// Whether a window of the settings (the preferences or a sub-page's) shows a label with exactly this text.
bool shows(const std::string& text)
{
    bool found = false;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
        auto* top = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        if (GTK_IS_WINDOW(top) && GTK_WINDOW(top) != browser_window())
            each_label(top, [&](GtkWidget*, const std::string& t) { found = found || t == text; });
        g_object_unref(top);
    }
    return found;
}

// The labels that carry one of the texts, in the window's order (top to bottom in a column).
std::string in_order(const std::vector<std::string>& texts)
{
    GtkWindow* window = settings_window();
    std::string joined;
    if (window)
        each_label(GTK_WIDGET(window), [&](GtkWidget*, const std::string& t) {
            if (std::find(texts.begin(), texts.end(), t) != texts.end())
                joined += (joined.empty() ? "" : " | ") + t;
        });
    return joined;
}

void select(const std::string& group)
{
    if (auto settings = zub_piece_settings::installed())
        settings->selected.set(group);
}

// The placeholder of the address field in the browser window.
std::string address_placeholder()
{
    GtkWidget* field = browser_gui::named("address");
    if (!field)
        field = browser_gui::find_widget([](GtkWidget* w) { return GTK_IS_TEXT(w); }, GTK_WIDGET(browser_window()));
    if (!field)
        return "";
    GtkWidget* text = GTK_IS_TEXT(field) ? field : browser_gui::find_widget([](GtkWidget* w) { return GTK_IS_TEXT(w); }, field);
    const char* shown = text ? gtk_text_get_placeholder_text(GTK_TEXT(text)) : nullptr;
    return shown ? zub_localization::strip_isolates(shown) : "";
}

void scenario_settings()
{
    await_page("Page A", "the start address loads");
    // What Preferences…, Velto ▸ Settings… and the More menu's Settings call.
    check(zub_piece_settings::open(), "the settings are installed and open");
    check(pump_until([] { return settings_window() != nullptr && shows("General"); }), "the preferences window shows");
    pump_for(300ms);
    note("groups " + in_order({ "General", "Search", "Browsing", "Privacy" }));
    save_screen("settings-general");

    select("search");
    check(pump_until([] { return shows("Search engine"); }), "the search group shows");
    save_screen("settings-search");
    // Picking Kagi, as the engine menu does, reaches the open window at once.
    zubapp::settings::SEARCH_ENGINE.signal().set("kagi");
    check(pump_until([] { return address_placeholder().find("Kagi") != std::string::npos; }), "the address field names Kagi");
    note("placeholder " + address_placeholder());
    zubapp::settings::SEARCH_ENGINE.signal().set("custom");
    check(pump_until([] { return shows("Search address"); }), "custom shows the template row");
    zubapp::settings::CUSTOM_SEARCH.signal().set("https://www.x.org/s?q=%s");
    note("engine " + zubapp::settings::engine_name(zub_reactive::untrack([] { return zubapp::settings::engine(); })));
    save_screen("settings-search-custom");

    select("browsing");
    check(pump_until([] { return shows("Home page") && shows("Tabs"); }), "the browsing group shows");
    zubapp::settings::HOME_PAGE.signal().set("not an address");
    check(pump_until([] { return shows("This isn't a web address, so the start page shows."); }), "the home page row says it is not used");
    save_screen("settings-browsing");
    zubapp::settings::HOME_PAGE.signal().set("example.org");

    select("privacy");
    check(pump_until([] { return shows("Ads and Trackers") && shows("Clear History"); }), "the privacy group shows");
    note("privacy " + in_order({ "Blocking", "Filter Lists", "Update Lists Now", "Clear History", "Clear Website Data", "Delete All Bookmarks" }));
    save_screen("settings-privacy");

    GtkWidget* lists = nullptr;
    if (GtkWindow* window = settings_window())
        each_label(GTK_WIDGET(window), [&](GtkWidget* w, const std::string& t) {
            if (t == "Filter Lists" && !lists)
                lists = w;
        });
    check(lists != nullptr, "the Filter Lists row is there");
    check(lists && zub_toolkit_gtk::testing::click(lists, 20, 10), "Filter Lists can be clicked");
    check(pump_until([] { return shows("Regional Lists") && shows("Added Lists"); }), "the filter-lists page shows");
    pump_for(300ms);
    save_screen("settings-filter-lists");

    zub_piece_settings::LANGUAGE.signal().set("de");
    check(pump_until([] { return shows("Allgemein") || shows("Datenschutz"); }), "the settings window turns German");
    pump_for(300ms);
    save_screen("settings-german");
}

// A button titled so, outside the settings window (the confirmation's).
GtkWidget* confirming(const std::string& title)
{
    GtkWidget* found = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
        auto* top = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        if (GTK_IS_WINDOW(top) && GTK_WINDOW(top) != settings_window() && GTK_WINDOW(top) != browser_window())
            found = browser_gui::button_titled(title, top);
        g_object_unref(top);
    }
    return found;
}

void scenario_clear()
{
    await_page("Page A", "the start address loads");
    // The visit reaches the library's database on its worker.
    pump_for(1500ms);
    check(zub_piece_settings::open_at("privacy"), "the settings open at the privacy group");
    check(pump_until([] { return shows("Clear History"); }), "the privacy group shows");
    GtkWidget* row = settings_window() ? browser_gui::button_titled("Clear History", GTK_WIDGET(settings_window())) : nullptr;
    check(row != nullptr, "Clear History is a button");
    if (row)
        gtk_widget_activate(row);
    check(pump_until([] { return confirming("Clear History") != nullptr; }), "Clear History asks first");
    save_screen("settings-clear-history-confirm");
    GtkWidget* confirm = confirming("Clear History");
    check(confirm != nullptr, "the confirmation has its button");
    if (confirm)
        gtk_widget_activate(confirm);
    pump_for(1500ms);
}

const bool registered = [] {
    browser_gui::scenarios()["browser_settings"] = scenario_settings;
    browser_gui::scenarios()["browser_settings_clear"] = scenario_clear;
    return true;
}();

// ---- In the test

void serve_page_a(Server& server)
{
    server.route("/a.html", [](const std::string&, SoupServerMessage*) {
        return Served { 200, "text/html", "<html><head><title>Page A</title></head><body><h1>Velto test page A</h1></body></html>", {} };
    });
}

TEST(BrowserSettings, ThePreferencesWindowShowsTheBrowsersGroupsAndTheirChoicesApplyAtOnce)
{
    Server server;
    serve_page_a(server);
    auto profile = browser_gui::fresh_profile("browser-settings");
    auto run = browser_gui::launch("browser_settings", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE groups "), "General | Search | Browsing | Privacy") << run.text();
    EXPECT_NE(run.line_after("NOTE placeholder ").find("Kagi"), std::string::npos);
    EXPECT_EQ(run.line_after("NOTE engine "), "x.org");
    EXPECT_EQ(run.line_after("NOTE privacy "), "Blocking | Filter Lists | Update Lists Now | Clear History | Clear Website Data | Delete All Bookmarks");
}

TEST(BrowserSettings, ClearHistoryAsksThenEmptiesTheHistory)
{
    Server server;
    serve_page_a(server);
    auto profile = browser_gui::fresh_profile("browser-settings-clear");
    // A first run leaves one visit behind.
    auto first = browser_gui::launch("visit", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(first.failed()) << first.text();
    auto db = browser_gui::find_file(profile.root, "library.db");
    ASSERT_TRUE(db);
    ASSERT_EQ(browser_gui::query(*db, "SELECT COUNT(*) FROM history"), (std::vector<std::string> { "1" }));

    auto run = browser_gui::launch("browser_settings_clear", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(browser_gui::query(*db, "SELECT COUNT(*) FROM history"), (std::vector<std::string> { "0" }));
}

} // namespace
