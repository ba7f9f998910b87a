// The browser window made narrower than 600 points, as a new user meets it:
// the pill bar over the five-button toolbar, the pill moved to the top by its
// preference, the mini bar of Hide Toolbar, the tabs button's menu, and
// resizing back and forth across 600 points with an address being typed, a
// find bar open, a page scrolled and a download asked about.

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/env.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_piece_webview/testing/environment.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_toolkit_gtk/testing/accessible.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/settings.hpp>
#include <zubapp/testing/browser.hpp>
#include <zubapp/testing/widgets.hpp>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace browser_gui;
namespace testing_gtk = zub_toolkit_gtk::testing;

// ---- In the browser process

GtkWidget* within(GtkWidget* parent, const std::function<bool(GtkWidget*)>& match) { return parent ? find_widget(match, parent) : nullptr; }

GtkWidget* named_in(const std::string& parent, const std::string& id)
{
    return within(named(parent), [&](GtkWidget* w) { return id == gtk_widget_get_name(w); });
}

GtkEditable* editable_in(GtkWidget* w)
{
    if (w && !GTK_IS_EDITABLE(w))
        w = within(w, [](GtkWidget* c) { return GTK_IS_EDITABLE(c); });
    return w ? GTK_EDITABLE(w) : nullptr;
}

// "start-end" of the field's selection, "-" without a field.
std::string selection_of(GtkWidget* w)
{
    GtkEditable* e = editable_in(w);
    if (!e)
        return "-";
    int start = 0, end = 0;
    if (!gtk_editable_get_selection_bounds(e, &start, &end))
        start = end = gtk_editable_get_position(e);
    return std::to_string(start) + "-" + std::to_string(end);
}

// Where the widget lies in its window.
graphene_rect_t bounds(GtkWidget* w)
{
    GtkWidget* top = w ? GTK_WIDGET(gtk_widget_get_root(w)) : nullptr;
    double x = -1, y = -1;
    if (!w || !top || !gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y))
        return GRAPHENE_RECT_INIT(-1, -1, -1, -1);
    return GRAPHENE_RECT_INIT(static_cast<float>(x), static_cast<float>(y), static_cast<float>(gtk_widget_get_width(w)),
                              static_cast<float>(gtk_widget_get_height(w)));
}

bool click_named(const std::string& id, unsigned button = 1)
{
    GtkWidget* w = nullptr;
    pump_until(
        [&] {
            w = named(id);
            return w && gtk_widget_get_mapped(w) && gtk_widget_get_width(w) > 0;
        },
        5s);
    pump_for(200ms);
    w = named(id);
    return w && testing_gtk::click(w, gtk_widget_get_width(w) / 2.0, gtk_widget_get_height(w) / 2.0, 0ms, button);
}

// The window's content made `width` points wide; true once the layout follows.
bool resize(double width)
{
    auto window = zub_core::windows::current_window();
    if (!window)
        return false;
    window->set_frame(std::nullopt, zub_spec::WindowSize { width, 800 });
    bool narrow = width < 600;
    // The bottom bar gives way to an open find bar, so the desktop toolbar's absence tells the narrow layout.
    return pump_until([&] { return zubapp::chrome::compact() == narrow && (named("toolbar") == nullptr) == narrow; }, 10s);
}

// Chooses the entry of the popover menu that shows `title`.
bool choose(const std::string& title)
{
    GtkWidget* popover = nullptr;
    pump_until([&] { return (popover = find_widget([](GtkWidget* w) { return GTK_IS_POPOVER(w); })) != nullptr; }, 5s);
    pump_for(200ms);
    GtkWidget* entry = popover ? button_titled(title, popover) : nullptr;
    if (!entry && popover)
        entry = find_widget(
            [&](GtkWidget* w) {
                return GTK_IS_LABEL(w) && zub_localization::strip_isolates(gtk_label_get_text(GTK_LABEL(w))) == title;
            },
            popover);
    return entry && testing_gtk::click(entry, 5, 5);
}

const std::vector<std::string> TOOLBAR { "back", "forward", "share", "library", "tabs_button" };

void scenario_layouts()
{
    Browser browser = *running_browser();
    await_page("Page A", "the page loads");
    check(resize(599), "599 points wide is the compact layout");
    check(named("toolbar") == nullptr, "without the desktop toolbar");
    check(named("top_bar") == nullptr, "and, with the address at the bottom, without a top bar");
    pump_for(300ms);
    GtkWidget* pill = named_in("bottom_bar", "address_bar");
    check(pill != nullptr, "the bottom bar holds the pill");
    note("pill " + std::to_string(static_cast<int>(bounds(pill).origin.y)) + " " + std::to_string(gtk_widget_get_height(pill)));
    double x = -1;
    for (const auto& id : TOOLBAR) {
        GtkWidget* b = named_in("bottom_bar", id);
        check(b != nullptr, "the bottom bar holds " + id);
        check(b && bounds(b).origin.y >= bounds(pill).origin.y + bounds(pill).size.height, id + " lies below the pill");
        check(b && bounds(b).origin.x > x, id + " follows the button before it");
        x = b ? bounds(b).origin.x : x;
    }
    note("resting " + label_of(named("address_resting")));
    check(named("address_lock") == nullptr, "a plain http page shows no lock");
    save_screen("compact-599");

    // A tap on the resting site starts editing: the field takes the focus,
    // Cancel shows and the toolbar steps aside.
    check(click_named("address_resting") && pump_until([&] { return browser.omnibox.editing.get_untracked() && named("address_cancel"); }),
          "tapping address_resting shows address_cancel");
    check(pump_until([] { return holds_focus(named("address")); }), "and focuses the field");
    check(pump_until([] { return named("back") == nullptr; }), "the toolbar gives way while the address is edited");
    save_screen("compact-editing");
    check(click_named("address_cancel") && pump_until([&] { return !browser.omnibox.editing.get_untracked() && named("address_resting"); }),
          "Cancel ends editing and shows the resting site");
    check(pump_until([] { return named("back") != nullptr && named("address_cancel") == nullptr; }), "the toolbar comes back");
    note("after cancel " + label_of(named("address_resting")));

    check(resize(601), "601 points wide is the desktop layout");
    check(named("bottom_bar") == nullptr && named("top_bar") == nullptr, "without the compact bars");
    save_screen("compact-601");
}

// Ten times narrow and wide again while an address is typed with part of it selected.
void scenario_cross_typing()
{
    Browser browser = *running_browser();
    await_page("Page A", "the page loads");
    check(resize(599), "the window narrows");
    check(click_named("address_resting") && pump_until([] { return holds_focus(named("address")); }), "the field takes the focus");
    check(testing_gtk::press_keys({ GDK_KEY_z }) && testing_gtk::press_keys({ GDK_KEY_q }) && testing_gtk::press_keys({ GDK_KEY_x })
              && testing_gtk::press_keys({ GDK_KEY_w }),
          "zqxw is typed");
    check(testing_gtk::press_keys({ GDK_KEY_Shift_L, GDK_KEY_Left }) && testing_gtk::press_keys({ GDK_KEY_Shift_L, GDK_KEY_Left }),
          "two characters are selected backwards");
    check(pump_until([] { return text_of(named("address")) == "zqxw" && selection_of(named("address")) == "2-4"; }), "the field shows zqxw with xw selected");
    check(pump_until([] { return named("suggestion:0") != nullptr; }), "with its suggestions");
    save_screen("compact-cross-typed");
    int kept = 0;
    for (int i = 0; i < 10; ++i) {
        for (double width : { 601.0, 599.0 }) {
            bool moved = resize(width);
            pump_until([] { return holds_focus(named("address")) && selection_of(named("address")) == "2-4"; }, 3s);
            bool same = moved && text_of(named("address")) == "zqxw" && selection_of(named("address")) == "2-4" && holds_focus(named("address"))
                        && browser.omnibox.editing.get_untracked() && named("suggestion:0") != nullptr;
            if (same)
                ++kept;
            else
                note("lost at " + std::to_string(i) + " " + std::to_string(static_cast<int>(width)) + ": \"" + text_of(named("address")) + "\" "
                     + selection_of(named("address")) + (holds_focus(named("address")) ? "" : " unfocused")
                     + (named("suggestion:0") ? "" : " no suggestions"));
            if (i == 9 && width == 601.0)
                save_screen("compact-cross-typed-601");
        }
    }
    note("crossings kept " + std::to_string(kept));
    // The selection is the user's: typing replaces it.
    check(testing_gtk::press_keys({ GDK_KEY_k }) && pump_until([] { return text_of(named("address")) == "zqk"; }), "typing replaces the kept selection");
    save_screen("compact-cross-typed-after");
}

// Ten times narrow and wide again with a page scrolled, another tab behind,
// the find bar open and a download asked about.
void scenario_cross_page()
{
    Browser browser = *running_browser();
    await_page("Page A", "the long page loads");
    auto tab = browser.current_untracked().value();
    browser.open(env("VELTO_TEST_PAGE_B"), zubapp::browser::Selection::Behind, zubapp::browser::Privacy::Normal, std::nullopt);
    check(pump_until([&] { return browser.tabs.ids().size() == 2; }), "a second tab opens behind");
    check(testing_gtk::press_keys({ GDK_KEY_Control_L, GDK_KEY_f }) && pump_until([] { return holds_focus(named("find_field")); }), "Ctrl+F opens the find bar");
    check(testing_gtk::press_keys({ GDK_KEY_a }) && testing_gtk::press_keys({ GDK_KEY_b })
              && pump_until([&] { return tab.find_query.get_untracked() == "ab"; }),
          "ab is searched");
    pump_for(500ms);
    // Scrolled once the search has shown its first match.
    note("scrolled " + page_value(tab, "window.scrollTo(0, 900), window.scrollY"));
    // The page offers a download; the question stays on screen while the window changes.
    static_cast<void>(webkitgtk_test::spawn_capture(tab.js.eval("document.getElementById('get').click(), true")));
    GtkWidget* dialog = nullptr;
    check(pump_until([&] { return (dialog = find_widget([](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w); })) != nullptr; }, 30s),
          "the browser asks about the download");
    int kept = 0;
    for (int i = 0; i < 10; ++i) {
        for (double width : { 599.0, 601.0 }) {
            bool moved = resize(width);
            bool same = moved && tab.finding.get_untracked() && tab.find_query.get_untracked() == "ab"
                && text_of(named("find_field")) == "ab"
                && browser.tabs.selected.get_untracked() == zubapp::browser::TabKey { 1 }
                && find_widget([](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w); }) != nullptr;
            // The bottom bar gives way to the find bar.
            same = same && named("bottom_bar") == nullptr;
            if (same)
                ++kept;
            else
                note("lost at " + std::to_string(i) + " " + std::to_string(static_cast<int>(width))
                     + (moved ? "" : " unmoved") + " find \"" + text_of(named("find_field")) + "\" tab "
                     + std::to_string(browser.tabs.selected.get_untracked().value_or(0))
                     + (named("bottom_bar") ? " bottom bar" : ""));
            if (i == 9 && width == 599.0)
                save_screen("compact-cross-find-599");
        }
    }
    note("crossings kept " + std::to_string(kept));
    note("scroll after " + page_value(tab, "window.scrollY"));
    accept_download("the question still offers Download", "report.txt", "quarterly numbers\n");
}

// A new tab's pill shows the search prompt; a secure page shows the lock.
void scenario_resting()
{
    Browser browser = *running_browser();
    check(pump_until([] { return named("toolbar") != nullptr; }, 20s), "the window opens");
    pump_for(500ms);
    check(resize(599), "the window narrows");
    check(pump_until([&] { return browser.omnibox.editing.get_untracked(); }), "a new window edits its address");
    check(click_named("address_cancel") && pump_until([] { return named("address_resting") != nullptr; }), "after Cancel the pill shows its resting row");
    pump_for(500ms);
    check(named("address_resting") != nullptr && !browser.omnibox.editing.get_untracked(), "and stays at rest");
    note("new tab " + label_of(named("address_resting")));
    check(named("reload") == nullptr, "a new tab has no reload button");
    GtkWidget* menu = within(named("page_menu"), [](GtkWidget* w) { return GTK_IS_BUTTON(w) || GTK_IS_MENU_BUTTON(w); });
    check(menu && !gtk_widget_is_sensitive(menu), "the page menu button is disabled without a page");
    save_screen("compact-new-tab");

    browser.load_in_current(env("VELTO_TEST_SECURE_PAGE"), true);
    GtkWidget* anyway = nullptr;
    check(pump_until([&] { return (anyway = button_titled("Visit Website Anyway")) != nullptr; }, 60s), "the unknown certificate is asked about");
    check(named("address_lock") == nullptr, "the error page shows no lock");
    if (!anyway)
        return;
    g_signal_emit_by_name(anyway, "clicked");
    GtkWidget* dialog = nullptr;
    check(pump_until([&] { return (dialog = find_widget([](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w); })) != nullptr; }, 20s), "the browser asks");
    GtkWidget* visit = dialog ? button_titled("Visit Website Anyway", dialog) : nullptr;
    if (!visit)
        return check(false, "the question offers to visit");
    g_signal_emit_by_name(visit, "clicked");
    await_page("Secure Page", "the secure page loads");
    auto tab = browser.current_untracked();
    check(pump_until([&] { return tab && !tab->loading(); }), "the secure page finishes loading");
    check(named("address_lock") == nullptr, "a certificate the user let through earns no lock");
    // A certificate the system trusts is one no test server has: the page
    // state the engine reports for one stands in for it.
    if (tab)
        tab->page.update([](zubapp::browser::PageState& state) { state.trusted = true; });
    GtkWidget* lock = nullptr;
    check(pump_until([&] {
              return (lock = named_in("address_resting", "address_lock")) != nullptr && gtk_widget_get_width(lock) > 0;
          }),
          "a trusted page shows the lock in the pill");
    if (lock) {
        auto label = zub_toolkit_gtk::testing::accessible_label(lock);
        check(label == "Secure connection",
              "the lock is labelled for assistive technology: " + label.value_or("‹none›"));
        note("lock " + std::to_string(gtk_widget_get_width(lock)) + "x" + std::to_string(gtk_widget_get_height(lock)));
    }
    note("secure " + label_of(within(named("address_resting"), [](GtkWidget* w) {
             return GTK_IS_LABEL(w) && !std::string(gtk_label_get_text(GTK_LABEL(w))).empty();
         })));
    save_screen("compact-secure");
}

// The address at the top: the pill in the top bar, the toolbar alone at the bottom.
void scenario_top()
{
    Browser browser = *running_browser();
    await_page("Page A", "the page loads");
    check(resize(599), "the window narrows");
    check(named_in("bottom_bar", "address_bar") != nullptr, "the pill starts at the bottom");
    zubapp::settings::ADDRESS_AT_TOP.set(true);
    check(pump_until([] { return named_in("top_bar", "address_bar") != nullptr; }), "with velto.address.top the pill moves into top_bar");
    check(named_in("bottom_bar", "address_bar") == nullptr, "and leaves the bottom bar");
    for (const auto& id : TOOLBAR)
        check(named_in("bottom_bar", id) != nullptr, "the bottom bar keeps " + id);
    pump_for(300ms);
    double pill_y = bounds(named_in("top_bar", "address_bar")).origin.y;
    double back_y = bounds(named_in("bottom_bar", "back")).origin.y;
    note("top pill " + std::to_string(static_cast<int>(pill_y)) + " toolbar " + std::to_string(static_cast<int>(back_y)));
    check(pill_y >= 0 && pill_y < back_y, "the pill lies above the toolbar");
    save_screen("compact-top");
    // Editing at the top keeps the toolbar.
    check(click_named("address_resting") && pump_until([] { return named("address_cancel") != nullptr; }), "editing at the top shows Cancel");
    check(named_in("bottom_bar", "back") != nullptr, "and keeps the toolbar");
    save_screen("compact-top-editing");
    browser.omnibox.end_editing(browser);
    zubapp::settings::ADDRESS_AT_TOP.set(false);
    check(pump_until([] { return named("top_bar") == nullptr && named_in("bottom_bar", "address_bar") != nullptr; }), "switched off, the pill goes back");
}

// Hide Toolbar collapses the bars to the mini bar; a tap brings them back.
void scenario_hide()
{
    Browser browser = *running_browser();
    await_page("Page A", "the page loads");
    auto hide = [&] {
        for (auto& entry : zubapp::chrome::page_menu(browser))
            if (entry.m_id == "more_hide_toolbar")
                return entry;
        return zubapp::chrome::page_menu(browser).front();
    };
    check(!hide().m_enabled.get(), "Hide Toolbar is disabled in a wide window");
    check(resize(599), "the window narrows");
    check(hide().m_enabled.get(), "and enabled in a narrow one with a page");
    check(click_named("page_menu") && choose("Hide Toolbar"), "Hide Toolbar is chosen from the page menu");
    check(pump_until([] { return named("mini_bar") != nullptr; }), "the bars collapse to mini_bar");
    check(named("address_bar") == nullptr && named("back") == nullptr, "without the pill and the toolbar");
    note("mini " + label_of(named("mini_bar")));
    pump_for(400ms);
    save_screen("compact-mini");
    check(click_named("mini_bar") && pump_until([] { return named("address_bar") != nullptr && named("back") != nullptr; }), "a tap expands them again");
    check(!browser.bars_hidden.get_untracked(), "the bars are shown");
    pump_for(400ms);
    save_screen("compact-expanded");
    // At the top the mini bar takes the top slot and the bottom one is empty.
    zubapp::settings::ADDRESS_AT_TOP.set(true);
    browser.bars_hidden.set(true);
    check(pump_until([] { return named_in("top_bar", "mini_bar") != nullptr; }), "with the address at the top, the mini bar is at the top");
    check(named_in("bottom_bar", "back") == nullptr && named_in("bottom_bar", "mini_bar") == nullptr, "and the bottom bar is empty");
    note("empty bottom bar " + std::to_string(named("bottom_bar") ? gtk_widget_get_height(named("bottom_bar")) : -1));
    save_screen("compact-mini-top");
}

// The tabs button's menu: new tab, new private tab, close the selected one.
void scenario_tabs_menu()
{
    Browser browser = *running_browser();
    await_page("Page A", "the page loads");
    check(resize(599), "the window narrows");
    check(click_named("tabs_button", 3) && choose("New Tab"), "New Tab is chosen from the tabs button's menu");
    check(pump_until([&] { return browser.tabs.ids().size() == 2; }), "a tab opens");
    check(browser.current_untracked() && !browser.current_untracked()->is_private, "not a private one");
    browser.omnibox.end_editing(browser);
    check(click_named("tabs_button", 3), "the menu opens again");
    save_screen("compact-tabs-menu");
    check(choose("New Private Tab") && pump_until([&] { return browser.tabs.ids().size() == 3; }), "New Private Tab opens a third tab");
    auto selected = browser.tabs.selected.get_untracked();
    check(browser.current_untracked() && browser.current_untracked()->is_private, "a private one, selected");
    browser.omnibox.end_editing(browser);
    check(click_named("tabs_button", 3) && choose("Close Tab"), "Close Tab is chosen");
    check(pump_until([&] { return browser.tabs.ids().size() == 2; }), "a tab closes");
    auto ids = browser.tabs.ids();
    check(selected && std::find(ids.begin(), ids.end(), *selected) == ids.end(), "the selected one");
    // A tap opens the overview, in two columns.
    for (int i = 0; i < 3; ++i)
        browser.open(env("VELTO_START_URL"), zubapp::browser::Selection::Selected, zubapp::browser::Privacy::Normal, std::nullopt);
    check(click_named("tabs_button") && pump_until([] { return named("overview") != nullptr && named("tab_card:1") != nullptr; }), "a tap opens the overview");
    pump_for(500ms);
    std::vector<int> rows;
    for (const auto& id : browser.tabs.ids())
        rows.push_back(static_cast<int>(bounds(named("tab_card:" + std::to_string(id))).origin.y));
    bool pairs = rows.size() == 5 && rows.at(0) == rows.at(1) && rows.at(1) < rows.at(2) && rows.at(2) == rows.at(3) && rows.at(3) < rows.at(4);
    note("card rows " + std::to_string(rows.size()) + " " + std::to_string(pairs));
    save_screen("compact-overview");
}

// The named widget inside the window, shown.
GtkWidget* named_within(GtkWindow* window, const std::string& id)
{
    return window ? within(GTK_WIDGET(window),
                           [&](GtkWidget* w) { return id == gtk_widget_get_name(w) && gtk_widget_get_mapped(w); })
                  : nullptr;
}

// Which layout the window shows: the desktop toolbar or the compact bottom bar.
std::string layout_of(GtkWindow* window)
{
    bool desktop = named_within(window, "toolbar") != nullptr;
    bool narrow = named_within(window, "bottom_bar") != nullptr;
    return desktop == narrow ? "mixed" : desktop ? "desktop" : "compact";
}

// Two windows, each of its own width: each shows the layout of its own size,
// whichever of them has the focus or was resized last.
void scenario_two_windows()
{
    Browser first = *running_browser();
    await_page("Page A", "the first window loads its page");
    GtkWindow* first_window = main_window();
    auto first_handle = zub_core::windows::initial_window();
    check(testing_gtk::press_keys({ GDK_KEY_Control_L, GDK_KEY_n }), "Ctrl+N is pressed");
    std::optional<Browser> second = await_other_window(first);
    check(second.has_value(), "Ctrl+N opens a second window");
    if (!second || !first_handle)
        return;
    GtkWindow* second_window = nullptr;
    check(pump_until([&] {
              return (second_window = gtk_application_get_active_window(GTK_APPLICATION(g_application_get_default())))
                  != first_window;
          }),
          "the second window has the focus");
    auto second_handle = zub_core::windows::focused_window();
    check(second_handle && second_handle->root() != first_handle->root(), "the second window has a handle of its own");
    if (!second_handle || !second_window)
        return;
    second->omnibox.end_editing(*second);
    second->load_in_current(env("VELTO_START_URL"), true);
    check(pump_until(
              [&] {
                  return second->current_untracked() && second->current_untracked()->title.get_untracked() == "Page A";
              },
              60s),
          "the second window loads the page");

    struct Step {
        const char* what;
        std::optional<double> first_width;
        std::optional<double> second_width;
        const char* first_layout;
        const char* second_layout;
        const char* shot;
    };
    const Step steps[] = {
        { "the second window narrowed to 500", std::nullopt, 500.0, "desktop", "compact", "compact-second-window" },
        { "the first window narrowed too", 500.0, std::nullopt, "compact", "compact", nullptr },
        { "the first window widened again", 1280.0, std::nullopt, "desktop", "compact",
          "compact-second-window-first-wide" },
        { "the second window widened", std::nullopt, 900.0, "desktop", "desktop", nullptr },
    };
    for (const Step& step : steps) {
        if (step.first_width)
            first_handle->set_frame(std::nullopt, zub_spec::WindowSize { *step.first_width, 800 });
        if (step.second_width)
            second_handle->set_frame(std::nullopt, zub_spec::WindowSize { *step.second_width, 800 });
        bool settled = pump_until(
            [&] {
                return layout_of(first_window) == step.first_layout && layout_of(second_window) == step.second_layout;
            },
            10s);
        pump_for(300ms);
        check(settled && layout_of(first_window) == step.first_layout && layout_of(second_window) == step.second_layout,
              std::string(step.what) + ": the first window is " + layout_of(first_window) + ", the second "
                  + layout_of(second_window));
        if (step.shot) {
            testing_gtk::move_pointer(second_window, 100, 300);
            save_screen(step.shot);
        }
    }
    note("windows followed their own widths");
}

const bool registered = add_scenarios({
    { "compact_layouts", scenario_layouts },
    { "compact_cross_typing", scenario_cross_typing },
    { "compact_cross_page", scenario_cross_page },
    { "compact_resting", scenario_resting },
    { "compact_top", scenario_top },
    { "compact_hide", scenario_hide },
    { "compact_tabs_menu", scenario_tabs_menu },
    { "compact_two_windows", scenario_two_windows },
});

// ---- In the test

TEST(CompactWindow, At599PointsThePillSitsAboveTheFiveButtonsAndAt601TheToolbarIsBack)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "", Heading::Title); });
    auto profile = fresh_profile("compact-layouts");
    auto run = launch("compact_layouts", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE resting "), host_of(server.url("/a.html")));
    EXPECT_EQ(run.line_after("NOTE after cancel "), host_of(server.url("/a.html")));
}

TEST(CompactWindow, CrossingSixHundredPointsKeepsTheTypedTextItsSelectionAndSuggestions)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "", Heading::Title); });
    auto profile = fresh_profile("compact-cross-typing");
    auto run = launch("compact_cross_typing", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE crossings kept "), "20") << run.text();
}

TEST(CompactWindow, CrossingSixHundredPointsKeepsTheFindBarTheTabItsScrollAndADownloadQuestion)
{
    Server server;
    std::string tall = "<p>xAbyaB</p><div style='height:4000px'></div><p>ab</p><a id=get href='/report.txt' download='report.txt'>Get</a>";
    server.route("/a.html",
                 [&](const std::string&, SoupServerMessage*) { return page("Page A", tall, Heading::Title); });
    server.route("/b.html", [](const std::string&, SoupServerMessage*) { return page("Page B", "", Heading::Title); });
    server.route("/report.txt", [](const std::string&, SoupServerMessage*) { return Served { 200, "text/plain", "quarterly numbers\n", {} }; });
    auto profile = fresh_profile("compact-cross-page");
    auto run = launch("compact_cross_page", profile,
                      { { "VELTO_START_URL", server.url("/a.html") }, { "VELTO_TEST_PAGE_B", server.url("/b.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE crossings kept "), "20") << run.text();
    EXPECT_EQ(run.line_after("NOTE scrolled "), "900");
    EXPECT_EQ(run.line_after("NOTE scroll after "), "900") << "the page keeps its scroll position";
}

TEST(CompactWindow, ANewTabsPillShowsTheSearchPromptAndASecurePageTheLabelledLock)
{
    GTlsCertificate* certificate = webkitgtk_test::self_signed_certificate("compact");
    ASSERT_NE(certificate, nullptr);
    Server secure(certificate);
    secure.route("/s.html",
                 [](const std::string&, SoupServerMessage*) { return page("Secure Page", "", Heading::Title); });
    auto profile = fresh_profile("compact-resting");
    auto run = launch("compact_resting", profile, { { "VELTO_TEST_SECURE_PAGE", secure.url("/s.html") } });
    g_object_unref(certificate);
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE new tab "), "Search DuckDuckGo or enter address");
    EXPECT_EQ(run.line_after("NOTE lock "), "12x12");
    EXPECT_EQ(run.line_after("NOTE secure "), host_of(secure.url("/s.html")));
}

TEST(CompactWindow, TheAddressAtTheTopMovesThePillIntoTheTopBar)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "", Heading::Title); });
    auto profile = fresh_profile("compact-top");
    auto run = launch("compact_top", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
}

TEST(CompactWindow, HideToolbarCollapsesToTheMiniBarAndATapExpandsIt)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "", Heading::Title); });
    auto profile = fresh_profile("compact-hide");
    auto run = launch("compact_hide", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE mini "), host_of(server.url("/a.html")));
}

TEST(CompactWindow, TheTabsButtonsMenuOpensTabsAndClosesTheSelectedOne)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "", Heading::Title); });
    auto profile = fresh_profile("compact-tabs-menu");
    auto run = launch("compact_tabs_menu", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE card rows "), "5 1") << "five cards in rows of two";
}

TEST(CompactWindow, EachWindowFollowsItsOwnWidth)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "", Heading::Title); });
    auto profile = fresh_profile("compact-two-windows");
    auto run = launch("compact_two_windows", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_TRUE(run.has("NOTE windows followed their own widths")) << run.text();
}

} // namespace
