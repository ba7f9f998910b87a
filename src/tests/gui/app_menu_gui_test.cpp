// The preferences and About windows of the application menu, in the browser
// started from its entry: one window each, its language and appearance, and
// the settings sidebar keeping the page shown last.

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/windows/windows.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_part_preferences/store.hpp>
#include <zub_piece_settings/general.hpp>
#include <zub_piece_settings/install.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>
#include <zubapp/testing/browser.hpp>
#include <zubapp/testing/widgets.hpp>

namespace {

using namespace std::chrono_literals;
using namespace browser_gui;

// ---- The preferences and About windows

// The visible windows titled so.
std::vector<GtkWindow*> windows_titled(const std::string& title)
{
    std::vector<GtkWindow*> out;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* top = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
        const char* shown = gtk_window_get_title(top);
        if (gtk_widget_get_visible(GTK_WIDGET(top)) && shown && title == shown)
            out.push_back(top);
        g_object_unref(top);
    }
    return out;
}

GtkWindow* window_of(GtkWidget* w) { return w ? GTK_WINDOW(gtk_widget_get_root(w)) : nullptr; }

bool prefers_dark()
{
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
}

// The visible labels of the widget, in order.
std::vector<std::string> texts_in(GtkWidget* within)
{
    std::vector<std::string> out;
    find_widget(
        [&](GtkWidget* w) {
            if (GTK_IS_LABEL(w))
                out.push_back(zub_localization::strip_isolates(gtk_label_get_text(GTK_LABEL(w))));
            return false;
        },
        within);
    return out;
}

bool has_text(GtkWidget* within, const std::string& text)
{
    auto all = texts_in(within);
    return std::find(all.begin(), all.end(), text) != all.end();
}

// Picks an option of a pop-up picker as a person does with the keyboard:
// opens it, goes up to the first option and down `steps` more, and presses Return.
bool pick_from(GtkWidget* picker, int steps)
{
    if (!picker || !zub_toolkit_gtk::testing::click(picker, 20, 10))
        return false;
    bool open = pump_until([] { return find_widget([](GtkWidget* w) { return GTK_IS_POPOVER(w); }) != nullptr; });
    pump_for(200ms);
    if (!open)
        return false;
    for (int i = 0; i < 16; ++i)
        zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Up });
    for (int i = 0; i < steps; ++i)
        zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Down });
    return zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Return });
}

// The width of the widgets in the window below its title bar.
int content_width(GtkWindow* window)
{
    GtkWidget* w = window ? gtk_window_get_child(window) : nullptr;
    return w ? gtk_widget_get_width(w) : 0;
}

void scenario_settings()
{
    await_page("Page A", "the start address loads");
    GtkWindow* browser_window = main_window();
    check(joined(menu_labels({ "Velto" })).find("Settings…") != std::string::npos,
          "the application menu offers the settings: " + joined(menu_labels({ "Velto" })));

    // Ctrl+comma opens one preferences window of the 820 points the browser asks for.
    GtkWidget* theme = nullptr;
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_comma }, [&] { return (theme = named("theme_picker")) != nullptr; }),
          "Ctrl+comma opens the preferences window with the appearance row");
    GtkWindow* prefs = window_of(theme);
    check(named("language_picker") != nullptr, "the General group shows the language row");
    check(pump_until([&] { return content_width(prefs) > 0; }), "the preferences window is laid out");
    if (prefs) {
        note(std::string("prefs title ") + (gtk_window_get_title(prefs) ? gtk_window_get_title(prefs) : ""));
        note("prefs width " + std::to_string(content_width(prefs)) + " window "
             + std::to_string(gtk_widget_get_width(GTK_WIDGET(prefs))));
        note("prefs labels " + joined(texts_in(GTK_WIDGET(prefs))));
    }
    // On Linux only the browser's windows carry the menu bar.
    auto has_menu_bar = [](GtkWindow* w) {
        return w && zub_toolkit_gtk::testing::find_widget(GTK_WIDGET(w), GTK_TYPE_POPOVER_MENU_BAR) != nullptr;
    };
    check(prefs && !has_menu_bar(prefs), "the preferences window shows no menu bar");
    // Its header carries its title.
    GtkWidget* header = prefs ? gtk_window_get_titlebar(prefs) : nullptr;
    std::string prefs_title = prefs && gtk_window_get_title(prefs) ? gtk_window_get_title(prefs) : "";
    check(header && !prefs_title.empty() && has_text(header, prefs_title),
          "the preferences header shows the title \"" + prefs_title
              + "\": " + (header ? joined(texts_in(header)) : std::string("no header")));
    check(has_menu_bar(browser_window), "the browser window keeps its menu bar");
    save_screen("settings-window");
    zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Control_L, GDK_KEY_comma });
    pump_for(500ms);
    note("prefs windows " + std::to_string(windows_titled("General").size()));

    // Français turns the menu bar and the window French at once; System turns them back.
    // System first, then ar, de, en, es and fr.
    check(pick_from(named("language_picker"), 5), "the language picker can be opened");
    check(pump_until([&] { return !menu_labels({}).empty() && menu_labels({})[1] == "Fichier"; }),
          "the menu bar turns French");
    note("french menu bar " + joined(menu_labels({})));
    // What the open browser window draws, not only the application's model.
    auto drawn = [&] { return zub_toolkit_gtk::testing::drawn_menu_bar(GTK_WIDGET(browser_window)); };
    check(pump_until([&] { return drawn() == menu_labels({}); }),
          "the open browser window draws the French menu bar: " + joined(drawn()));
    note("french drawn bar " + joined(drawn()));
    check(pump_until([&] {
              return prefs && has_text(GTK_WIDGET(prefs), "Apparence") && has_text(GTK_WIDGET(prefs), "Sombre");
          }),
          "the window's texts turn French");
    if (prefs) {
        note("french labels " + joined(texts_in(GTK_WIDGET(prefs))));
        note(std::string("french title ") + (gtk_window_get_title(prefs) ? gtk_window_get_title(prefs) : ""));
    }
    pump_for(300ms);
    save_screen("settings-french");
    check(pick_from(named("language_picker"), 0), "the language picker can be opened again");
    check(pump_until([&] { return !menu_labels({}).empty() && menu_labels({})[1] == "File"; }),
          "the menu bar turns back to English");
    check(pump_until([&] { return drawn() == menu_labels({}); }),
          "the open browser window draws the English menu bar again: " + joined(drawn()));
    note("english drawn bar " + joined(drawn()));
    check(pump_until([&] { return prefs && has_text(GTK_WIDGET(prefs), "Appearance"); }),
          "the window turns back to English");

    // Dark turns the window dark.
    pump_for(500ms);
    GtkWidget* dark = button_titled("Dark", named("theme_picker"));
    check(dark
              && zub_toolkit_gtk::testing::click(dark, gtk_widget_get_width(dark) / 2.0,
                                                 gtk_widget_get_height(dark) / 2.0),
          "the appearance row offers Dark");
    check(pump_until([] { return prefers_dark(); }), "choosing Dark asks GTK for the dark theme");
    pump_for(500ms);
    // The sidebar's glyphs are drawn in the theme's foreground, light on dark grey.
    std::size_t glyphs = 0, following = 0;
    find_widget(
        [&](GtkWidget* w) {
            if (GTK_IS_IMAGE(w) && gtk_image_get_storage_type(GTK_IMAGE(w)) == GTK_IMAGE_PAINTABLE) {
                ++glyphs;
                following += GTK_IS_SYMBOLIC_PAINTABLE(gtk_image_get_paintable(GTK_IMAGE(w))) ? 1 : 0;
            }
            return false;
        },
        named("prefs_nav"));
    check(glyphs >= 3 && following == glyphs,
          "the sidebar's icons follow the theme's foreground: " + std::to_string(following) + " of "
              + std::to_string(glyphs));
    save_screen("settings-dark");
    GtkWidget* light = button_titled("Light", named("theme_picker"));
    check(light
              && zub_toolkit_gtk::testing::click(light, gtk_widget_get_width(light) / 2.0,
                                                 gtk_widget_get_height(light) / 2.0),
          "the appearance row offers Light");
    check(pump_until([] { return !prefers_dark(); }), "choosing Light turns it light again");
    pump_for(200ms);
    note("stored appearance " + zub_part_preferences::typed::current_store()->get("zub.appearance").value_or("none"));

    // About opens the About window with the version line.
    GApplication* app = g_application_get_default();
    std::string about = "zub-" + std::to_string(zub_core::windows::about_action_id());
    check(g_action_group_has_action(G_ACTION_GROUP(app), about.c_str()), "the About command has its action");
    g_action_group_activate_action(G_ACTION_GROUP(app), about.c_str(), nullptr);
    GtkWidget* version = nullptr;
    check(pump_until([&] { return (version = named("about_version")) != nullptr; }), "About opens the About window");
    note("about version " + label_of(version));
    if (GtkWindow* window = window_of(version)) {
        note(std::string("about title ") + (gtk_window_get_title(window) ? gtk_window_get_title(window) : ""));
        check(!has_menu_bar(window), "the About window shows no menu bar");
    }
    pump_for(300ms);
    save_screen("about-window");
    g_action_group_activate_action(G_ACTION_GROUP(app), about.c_str(), nullptr);
    pump_for(300ms);
    note("about windows " + std::to_string(windows_titled("About Velto").size()));
}

// The browser offers one group so far: a second one shows the sidebar, and
// the page shown last comes back when the window opens again.
void scenario_settings_groups()
{
    await_page("Page A", "the start address loads");
    using namespace zub_piece_settings;
    static_cast<void>(
        Preferences()
            .group(general_group({ { "en", "English" }, { "fr", "Français" } }))
            .group(Group("privacy", "Privacy").row(Row("Nothing you type leaves this computer.", RowKind::Note {})))
            .about(About::from_manifest())
            .install());
    check(open(), "the settings open");
    GtkWidget* sidebar = nullptr;
    check(pump_until([&] { return (sidebar = named("prefs_nav")) != nullptr; }), "two groups show the sidebar");
    check(named("theme_picker") != nullptr, "the General group is shown first");
    if (sidebar)
        note("sidebar " + joined(texts_in(sidebar)));
    save_screen("settings-sidebar");
    GtkWidget* privacy = sidebar
        ? find_widget(
            [](GtkWidget* w) { return GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) == "Privacy"; },
            sidebar)
        : nullptr;
    check(privacy && zub_toolkit_gtk::testing::click(privacy, 4, 4), "the sidebar lists Privacy");
    check(pump_until([] { return named("prefs_group:privacy") != nullptr && named("theme_picker") == nullptr; }),
          "choosing Privacy shows its page instead");
    save_screen("settings-privacy");
    GtkWindow* window = window_of(named("prefs_nav"));
    pump_for(100ms);
    note("privacy title " + std::string(window && gtk_window_get_title(window) ? gtk_window_get_title(window) : ""));

    if (window)
        gtk_window_close(window);
    check(pump_until(
              [] { return named("prefs_nav") == nullptr && !zub_core::windows::window_by_key("zub.preferences"); }),
          "the window closes");
    check(open(), "the settings open again");
    check(pump_until([] { return named("prefs_group:privacy") != nullptr; }), "the page shown last comes back");
    save_screen("settings-reopened");
}

const bool registered = add_scenarios({
    { "settings", scenario_settings },
    { "settings_groups", scenario_settings_groups },
});

// ---- In the test

TEST(BrowserWindow, PreferencesAndAboutOpenFromTheApplicationMenu)
{
    Server server;
    server.route("/a.html",
                 [](const std::string&, SoupServerMessage*) { return page("Page A", "<h1>Velto test page A</h1>"); });
    auto profile = fresh_profile("settings");
    auto run = launch("settings", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    // With several groups the window is titled by the group it shows.
    EXPECT_EQ(run.line_after("NOTE prefs title "), "General");
    EXPECT_TRUE(run.line_after("NOTE prefs width ").starts_with("820 ")) << run.line_after("NOTE prefs width ");
    EXPECT_EQ(run.line_after("NOTE french title "), "Général");
    EXPECT_EQ(run.line_after("NOTE prefs windows "), "1") << "a second request raises the window";
    EXPECT_TRUE(run.line_after("NOTE french menu bar ").starts_with("Velto | Fichier | Édition"))
        << run.line_after("NOTE french menu bar ");
    EXPECT_EQ(run.line_after("NOTE french drawn bar "), run.line_after("NOTE french menu bar "))
        << "the open window draws what the model says";
    EXPECT_TRUE(run.line_after("NOTE english drawn bar ").starts_with("Velto | File | Edit"))
        << run.line_after("NOTE english drawn bar ");
    EXPECT_EQ(run.line_after("NOTE about version "), "Version 2.0.0 (244)");
    EXPECT_EQ(run.line_after("NOTE about title "), "About Velto");
    EXPECT_EQ(run.line_after("NOTE about windows "), "1");
    EXPECT_EQ(run.line_after("NOTE stored appearance "), "light") << "the choice is kept for the next start";
}

TEST(BrowserWindow, TheSettingsSidebarKeepsThePageShownLast)
{
    Server server;
    server.route("/a.html",
                 [](const std::string&, SoupServerMessage*) { return page("Page A", "<h1>Velto test page A</h1>"); });
    auto profile = fresh_profile("settings-groups");
    auto run = launch("settings_groups", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    // The named navigation holds the sidebar's entries first, then the page.
    EXPECT_EQ(run.line_after("NOTE sidebar ").rfind("General | Privacy | ", 0), 0u) << run.line_after("NOTE sidebar ");
    EXPECT_EQ(run.line_after("NOTE privacy title "), "Privacy");
}

} // namespace
