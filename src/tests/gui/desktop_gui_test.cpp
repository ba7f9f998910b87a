// The browser on a Linux desktop: the desktop's dark style through its
// settings portal, the menu bar in every language the browser speaks.

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/system/system.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_localization/state.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>
#include <zubapp/res.hpp>
#include <zubapp/testing/browser.hpp>
#include <zubapp/testing/widgets.hpp>

namespace {

using namespace std::chrono_literals;
using namespace browser_gui;

// ---- In the browser process

bool gtk_prefers_dark()
{
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
}

// The window's own background as the theme in force paints it.
bool window_background_is_dark()
{
    auto c = zub_core::system_color(zub_spec::SystemColor::WindowBackground);
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b < 0.5;
}

void scenario_system_dark()
{
    await_page("Page A", "the start address loads");
    check(pump_until([] { return zub_core::dark_mode(); }, 20s), "the desktop's dark style turns the browser dark");
    check(gtk_prefers_dark(), "GTK is asked for the dark theme");
    check(window_background_is_dark(), "the window's background is dark");
    pump_for(300ms);
    save_screen("system-dark");
    note("dark");
    // The test's portal now says light.
    check(pump_until([] { return !zub_core::dark_mode() && !gtk_prefers_dark(); }, 20s),
          "the desktop turning light turns the browser light");
    check(!window_background_is_dark(), "the window's background is light again");
    note("light");
}

void scenario_forced_dark_theme()
{
    await_page("Page A", "the start address loads");
    auto browser = *running_browser();
    browser.new_tab(zubapp::browser::Privacy::Normal);
    browser.omnibox.end_editing(browser);
    pump_for(300ms);
    check(zub_core::dark_mode(), "a dark theme named by GTK_THEME is dark");
    check(window_background_is_dark(), "the theme paints the window dark");
    save_screen("forced-dark-tabs");
    note("forced dark done");
}

// The titles the bar must show in the language, after the application's name.
std::vector<std::string> expected_titles(const std::string& code)
{
    using namespace zubapp::res::str;
    std::vector<std::string> titles;
    for (auto text : { menu_file(), menu_edit(), menu_view(), menu_history(), menu_bookmarks(), menu_tabs() })
        titles.push_back(zub_localization::strip_isolates(text.format()));
    titles.push_back(zub_localization::strip_isolates(zub_localization::format_in(code, "zub_window", {})));
    return titles;
}

void scenario_menus_everywhere()
{
    await_page("Page A", "the start address loads");
    GtkWidget* window = GTK_WIDGET(main_window());
    auto drawn = [&] {
        auto all = zub_toolkit_gtk::testing::drawn_menu_bar(window);
        for (auto& title : all)
            title = zub_localization::strip_isolates(title);
        return all;
    };
    std::vector<std::string> english;
    for (const auto& catalog : zubapp::res::catalogs()) {
        std::string code(catalog.first);
        zub_localization::set_locale(code);
        std::vector<std::string> want = expected_titles(code);
        std::vector<std::string> got;
        bool shown = pump_until(
            [&] {
                got = drawn();
                return got.size() == want.size() + 1 && std::equal(want.begin(), want.end(), got.begin() + 1);
            },
            10s);
        check(shown, code + " draws its own menus once each: " + joined(got) + " (wanted " + joined(want) + ")");
        if (code == "en")
            english = want;
        note("bar " + code + " " + joined(got));
        if (code == "ru") {
            pump_for(300ms);
            save_screen("menu-bar-" + code);
        }
    }
    check(english.size() == 7, "the English bar has its seven menus");
    zub_localization::set_locale("en");
}

// The keyboard focus is on the widget or inside it.

void scenario_start_focus()
{
    await_page("Page A", "the start address loads");
    check(pump_until([] { return holds_focus(GTK_WIDGET(shown_web_view())); }, 10s),
          "a window opening on a page gives the page the keys");
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(main_window()));
    note(std::string("focus ") + (focus ? G_OBJECT_TYPE_NAME(focus) : "none"));
}

// The window's own background as the theme in force paints it, in 8-bit channels.
std::array<int, 3> window_background()
{
    auto c = zub_core::system_color(zub_spec::SystemColor::WindowBackground);
    return { static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
             static_cast<int>(std::lround(c.b * 255)) };
}

// Saves the screen once the point of the widget shows the colour (or after a
// minute), and notes where the point is, for the test to read it there.
void save_showing(const std::string& shot, GtkWidget* widget, double x, double y, std::array<int, 3> colour)
{
    auto at = widget ? zub_toolkit_gtk::testing::screen_point(widget, x, y) : std::nullopt;
    check(at.has_value(), shot + ": the point is on the screen");
    if (!at)
        return;
    note("at " + shot + " " + std::to_string((*at)[0]) + " " + std::to_string((*at)[1]));
    save_screen(shot, Pixel { (*at)[0], (*at)[1], colour });
}

// Dark chosen in the settings while the tab overview is open: the overview
// turns dark with the rest of the window, its card titles still readable.
void scenario_overview_dark()
{
    await_page("Page A", "the start address loads");
    GtkWindow* window = main_window();
    Browser browser = *running_browser();
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_backslash },
                    [] { return named("overview") != nullptr && named("tab_card:1") != nullptr; }),
          "Shift+Ctrl+\\ shows the tab overview");
    pump_for(300ms);
    // Below the one card, where the overview shows only its own background.
    auto shot = [&](const std::string& name) {
        GtkWidget* grid = named("tab_grid");
        save_showing(name, grid, grid ? gtk_widget_get_width(grid) / 2.0 : 0,
                     grid ? gtk_widget_get_height(grid) - 20.0 : 0, window_background());
    };
    shot("overview-light");

    GtkWidget* theme = nullptr;
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_comma }, [&] { return (theme = named("theme_picker")) != nullptr; }),
          "Ctrl+, opens the settings");
    GtkWidget* dark = theme ? button_titled("Dark", theme) : nullptr;
    check(dark && zub_toolkit_gtk::testing::wait_for_frame(dark)
              && zub_toolkit_gtk::testing::click(dark, gtk_widget_get_width(dark) / 2.0,
                                                 gtk_widget_get_height(dark) / 2.0),
          "the appearance row offers Dark");
    check(pump_until([] { return zub_core::dark_mode(); }), "choosing Dark turns the browser dark");
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_w }, [] { return named("prefs_nav") == nullptr; }),
          "Ctrl+W closes the settings window");
    gtk_window_present(window);
    check(browser.overview.get_untracked(), "the overview is still open");
    shot("overview-dark");
}

// GNOME's high-contrast switch, through the settings portal: the window takes
// GTK's high-contrast style and leaves it again, while it shows.
void scenario_high_contrast()
{
    await_page("Page A", "the start address loads");
    Browser browser = *running_browser();
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_t }, [&] { return browser.tabs.ids().size() == 2; }),
          "Ctrl+T opens a tab on the start page");
    pump_for(500ms);
    // The start page shows the window's own background, in the style in force.
    auto shot = [&](const std::string& name, std::array<int, 3> colour) {
        GtkWidget* tabs = named("tabs");
        save_showing(name, tabs, tabs ? gtk_widget_get_width(tabs) - 40.0 : 0,
                     tabs ? gtk_widget_get_height(tabs) - 40.0 : 0, colour);
    };
    // The backgrounds of GTK's usual and high-contrast styles.
    const std::array<int, 3> usual { 0xf6, 0xf5, 0xf4 };
    const std::array<int, 3> contrast { 0xfd, 0xfd, 0xfc };
    shot("high-contrast-off", usual);
    note("usual");
    // The test's portal now asks for high contrast.
    shot("high-contrast-on", contrast);
    note("contrast");
    // And takes it back.
    shot("high-contrast-off-again", usual);
    note("usual again");
}

// The window as the language's direction lays it out, the menu bar with the rest.
void scenario_menu_bar_rtl()
{
    await_page("Page A", "the start address loads");
    GtkWidget* window = GTK_WIDGET(main_window());
    GtkWidget* bar = zub_toolkit_gtk::testing::find_widget(window, GTK_TYPE_POPOVER_MENU_BAR);
    check(zub_core::layout_direction() == zub_core::LayoutDirection::RightToLeft,
          "Arabic lays the window out right to left");
    check(bar && gtk_widget_get_direction(bar) == GTK_TEXT_DIR_RTL, "and the menu bar with it");
    // Its first menu, the application's, is drawn at the window's right edge.
    GtkWidget* first = bar ? gtk_widget_get_first_child(bar) : nullptr;
    graphene_rect_t bounds {};
    check(first && gtk_widget_compute_bounds(first, window, &bounds)
              && bounds.origin.x > gtk_widget_get_width(window) / 2.0,
          "the application's menu is drawn at the right: x " + std::to_string(bounds.origin.x));
    note("bar " + joined(zub_toolkit_gtk::testing::drawn_menu_bar(window)));
    pump_for(300ms);
    save_screen("menu-bar-ar");
}

const bool registered = add_scenarios({
    { "start-focus", scenario_start_focus },
    { "system-dark", scenario_system_dark },
    { "forced-dark-theme", scenario_forced_dark_theme },
    { "menus-everywhere", scenario_menus_everywhere },
    { "menu-bar-rtl", scenario_menu_bar_rtl },
    { "overview-dark", scenario_overview_dark },
    { "high-contrast", scenario_high_contrast },
});

// ---- In the test

// The colour of the saved screenshot at the point the browser noted for it.
std::array<int, 3> shown_at(const Run& run, const std::string& shot)
{
    int x = -1, y = -1;
    std::sscanf(run.line_after("NOTE at " + shot + " ").c_str(), "%d %d", &x, &y);
    std::array<int, 3> out { -1, -1, -1 };
    GdkPixbuf* image = gdk_pixbuf_new_from_file((std::string(ZUBAPP_SHOT_DIR) + "/" + shot + ".png").c_str(), nullptr);
    if (image && x >= 0 && y >= 0 && x < gdk_pixbuf_get_width(image) && y < gdk_pixbuf_get_height(image)) {
        const guchar* p = gdk_pixbuf_read_pixels(image) + y * gdk_pixbuf_get_rowstride(image)
            + x * gdk_pixbuf_get_n_channels(image);
        out = { p[0], p[1], p[2] };
    }
    if (image)
        g_object_unref(image);
    return out;
}

double luminance(std::array<int, 3> c) { return (0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]) / 255; }

// The desktop's settings portal on the test's session bus, answering the
// appearance it is given and telling its watchers when that changes.
class FakePortal {
public:
    explicit FakePortal(guint32 scheme, bool contrast = false) : m_scheme(scheme), m_contrast(contrast)
    {
        static const char* XML = "<node><interface name='org.freedesktop.portal.Settings'>"
                                 "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
                                 "<arg type='v' direction='out'/></method>"
                                 "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
                                 "<arg type='v' direction='out'/></method>"
                                 "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
                                 "<property name='version' type='u' access='read'/>"
                                 "</interface></node>";
        m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!m_bus)
            return;
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(XML, nullptr);
        static const GDBusInterfaceVTable VTABLE {
            [](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer data) {
                auto* self = static_cast<FakePortal*>(data);
                const char* ns = nullptr;
                const char* key = nullptr;
                g_variant_get(parameters, "(&s&s)", &ns, &key);
                GVariant* value = nullptr;
                if (std::string_view(ns) == "org.freedesktop.appearance" && std::string_view(key) == "color-scheme")
                    value = g_variant_new_uint32(self->m_scheme);
                else if (std::string_view(ns) == CONTRAST_NS && std::string_view(key) == CONTRAST_KEY)
                    value = g_variant_new_boolean(self->m_contrast);
                if (!value) {
                    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                               "no such setting");
                    return;
                }
                ++self->reads;
                if (std::string_view(method) == "Read")
                    value = g_variant_new_variant(value);
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
            },
            [](GDBusConnection*, const char*, const char*, const char*, const char*, GError**, gpointer) -> GVariant* {
                return g_variant_new_uint32(2);
            },
            nullptr,
            {},
        };
        m_object = g_dbus_connection_register_object(m_bus, "/org/freedesktop/portal/desktop", info->interfaces[0],
                                                     &VTABLE, this, nullptr, nullptr);
        g_dbus_node_info_unref(info);
        m_owner = g_bus_own_name_on_connection(
            m_bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const char*, gpointer data) { static_cast<FakePortal*>(data)->m_owned = true; },
            nullptr, this, nullptr);
        pump_until([&] { return m_owned.load(); }, 10s);
    }
    ~FakePortal()
    {
        if (m_owner)
            g_bus_unown_name(m_owner);
        if (m_object)
            g_dbus_connection_unregister_object(m_bus, m_object);
        if (m_bus)
            g_object_unref(m_bus);
    }
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    bool owned() const { return m_owned; }
    void set(guint32 scheme)
    {
        m_scheme = scheme;
        g_dbus_connection_emit_signal(
            m_bus, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
            g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(scheme)),
            nullptr);
        g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
    }
    // GNOME's accessibility switch, as its portal carries it.
    void set_contrast(bool contrast)
    {
        m_contrast = contrast;
        g_dbus_connection_emit_signal(
            m_bus, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
            g_variant_new("(ssv)", CONTRAST_NS, CONTRAST_KEY, g_variant_new_boolean(contrast)), nullptr);
        g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
    }
    int reads = 0;

private:
    static constexpr const char* CONTRAST_NS = "org.gnome.desktop.a11y.interface";
    static constexpr const char* CONTRAST_KEY = "high-contrast";
    guint32 m_scheme;
    bool m_contrast;
    GDBusConnection* m_bus = nullptr;
    guint m_object = 0;
    guint m_owner = 0;
    std::atomic<bool> m_owned { false };
};

TEST(Desktop, TheSystemAppearanceFollowsTheDesktopsSettingsPortal)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) {
        return page("Page A", "", Heading::Title, Background::Theme);
    });
    FakePortal portal(1); // dark, as the desktop's appearance settings write it
    ASSERT_TRUE(portal.owned());
    bool turned = false;
    auto profile = fresh_profile("system-dark");
    auto run = launch("system-dark", profile, { { "VELTO_START_URL", server.url("/a.html") } },
                      [&](int, const std::vector<std::string>& report) {
                          if (!turned && std::find(report.begin(), report.end(), "NOTE dark") != report.end()) {
                              turned = true;
                              portal.set(2);
                          }
                      });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_TRUE(run.has("NOTE light")) << run.text();
    EXPECT_GE(portal.reads, 1) << "the browser asked the portal";
}

TEST(Desktop, TheDesktopsHighContrastSwitchIsFollowedLive)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) {
        return page("Page A", "", Heading::Title, Background::Theme);
    });
    FakePortal portal(2); // light, and no high contrast
    ASSERT_TRUE(portal.owned());
    auto profile = fresh_profile("high-contrast");
    auto run = launch("high-contrast", profile, { { "VELTO_START_URL", server.url("/a.html") } },
                      [&, seen = std::size_t { 0 }](int, const std::vector<std::string>& report) mutable {
                          for (; seen < report.size(); ++seen) {
                              if (report[seen] == "NOTE usual")
                                  portal.set_contrast(true);
                              else if (report[seen] == "NOTE contrast")
                                  portal.set_contrast(false);
                          }
                      });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_TRUE(run.has("NOTE usual again")) << run.text();
    const std::array<int, 3> usual { 0xf6, 0xf5, 0xf4 };
    const std::array<int, 3> contrast { 0xfd, 0xfd, 0xfc };
    EXPECT_EQ(shown_at(run, "high-contrast-off"), usual) << "the usual style before";
    EXPECT_EQ(shown_at(run, "high-contrast-on"), contrast) << "the high-contrast style while the desktop asks for it";
    EXPECT_EQ(shown_at(run, "high-contrast-off-again"), usual) << "the usual style again after";
}

TEST(Desktop, TheOpenTabOverviewTurnsDarkWithTheWindow)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) {
        return page("Page A", "", Heading::Title, Background::Theme);
    });
    FakePortal portal(2); // light
    ASSERT_TRUE(portal.owned());
    auto profile = fresh_profile("overview-dark");
    auto run = launch("overview-dark", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_GT(luminance(shown_at(run, "overview-light")), 0.8) << "the overview is light first";
    EXPECT_LT(luminance(shown_at(run, "overview-dark")), 0.3) << "the open overview turns dark with the window";
}

TEST(Desktop, ADarkThemeNamedByTheEnvironmentIsTheAppearanceInForce)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) {
        return page("Page A", "", Heading::Title, Background::Theme);
    });
    auto profile = fresh_profile("forced-dark-theme");
    auto run = launch("forced-dark-theme", profile,
                      { { "VELTO_START_URL", server.url("/a.html") }, { "GTK_THEME", "Adwaita:dark" } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_TRUE(run.has("NOTE forced dark done")) << run.text();
}

TEST(Desktop, TheMenuBarShowsEachMenuOnceInEveryLanguage)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) {
        return page("Page A", "", Heading::Title, Background::Theme);
    });
    auto profile = fresh_profile("menus-everywhere");
    auto run = launch("menus-everywhere", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    auto bars = std::count_if(run.report.begin(), run.report.end(),
                              [](const std::string& line) { return line.starts_with("NOTE bar "); });
    EXPECT_EQ(bars, 13) << "every language the browser ships is drawn\n" << run.text();
}

TEST(Desktop, TheMenuBarIsMirroredWithTheWindowInArabic)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) {
        return page("Page A", "", Heading::Title, Background::Theme);
    });
    auto profile = fresh_profile("menu-bar-rtl");
    auto run
        = launch("menu-bar-rtl", profile, { { "VELTO_START_URL", server.url("/a.html") }, { "ZUB_LOCALE", "ar" } });
    ASSERT_FALSE(run.failed()) << run.text();
}

TEST(Desktop, AWindowOpeningOnAPageGivesThePageTheKeys)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) {
        return page("Page A", "", Heading::Title, Background::Theme);
    });
    auto profile = fresh_profile("start-focus");
    auto run = launch("start-focus", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
}

} // namespace
