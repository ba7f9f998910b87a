// Keys of Linux browsers that run a command of their own beside a menu entry
// (reload from origin, the next and previous match, the downloads, F6 between
// the address field and the page, Escape to stop from the page) and a middle
// click on a tab chip, each sent through the display server.

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/env.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_piece_webview/testing/environment.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zubapp/library.hpp>
#include <zubapp/testing/browser.hpp>
#include <zubapp/testing/widgets.hpp>

namespace {

using namespace std::chrono_literals;
using namespace browser_gui;

// ---- In the browser process

// A chord of two or three keys, modifiers first.
bool press_chord(const std::vector<unsigned long>& keys)
{
    return keys.size() == 2 ? zub_toolkit_gtk::testing::press_keys({ keys[0], keys[1] })
                            : zub_toolkit_gtk::testing::press_keys({ keys[0], keys[1], keys[2] });
}

void scenario_further_keys()
{
    await_page("Counted", "the counting page loads");
    Browser browser = *running_browser();
    Tab tab = browser.current_untracked().value();
    auto served = [&] { return page_value(tab, "document.getElementById('n').textContent"); };
    std::string before;
    // Keys reach a window only once the display has given it the keyboard.
    check(pump_until([] { return gtk_window_is_active(main_window()); }), "the window has the keyboard");
    // Reload never stops a load: the keys are pressed on a page that has finished loading, as a person sees it.
    check(pump_until([&] { return !tab.progress.get_untracked().loading && (before = served()) != "‹error›"; }),
          "the page counts its loads and has loaded");

    // Reload from origin, by both its keys.
    struct Reload {
        std::vector<unsigned long> keys;
        const char* what;
    };
    const Reload reloads[] = {
        { { GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_r }, "Shift+Ctrl+R reloads from the origin" },
        { { GDK_KEY_Shift_L, GDK_KEY_F5 }, "Shift+F5 reloads from the origin" },
    };
    for (const Reload& step : reloads) {
        std::string after;
        bool sent = press_chord(step.keys);
        check(sent
                  && pump_until(
                      [&] {
                          return !tab.progress.get_untracked().loading && (after = served()) != before
                              && after != "‹error›";
                      },
                      10s),
              step.what);
        note(std::string("load ") + after);
        before = after;
    }

    // The downloads pane.
    browser.library_pane.set(std::nullopt);
    pump_for(200ms);
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_y },
                    [&] {
                        return browser.library_pane.get_untracked()
                            == zubapp::library::Pane(zubapp::library::Pane::Downloads);
                    }),
          "Shift+Ctrl+Y shows the downloads");
    browser.library_pane.set(std::nullopt);
    pump_for(300ms);

    // The next and previous match: the first Ctrl+G opens the bar.
    browser.load_in_current(env("VELTO_TEST_MATCHES"), true);
    await_page("Matches", "the page with three matches loads");
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_g }, [&] { return tab.finding.get_untracked(); }),
          "Ctrl+G with no search opens the find bar");
    tab.find_query.set("match");
    using Matches = std::pair<std::uint32_t, std::uint32_t>;
    check(pump_until(
              [&] {
                  return tab.find_matches.get_untracked() == Matches { 1, 3 };
              },
              10s),
          "the search finds three");
    struct Find {
        std::vector<unsigned long> keys;
        std::uint32_t current;
        const char* what;
    };
    const Find finds[] = {
        { { GDK_KEY_Control_L, GDK_KEY_g }, 2, "Ctrl+G goes to the next match" },
        { { GDK_KEY_Control_L, GDK_KEY_g }, 3, "and again to the last" },
        { { GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_g }, 2, "Shift+Ctrl+G goes to the previous match" },
    };
    for (const Find& step : finds) {
        bool sent = press_chord(step.keys);
        check(sent
                  && pump_until(
                      [&] {
                          return tab.find_matches.get_untracked() == Matches { step.current, 3 };
                      },
                      10s),
              step.what);
    }
    tab.finding.set(false);
    pump_for(300ms);

    // F6 between the address field and the page, back and forth; Ctrl+L only ever to the field.
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_l }, [&] { return holds_focus(named("address")); }),
          "Ctrl+L goes to the field");
    for (int round = 0; round < 2; ++round) {
        check(keys_then({ GDK_KEY_F6 },
                        [&] {
                            return !browser.omnibox.editing.get_untracked()
                                && holds_focus(GTK_WIDGET(shown_web_view()));
                        }),
              "F6 from the address field goes to the page");
        check(keys_then({ GDK_KEY_F6 },
                        [&] { return browser.omnibox.editing.get_untracked() && holds_focus(named("address")); }),
              "F6 from the page goes back to the address field");
    }
    zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Control_L, GDK_KEY_l });
    pump_for(500ms);
    check(browser.omnibox.editing.get_untracked() && holds_focus(named("address")), "Ctrl+L in the field stays there");

    // Escape stops a load from the page, and only from there. The page's
    // picture never comes, so the page loads until it is stopped.
    auto loading = [&] { return tab.progress.get_untracked().loading; };
    browser.load_in_current(env("VELTO_TEST_SLOW"), true);
    check(pump_until([&] { return tab.title.get_untracked() == "Slow" && loading(); }, 30s),
          "the slow page shows, still loading");
    check(holds_focus(named("address")), "the address field still has the keys");
    zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Escape });
    pump_for(500ms);
    check(loading(), "Escape in the address field leaves the load alone");
    // Escape may have left the field for the page already; else F6 goes there.
    for (int tries = 0; tries < 2 && !holds_focus(GTK_WIDGET(shown_web_view())); ++tries)
        keys_then({ GDK_KEY_F6 }, [] { return holds_focus(GTK_WIDGET(shown_web_view())); });
    check(holds_focus(GTK_WIDGET(shown_web_view())) && loading(), "the page has the keys, still loading");
    check(keys_then({ GDK_KEY_Escape }, [&] { return !loading() && !webkit_web_view_is_loading(shown_web_view()); }),
          "Escape on the page stops the load");

    // A middle click on a chip closes its tab, selected or not.
    using zubapp::browser::TabKey;
    auto chip_of = [](TabKey id) { return named("tab:" + std::to_string(id)); };
    TabKey first = browser.tabs.selected.get_untracked().value_or(0);
    browser.new_tab(zubapp::browser::Privacy::Normal);
    browser.new_tab(zubapp::browser::Privacy::Normal);
    std::vector<TabKey> ids;
    check(pump_until(
              [&] {
                  ids = browser.tabs.ids();
                  if (ids.size() != 3)
                      return false;
                  for (TabKey id : ids) {
                      GtkWidget* chip = chip_of(id);
                      if (!chip || !gtk_widget_get_mapped(chip) || gtk_widget_get_width(chip) == 0)
                          return false;
                  }
                  return true;
              },
              10s),
          "three tabs show three chips");
    if (ids.size() != 3)
        return;
    save_screen("further-keys-three-chips");
    auto middle_click = [&](TabKey id) {
        pump_for(300ms); // past the double-click time
        GtkWidget* chip = chip_of(id);
        return chip
            && zub_toolkit_gtk::testing::click(chip, gtk_widget_get_width(chip) / 2.0,
                                               gtk_widget_get_height(chip) / 2.0, 0ms, 2);
    };
    struct Close {
        TabKey id;
        std::size_t left;
        std::optional<TabKey> selected_after; // the selection stays where it was
        const char* what;
    };
    TabKey selected = browser.tabs.selected.get_untracked().value_or(0);
    check(selected != first, "the last new tab is selected");
    const Close closes[] = {
        { first, 2, selected, "a middle click on a chip in the background closes its tab" },
        { selected, 1, std::nullopt, "a middle click on the selected chip closes it" },
    };
    for (const Close& step : closes) {
        check(middle_click(step.id)
                  && pump_until(
                      [&] {
                          auto now = browser.tabs.ids();
                          return std::find(now.begin(), now.end(), step.id) == now.end();
                      },
                      10s),
              step.what);
        pump_for(300ms);
        check(browser.tabs.ids().size() == step.left, std::string(step.what) + ", and only that one");
        if (step.selected_after)
            check(browser.tabs.selected.get_untracked() == *step.selected_after,
                  std::string(step.what) + ", and selects nothing");
    }
    note("keys done");
}

// The selection of the field's text as a person sees it, "start-end" in characters.
std::string selection_of(GtkWidget* field)
{
    GtkWidget* text = field ? find_widget([](GtkWidget* c) { return GTK_IS_EDITABLE(c); }, field) : nullptr;
    int start = 0;
    int end = 0;
    if (!text)
        return "‹none›";
    if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(text), &start, &end))
        start = end = gtk_editable_get_position(GTK_EDITABLE(text));
    return std::to_string(start) + "-" + std::to_string(end);
}

// Ctrl+L in an address field that has the focus already selects the whole
// address again, so that the address typed next replaces it.
void scenario_location_selects()
{
    await_page("Page A", "the first page loads");
    Browser browser = *running_browser();
    check(pump_until([] { return gtk_window_is_active(main_window()); }), "the window has the keyboard");
    auto editing = [&] { return browser.omnibox.editing.get_untracked() && holds_focus(named("address")); };
    struct Route {
        const char* what;
        std::function<bool()> focus;
    };
    const Route routes[] = {
        { "a click into the field",
          [&] {
              GtkWidget* field = named("address");
              return field && zub_toolkit_gtk::testing::click(field, 40, gtk_widget_get_height(field) / 2.0)
                  && pump_until(editing);
          } },
        { "Ctrl+L",
          [&] {
              return keys_then({ GDK_KEY_Control_L, GDK_KEY_l }, editing);
          } },
    };
    const std::string pages[] = { env("VELTO_TEST_PAGE_B"), env("VELTO_TEST_PAGE_A") };
    const char* titles[] = { "Page B", "Page A" };
    for (std::size_t i = 0; i < std::size(routes); ++i) {
        std::string what = routes[i].what;
        check(routes[i].focus(), what + " focuses the address field");
        pump_for(300ms);
        // Home leaves the caret before the address, with nothing selected.
        check(keys_then({ GDK_KEY_Home }, [] { return selection_of(named("address")) == "0-0"; }),
              what + ", then Home: the caret is at the start");
        std::string whole = "0-" + std::to_string(g_utf8_strlen(text_of(named("address")).c_str(), -1));
        check(keys_then({ GDK_KEY_Control_L, GDK_KEY_l }, [&] { return selection_of(named("address")) == whole; }),
              what + ", Home, then Ctrl+L selects the whole address " + whole + ": " + selection_of(named("address")));
        std::string typed = pages[i].substr(pages[i].find("://") + 3);
        check(type_text(typed) && zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Return }),
              what + ": the address is typed");
        check(pump_until([&] { return browser.current_untracked()->title.get_untracked() == titles[i]; }, 20s),
              what + ": the typed address alone loads, " + titles[i]);
        // The page has the keys again; the next route starts from there.
        pump_for(300ms);
    }
    note("location selects done");
}

const bool registered = [] {
    scenarios()["further-keys"] = scenario_further_keys;
    scenarios()["location-selects"] = scenario_location_selects;
    return true;
}();

// ---- In the test

TEST(LinuxKeys, KeysBesideTheMenusRunTheirOwnCommands)
{
    Server server;
    std::mutex lock;
    std::vector<std::string> caching; // what each load of the counting page asked of caches
    server.route("/count.html", [&](const std::string&, SoupServerMessage* message) {
        SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
        const char* control = soup_message_headers_get_one(headers, "Cache-Control");
        const char* pragma = soup_message_headers_get_one(headers, "Pragma");
        std::lock_guard<std::mutex> held(lock);
        caching.push_back(std::string(control ? control : "") + "|" + (pragma ? pragma : ""));
        return Served { 200,
                        "text/html",
                        "<html><head><title>Counted</title></head><body><p id=n>" + std::to_string(caching.size())
                            + "</p></body></html>",
                        { { "Cache-Control", "max-age=3600" } } };
    });
    server.route("/matches.html", [](const std::string&, SoupServerMessage*) {
        return Served { 200,
                        "text/html",
                        "<html><head><title>Matches</title></head><body><p>match one</p><p>match two</p><p>match "
                        "three</p></body></html>",
                        {} };
    });
    server.route("/slow.html", [](const std::string&, SoupServerMessage*) {
        return Served { 200,
                        "text/html",
                        "<html><head><title>Slow</title></head><body><p>Loading</p><img src=/never.png></body></html>",
                        {} };
    });
    // The picture is held back for as long as the server runs.
    server.route("/never.png", [](const std::string&, SoupServerMessage* message) {
        soup_server_message_pause(message);
        return Served { 200, "image/png", "", {} };
    });
    auto profile = fresh_profile("further-keys");
    auto run = launch("further-keys", profile,
                      { { "VELTO_START_URL", server.url("/count.html") },
                        { "VELTO_TEST_MATCHES", server.url("/matches.html") },
                        { "VELTO_TEST_SLOW", server.url("/slow.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_TRUE(run.has("NOTE keys done")) << run.text();
    std::lock_guard<std::mutex> held(lock);
    EXPECT_TRUE(std::find(server.requests.begin(), server.requests.end(), "/never.png") != server.requests.end())
        << "the slow page asked for its picture";
    ASSERT_EQ(caching.size(), 3u) << "loaded, then reloaded by each key";
    for (std::size_t i = 1; i < caching.size(); ++i)
        EXPECT_NE(caching[i].find("no-cache"), std::string::npos)
            << "load " << i << " passes every cache: " << caching[i];
}

TEST(LinuxKeys, CtrlLInAFocusedAddressFieldSelectsTheWholeAddress)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "<h1>Page A</h1>"); });
    server.route("/b.html", [](const std::string&, SoupServerMessage*) { return page("Page B", "<h1>Page B</h1>"); });
    auto profile = fresh_profile("location-selects");
    auto run = launch("location-selects", profile,
                      { { "VELTO_START_URL", server.url("/a.html") },
                        { "VELTO_TEST_PAGE_A", server.url("/a.html") },
                        { "VELTO_TEST_PAGE_B", server.url("/b.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_TRUE(run.has("NOTE location selects done")) << run.text();
    for (const auto& request : server.requests)
        EXPECT_TRUE(request == "/a.html" || request == "/b.html" || request == "/favicon.ico")
            << "only the typed addresses reach the server: " << request;
}

} // namespace
