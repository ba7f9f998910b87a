// The browser's preferences window as a new user meets it: opened from the
// browser's own start-up, its groups in order with About at the top, the
// search engine chosen there reaching the open window's address field, the
// privacy group and its filter-lists page, and the settings window turning
// German with the language choice.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <velto_adblock/adblock.hpp>
#include <velto_adblock/catalog.hpp>
#include <velto_adblock/prefs.hpp>
#include <velto_model/address.hpp>
#include <zub_base/env.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_part_http/test_certificates.hpp>
#include <zub_piece_settings/general.hpp>
#include <zub_piece_settings/install.hpp>
#include <zub_piece_settings/installed.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_piece_webview/testing/environment.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>
#include <zubapp/adblock.hpp>
#include <zubapp/settings.hpp>
#include <zubapp/testing/browser.hpp>
#include <zubapp/testing/widgets.hpp>

#include "adblock/page.hpp"

namespace {

using namespace std::chrono_literals;
using namespace browser_gui;

// ---- In the browser process

// The window holding the settings' group navigation, once one is shown.
GtkWindow* settings_window()
{
    GtkWidget* nav = named("prefs_nav");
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
std::string in_order(const std::vector<std::string>& texts, GtkWidget* within = nullptr)
{
    GtkWidget* window = within ? within : GTK_WIDGET(settings_window());
    std::string joined;
    if (window)
        each_label(window, [&](GtkWidget*, const std::string& t) {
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
    GtkWidget* field = named("address");
    if (!field)
        field = find_widget([](GtkWidget* w) { return GTK_IS_TEXT(w); }, GTK_WIDGET(browser_window()));
    if (!field)
        return "";
    GtkWidget* text = GTK_IS_TEXT(field) ? field : find_widget([](GtkWidget* w) { return GTK_IS_TEXT(w); }, field);
    const char* shown = text ? gtk_text_get_placeholder_text(GTK_TEXT(text)) : nullptr;
    return shown ? zub_localization::strip_isolates(shown) : "";
}

// The shown window with exactly this title.
GtkWindow* window_titled(const std::string& title)
{
    GtkWindow* found = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
        auto* top = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
        const char* shown = gtk_window_get_title(top);
        if (gtk_widget_get_mapped(GTK_WIDGET(top)) && shown && title == zub_localization::strip_isolates(shown))
            found = top;
        g_object_unref(top);
    }
    return found;
}

bool has_tooltip(GtkWidget* within, const std::string& tip)
{
    return find_widget(
               [&](GtkWidget* w) {
                   const char* shown = gtk_widget_get_tooltip_text(w);
                   return shown && zub_localization::strip_isolates(shown) == tip;
               },
               within)
        != nullptr;
}

// The zoom the engine shows the current tab's page at, in percent.
long engine_zoom()
{
    GtkWidget* view = find_widget(
        [](GtkWidget* w) { return WEBKIT_IS_WEB_VIEW(w) && gtk_widget_get_opacity(gtk_widget_get_parent(w)) > 0; });
    return view ? std::lround(webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view)) * 100) : 0;
}

// Clicks the label with the text in the settings window, as a person taps its row.
bool tap_row(const std::string& text)
{
    GtkWidget* found = nullptr;
    if (GtkWindow* window = settings_window())
        each_label(GTK_WIDGET(window), [&](GtkWidget* w, const std::string& t) {
            if (t == text && !found)
                found = w;
        });
    return found && zub_toolkit_gtk::testing::wait_for_frame(found) && zub_toolkit_gtk::testing::click(found, 20, 10);
}

// The right edge, in the settings window, of its first widget that matches; -1 when none does.
long right_edge(const std::function<bool(GtkWidget*)>& match)
{
    GtkWindow* window = settings_window();
    GtkWidget* found = window ? find_widget(match, GTK_WIDGET(window)) : nullptr;
    graphene_rect_t bounds;
    if (!found || !gtk_widget_compute_bounds(found, GTK_WIDGET(window), &bounds))
        return -1;
    return std::lround(bounds.origin.x + bounds.size.width);
}

void scenario_settings()
{
    await_page("Page A", "the start address loads");
    // What Preferences…, Velto ▸ Settings… and the More menu's Settings call.
    check(zub_piece_settings::open(), "the settings are installed and open");
    check(pump_until([] { return settings_window() != nullptr && shows("General"); }), "the preferences window shows");
    pump_for(300ms);
    // The sidebar's groups; the header shows the one chosen as the window's title.
    note("groups " + in_order({ "General", "Search", "Browsing", "Privacy" }, named("prefs_nav")));
    if (GtkWindow* window = settings_window())
        note(std::string("header ") + in_order({ "General" }, gtk_window_get_titlebar(window)));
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
    pump_for(300ms);
    // The address field ends where the switches below it end, inside the card.
    note("field end " + std::to_string(right_edge([](GtkWidget* w) { return GTK_IS_ENTRY(w) || GTK_IS_TEXT(w); })) + " switch end "
         + std::to_string(right_edge([](GtkWidget* w) { return GTK_IS_SWITCH(w); })));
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

    check(tap_row("Filter Lists"), "the Filter Lists row is there and can be clicked");
    check(pump_until([] { return shows("Regional Lists") && shows("Added Lists"); }), "the filter-lists page shows");
    pump_for(300ms);
    save_screen("settings-filter-lists");

    zub_piece_settings::LANGUAGE.signal().set("de");
    check(pump_until([] { return shows("Allgemein") || shows("Datenschutz"); }), "the settings window turns German");
    pump_for(300ms);
    save_screen("settings-german");

    // The sub-page's own window, the browser window's drawn menu bar and its chrome turn German at once too.
    check(pump_until([] { return window_titled("Filterlisten") != nullptr; }), "the Filter Lists window takes its German title");
    // The level's name, in the headline of the lists and on the level's picker.
    check(pump_until([] { return shows("Aus") && !shows("Off"); }), "the blocking level is named in German");
    GtkWidget* browser = GTK_WIDGET(browser_window());
    auto drawn = [browser] { return zub_toolkit_gtk::testing::drawn_menu_bar(browser); };
    check(pump_until([&] { return drawn().size() > 1 && drawn()[1] == "Ablage"; }), "the browser window draws the German menu bar: " + joined(drawn()));
    note("german menu bar " + joined(drawn()));
    for (const char* tip : { "Startseite", "Neuer Tab" })
        check(pump_until([&] { return has_tooltip(browser, tip); }), std::string("the chrome shows ") + tip);
    note("german placeholder " + address_placeholder());
    // Closed, the settings windows leave the browser window in sight.
    for (const char* title : { "Filterlisten", "Datenschutz" })
        if (GtkWindow* window = window_titled(title))
            gtk_window_close(window);
    check(pump_until([] { return window_titled("Filterlisten") == nullptr && settings_window() == nullptr; }), "the settings windows close");
    pump_for(300ms);
    save_screen("browser-german");
}

// A button titled so, outside the settings window (the confirmation's).
GtkWidget* confirming(const std::string& title)
{
    GtkWidget* found = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
        auto* top = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        if (GTK_IS_WINDOW(top) && GTK_WINDOW(top) != settings_window() && GTK_WINDOW(top) != browser_window())
            found = button_titled(title, top);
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
    GtkWidget* row = settings_window() ? button_titled("Clear History", GTK_WIDGET(settings_window())) : nullptr;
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

// The first run: the site's zoom from Ctrl+plus, and the choices for the next start.
void scenario_restart_first()
{
    await_page("Page A", "the start address loads");
    auto tab = *running_browser()->current_untracked();
    check(zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Control_L, GDK_KEY_equal }) && pump_until([&] { return tab.zoom.get_untracked() > 100; }),
          "Ctrl+plus zooms the page in");
    check(pump_until([&] { return engine_zoom() == tab.zoom.get_untracked(); }), "the engine shows the page at that zoom");
    note("zoomed " + std::to_string(tab.zoom.get_untracked()));
    zubapp::settings::RESTORE_TABS.signal().set(false);
    zubapp::settings::HOME_PAGE.signal().set(env("VELTO_TEST_HOME"));
    zubapp::settings::PAGE_ZOOM.signal().set(125);
}

// The next start: the home page in place of the saved tab, at the site's zoom; a new tab of another site at the default zoom.
void scenario_restart_second()
{
    await_page("Home", "the home page opens");
    auto& browser = *running_browser();
    auto home = *browser.current_untracked();
    note("tabs " + std::to_string(zub_reactive::untrack([&] { return browser.tabs.tabs.get().size(); })));
    note("address " + home.url_untracked());
    // The site's zoom is read from the library after the tab opens: it is waited for, not the default before it.
    long site = std::stol(env("VELTO_TEST_ZOOM"));
    check(pump_until([&] { return home.zoom.get_untracked() == site && engine_zoom() == site; }, 20s), "the engine shows the site's zoom");
    note("site zoom " + std::to_string(home.zoom.get_untracked()) + " engine " + std::to_string(engine_zoom()));
    save_screen("settings-restart-home");

    browser.open(env("VELTO_TEST_OTHER"), zubapp::browser::Selection::Selected, zubapp::browser::Privacy::Normal, std::nullopt);
    await_page("Page B", "the new tab loads");
    auto other = *browser.current_untracked();
    check(pump_until([] { return engine_zoom() == 125; }), "the new tab shows at the default zoom");
    note("new tab zoom " + std::to_string(other.zoom.get_untracked()) + " engine " + std::to_string(engine_zoom()));
    save_screen("settings-default-zoom");
}

// Each identity chosen, then a page opened: the server reads what was sent.
void scenario_agent()
{
    await_page("Agent 0", "the first page loads");
    auto& browser = *running_browser();
    auto visit = [&](int n) {
        browser.open(env("VELTO_TEST_AGENT") + std::to_string(n), zubapp::browser::Selection::Selected, zubapp::browser::Privacy::Normal, std::nullopt);
        await_page("Agent " + std::to_string(n), "page " + std::to_string(n) + " loads");
    };
    zubapp::settings::USER_AGENT.signal().set("firefox-windows");
    visit(1);
    zubapp::settings::USER_AGENT_CUSTOM.signal().set("  Velto-Test/1.0 (custom)  ");
    zubapp::settings::USER_AGENT.signal().set("custom");
    visit(2);
    // A control character would split the header: the default identity goes instead.
    zubapp::settings::USER_AGENT_CUSTOM.signal().set("Velto-Test/1.0\x01 (split)");
    visit(3);
}

// Strong chosen in the privacy group while a page with ads is open: the
// group offers to reload it, and the reloaded page is blocked.
void scenario_strong()
{
    await_page("Page B", "the page with ads loads");
    auto tab = *running_browser()->current_untracked();
    pump_for(500ms);
    note("blocked before " + std::to_string(tab.blocked.get_untracked()));
    check(zub_piece_settings::open_at("privacy"), "the settings open at the privacy group");
    check(pump_until([] { return shows("Blocking"); }), "the privacy group shows");
    // What the level's picker writes.
    velto_adblock::prefs::LEVEL.signal().set("strong");
    GtkWidget* reload = nullptr;
    check(pump_until([&] { return (reload = button_titled("Reload Page", GTK_WIDGET(settings_window()))) != nullptr; },
                     60s),
          "the privacy group offers to reload the open page");
    pump_for(300ms);
    save_screen("settings-strong-reload");
    if (!reload)
        return;
    auto loads = tab.navigations.get_untracked();
    g_signal_emit_by_name(reload, "clicked");
    check(pump_until([&] { return tab.navigations.get_untracked() > loads && !tab.page.get_untracked().loading; }, 30s), "the page loads again");
    check(pump_until([&] { return tab.blocked.get_untracked() >= 2; }, 20s), "the reloaded page has its scripts blocked");
    note("blocked after " + std::to_string(tab.blocked.get_untracked()));
    note("reload offered " + std::to_string(zub_reactive::untrack([] { return zubapp::adblock::reload_offered(); })));
}

// A list added on the filter-lists page by its https address.
void scenario_add_list()
{
    await_page("Page A", "the start address loads");
    check(zub_piece_settings::open_at("privacy"), "the settings open at the privacy group");
    check(pump_until([] { return shows("Filter Lists"); }), "the privacy group shows");
    check(tap_row("Filter Lists"), "Filter Lists can be clicked");
    check(pump_until([] { return shows("Added Lists"); }), "the filter-lists page shows");
    int switches = 0;
    find_widget([&](GtkWidget* w) {
        switches += std::string_view(gtk_widget_get_name(w)).starts_with("filter_list:");
        return false;
    });
    note("switches " + std::to_string(switches));

    GtkWidget* field = named("add_list_url");
    GtkWidget* text = field ? find_widget([](GtkWidget* w) { return GTK_IS_EDITABLE(w); }, field) : nullptr;
    check(text != nullptr, "the add form has its address field");
    if (!text)
        return;
    gtk_editable_set_text(GTK_EDITABLE(text), env("VELTO_TEST_LIST").c_str());
    GtkWidget* add = named("add_list");
    check(pump_until([&] { return add && gtk_widget_is_sensitive(add); }), "Add is offered once an address is typed");
    if (add)
        g_signal_emit_by_name(add, "clicked");
    auto added = [] { return zub_reactive::untrack([] { return zubapp::adblock::add_state(); }); };
    check(pump_until([&] { return !std::holds_alternative<zubapp::adblock::AddState::Checking>(added().value)
                                  && !std::holds_alternative<zubapp::adblock::AddState::Idle>(added().value); }, 60s),
          "the list is checked");
    zubapp::adblock::AddState outcome = added();
    if (auto* done = std::get_if<zubapp::adblock::AddState::Added>(&outcome.value))
        note("added " + done->title + " | " + std::to_string(done->rules) + " rules");
    else if (auto* failed = std::get_if<zubapp::adblock::AddState::Failed>(&outcome.value))
        check(false, "the list is refused: " + failed->error);
    check(pump_until([] { return shows("Velto Test List"); }), "the added list shows on the page");
    // Scrolled to the end, where the added lists are.
    if (GtkWindow* lists = window_titled("Filter Lists"))
        if (GtkWidget* scroller
            = find_widget([](GtkWidget* w) { return GTK_IS_SCROLLED_WINDOW(w); }, GTK_WIDGET(lists))) {
            GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
            gtk_adjustment_set_value(v, gtk_adjustment_get_upper(v));
        }
    pump_for(300ms);
    save_screen("settings-filter-list-added");
}

const bool registered = add_scenarios({
    { "browser_settings", scenario_settings },
    { "browser_settings_clear", scenario_clear },
    { "settings_restart_first", scenario_restart_first },
    { "settings_restart_second", scenario_restart_second },
    { "settings_agent", scenario_agent },
    { "settings_strong", scenario_strong },
    { "settings_add_list", scenario_add_list },
});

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
    auto profile = fresh_profile("browser-settings");
    auto run = launch("browser_settings", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE groups "), "General | Search | Browsing | Privacy") << run.text();
    EXPECT_EQ(run.line_after("NOTE header "), "General") << "the header carries the window's title\n" << run.text();
    EXPECT_NE(run.line_after("NOTE placeholder ").find("Kagi"), std::string::npos);
    EXPECT_EQ(run.line_after("NOTE engine "), "x.org");
    std::string ends = run.line_after("NOTE field end ");
    auto at = ends.find(" switch end ");
    ASSERT_NE(at, std::string::npos) << ends;
    EXPECT_GT(std::stol(ends.substr(0, at)), 0) << ends;
    EXPECT_LE(std::stol(ends.substr(0, at)), std::stol(ends.substr(at + 12))) << "the search address field stays inside its card: " << ends;
    EXPECT_EQ(run.line_after("NOTE privacy "), "Blocking | Filter Lists | Update Lists Now | Clear History | Clear Website Data | Delete All Bookmarks");
    EXPECT_TRUE(run.line_after("NOTE german menu bar ").starts_with("Velto | Ablage | Bearbeiten | Darstellung | Verlauf | Lesezeichen | Tabs"))
        << run.line_after("NOTE german menu bar ");
    EXPECT_EQ(run.line_after("NOTE german placeholder ").find("Kagi"), std::string::npos) << "the engine is custom by then";
}

Served titled(const std::string& title)
{
    return Served { 200, "text/html",
                    "<html><head><title>" + title + "</title></head><body style='background:#fdf2d0;font:20px sans-serif'><h1>" + title
                        + "</h1></body></html>",
                    {} };
}

long asked(const Server& server, const std::string& path) { return std::count(server.requests.begin(), server.requests.end(), path); }

TEST(BrowserSettings, TheHomePageOpensInPlaceOfTheSavedTabAndTheZoomsAreKept)
{
    Server server;
    for (auto [path, title] : { std::pair { "/a.html", "Page A" }, { "/home.html", "Home" }, { "/b.html", "Page B" } })
        server.route(path, [title](const std::string&, SoupServerMessage*) { return titled(title); });
    auto profile = fresh_profile("settings-restart");
    auto first
        = launch("settings_restart_first", profile,
                 { { "VELTO_START_URL", server.url("/a.html") }, { "VELTO_TEST_HOME", server.url("/home.html") } });
    ASSERT_FALSE(first.failed()) << first.text();
    std::string zoomed = first.line_after("NOTE zoomed ");
    EXPECT_GT(std::stol(zoomed), 100) << first.text();

    // Another site, which has no zoom of its own.
    std::string other = server.url("/b.html");
    other.replace(other.find("127.0.0.1"), 9, "localhost");
    auto second
        = launch("settings_restart_second", profile, { { "VELTO_TEST_OTHER", other }, { "VELTO_TEST_ZOOM", zoomed } });
    ASSERT_FALSE(second.failed()) << second.text();
    EXPECT_EQ(second.line_after("NOTE tabs "), "1");
    EXPECT_EQ(second.line_after("NOTE address "), server.url("/home.html")) << "the home page, not the saved tab";
    EXPECT_EQ(asked(server, "/a.html"), 1) << "the saved tab is not loaded again";
    EXPECT_EQ(second.line_after("NOTE site zoom "), zoomed + " engine " + zoomed) << "the site's zoom survives the restart";
    EXPECT_EQ(second.line_after("NOTE new tab zoom "), "125 engine 125") << "a new tab takes the default zoom";
}

TEST(BrowserSettings, TheChosenUserAgentReachesTheServer)
{
    Server server;
    std::map<std::string, std::string> agents;
    for (int n = 0; n < 4; ++n)
        server.route("/agent-" + std::to_string(n), [&agents, n](const std::string&, SoupServerMessage* message) {
            const char* sent = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "User-Agent");
            agents[std::to_string(n)] = sent ? sent : "‹none›";
            return titled("Agent " + std::to_string(n));
        });
    auto profile = fresh_profile("settings-agent");
    auto run = launch("settings_agent", profile,
                      { { "VELTO_START_URL", server.url("/agent-0") }, { "VELTO_TEST_AGENT", server.url("/agent-") } });
    ASSERT_FALSE(run.failed()) << run.text();
    auto presets = velto_model::address::user_agent_presets();
    auto firefox = std::find_if(presets.begin(), presets.end(), [](const auto& p) { return p.label == "Firefox (Windows)"; });
    ASSERT_NE(firefox, presets.end());
    EXPECT_EQ(agents["1"], firefox->agent);
    EXPECT_EQ(agents["2"], "Velto-Test/1.0 (custom)") << "the custom text, trimmed";
    EXPECT_FALSE(agents["0"].empty());
    EXPECT_EQ(agents["3"], agents["0"]) << "a control character sends the default identity";
}

TEST(BrowserSettings, StrongBlockingChosenInThePrivacyGroupReachesTheOpenPage)
{
    Server server;
    std::string page = serve_ad_page(server);
    auto profile = fresh_profile("settings-strong");
    ASSERT_TRUE(write_fresh_lists(profile, velto_adblock::Level::strong(), AD_RULES));
    auto run = launch("settings_strong", profile, { { "VELTO_START_URL", page } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE blocked before "), "0") << "nothing is blocked while blocking is off";
    EXPECT_GE(std::stol(run.line_after("NOTE blocked after ")), 2) << run.text();
    EXPECT_EQ(asked(server, "/b.html"), 2) << "the page loaded, then reloaded";
    EXPECT_EQ(asked(server, "/tracker1.js"), 1) << "only the first load, before the level changed, asked for the script";
    EXPECT_EQ(run.line_after("NOTE reload offered "), "0") << "the offer goes once taken";
}

TEST(BrowserSettings, AListAddedByItsHttpsAddressIsDownloadedAndCounted)
{
    const auto& certificates = zub_part_http::testing::TestCertificates::shared();
    ASSERT_TRUE(certificates.is_ok()) << certificates.error();
    GError* error = nullptr;
    GTlsCertificate* certificate
        = g_tls_certificate_new_from_pem((certificates.value().server_pem + certificates.value().server_key_pem).c_str(), -1, &error);
    ASSERT_NE(certificate, nullptr) << error->message;
    Server lists(certificate);
    g_object_unref(certificate);
    lists.route("/velto-test.txt", [](const std::string&, SoupServerMessage*) {
        return Served { 200, "text/plain", "! Title: Velto Test List\n||ads.example^\n/banner-ad.png\n##.sponsored\n", {} };
    });
    Server server;
    serve_page_a(server);
    auto profile = fresh_profile("settings-add-list");
    std::string authority = profile.dir("authority.pem");
    std::ofstream(authority) << certificates.value().authority_pem;
    std::string address = lists.url("/velto-test.txt");
    ASSERT_TRUE(address.starts_with("https://127.0.0.1:")) << address;
    auto run = launch("settings_add_list", profile,
                      { { "VELTO_START_URL", server.url("/a.html") },
                        { "VELTO_TEST_LIST", address },
                        { "VELTO_TEST_TRUST", authority } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_GE(std::stoul(run.line_after("NOTE switches ")), velto_adblock::catalog().size()) << "every built-in list has its switch";
    EXPECT_EQ(run.line_after("NOTE added "), "Velto Test List | 3 rules");
    EXPECT_GE(asked(lists, "/velto-test.txt"), 1);
    auto prefs = find_file(profile.root, "preferences.json");
    ASSERT_TRUE(prefs);
    EXPECT_NE(read_text(*prefs).find(address), std::string::npos) << "the list is kept";
}

TEST(BrowserSettings, ClearHistoryAsksThenEmptiesTheHistory)
{
    Server server;
    serve_page_a(server);
    auto profile = fresh_profile("browser-settings-clear");
    // A first run leaves one visit behind.
    auto first = launch("visit", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(first.failed()) << first.text();
    auto db = find_file(profile.root, "library.db");
    ASSERT_TRUE(db);
    ASSERT_EQ(query(*db, "SELECT COUNT(*) FROM history"), (std::vector<std::string> { "1" }));

    auto run = launch("browser_settings_clear", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(query(*db, "SELECT COUNT(*) FROM history"), (std::vector<std::string> { "0" }));
}

} // namespace
