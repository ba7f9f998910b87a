// The window's tabs as a new user meets them, in the browser started from its
// entry on pages of a loopback server: the strip and its chips, site icons
// fetched and kept across launches, the tab menus, the overview with its
// cards, and a second window from File ▸ New Window.

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/png.hpp"
#include <nlohmann/json.hpp>
#include <velto_model/address.hpp>
#include <velto_model/tabs.hpp>
#include <zub_base/env.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_piece_webview/testing/environment.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/favicons.hpp>
#include <zubapp/res.hpp>
#include <zubapp/testing/browser.hpp>
#include <zubapp/testing/widgets.hpp>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace browser_gui;
using zubapp::browser::TabKey;
namespace testing_gtk = zub_toolkit_gtk::testing;

// ---- In the browser process

// Where a point of the widget lies on the screen, noted for the test, which
// reads the colour there in the screenshot taken next.
void note_point(const std::string& name, GtkWidget* w, double x, double y)
{
    auto at = w ? testing_gtk::screen_point(w, x, y) : std::nullopt;
    note("at " + name + " " + (at ? std::to_string((*at)[0]) + " " + std::to_string((*at)[1]) : std::string("-1 -1")));
}

graphene_rect_t bounds(GtkWidget* w, GtkWidget* relative_to)
{
    graphene_rect_t r {};
    if (!w || !relative_to || !gtk_widget_compute_bounds(w, relative_to, &r))
        r = GRAPHENE_RECT_INIT(-1, -1, -1, -1);
    return r;
}

GtkWidget* within(GtkWidget* parent, const std::function<bool(GtkWidget*)>& match) { return parent ? find_widget(match, parent) : nullptr; }
GtkWidget* label_in(GtkWidget* w) { return within(w, [](GtkWidget* c) { return GTK_IS_LABEL(c); }); }
GtkWidget* picture_in(GtkWidget* w) { return within(w, [](GtkWidget* c) { return GTK_IS_PICTURE(c) || GTK_IS_IMAGE(c); }); }

bool click_named(const std::string& id, unsigned button = 1)
{
    // A widget just built is placed on a later frame.
    GtkWidget* w = nullptr;
    pump_until(
        [&] {
            w = named(id);
            return w && gtk_widget_get_mapped(w) && gtk_widget_get_width(w) > 0 && gtk_widget_get_height(w) > 0;
        },
        5s);
    if (!w)
        return false;
    pump_for(200ms);
    w = named(id);
    if (!w)
        return false;
    return testing_gtk::click(w, gtk_widget_get_width(w) / 2.0, gtk_widget_get_height(w) / 2.0, 0ms, button);
}

std::size_t tab_count(const Browser& b) { return b.tabs.ids().size(); }

std::string chip_of(TabKey id) { return "tab:" + std::to_string(id); }

// The chip's title: its last label, after the monogram's.
GtkWidget* title_in(GtkWidget* chip)
{
    GtkWidget* last = chip && GTK_IS_LABEL(chip) ? chip : nullptr;
    for (GtkWidget* c = chip ? gtk_widget_get_first_child(chip) : nullptr; c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* inner = title_in(c))
            last = inner;
    return last;
}

// The centre of a chip's trailing slot, which is always empty: it shows the
// chip's own background. A chip is as wide as its title: it is noted once
// laid out for the title it shows.
void note_chip_background(const std::string& name, TabKey id)
{
    pump_until([&] {
        GtkWidget* title = title_in(named(chip_of(id)));
        int natural = 0;
        if (title)
            gtk_widget_measure(title, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
        return title && std::abs(gtk_widget_get_width(title) - natural) <= 1;
    });
    GtkWidget* w = named(chip_of(id));
    note_point(name, w, w ? gtk_widget_get_width(w) - 14.0 : 0, w ? gtk_widget_get_height(w) / 2.0 : 0);
}

void note_icon_centre(const std::string& name, const std::string& chip)
{
    GtkWidget* pic = picture_in(named(chip));
    note_point(name, pic, pic ? gtk_widget_get_width(pic) / 2.0 : 0, pic ? gtk_widget_get_height(pic) / 2.0 : 0);
}

bool wholly_shown(TabKey id);
std::string strip_state(TabKey id);

void scenario_strip()
{
    Browser browser = *running_browser();
    await_page("Page A", "the first page loads");
    check(named("tab_strip") == nullptr, "one tab hides the strip");
    browser.open(env("VELTO_TEST_PAGE_B"),
            zubapp::browser::Selection::Selected, zubapp::browser::Privacy::Normal, std::nullopt);
    await_page("Page B", "the second page loads");
    check(pump_until([] { return named("tab:1") && named("tab:2"); }), "two tabs show the strip with a chip each");
    check(named("tab_strip") != nullptr, "the strip is there");
    note_chip_background("selected", 2);
    note_chip_background("other", 1);
    save_screen("tabs-strip-two");

    // Clicking a chip selects its tab.
    check(click_named("tab:1") && pump_until([&] { return browser.tabs.selected.get_untracked() == TabKey { 1 }; }),
          "a click on a chip selects it");
    note_chip_background("clicked", 1);
    save_screen("tabs-strip-clicked");

    // Hovering shows the close control in the leading slot; the title stays put.
    GtkWidget* chip = named("tab:2");
    GtkWidget* title = label_in(chip);
    double before = bounds(title, chip).origin.x;
    check(chip && testing_gtk::move_pointer(chip, gtk_widget_get_width(chip) / 2.0, gtk_widget_get_height(chip) / 2.0), "the pointer moves over the chip");
    check(pump_until([] { return named("tab_close:2") != nullptr; }), "hovering shows tab_close:2");
    check(named("tab_close:1") == nullptr, "only the hovered chip shows its close control");
    double after = bounds(label_in(named("tab:2")), named("tab:2")).origin.x;
    note("title moved " + std::to_string(after - before));
    save_screen("tabs-strip-hover");
    check(click_named("tab_close:2") && pump_until([&] { return tab_count(browser) == 1; }), "clicking tab_close:2 closes that tab");
    check(browser.tabs.ids() == std::vector<TabKey> { 1 }, "exactly that tab");
    check(pump_until([] { return named("tab_strip") == nullptr; }), "one tab again hides the strip");

    // Thirty tabs: the chips scroll sideways and the last one can be reached and clicked.
    for (int i = 0; i < 29; ++i) {
        browser.open_seed(zubapp::browser::Seed {}, zubapp::browser::Selection::Selected, std::nullopt);
        pump_for(30ms);
    }
    browser.omnibox.end_editing(browser);
    browser.select(1);
    TabKey last = browser.tabs.ids().back();
    check(pump_until([&] { return named(chip_of(last)) != nullptr; }, 20s), "the last of 30 chips is built");
    // The strip brings the selected first chip into view before the person scrolls.
    check(pump_until([&] { return wholly_shown(1); }, 20s), "the selected first chip is in view");
    pump_for(300ms);
    GtkWidget* strip = named("tab_strip");
    GtkWidget* scroller = within(strip, [](GtkWidget* c) { return GTK_IS_SCROLLED_WINDOW(c); });
    check(scroller != nullptr, "the strip scrolls");
    if (scroller) {
        GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scroller));
        // The range comes with the layout of the thirty chips, which a slow build draws a while after they exist.
        pump_until([&] { return gtk_adjustment_get_upper(h) - gtk_adjustment_get_page_size(h) > 0; }, 20s);
        note("strip scroll range " + std::to_string(static_cast<int>(gtk_adjustment_get_upper(h) - gtk_adjustment_get_page_size(h))));
        // Scrolled to its end as a person does with the wheel or the scroll bar.
        gtk_adjustment_set_value(h, gtk_adjustment_get_upper(h));
        pump_for(300ms);
    }
    GtkWidget* last_chip = named(chip_of(last));
    graphene_rect_t in_strip = bounds(last_chip, strip);
    check(last_chip && in_strip.origin.x >= 0 && in_strip.origin.x + in_strip.size.width <= gtk_widget_get_width(strip) + 1,
          "the last chip lies inside the strip once scrolled");
    check(click_named(chip_of(last)) && pump_until([&] { return browser.tabs.selected.get_untracked() == last; }),
          "the last chip can be clicked");
    save_screen("tabs-strip-thirty");
}

// The part of the chip the strip shows, in points: its whole width when it is wholly in view.
double shown_width(TabKey id)
{
    GtkWidget* chip = named(chip_of(id));
    GtkWidget* scroller = within(named("tab_strip"), [](GtkWidget* c) { return GTK_IS_SCROLLED_WINDOW(c); });
    if (!chip || !scroller)
        return -1;
    graphene_rect_t r = bounds(chip, scroller);
    double left = std::max<double>(r.origin.x, 0);
    double right = std::min<double>(r.origin.x + r.size.width, gtk_widget_get_width(scroller));
    return std::max(right - left, 0.0);
}

// Where the chip and the strip's scroll stand, for a failure's message.
std::string strip_state(TabKey id)
{
    GtkWidget* chip = named(chip_of(id));
    GtkWidget* scroller = within(named("tab_strip"), [](GtkWidget* c) { return GTK_IS_SCROLLED_WINDOW(c); });
    if (!chip || !scroller)
        return "no chip or strip";
    graphene_rect_t r = bounds(chip, scroller);
    GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scroller));
    char text[200];
    std::snprintf(text, sizeof text, "chip at %.1f width %.1f, strip %d wide, scrolled %.1f of %.1f, page %.1f",
                  r.origin.x, r.size.width, gtk_widget_get_width(scroller), gtk_adjustment_get_value(h),
                  gtk_adjustment_get_upper(h), gtk_adjustment_get_page_size(h));
    return text;
}

bool wholly_shown(TabKey id)
{
    GtkWidget* chip = named(chip_of(id));
    return chip && gtk_widget_get_width(chip) > 0 && shown_width(id) >= gtk_widget_get_width(chip) - 1;
}

// More tabs than the strip shows: however a tab comes to be selected, its chip
// scrolls into view; the mouse wheel scrolls the strip sideways.
void scenario_strip_reveal()
{
    Browser browser = *running_browser();
    await_page("Page A", "the first page loads");
    for (int i = 0; i < 15; ++i)
        browser.open(env("VELTO_START_URL"), zubapp::browser::Selection::Behind, zubapp::browser::Privacy::Normal,
                     std::nullopt);
    check(pump_until([&] { return tab_count(browser) == 16 && wholly_shown(1); }, 20s),
          "sixteen tabs, the first one's chip in view");
    struct Way {
        const char* what;
        std::function<void()> select;
    };
    const Way ways[] = {
        { "Ctrl+9 selects the last tab",
          [] {
              testing_gtk::press_keys({ GDK_KEY_Control_L, GDK_KEY_9 });
          } },
        { "Ctrl+1 selects the first tab",
          [] {
              testing_gtk::press_keys({ GDK_KEY_Control_L, GDK_KEY_1 });
          } },
        { "Ctrl+T opens a new tab at the end",
          [] {
              testing_gtk::press_keys({ GDK_KEY_Control_L, GDK_KEY_t });
          } },
        { "a tab selected by the program", [&] { browser.select(1); } },
        { "an address opened from outside",
          [&] {
              browser.open(env("VELTO_TEST_PAGE_B"), zubapp::browser::Selection::Selected,
                           zubapp::browser::Privacy::Normal, std::nullopt);
          } },
        { "a tab selected by the program", [&] { browser.select(2); } },
        { "a new private tab", [&] { browser.new_tab(zubapp::browser::Privacy::Private); } },
    };
    for (const Way& way : ways) {
        auto before = browser.tabs.selected.get_untracked();
        way.select();
        TabKey id = 0;
        bool shown = pump_until(
            [&] {
                id = browser.tabs.selected.get_untracked().value_or(0);
                return id != before.value_or(0) && wholly_shown(id);
            },
            10s);
        check(shown,
              std::string(way.what) + ": the chip of tab " + std::to_string(id) + " shows "
                  + std::to_string(static_cast<int>(shown_width(id))) + " points; " + strip_state(id));
        browser.omnibox.end_editing(browser);
        pump_for(100ms);
    }

    // A title arriving for the page before the selected one widens that chip
    // and moves the selected chip along: the strip keeps it in view.
    TabKey last = browser.tabs.selected.get_untracked().value_or(0);
    check(pump_until([&] { return wholly_shown(last); }, 10s), "the last chip is in view");
    auto ids = browser.tabs.ids();
    auto before = browser.tab(ids[ids.size() - 2]);
    GtkWidget* strip_scroller = within(named("tab_strip"), [](GtkWidget* c) { return GTK_IS_SCROLLED_WINDOW(c); });
    GtkAdjustment* range
        = strip_scroller ? gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(strip_scroller)) : nullptr;
    double narrow = range ? gtk_adjustment_get_upper(range) : 0;
    check(before
              && browser_gui::page_value(*before, "document.title = 'A title long enough to widen its chip'")
                  != "\u2039error\u203a",
          "the tab before it takes a long title");
    check(pump_until([&] { return range && gtk_adjustment_get_upper(range) > narrow + 20; }, 10s),
          "the long title widens the chips");
    bool kept = pump_until([&] { return wholly_shown(last); }, 10s);
    check(kept, "the selected chip stays in view as the chips before it widen: " + strip_state(last));
    save_screen("tabs-strip-selected-in-view");

    // A narrower window cuts the strip from its end: the selected chip there
    // is brought back into view.
    auto window = zub_core::windows::current_window();
    GtkWidget* strip_view = strip_scroller;
    int wide = strip_view ? gtk_widget_get_width(strip_view) : 0;
    check(window && strip_view, "the window and its strip");
    if (window && strip_view) {
        window->set_frame(std::nullopt, zub_spec::WindowSize { 760, 700 });
        check(pump_until([&] { return gtk_widget_get_width(strip_view) < wide - 100; }, 10s), "the window narrows");
        check(pump_until([&] { return wholly_shown(last); }, 10s),
              "the selected chip stays in view in the narrower window: " + strip_state(last));
    }

    // The wheel over the strip, without Shift, moves it sideways.
    GtkWidget* strip = named("tab_strip");
    GtkWidget* scroller = within(strip, [](GtkWidget* c) { return GTK_IS_SCROLLED_WINDOW(c); });
    GtkAdjustment* h = scroller ? gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scroller)) : nullptr;
    check(h != nullptr, "the strip scrolls");
    if (!h)
        return;
    double start = gtk_adjustment_get_value(h);
    // Button 4 turns the wheel up, 5 down.
    unsigned button = start > 0 ? 4 : 5;
    check(testing_gtk::click(scroller, gtk_widget_get_width(scroller) / 2.0, gtk_widget_get_height(scroller) / 2.0, 0ms,
                             button)
              && pump_until([&] { return gtk_adjustment_get_value(h) != start; }, 5s),
          "the wheel scrolls the strip sideways");
    note("wheel moved " + std::string(gtk_adjustment_get_value(h) != start ? "yes" : "no"));
}

// The tabs' pages: the children, shown or not, of the stack that holds the
// shown page's web view.
std::size_t tab_pages()
{
    GtkWidget* web = find_widget([](GtkWidget* w) { return WEBKIT_IS_WEB_VIEW(w); });
    for (GtkWidget* up = web; up; up = gtk_widget_get_parent(up)) {
        if (!GTK_IS_STACK(up))
            continue;
        std::size_t n = 0;
        for (GtkWidget* c = gtk_widget_get_first_child(up); c; c = gtk_widget_get_next_sibling(c))
            ++n;
        return n;
    }
    return 0;
}

// The chips the strip has built, shown or not.
std::size_t chips_built(GtkWidget* w)
{
    std::size_t n = std::string_view(gtk_widget_get_name(w)).starts_with("tab:") ? 1 : 0;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        n += chips_built(c);
    return n;
}

// A restored session, its shown tab on page A: what the window holds once
// shown, and the chips where the strip is scrolled to the tab VELTO_TEST_FAR.
void scenario_restored_many()
{
    Browser browser = *running_browser();
    await_page("Page A", "the shown tab loads");
    check(pump_until([] { return named("tab_strip") != nullptr; }, 20s), "the strip shows");
    pump_for(1s);
    GtkWidget* window = GTK_WIDGET(main_window());
    note("tabs " + std::to_string(tab_count(browser)));
    note("built " + std::to_string(browser.built.get_untracked().size()));
    note("chips " + std::to_string(chips_built(window)));
    note("pages " + std::to_string(tab_pages()));
    save_screen("tabs-restored-" + std::to_string(tab_count(browser)));

    // Scrolled as a person scrolls it, with the scroll bar, to a far chip.
    TabKey far = std::stoull(env("VELTO_TEST_FAR"));
    GtkWidget* scroller = within(named("tab_strip"), [](GtkWidget* c) { return GTK_IS_SCROLLED_WINDOW(c); });
    GtkAdjustment* h = scroller ? gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scroller)) : nullptr;
    check(h != nullptr, "the strip scrolls");
    if (!h)
        return;
    gtk_adjustment_set_value(h, static_cast<double>(far - 1) * 144);
    check(pump_until([&] { return wholly_shown(far); }, 20s),
          "the chip where the strip is scrolled is built and shown: " + strip_state(far));
    note("chips scrolled " + std::to_string(chips_built(window)));
    check(click_named(chip_of(far)) && pump_until([&] { return browser.tabs.selected.get_untracked() == far; }),
          "the chip selects its tab");
    check(pump_until([&] { return browser.tab(far).has_value(); }), "the tab is built once shown");
    note("built after " + std::to_string(browser.built.get_untracked().size()));
    check(pump_until([] { return tab_pages() == 2; }), "the chosen tab's page is added to the shown one's");
    save_screen("tabs-restored-scrolled-" + std::to_string(tab_count(browser)));
}

void scenario_icons()
{
    Browser browser = *running_browser();
    await_page("Page A", "the page with a declared icon loads");
    auto a = browser.current_untracked().value();
    browser.open(env("VELTO_TEST_PAGE_B"),
            zubapp::browser::Selection::Selected, zubapp::browser::Privacy::Normal, std::nullopt);
    await_page("Page B", "a page of a site without any icon loads");
    auto b = browser.current_untracked().value();
    check(pump_until([&] { return a.icon.get_untracked().has_value(); }, 30s), "the declared icon is fetched");
    pump_for(1500ms);
    check(!b.icon.get_untracked().has_value(), "a site without an icon has none");
    check(pump_until([] { return named("tab:1") && named("tab:2"); }), "both chips show");
    note_icon_centre("declared", "tab:1");
    // The monogram tile of the host's colour.
    GtkWidget* monogram = label_in(within(named("tab:2"), [](GtkWidget* c) { return GTK_IS_LABEL(c) && std::string(gtk_label_get_text(GTK_LABEL(c))) == "L"; }));
    check(monogram != nullptr, "the monogram tile shows the host's letter");
    GtkWidget* tile = monogram;
    while (tile && gtk_widget_get_width(tile) < 14)
        tile = gtk_widget_get_parent(tile);
    note_point("monogram", tile, 2, tile ? gtk_widget_get_height(tile) / 2.0 : 0);
    save_screen("tabs-icons-declared-and-monogram");

    // The site now answers /favicon.ico: a page of it without a declared icon shows that one.
    browser.load_in_current(env("VELTO_TEST_PAGE_C"), true);
    await_page("Page C", "another page of the site loads");
    check(pump_until([&] { return b.icon.get_untracked().has_value(); }, 30s), "the site's /favicon.ico is fetched");
    pump_for(500ms);
    note_icon_centre("favicon", "tab:2");
    save_screen("tabs-icons-favicon");

    // The overview's cards show them too.
    browser.show_overview();
    check(pump_until([] { return named("tab_card:1") && named("tab_card:2"); }), "the overview shows the cards");
    pump_for(500ms);
    save_screen("tabs-icons-overview");
    browser.overview.set(false);
    pump_for(300ms);
}

void scenario_icons_again()
{
    Browser browser = *running_browser();
    // Before any page has loaded, the kept icon of the site answers from its file.
    auto kept = zubapp::favicons::for_url(env("VELTO_TEST_PAGE_A"));
    check(kept.has_value(), "the icon kept by the first launch is there before any request");
    await_page("Page A", "the page loads again");
    auto tab = browser.current_untracked().value();
    check(pump_until([&] { return tab.icon.get_untracked().has_value(); }, 30s), "the chip's icon is set");
    check(kept && tab.icon.get_untracked() == kept, "from the kept file");
    browser.clear_website_data();
    pump_for(300ms);
    note(std::string("after clearing ") + (zubapp::favicons::for_url(env("VELTO_TEST_PAGE_A")) ? "icon" : "none"));
}

void scenario_menus()
{
    Browser browser = *running_browser();
    await_page("Page A", "the first page loads");
    check(browser.tabs.ids().size() == 1, "a new window has one tab");
    auto menu = zubapp::chrome::tab_menu(browser, 1);
    check(!menu[4].m_enabled.get(), "Reopen Closed Tab is disabled in a new window");
    menu[3].m_action();
    pump_for(200ms);
    check(browser.tabs.ids() == std::vector<TabKey> { 1 }, "Close Other Tabs on the only tab leaves it");

    browser.open(env("VELTO_TEST_PAGE_B"),
            zubapp::browser::Selection::Selected, zubapp::browser::Privacy::Normal, std::nullopt);
    await_page("Page B", "a second tab");
    check(pump_until([] { return named("tab:1") != nullptr; }), "the background chip shows");
    // The context menu of the background chip, opened with the secondary button.
    check(click_named("tab:1", 3), "the background chip takes a right click");
    GtkWidget* popover = nullptr;
    check(pump_until([&] { return (popover = find_widget([](GtkWidget* w) { return GTK_IS_POPOVER(w); })) != nullptr; }), "the tab menu opens");
    save_screen("tabs-tab-menu");
    GtkWidget* close = popover ? button_titled("Close Tab", popover) : nullptr;
    if (!close && popover)
        close = find_widget(
            [](GtkWidget* w) {
                GtkWidget* l = GTK_IS_LABEL(w) ? w : nullptr;
                return l && zub_localization::strip_isolates(gtk_label_get_text(GTK_LABEL(l))) == "Close Tab";
            },
            popover);
    check(close && testing_gtk::click(close, 5, 5), "Close Tab can be chosen");
    check(pump_until([&] { return browser.tabs.ids() == std::vector<TabKey> { 2 }; }),
          "the background tab closed, not the selected one");
    check(zubapp::chrome::tab_menu(browser, 2)[4].m_enabled.get(), "Reopen Closed Tab is enabled once a tab closed");
}

void scenario_overview()
{
    Browser browser = *running_browser();
    await_page("Page A", "the first page loads");
    for (int i = 0; i < 4; ++i) {
        browser.open(env("VELTO_TEST_PAGE_B"),
                zubapp::browser::Selection::Selected, zubapp::browser::Privacy::Normal, std::nullopt);
        await_page("Page B", "tab " + std::to_string(i + 2) + " loads");
    }
    // Thumbnails are taken a moment after each load, and when leaving a tab.
    check(pump_until([&] {
              for (const auto& t : browser.all())
                  if (!t.thumbnail.get_untracked())
                      return false;
              return true;
          },
          40s),
          "every tab has its thumbnail");
    GtkWidget* tabs_button = find_widget([](GtkWidget* w) {
        const char* t = GTK_IS_BUTTON(w) ? gtk_widget_get_tooltip_text(w) : nullptr;
        return t && std::string(t) == "Show All Tabs";
    });
    check(tabs_button && testing_gtk::click(tabs_button, 10, 10), "the tabs button can be clicked");
    check(pump_until([] { return named("overview") && named("tab_card:5"); }), "the tabs button opens the overview");
    pump_for(600ms);
    std::vector<std::string> rows;
    GtkWidget* grid = named("tab_grid");
    for (int i = 1; i <= 5; ++i) {
        auto r = bounds(named("tab_card:" + std::to_string(i)), grid);
        rows.push_back(std::to_string(static_cast<int>(r.origin.x)) + "/" + std::to_string(static_cast<int>(r.origin.y)));
    }
    std::string text;
    for (const auto& r : rows)
        text += (text.empty() ? "" : " ") + r;
    note("cards " + text);
    int pictures = 0;
    for (int i = 1; i <= 5; ++i)
        pictures += picture_in(named("tab_card:" + std::to_string(i))) ? 1 : 0;
    note("thumbnails " + std::to_string(pictures));
    // The ring is drawn over the edge of the selected card's preview; the
    // other cards' previews reach their edge and show the page there.
    note_point("ring", named("tab_card:5"), 1.5, 100);
    note_point("no ring", named("tab_card:1"), 1.5, 100);
    // The first page's banner sits at its top leading corner, as the preview shows it.
    GtkWidget* first_preview = picture_in(named("tab_card:1"));
    note_point("banner", first_preview, 40, 50);
    save_screen("tabs-overview");

    // card_close closes that tab.
    check(click_named("card_close:3") && pump_until([&] { return tab_count(browser) == 4; }), "card_close:3 closes one tab");
    check(pump_until([] { return named("tab_card:3") == nullptr; }), "its card goes");
    // A tap on a card selects it and closes the overview.
    check(click_named("tab_card:1") && pump_until([&] { return !browser.overview.get_untracked(); }), "a tap on a card closes the overview");
    check(browser.tabs.selected.get_untracked() == TabKey { 1 }, "and selects its tab");
    check(pump_until([] { return named("overview") == nullptr; }), "the overview is gone");

    // The Tabs menu opens it too; New Tab there opens a tab with the address focused.
    browser.show_overview();
    check(pump_until([] { return named("overview_new") != nullptr; }), "the overview opens again");
    check(click_named("overview_new") && pump_until([&] { return tab_count(browser) == 5; }), "overview_new opens a tab");
    check(pump_until([] {
              GtkWidget* field = named("address");
              GtkWidget* focus = field ? gtk_root_get_focus(gtk_widget_get_root(field)) : nullptr;
              return focus && (focus == field || gtk_widget_is_ancestor(focus, field));
          }),
          "the new tab's address field has the focus");
    check(!browser.overview.get_untracked(), "opening a tab closes the overview");
    browser.omnibox.end_editing(browser);
    browser.show_overview();
    check(pump_until([] { return named("overview_done") != nullptr; }), "and again");
    check(click_named("overview_done") && pump_until([&] { return !browser.overview.get_untracked(); }), "overview_done closes it");
}

std::size_t browser_windows()
{
    std::size_t n = 0;
    GListModel* tops = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(tops); ++i) {
        auto* w = static_cast<GtkWidget*>(g_list_model_get_item(tops, i));
        n += GTK_IS_APPLICATION_WINDOW(w) && gtk_widget_get_mapped(w) ? 1 : 0;
        g_object_unref(w);
    }
    return n;
}

// As await_page, in the given window.
void await_page_in(const Browser& browser, const std::string& title, const std::string& what)
{
    check(pump_until(
              [&] {
                  auto tab = browser.current_untracked();
                  return tab && tab->title.get_untracked() == title && !tab->page.get_untracked().loading;
              },
              60s),
          what);
}

void scenario_windows()
{
    Browser first = *running_browser();
    await_page("Page A", "the first window loads its page");
    GtkWindow* first_window = main_window();
    note(std::string("first title ") + (first_window && gtk_window_get_title(first_window) ? gtk_window_get_title(first_window) : ""));

    // Ctrl+N opens a second window with tabs of its own.
    check(testing_gtk::press_keys({ GDK_KEY_Control_L, GDK_KEY_n }) && pump_until([] { return browser_windows() == 2; }, 20s),
          "Ctrl+N opens a second window");
    std::optional<Browser> second = await_other_window(first);
    check(second.has_value(), "the second window has its own browser");
    if (!second)
        return;
    await_page_in(*second, "Page A", "the second window loads the start address");
    GtkWindow* second_window = nullptr;
    check(pump_until([&] { return (second_window = gtk_application_get_active_window(GTK_APPLICATION(g_application_get_default()))) != first_window; }),
          "the second window has the focus");
    if (second_window)
        testing_gtk::move_pointer(second_window, 300, 300);
    check(second_window && pump_until([&] {
              return find_widget([](GtkWidget* w) { return GTK_IS_POPOVER_MENU_BAR(w) && gtk_widget_get_mapped(w); }, GTK_WIDGET(second_window)) != nullptr;
          }),
          "the second window shows the menu bar");
    save_screen("tabs-second-window");

    // Ctrl+T there adds a tab to that window only; the menu bar acts on it.
    check(testing_gtk::press_keys({ GDK_KEY_Control_L, GDK_KEY_t }) && pump_until([&] { return second->tabs.ids().size() == 2; }),
          "Ctrl+T in the second window adds a tab there");
    check(first.tabs.ids().size() == 1, "the first window keeps its one tab");
    second->omnibox.end_editing(*second);
    second->load_in_current(env("VELTO_TEST_PAGE_W"), true);
    await_page_in(*second, "Second Window Page", "the second window loads a page of its own");

    // Closing the first window leaves the second working.
    if (first_window)
        gtk_window_close(first_window);
    check(pump_until([] { return browser_windows() == 1; }), "the first window closes");
    pump_for(300ms);
    check(second->tabs.tabs.is_live(), "the second window's model lives on");
    if (second_window)
        testing_gtk::move_pointer(second_window, 300, 300);
    check(testing_gtk::press_keys({ GDK_KEY_Control_L, GDK_KEY_t }) && pump_until([&] { return second->tabs.ids().size() == 3; }),
          "the second window still takes Ctrl+T once the first is gone");
    note("second title " + std::string(second_window && gtk_window_get_title(second_window) ? gtk_window_get_title(second_window) : ""));
}

// A closed tab lets go of its web view: tabs opened and closed over a long
// session hold nothing after they close.
void scenario_closed()
{
    Browser browser = *running_browser();
    await_page("Page A", "the start page loads");
    int gone = 0;
    const int tabs = 6;
    for (int i = 0; i < tabs; ++i) {
        browser.open(env("VELTO_TEST_PAGE_B"), zubapp::browser::Selection::Selected, zubapp::browser::Privacy::Normal,
                     std::nullopt);
        await_page("Page B", "tab " + std::to_string(i + 2) + " loads");
        WebKitWebView* view = shown_web_view();
        check(view != nullptr, "it shows its page in a web view");
        if (view)
            g_object_weak_ref(
                G_OBJECT(view), [](gpointer count, GObject*) { ++*static_cast<int*>(count); }, &gone);
        browser.close_current();
        check(pump_until([&] { return tab_count(browser) == 1; }), "and closes");
    }
    pump_until([&] { return gone == tabs; }, 10s);
    note("views let go " + std::to_string(gone) + " of " + std::to_string(tabs));
}

// The page's dialog over its own tab only: hidden behind another tab, back
// with its tab, and gone when the user types another address in its tab.
GtkWidget* page_dialog()
{
    return find_widget(
        [](GtkWidget* w) { return GTK_IS_POPOVER(w) && gtk_widget_has_css_class(w, "zub-page-dialog"); });
}

void scenario_dialogs()
{
    Browser browser = *running_browser();
    await_page("Asks", "the asking page loads");
    GtkWidget* dialog = nullptr;
    check(pump_until([&] { return (dialog = page_dialog()) != nullptr; }, 20s), "the page's confirm shows");
    if (!dialog)
        return;
    g_object_ref(dialog);
    GtkWidget* over = gtk_widget_get_parent(dialog);
    GtkWidget* page = over ? gtk_widget_get_first_child(over) : nullptr;
    check(page && std::string_view(G_OBJECT_TYPE_NAME(page)) == "WebKitWebView", "it hangs over the page's own view");
    check(button_titled("Cancel", dialog) && button_titled("OK", dialog), "it asks with Cancel and OK");
    save_screen("dialogs-over-page");

    // Another tab hides it, and the window goes on answering.
    browser.open(env("VELTO_TEST_PAGE_B"), zubapp::browser::Selection::Selected, zubapp::browser::Privacy::Normal,
                 std::nullopt);
    await_page("Page B", "a second tab opens while the dialog waits");
    check(pump_until([&] { return !gtk_widget_get_mapped(dialog); }), "the other tab shows no dialog");
    check(testing_gtk::press_keys({ GDK_KEY_Control_L, GDK_KEY_t })
              && pump_until([&] { return tab_count(browser) == 3; }),
          "Ctrl+T opens a tab while the dialog waits");
    save_screen("dialogs-other-tab");

    // Its own tab brings it back, still waiting.
    browser.select(1);
    check(pump_until([&] { return gtk_widget_get_mapped(dialog); }), "its own tab shows the dialog again");
    check(page_value(*browser.current_untracked(), "document.title") != "\"Left\"", "hiding it answered nothing");

    // The address field leaves the page, and the page's dialog goes with it.
    std::string next = env("VELTO_TEST_PAGE_B");
    next = next.substr(next.find("://") + 3);
    GtkWidget* field = named("address");
    check(field && testing_gtk::click(field, 40, gtk_widget_get_height(field) / 2.0),
          "the address field takes a click");
    pump_for(200ms);
    check(testing_gtk::press_keys({ GDK_KEY_Control_L, GDK_KEY_a }) && type_text(next)
              && testing_gtk::press_keys({ GDK_KEY_Return }),
          "the address is typed");
    check(pump_until([&] { return browser.current_untracked()->title.get_untracked() == "Page B"; }, 20s),
          "the typed address loads in the asking tab");
    check(pump_until([&] { return gtk_widget_get_parent(dialog) == nullptr; }), "leaving the page takes its dialog");
    check(browser.tabs.selected.get_untracked() == TabKey { 1 }, "still in the tab that asked");
    g_object_unref(dialog);
}

// Switches by key, several before the window has drawn: the title names the
// tab shown last, as the strip does.
void scenario_switch_title()
{
    Browser browser = *running_browser();
    await_page("Page A", "the first page loads");
    browser.open(env("VELTO_TEST_PAGE_B"), zubapp::browser::Selection::Selected, zubapp::browser::Privacy::Normal,
                 std::nullopt);
    await_page("Page B", "the second page loads");
    auto title = [] {
        const char* t = gtk_window_get_title(main_window());
        return t ? zub_localization::strip_isolates(t) : std::string();
    };
    const std::string app = zub_localization::strip_isolates(zubapp::res::app_title());
    check(pump_until([&] { return title() == zubapp::chrome::window_title("Page B", app); }), "the title names page B");
    testing_gtk::press_keys({ GDK_KEY_Control_L, GDK_KEY_Page_Up });
    testing_gtk::press_keys({ GDK_KEY_Control_L, GDK_KEY_Page_Down });
    testing_gtk::press_keys({ GDK_KEY_Control_L, GDK_KEY_Page_Up });
    check(pump_until([&] { return browser.tabs.selected.get_untracked() == TabKey { 1 }; }),
          "three switches end on the first tab");
    check(pump_until([&] { return title() == zubapp::chrome::window_title("Page A", app); }),
          "the title follows to page A: " + title());
    check(pump_until([] { return named("tab:1") != nullptr; }), "the first tab's chip is there");
    save_screen("tabs-switch-title");
}

// The application's action behind the entry of the bar's menu titled `menu`
// with the label, sections flattened; "" when there is none.
std::string action_in(GMenuModel* model, const std::string& label)
{
    std::string found;
    for (int i = 0; i < g_menu_model_get_n_items(model) && found.empty(); ++i) {
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            found = action_in(section, label);
            g_object_unref(section);
            continue;
        }
        gchar* text = nullptr;
        gchar* action = nullptr;
        if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &text)
            && zub_localization::strip_isolates(text) == label
            && g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action))
            found = action;
        g_free(text);
        g_free(action);
    }
    return found;
}

std::string menu_action(const std::string& menu, const std::string& label)
{
    static_cast<void>(menu_labels({ menu })); // waits until the bar's menus are filled
    GMenuModel* bar = gtk_application_get_menubar(GTK_APPLICATION(g_application_get_default()));
    for (int i = 0; bar && i < g_menu_model_get_n_items(bar); ++i) {
        gchar* text = nullptr;
        bool match = g_menu_model_get_item_attribute(bar, i, G_MENU_ATTRIBUTE_LABEL, "s", &text)
            && zub_localization::strip_isolates(text) == menu;
        g_free(text);
        if (!match)
            continue;
        GMenuModel* sub = g_menu_model_get_item_link(bar, i, G_MENU_LINK_SUBMENU);
        std::string found = sub ? action_in(sub, label) : "";
        if (sub)
            g_object_unref(sub);
        return found;
    }
    return "";
}

// "menu ▸ label" on or off as its action says, "missing" without one.
std::string entry_state(const std::string& menu, const std::string& label)
{
    std::string action = menu_action(menu, label);
    if (action.rfind("app.", 0) != 0)
        return "missing";
    return g_action_group_get_action_enabled(G_ACTION_GROUP(g_application_get_default()), action.c_str() + 4) ? "on"
                                                                                                              : "off";
}

// Every action of the application with its accelerators, one a line.
std::string accelerators()
{
    GtkApplication* app = GTK_APPLICATION(g_application_get_default());
    std::string out;
    gchar** actions = gtk_application_list_action_descriptions(app);
    std::vector<std::string> sorted;
    for (gchar** a = actions; a && *a; ++a) {
        std::string line = *a;
        gchar** accels = gtk_application_get_accels_for_action(app, *a);
        for (gchar** k = accels; k && *k; ++k)
            line += std::string(" ") + *k;
        g_strfreev(accels);
        sorted.push_back(line);
    }
    g_strfreev(actions);
    std::sort(sorted.begin(), sorted.end());
    for (const auto& line : sorted)
        out += line + "\n";
    return out;
}

// Key switches between tabs whose pages differ in what the bar's entries
// can do: after each switch every entry has the state of the tab shown, and
// the entries, their labels and their keys are those of before.
void scenario_switch_menus()
{
    Browser browser = *running_browser();
    await_page("Page A", "the first page loads");
    // Tab 1 goes on to page B, so that it can go back.
    browser.load_in_current(env("VELTO_TEST_PAGE_B"), true);
    await_page("Page B", "the first tab goes on to page B");
    check(pump_until([&] {
              auto cur = browser.current_untracked();
              return cur && cur->can_go_back();
          }),
          "the first tab can go back");
    // Tab 2 has page A alone; tab 3 is a new tab on the start page.
    browser.open(env("VELTO_START_URL"), zubapp::browser::Selection::Selected, zubapp::browser::Privacy::Normal,
                 std::nullopt);
    await_page("Page A", "the second tab loads page A");
    browser.new_tab(zubapp::browser::Privacy::Normal);
    check(pump_until([&] { return tab_count(browser) == 3; }), "a third tab opens");
    // The start page takes typing; the page of another tab takes the keys back when it shows.
    browser.omnibox.editing.set(false);
    pump_for(300ms);

    std::vector<std::string> bar = menu_labels({});
    std::map<std::string, std::vector<std::string>> labels;
    for (const auto& menu : bar)
        labels[menu] = menu_labels({ menu });
    const std::string keys = accelerators();

    struct Entry {
        const char* menu;
        const char* label;
    };
    const std::vector<Entry> entries { { "History", "Back" },       { "History", "Forward" },
                                       { "View", "Reload Page" },   { "View", "Zoom In" },
                                       { "Edit", "Find on Page…" }, { "Bookmarks", "Add Bookmark" } };
    // What each tab allows, in the order of the entries.
    const std::map<TabKey, std::vector<std::string>> expected {
        { 1, { "on", "off", "on", "on", "on", "on" } },
        { 2, { "off", "off", "on", "on", "on", "on" } },
        { 3, { "off", "off", "off", "off", "off", "off" } },
    };
    auto states = [&] {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(entry_state(e.menu, e.label));
        return out;
    };
    // Ctrl+Page_Up from tab 3 goes to 2, then 1; Ctrl+Page_Down back to 2 and 3; then around once more.
    const std::vector<std::pair<unsigned long, TabKey>> switches {
        { GDK_KEY_Page_Up, 2 }, { GDK_KEY_Page_Up, 1 }, { GDK_KEY_Page_Down, 2 }, { GDK_KEY_Page_Down, 3 },
        { GDK_KEY_Page_Up, 2 }, { GDK_KEY_Page_Up, 1 }, { GDK_KEY_Page_Down, 2 }, { GDK_KEY_Page_Down, 3 },
    };
    check(pump_until([&] { return states() == expected.at(3); }), "the start page's entries: " + joined(states()));
    for (const auto& [key, tab] : switches) {
        const std::string named_tab = "tab " + std::to_string(tab);
        testing_gtk::press_keys({ GDK_KEY_Control_L, key });
        check(pump_until([&] { return browser.tabs.selected.get_untracked() == tab; }),
              "the switch shows " + named_tab);
        check(pump_until([&] { return states() == expected.at(tab); }),
              named_tab + "'s entries: " + joined(states()) + ", not " + joined(expected.at(tab)));
        // Held a moment: an update that came late would undo it.
        pump_for(150ms);
        check(states() == expected.at(tab), named_tab + "'s entries stay: " + joined(states()));
    }
    check(menu_labels({}) == bar, "the bar keeps its menus: " + joined(menu_labels({})));
    for (const auto& [menu, shown] : labels)
        check(menu_labels({ menu }) == shown, menu + " keeps its entries: " + joined(menu_labels({ menu })));
    check(accelerators() == keys, "every action keeps its keys:\n" + accelerators() + "before:\n" + keys);
    // The keys still reach the commands of the tab shown: Ctrl+[ goes back in tab 1 alone.
    testing_gtk::press_keys({ GDK_KEY_Control_L, GDK_KEY_Page_Up });
    testing_gtk::press_keys({ GDK_KEY_Control_L, GDK_KEY_Page_Up });
    check(pump_until([&] { return browser.tabs.selected.get_untracked() == TabKey { 1 }; }), "back on tab 1");
    pump_for(300ms);
    testing_gtk::press_keys({ GDK_KEY_Control_L, GDK_KEY_bracketleft });
    await_page("Page A", "Ctrl+[ takes tab 1 back to page A");
    const std::vector<std::string> went_back { "off", "on", "on", "on", "on", "on" };
    check(pump_until([&] { return states() == went_back; }),
          "tab 1 back on its first page can go forward: " + joined(states()));
}

const bool registered = add_scenarios({
    { "closed", scenario_closed },
    { "dialogs", scenario_dialogs },
    { "strip", scenario_strip },
    { "strip_reveal", scenario_strip_reveal },
    { "restored_many", scenario_restored_many },
    { "switch_menus", scenario_switch_menus },
    { "switch_title", scenario_switch_title },
    { "icons", scenario_icons },
    { "icons_again", scenario_icons_again },
    { "menus", scenario_menus },
    { "overview", scenario_overview },
    { "windows", scenario_windows },
});

// ---- In the test

Served image(const test_png::Bytes& bytes) { return Served { 200, "image/png", std::string(bytes.begin(), bytes.end()), {} }; }

std::string on_localhost(std::string url)
{
    auto at = url.find("127.0.0.1");
    return at == std::string::npos ? url : url.replace(at, 9, "localhost");
}

// The colour in the screenshot at the point the browser noted under `name`.
std::array<int, 3> colour_at(const Run& run, const std::string& shot, const std::string& name)
{
    int x = -1, y = -1;
    std::sscanf(run.line_after("NOTE at " + name + " ").c_str(), "%d %d", &x, &y);
    GdkPixbuf* image = gdk_pixbuf_new_from_file((std::string(ZUBAPP_SHOT_DIR) + "/" + shot + ".png").c_str(), nullptr);
    std::array<int, 3> out { -1, -1, -1 };
    if (image && x >= 0 && y >= 0 && x < gdk_pixbuf_get_width(image) && y < gdk_pixbuf_get_height(image)) {
        const guchar* p = gdk_pixbuf_read_pixels(image) + y * gdk_pixbuf_get_rowstride(image) + x * gdk_pixbuf_get_n_channels(image);
        out = { p[0], p[1], p[2] };
    }
    if (image)
        g_object_unref(image);
    return out;
}

std::string text(std::array<int, 3> c) { return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]); }

bool near(std::array<int, 3> a, std::array<int, 3> b, int tolerance = 24)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

std::size_t hits(const Server& s, const std::string& path) { return static_cast<std::size_t>(std::count(s.requests.begin(), s.requests.end(), path)); }

// A run of the scenario in a fresh profile, opening on page A with page B at hand.
Run launch_on_pages_a_b(const std::string& scenario, const std::string& profile_name, Server& server)
{
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "", Heading::Title); });
    server.route("/b.html", [](const std::string&, SoupServerMessage*) { return page("Page B", "", Heading::Title); });
    auto profile = fresh_profile(profile_name);
    return launch(scenario, profile,
                  { { "VELTO_START_URL", server.url("/a.html") }, { "VELTO_TEST_PAGE_B", server.url("/b.html") } });
}

TEST(BrowserTabs, TheStripShowsChipsThatSelectCloseAndScroll)
{
    Server server;
    auto run = launch_on_pages_a_b("strip", "tabs-strip", server);
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_TRUE(near(colour_at(run, "tabs-strip-two", "selected"), { 255, 255, 255 }, 2))
        << "the selected chip is the white pill: " << text(colour_at(run, "tabs-strip-two", "selected"));
    EXPECT_FALSE(near(colour_at(run, "tabs-strip-two", "other"), { 255, 255, 255 }, 8)) << text(colour_at(run, "tabs-strip-two", "other"));
    EXPECT_TRUE(near(colour_at(run, "tabs-strip-clicked", "clicked"), { 255, 255, 255 }, 2)) << "the clicked chip is selected";
    EXPECT_EQ(run.line_after("NOTE title moved "), "0.000000") << "the close control does not move the title";
    EXPECT_GT(std::stoi(run.line_after("NOTE strip scroll range ")), 1000) << "30 chips of at least 140 points overflow the strip";
}

TEST(BrowserTabs, TheSelectedChipIsAlwaysInViewAndTheWheelScrollsTheStrip)
{
    Server server;
    auto run = launch_on_pages_a_b("strip_reveal", "strip-reveal", server);
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE wheel moved "), "yes");
}

// A session of `count` tabs, each its own site titled "Site n", the one at
// `shown` (from 1) on page A, saved where the browser keeps it.
void save_session(const Profile& profile, std::size_t count, std::size_t shown, const std::string& page_a)
{
    velto_model::tabs::Session session;
    for (std::size_t n = 1; n <= count; ++n)
        session.tabs.push_back(
            { n == shown ? page_a : "https://site" + std::to_string(n) + ".test/", "Site " + std::to_string(n), 0 });
    session.selected = shown - 1;
    std::ofstream(fs::path(profile.dir("zub-data")) / "session.json")
        << nlohmann::json { { "velto.session", session.encode() } }.dump();
}

// A session of 10,000 tabs starts as one of 30 does: one tab built, the
// shown one with the one page, and the chips the strip shows; the chips come
// where the strip is scrolled, and the next start finds every tab, in order,
// with its address and title.
TEST(BrowserTabs, ASessionOfTenThousandTabsStartsAsOneOfThirtyAndKeepsEveryTab)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "", Heading::Title); });
    struct Start {
        std::size_t count;
        std::size_t shown;
        std::size_t far;
    };
    std::map<std::size_t, browser_gui::Run> runs;
    for (const Start& s : { Start { 30, 15, 27 }, Start { 10000, 5001, 7000 } }) {
        auto profile = fresh_profile("restored-" + std::to_string(s.count));
        save_session(profile, s.count, s.shown, server.url("/a.html"));
        auto run = launch("restored_many", profile, { { "VELTO_TEST_FAR", std::to_string(s.far) } });
        ASSERT_FALSE(run.failed()) << run.text();
        EXPECT_EQ(run.line_after("NOTE tabs "), std::to_string(s.count));
        EXPECT_EQ(run.line_after("NOTE built "), "1") << "only the shown tab is built";
        EXPECT_EQ(run.line_after("NOTE built after "), "2");
        EXPECT_EQ(run.line_after("NOTE pages "), "1") << "only the shown tab has a page";

        auto file = find_file(profile.root, "session.json");
        ASSERT_TRUE(file);
        auto saved = velto_model::tabs::Session::decode(
            nlohmann::json::parse(read_text(*file)).value("velto.session", std::string()));
        ASSERT_EQ(saved.tabs.size(), s.count) << "every tab is saved back";
        // The two tabs shown have their pages' titles; the far one's page fails to load.
        for (std::size_t n = 1; n <= s.count; ++n) {
            const auto& tab = saved.tabs[n - 1];
            std::string url = n == s.shown ? server.url("/a.html") : "https://site" + std::to_string(n) + ".test/";
            std::string title = n == s.shown ? "Page A" : "Site " + std::to_string(n);
            if (tab.url != url || (n != s.far && tab.title != title)) {
                ADD_FAILURE() << "tab " << n << " is saved as " << tab.url << " " << tab.title;
                break;
            }
        }
        EXPECT_EQ(saved.selected, s.far - 1) << "with the last selection";
        runs.emplace(s.count, std::move(run));
    }
    auto number = [&](std::size_t count, const std::string& what) {
        return std::stoul(runs.at(count).line_after("NOTE " + what + " "));
    };
    // The shown tab in the middle of either: the strip shows as many chips around it.
    EXPECT_LE(number(10000, "chips"), number(30, "chips"));
    EXPECT_LE(number(10000, "chips scrolled"), number(30, "chips") + 1);
}

TEST(BrowserTabs, TheMenuBarsEntriesFollowEachSwitchAndKeepTheirKeys)
{
    Server server;
    auto run = launch_on_pages_a_b("switch_menus", "switch-menus", server);
    ASSERT_FALSE(run.failed()) << run.text();
}

TEST(BrowserTabs, TheTitleFollowsSwitchesByKeyToTheLastTab)
{
    Server server;
    auto run = launch_on_pages_a_b("switch_title", "switch-title", server);
    ASSERT_FALSE(run.failed()) << run.text();
}

TEST(BrowserTabs, SiteIconsAreFetchedShownAndKeptForTheNextLaunch)
{
    Server server;
    const auto red = test_png::png(32, 32, 0xFFE02020);
    const auto blue = test_png::png(16, 16, 0xFF2040E0);
    bool favicon_served = false;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) {
        return page("Page A", "", Heading::Title, Background::Pale, "<link rel='icon' href='/red.png'>");
    });
    server.route("/red.png", [&](const std::string&, SoupServerMessage*) { return image(red); });
    server.route("/b.html", [&](const std::string&, SoupServerMessage*) { return page("Page B", "", Heading::Title); });
    server.route("/c.html", [&](const std::string&, SoupServerMessage*) {
        favicon_served = true;
        return page("Page C", "", Heading::Title);
    });
    server.route("/favicon.ico", [&](const std::string&, SoupServerMessage*) {
        return favicon_served ? image(blue) : Served { 404, "text/plain", "none", {} };
    });
    auto profile = fresh_profile("tabs-icons");
    std::map<std::string, std::string> env { { "VELTO_START_URL", server.url("/a.html") },
                                             { "VELTO_TEST_PAGE_A", server.url("/a.html") },
                                             { "VELTO_TEST_PAGE_B", on_localhost(server.url("/b.html")) },
                                             { "VELTO_TEST_PAGE_C", on_localhost(server.url("/c.html")) } };
    auto run = launch("icons", profile, env);
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_TRUE(near(colour_at(run, "tabs-icons-declared-and-monogram", "declared"), { 0xE0, 0x20, 0x20 }))
        << text(colour_at(run, "tabs-icons-declared-and-monogram", "declared"));
    EXPECT_TRUE(near(colour_at(run, "tabs-icons-favicon", "favicon"), { 0x20, 0x40, 0xE0 })) << text(colour_at(run, "tabs-icons-favicon", "favicon"));
    // The monogram's colour is the host's hue at saturation 0.55 and lightness 0.48.
    auto hue = velto_model::address::monogram_hue(env["VELTO_TEST_PAGE_B"]);
    auto tile = zub_geometry::Color::hsl(hue, 0.55, 0.48);
    auto shown = colour_at(run, "tabs-icons-declared-and-monogram", "monogram");
    EXPECT_TRUE(near(shown, { int(tile.r * 255 + 0.5), int(tile.g * 255 + 0.5), int(tile.b * 255 + 0.5) }, 6)) << text(shown);
    fs::path icons = fs::path(profile.dir("zub-cache")) / "favicons";
    EXPECT_TRUE(fs::exists(icons / "127.0.0.1.png"));
    EXPECT_TRUE(fs::exists(icons / "localhost.png"));
    EXPECT_EQ(hits(server, "/red.png"), 1u);

    // The next launch shows the kept icon without asking for it; clearing website data forgets it.
    auto again = launch("icons_again", profile, env);
    ASSERT_FALSE(again.failed()) << again.text();
    EXPECT_EQ(hits(server, "/red.png"), 1u) << "no second request for a kept icon";
    EXPECT_EQ(again.line_after("NOTE after clearing "), "none");
    EXPECT_FALSE(fs::exists(icons));
}

TEST(BrowserTabs, TheTabMenuActsOnItsOwnTab)
{
    Server server;
    auto run = launch_on_pages_a_b("menus", "tabs-menus", server);
    ASSERT_FALSE(run.failed()) << run.text();
}

TEST(BrowserTabs, AClosedTabLetsGoOfItsWebView)
{
    Server server;
    auto run = launch_on_pages_a_b("closed", "tabs-closed", server);
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE views let go "), "6 of 6");
}

TEST(BrowserTabs, TheOverviewShowsCardsInRowsOfFour)
{
    Server server;
    // What the first page shows sits at its top leading corner, on white.
    server.route("/a.html", [](const std::string&, SoupServerMessage*) {
        return Served { 200,
                        "text/html",
                        "<html><head><title>Page A</title></head><body style='margin:0;background:#fff'>"
                        "<h1 style='margin:0;width:260px;height:150px;background:#d01010;color:#fff;font:32px "
                        "sans-serif'>TOP BANNER</h1></body></html>",
                        {} };
    });
    server.route("/b.html", [](const std::string&, SoupServerMessage*) { return page("Page B", "", Heading::Title); });
    auto profile = fresh_profile("tabs-overview");
    auto run = launch("overview", profile,
                      { { "VELTO_START_URL", server.url("/a.html") }, { "VELTO_TEST_PAGE_B", server.url("/b.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    // x/y of cards 1 to 5: four in the first row, the fifth below the first.
    std::vector<std::pair<int, int>> at;
    std::istringstream in(run.line_after("NOTE cards "));
    for (std::string cell; in >> cell;)
        at.emplace_back(std::stoi(cell.substr(0, cell.find('/'))), std::stoi(cell.substr(cell.find('/') + 1)));
    ASSERT_EQ(at.size(), 5u) << run.text();
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(at[i].second, at[0].second) << "card " << i + 1 << " in the first row";
        EXPECT_GT(at[i].first, at[i - 1].first);
    }
    EXPECT_GT(at[4].second, at[0].second) << "the fifth starts the second row";
    EXPECT_EQ(at[4].first, at[0].first);
    EXPECT_EQ(run.line_after("NOTE thumbnails "), "5");
    auto ring = colour_at(run, "tabs-overview", "ring");
    auto none = colour_at(run, "tabs-overview", "no ring");
    EXPECT_GT(ring[2], ring[0] + 60) << "the selected card has the accent ring: " << text(ring);
    // The first page is white under its banner, up to the card's edge.
    const int page_colour[3] = { 0xff, 0xff, 0xff };
    for (int c = 0; c < 3; ++c)
        EXPECT_LT(std::abs(none[c] - page_colour[c]), 16)
            << "the others show their preview up to the edge: " << text(none);
    auto banner = colour_at(run, "tabs-overview", "banner");
    EXPECT_TRUE(near(banner, { 0xd0, 0x10, 0x10 }, 40))
        << "the preview shows the page from its top leading corner: " << text(banner);
}

TEST(BrowserTabs, NewWindowOpensASecondWindowWithItsOwnTabs)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "", Heading::Title); });
    auto profile = fresh_profile("tabs-windows");
    server.route("/w.html",
                 [](const std::string&, SoupServerMessage*) { return page("Second Window Page", "", Heading::Title); });
    auto profile_run
        = launch("windows", profile,
                 { { "VELTO_START_URL", server.url("/a.html") }, { "VELTO_TEST_PAGE_W", server.url("/w.html") } });
    const auto& run = profile_run;
    ASSERT_FALSE(run.failed()) << run.text();
    // The saved session is the primary window's.
    std::error_code ec;
    std::string saved;
    for (auto it = fs::recursive_directory_iterator(profile.root, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == "session.json") {
            std::ifstream in(it->path());
            std::stringstream text;
            text << in.rdbuf();
            saved = text.str();
        }
    EXPECT_NE(saved.find(server.url("/a.html")), std::string::npos) << saved;
    EXPECT_EQ(saved.find(server.url("/w.html")), std::string::npos) << "no tab of the second window: " << saved;
    EXPECT_EQ(run.line_after("NOTE first title "), "Page A \u2014 Velto");
    EXPECT_EQ(run.line_after("NOTE second title "), "New Tab \u2014 Velto");
}

} // namespace

TEST(BrowserTabs, APageDialogBelongsToItsTab)
{
    Server server;
    server.route("/ask.html", [](const std::string&, SoupServerMessage*) {
        return Served { 200,
                        "text/html",
                        "<html><head><title>Asks</title></head><body onload=\"setTimeout(function () {"
                        " document.title = confirm('Stay on this page?') ? 'Stayed' : 'Left'; }, 50)\">"
                        "<h1>Asks</h1></body></html>",
                        {} };
    });
    server.route("/b.html", [](const std::string&, SoupServerMessage*) { return page("Page B", "", Heading::Title); });
    auto profile = fresh_profile("tabs-dialogs");
    auto run
        = launch("dialogs", profile,
                 { { "VELTO_START_URL", server.url("/ask.html") }, { "VELTO_TEST_PAGE_B", server.url("/b.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
}
