// The browser on a Linux desktop: the desktop's dark style through its
// settings portal, the menu bar in every language the browser speaks.

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <zub_base/env.hpp>
#include <zub_core/system/system.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_localization/state.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>
#include <zubapp/res.hpp>
#include <zubapp/testing/browser.hpp>

namespace {

using namespace std::chrono_literals;
using browser_gui::await_page;
using browser_gui::check;
using browser_gui::joined;
using browser_gui::main_window;
using browser_gui::note;
using webkitgtk_test::pump_for;
using webkitgtk_test::pump_until;
using webkitgtk_test::Served;
using webkitgtk_test::Server;

// ---- In the browser process

void save_screen(const std::string& name)
{
    browser_gui::save_screenshot(std::string(ZUBAPP_SHOT_DIR) + "/" + name + ".png");
}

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
    auto browser = *browser_gui::running_browser();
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

// ---- The page over the accessibility bus

// A connection to the accessibility bus the session bus names.
GDBusConnection* accessibility_bus()
{
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session)
        return nullptr;
    GVariant* reply
        = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_object_unref(session);
    if (!reply)
        return nullptr;
    const char* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                                   | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, nullptr);
    g_variant_unref(reply);
    return bus;
}

GVariant* bus_call(GDBusConnection* bus, const std::string& dest, const std::string& path, const char* iface,
                   const char* method, GVariant* args, const char* reply)
{
    return g_dbus_connection_call_sync(bus, dest.c_str(), path.c_str(), iface, method, args, G_VARIANT_TYPE(reply),
                                       G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
}

// The objects below `path` that are accessibility roots handed out to be embedded.
void sockets_below(GDBusConnection* bus, const std::string& dest, const std::string& path,
                   std::vector<std::string>& out)
{
    GVariant* reply = bus_call(bus, dest, path, "org.freedesktop.DBus.Introspectable", "Introspect", nullptr, "(s)");
    if (!reply)
        return;
    const char* xml = nullptr;
    g_variant_get(reply, "(&s)", &xml);
    if (GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr)) {
        if (g_dbus_node_info_lookup_interface(info, "org.a11y.atspi.Socket"))
            out.push_back(path);
        for (GDBusNodeInfo** node = info->nodes; node && *node; ++node)
            sockets_below(bus, dest, (path == "/" ? "" : path) + "/" + (*node)->path, out);
        g_dbus_node_info_unref(info);
    }
    g_variant_unref(reply);
}

// The names of the accessible objects at and below the object, depth first.
void names_below(GDBusConnection* bus, const std::string& dest, const std::string& path, int depth,
                 std::vector<std::string>& out)
{
    if (depth > 40)
        return;
    if (GVariant* name = bus_call(bus, dest, path, "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"), "(v)")) {
        GVariant* inner = nullptr;
        g_variant_get(name, "(v)", &inner);
        if (g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING))
            out.emplace_back(g_variant_get_string(inner, nullptr));
        g_variant_unref(inner);
        g_variant_unref(name);
    }
    GVariant* children = bus_call(bus, dest, path, "org.a11y.atspi.Accessible", "GetChildren", nullptr, "(a(so))");
    if (!children)
        return;
    GVariantIter* iter = nullptr;
    g_variant_get(children, "(a(so))", &iter);
    const char* child_dest = nullptr;
    const char* child_path = nullptr;
    while (g_variant_iter_next(iter, "(&s&o)", &child_dest, &child_path))
        names_below(bus, child_dest, child_path, depth + 1, out);
    g_variant_iter_free(iter);
    g_variant_unref(children);
}

// What every web process shows of its pages on the accessibility bus.
std::vector<std::string> web_content_names()
{
    std::vector<std::string> names;
    GDBusConnection* bus = accessibility_bus();
    if (!bus)
        return names;
    GVariant* listed = bus_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "ListNames", nullptr, "(as)");
    GVariantIter* iter = nullptr;
    if (listed)
        g_variant_get(listed, "(as)", &iter);
    const char* name = nullptr;
    while (iter && g_variant_iter_next(iter, "&s", &name)) {
        if (std::string_view(name).find(".WebProcess-") == std::string_view::npos)
            continue;
        std::vector<std::string> roots;
        sockets_below(bus, name, "/", roots);
        for (const auto& root : roots)
            names_below(bus, name, root, 0, names);
    }
    if (iter)
        g_variant_iter_free(iter);
    if (listed)
        g_variant_unref(listed);
    g_object_unref(bus);
    return names;
}

bool has_name(const std::string& wanted)
{
    auto names = web_content_names();
    return std::find(names.begin(), names.end(), wanted) != names.end();
}

void scenario_page_over_accessibility_bus()
{
    await_page("Page A", "the start address loads");
    check(pump_until([] { return has_name("Read the article"); }, 30s),
          "the page's link is found by its name: " + joined(web_content_names()));
    check(has_name("Search words"), "and its field by its label");
    auto browser = *browser_gui::running_browser();
    browser.open(zub_base::env::get("VELTO_TEST_PAGE_B").value_or(""), zubapp::browser::Selection::Selected,
                 zubapp::browser::Privacy::Normal, std::nullopt);
    await_page("Page B", "a second tab loads");
    check(pump_until([] { return has_name("Another article"); }, 30s), "the second tab's link is found by its name");
    note("names " + joined(web_content_names()));
}

// The keyboard focus is on the widget or inside it.
bool holds_focus(GtkWidget* w)
{
    GtkWidget* focus = w ? gtk_root_get_focus(gtk_widget_get_root(w)) : nullptr;
    return focus && (focus == w || gtk_widget_is_ancestor(focus, w));
}

GtkWidget* shown_web_view()
{
    return browser_gui::find_widget(
        [](GtkWidget* c) { return WEBKIT_IS_WEB_VIEW(c) && gtk_widget_get_opacity(gtk_widget_get_parent(c)) > 0; });
}

void scenario_start_focus()
{
    await_page("Page A", "the start address loads");
    check(pump_until([] { return holds_focus(shown_web_view()); }, 10s),
          "a window opening on a page gives the page the keys");
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(main_window()));
    note(std::string("focus ") + (focus ? G_OBJECT_TYPE_NAME(focus) : "none"));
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

const bool registered = [] {
    auto& all = browser_gui::scenarios();
    all["start-focus"] = scenario_start_focus;
    all["page-over-accessibility-bus"] = scenario_page_over_accessibility_bus;
    all["system-dark"] = scenario_system_dark;
    all["forced-dark-theme"] = scenario_forced_dark_theme;
    all["menus-everywhere"] = scenario_menus_everywhere;
    all["menu-bar-rtl"] = scenario_menu_bar_rtl;
    return true;
}();

// ---- In the test

Served page(const std::string& title)
{
    return Served { 200,
                    "text/html",
                    "<html><head><title>" + title + "</title></head><body style='font:20px sans-serif'><h1>" + title
                        + "</h1></body></html>",
                    {} };
}

// The desktop's settings portal on the test's session bus, answering the
// appearance it is given and telling its watchers when that changes.
class FakePortal {
public:
    explicit FakePortal(guint32 scheme) : m_scheme(scheme)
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
                if (std::string_view(ns) != "org.freedesktop.appearance" || std::string_view(key) != "color-scheme") {
                    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                               "no such setting");
                    return;
                }
                ++self->reads;
                GVariant* value = g_variant_new_uint32(self->m_scheme);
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
    int reads = 0;

private:
    guint32 m_scheme;
    GDBusConnection* m_bus = nullptr;
    guint m_object = 0;
    guint m_owner = 0;
    std::atomic<bool> m_owned { false };
};

TEST(Desktop, TheSystemAppearanceFollowsTheDesktopsSettingsPortal)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A"); });
    FakePortal portal(1); // dark, as the desktop's appearance settings write it
    ASSERT_TRUE(portal.owned());
    bool turned = false;
    auto profile = browser_gui::fresh_profile("system-dark");
    auto run
        = browser_gui::launch("system-dark", profile, { { "VELTO_START_URL", server.url("/a.html") } },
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

TEST(Desktop, ADarkThemeNamedByTheEnvironmentIsTheAppearanceInForce)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A"); });
    auto profile = browser_gui::fresh_profile("forced-dark-theme");
    auto run = browser_gui::launch("forced-dark-theme", profile,
                                   { { "VELTO_START_URL", server.url("/a.html") }, { "GTK_THEME", "Adwaita:dark" } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_TRUE(run.has("NOTE forced dark done")) << run.text();
}

TEST(Desktop, TheMenuBarShowsEachMenuOnceInEveryLanguage)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A"); });
    auto profile = browser_gui::fresh_profile("menus-everywhere");
    auto run = browser_gui::launch("menus-everywhere", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    auto bars = std::count_if(run.report.begin(), run.report.end(),
                              [](const std::string& line) { return line.starts_with("NOTE bar "); });
    EXPECT_EQ(bars, 13) << "every language the browser ships is drawn\n" << run.text();
}

// The accessibility bus of the test's session, as a desktop session starts it.
class AccessibilityBus {
public:
    AccessibilityBus()
    {
        m_pid = zub_toolkit_gtk::testing::spawn_helper({ "/usr/libexec/at-spi-bus-launcher", "--launch-immediately" },
                                                       -1, zub_toolkit_gtk::testing::HelperOutput::Quiet);
        GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        pump_until(
            [&] {
                GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                              "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                              G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
                if (reply)
                    g_variant_unref(reply);
                return reply != nullptr;
            },
            10s);
        g_object_unref(session);
    }
    ~AccessibilityBus()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;
    bool started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

TEST(Desktop, APagesLinksAndFieldsAreFoundByNameOverTheAccessibilityBus)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) {
        return Served {
            200,
            "text/html",
            "<html><head><title>Page A</title></head><body><h1>Page A</h1><p><a href='/b.html'>Read the article</a></p>"
            "<input aria-label='Search words'></body></html>",
            {}
        };
    });
    server.route("/b.html", [](const std::string&, SoupServerMessage*) {
        return Served {
            200,
            "text/html",
            "<html><head><title>Page B</title></head><body><a href='/a.html'>Another article</a></body></html>",
            {}
        };
    });
    AccessibilityBus a11y;
    ASSERT_TRUE(a11y.started());
    auto profile = browser_gui::fresh_profile("page-over-accessibility-bus");
    // The browser as a desktop session with assistive technology runs it.
    auto run = browser_gui::launch("page-over-accessibility-bus", profile,
                                   { { "VELTO_START_URL", server.url("/a.html") },
                                     { "VELTO_TEST_PAGE_B", server.url("/b.html") },
                                     { "GTK_A11Y", "atspi" },
                                     { "NO_AT_BRIDGE", "0" } });
    ASSERT_FALSE(run.failed()) << run.text();
}

TEST(Desktop, TheMenuBarIsMirroredWithTheWindowInArabic)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A"); });
    auto profile = browser_gui::fresh_profile("menu-bar-rtl");
    auto run = browser_gui::launch("menu-bar-rtl", profile,
                                   { { "VELTO_START_URL", server.url("/a.html") }, { "ZUB_LOCALE", "ar" } });
    ASSERT_FALSE(run.failed()) << run.text();
}

TEST(Desktop, AWindowOpeningOnAPageGivesThePageTheKeys)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A"); });
    auto profile = browser_gui::fresh_profile("start-focus");
    auto run = browser_gui::launch("start-focus", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
}

} // namespace
