// The menu bar in the window, accelerators, the application menu and the
// Edit entries following the edit and undo state.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <iostream>
#include <memory>
#include <optional>

#include <zub_base/g_object.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_localization/state.hpp>
#include <zub_spec/menu.hpp>
#include <zub_spec/props.hpp>

#include "app.hpp"
#include "menus.hpp"

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;
using zub_spec::MenuBarRole;
using zub_spec::MenuItem;
using zub_spec::Shortcut;

MenuItem item(std::string title, std::uint64_t action, std::optional<Shortcut> shortcut = std::nullopt)
{
    MenuItem m = MenuItem::item(std::move(title), action);
    std::get<MenuItem::Item>(m.value).shortcut = std::move(shortcut);
    return m;
}

MenuItem role(MenuBarRole r, std::uint64_t action = 0)
{
    MenuItem::Item i;
    i.role = r;
    i.action = action;
    return { i };
}

Shortcut ctrl(std::string key, bool shift = false)
{
    Shortcut s = Shortcut::primary(std::move(key));
    s.shift = shift;
    return s;
}

// The labels of a menu model's entries, sections flattened.
void labels(GMenuModel* model, std::vector<std::string>& out)
{
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        if (auto section = zub_base::adopt_object(g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION))) {
            labels(section.get(), out);
            continue;
        }
        gchar* label = nullptr;
        if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
            out.emplace_back(label);
            g_free(label);
        }
    }
}

std::vector<std::string> labels_of(GMenuModel* model)
{
    std::vector<std::string> out;
    labels(model, out);
    return out;
}

// As a person opens it: a menu the bar still holds back is built first.
zub_base::GObjectRef<GMenuModel> submenu(GMenuModel* bar, int index)
{
    complete_menu_bar();
    return zub_base::adopt_object(g_menu_model_get_item_link(bar, index, G_MENU_LINK_SUBMENU));
}

zub_base::GObjectRef<GMenuModel> submenu(GMenuModel* bar, std::string_view title)
{
    auto titles = labels_of(bar);
    for (std::size_t i = 0; i < titles.size(); ++i)
        if (titles[i] == title)
            return submenu(bar, static_cast<int>(i));
    return {};
}

bool enabled(GtkApplication* app, const char* action)
{
    return g_action_group_get_action_enabled(G_ACTION_GROUP(app), action) != FALSE;
}

std::vector<MenuItem> browser_bar()
{
    return {
        MenuItem::submenu("File", { item("New Tab", 7, ctrl("t")), item("Close Tab", 8, ctrl("w")),
                                     MenuItem::separator(), role(MenuBarRole::Close) }),
        MenuItem::submenu("Edit", { role(MenuBarRole::Undo), role(MenuBarRole::Redo), MenuItem::separator(),
                                     role(MenuBarRole::Cut), role(MenuBarRole::Copy), role(MenuBarRole::Paste),
                                     role(MenuBarRole::SelectAll) }),
        MenuItem::submenu("Help", { item("Browser Help", 9) }),
        role(MenuBarRole::Quit),
    };
}

zub_spec::WindowOptions browser_window()
{
    zub_spec::WindowOptions options;
    options.title = "Browser";
    options.width = 640;
    options.height = 400;
    return options;
}

TEST(MenuBar, ShowsInTheWindowAndCtrlTRunsItsActionOnce)
{
    Gtk gtk;
    testing::App app;
    app.run(
        gtk, browser_window(), [](Gtk& g) { g.set_app_menu(browser_bar()); },
        [&](Gtk&) {
            GtkWidget* bar = testing::find_widget(GTK_WIDGET(app.window()), GTK_TYPE_POPOVER_MENU_BAR);
            ASSERT_NE(bar, nullptr);
            EXPECT_TRUE(gtk_widget_get_mapped(bar));
            GMenuModel* model = gtk_application_get_menubar(app.application());
            // The application menu first, Help last, the Window menu before it.
            EXPECT_EQ(labels_of(model), (std::vector<std::string> { "Browser", "File", "Edit", "View", "Window", "Help" }));
            EXPECT_EQ(labels_of(submenu(model, 0).get()),
                      (std::vector<std::string> { "About Browser", "Quit Browser" }));
            ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/menu-bar.png"));

            ASSERT_TRUE(testing::move_pointer(testing::widget(app.root), 100, 100));
            testing::pump_for(50ms);
            ASSERT_TRUE(testing::press_keys({ GDK_KEY_Control_L, GDK_KEY_t }));
            ASSERT_TRUE(pump_until([&] { return !app.all<zub_spec::events::MenuCommand>().empty(); }));
            testing::pump_for(200ms);
            auto commands = app.all<zub_spec::events::MenuCommand>();
            ASSERT_EQ(commands.size(), 1u);
            EXPECT_EQ(commands[0].action, 7u);
        });
    EXPECT_TRUE(app.ran);
}

// The menus under the bar's titles as the application model holds them now,
// without building those still held back.
std::vector<std::vector<std::string>> held_menus(GtkApplication* app)
{
    std::vector<std::vector<std::string>> out;
    GMenuModel* bar = gtk_application_get_menubar(app);
    for (int i = 0; bar && i < g_menu_model_get_n_items(bar); ++i) {
        auto menu = zub_base::adopt_object(g_menu_model_get_item_link(bar, i, G_MENU_LINK_SUBMENU));
        out.push_back(menu ? labels_of(menu.get()) : std::vector<std::string> {});
    }
    return out;
}

// The entries GTK has built for the menus of the window's bar.
int built_entries(GtkWidget* w)
{
    int n = G_TYPE_CHECK_INSTANCE_TYPE(w, g_type_from_name("GtkModelButton")) ? 1 : 0;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        n += built_entries(c);
    return n;
}

const std::vector<std::vector<std::string>> WHOLE_BAR {
    { "About Browser", "Quit Browser" },
    { "New Tab", "Close Tab", "Close" },
    { "Undo", "Redo", "Cut", "Copy", "Paste", "Select All" },
    { "Enter Full Screen" },
    { "Minimize", "Zoom", "Bring All to Front" },
    { "Browser Help" },
};

// What the window's first frame drew of the bar, seen as it was painted.
struct FirstFrame {
    GtkWidget* window = nullptr;
    std::vector<std::string> titles;
    int entries = -1;

    void watch(GtkWidget* w)
    {
        window = w;
        g_signal_connect(w, "realize", G_CALLBACK(+[](GtkWidget* realized, gpointer self) {
                             g_signal_connect(gtk_widget_get_frame_clock(realized), "after-paint",
                                              G_CALLBACK(&FirstFrame::painted), self);
                         }),
                         this);
    }

    static void painted(GdkFrameClock*, gpointer data)
    {
        auto* self = static_cast<FirstFrame*>(data);
        if (self->entries >= 0)
            return;
        self->titles = testing::drawn_menu_bar(self->window);
        self->entries = built_entries(self->window);
    }
};

// GTK builds every entry of a bar's menus when the bar gets its model: the
// first frame keeps the bar's place and titles and builds none of them, and a
// menu opened at once by its key (F10, as soon as the window shows) is whole.
TEST(MenuBar, TheFirstFrameDrawsOnlyTheTitlesAndAMenuOpenedAtOnceIsWhole)
{
    Gtk gtk;
    testing::App app;
    FirstFrame first;
    bool held_when_asked = false;
    app.run(
        gtk, browser_window(),
        [&](Gtk& g) {
            g.set_app_menu(browser_bar());
            first.watch(GTK_WIDGET(app.window()));
        },
        [&](Gtk&) {
            EXPECT_EQ(first.titles, (std::vector<std::string> { "Browser", "File", "Edit", "View", "Window", "Help" }));
            EXPECT_EQ(first.entries, 0) << "the first frame builds no entry of the bar's menus";
            GtkWidget* window = GTK_WIDGET(app.window());
            // The entries each menu of the bar has as it opens.
            struct Opened {
                GtkWidget* menu;
                int entries = -1;
            };
            std::vector<std::unique_ptr<Opened>> opened;
            GtkWidget* bar = testing::find_widget(window, GTK_TYPE_POPOVER_MENU_BAR);
            ASSERT_NE(bar, nullptr);
            for (GtkWidget* item = gtk_widget_get_first_child(bar); item; item = gtk_widget_get_next_sibling(item))
                if (GtkWidget* menu = testing::find_widget(item, GTK_TYPE_POPOVER_MENU)) {
                    opened.push_back(std::make_unique<Opened>(Opened { menu }));
                    g_signal_connect(menu, "map", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                                         auto* o = static_cast<Opened*>(data);
                                         if (o->entries < 0)
                                             o->entries = built_entries(o->menu);
                                     }),
                                     opened.back().get());
                }
            ASSERT_EQ(opened.size(), 6u);
            // Still held unless the machine kept the test from its window for a while.
            held_when_asked = held_menus(app.application())[0].empty();
            ASSERT_TRUE(testing::press_keys({ GDK_KEY_F10 }));
            ASSERT_TRUE(pump_until([&] { return opened[0]->entries >= 0; })) << "F10 opens the application menu";
            EXPECT_EQ(opened[0]->entries, 2) << "the menu has its entries as it opens";
            EXPECT_TRUE(pump_until([&] { return testing::find_label(window, "About Browser") != nullptr; }));
            EXPECT_NE(testing::find_label(window, "Quit Browser"), nullptr);
            testing::pump_for(100ms);
            ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/menu-bar-opened-at-once.png"));
            EXPECT_EQ(held_menus(app.application()), WHOLE_BAR) << "the key built every menu";
            EXPECT_GT(built_entries(window), 0);
            ASSERT_TRUE(testing::press_keys({ GDK_KEY_Escape }));
        });
    EXPECT_TRUE(app.ran);
    if (!held_when_asked)
        std::cout << "note: the menus were built before F10 reached the window\n";
}

// With nothing asked of the window, the menus are built once its first
// frames are out, with the keys they were given from the start.
TEST(MenuBar, UntouchedTheMenusAreBuiltAfterTheFirstFrames)
{
    Gtk gtk;
    testing::App app;
    app.run(
        gtk, browser_window(), [](Gtk& g) { g.set_app_menu(browser_bar()); },
        [&](Gtk&) {
            EXPECT_EQ(bound_accels()["zub-7"], "<Control>t") << "the keys are bound while the menus are held";
            ASSERT_TRUE(pump_until([&] { return held_menus(app.application()) == WHOLE_BAR; }, 10s))
                << ::testing::PrintToString(held_menus(app.application()));
            EXPECT_TRUE(pump_until([&] { return built_entries(GTK_WIDGET(app.window())) > 0; }));
        });
    EXPECT_TRUE(app.ran);
}

// A page on its way at the start holds the menus back past the window's
// quiet frames and past the time an unheld start waits at most, but not for
// ever; a quiet unheld start builds them. Times in ms from the first frame.
TEST(MenuBar, APageLoadingAtTheStartHoldsTheMenusUntilItHasLoaded)
{
    struct Case {
        gint64 last;
        gint64 now;
        bool held;
        bool build;
    };
    const Case cases[] = {
        { 0, 100, false, false }, // frames still coming
        { 0, 400, false, true }, // quiet for 300 ms
        { 1400, 1500, false, true }, // still painting at the latest
        { 0, 400, true, false }, // quiet, but the page is loading
        { 0, 2500, true, false }, // past an unheld start's latest
        { 3900, 4000, true, true }, // held no longer than that
    };
    for (const Case& c : cases) {
        auto wait = zub_toolkit_gtk::detail::menus_wait(0, c.last * 1000, c.now * 1000, c.held);
        EXPECT_EQ(!wait, c.build) << "at " << c.now << " ms, last frame " << c.last << " ms, held " << c.held;
        if (wait) {
            EXPECT_GT(*wait, 0);
        }
    }
    // Built once the page has loaded.
    Gtk gtk;
    testing::App app;
    std::optional<StartHold> page;
    app.run(
        gtk, browser_window(),
        [&](Gtk& g) {
            g.set_app_menu(browser_bar());
            page.emplace();
        },
        [&](Gtk&) {
            page.reset();
            ASSERT_TRUE(pump_until([&] { return held_menus(app.application()) == WHOLE_BAR; }, 10s))
                << ::testing::PrintToString(held_menus(app.application()));
        });
    EXPECT_TRUE(app.ran);
}

// The application's registered About window answers the application menu's
// About item; with no registration GTK's own about dialog would open.
TEST(MenuBar, TheApplicationMenuSendsTheRegisteredAboutCommand)
{
    Gtk gtk;
    testing::App app;
    zub_spec::WindowOptions options;
    options.title = "Browser";
    zub_core::windows::register_about([] {});
    std::uint64_t about = zub_core::windows::about_action_id();
    ASSERT_NE(about, 0u);
    app.run(
        gtk, options, [](Gtk& g) { g.set_app_menu(browser_bar()); },
        [&](Gtk&) {
            auto first = submenu(gtk_application_get_menubar(app.application()), 0);
            ASSERT_TRUE(first);
            gchar* action = nullptr;
            auto section = zub_base::adopt_object(g_menu_model_get_item_link(first.get(), 0, G_MENU_LINK_SECTION));
            GMenuModel* holder = section ? section.get() : first.get();
            ASSERT_TRUE(g_menu_model_get_item_attribute(holder, 0, G_MENU_ATTRIBUTE_ACTION, "s", &action));
            std::string name = action;
            g_free(action);
            EXPECT_EQ(name, "app.zub-" + std::to_string(about));
            g_action_group_activate_action(G_ACTION_GROUP(app.application()), name.substr(4).c_str(), nullptr);
            ASSERT_TRUE(pump_until([&] { return !app.all<zub_spec::events::MenuCommand>().empty(); }));
            EXPECT_EQ(app.all<zub_spec::events::MenuCommand>()[0].action, about);
        });
    EXPECT_TRUE(app.ran);
    zub_core::windows::reset_windows();
}

TEST(MenuBar, AChangeOfStatesKeepsTheMenuModelAndItsAccelerators)
{
    Gtk gtk;
    testing::App app;
    zub_spec::WindowOptions options;
    app.run(
        gtk, options, [](Gtk& g) { g.set_app_menu(browser_bar()); },
        [&](Gtk& g) {
            // Held, so that a new model cannot take the old one's address.
            auto held = zub_base::GObjectRef<GMenuModel>::ref(gtk_application_get_menubar(app.application()));
            GMenuModel* model = held.get();
            EXPECT_TRUE(enabled(app.application(), "zub-8"));
            auto bar = browser_bar();
            std::get<MenuItem::Item>(std::get<MenuItem::Submenu>(bar[0].value).children[1].value).enabled = false;
            g.set_app_menu(bar);
            EXPECT_EQ(gtk_application_get_menubar(app.application()), model) << "the menus stay";
            EXPECT_FALSE(enabled(app.application(), "zub-8")) << "Close Tab is disabled";
            EXPECT_EQ(bound_accels()["zub-8"], "<Control>w") << "and keeps its key";
            EXPECT_TRUE(enabled(app.application(), "zub-7"));

            // A new title is a new menu, poured into the model the open window holds.
            std::get<MenuItem::Item>(std::get<MenuItem::Submenu>(bar[0].value).children[1].value).title = "Close This Tab";
            g.set_app_menu(bar);
            EXPECT_EQ(gtk_application_get_menubar(app.application()), model);
            auto file = submenu(gtk_application_get_menubar(app.application()), "File");
            ASSERT_TRUE(file);
            EXPECT_EQ(labels_of(file.get())[1], "Close This Tab");
            EXPECT_FALSE(enabled(app.application(), "zub-8"));
        });
    EXPECT_TRUE(app.ran);
}

// A language switch gives the bar new titles: the window already open draws
// them, and the menu it opens shows the new entries.
TEST(MenuBar, NewTitlesReachTheBarTheOpenWindowDraws)
{
    Gtk gtk;
    testing::App app;
    app.run(
        gtk, browser_window(), [](Gtk& g) { g.set_app_menu(browser_bar()); },
        [&](Gtk& g) {
            GtkWidget* window = GTK_WIDGET(app.window());
            EXPECT_EQ(testing::drawn_menu_bar(window), (std::vector<std::string> { "Browser", "File", "Edit", "View", "Window", "Help" }));
            // The application gives its bar again in French, as a language switch does.
            zub_localization::set_locale("fr");
            auto bar = browser_bar();
            auto& file = std::get<MenuItem::Submenu>(bar[0].value);
            file.title = "Fichier";
            std::get<MenuItem::Item>(file.children[1].value).title = "Fermer l’onglet";
            std::get<MenuItem::Submenu>(bar[1].value).title = "Édition";
            std::get<MenuItem::Submenu>(bar[2].value).title = "Aide";
            g.set_app_menu(bar);
            const std::vector<std::string> french { "Browser", "Fichier", "Édition", "Présentation", "Fenêtre", "Aide" };
            EXPECT_EQ(labels_of(gtk_application_get_menubar(app.application())), french);
            EXPECT_TRUE(pump_until([&] { return testing::drawn_menu_bar(window) == french; }))
                << "the open window draws the new titles: " << ::testing::PrintToString(testing::drawn_menu_bar(window));

            // The drawn menu opens with the new entry, which runs its action.
            GtkWidget* title = testing::find_label(window, "Fichier");
            ASSERT_NE(title, nullptr);
            ASSERT_TRUE(testing::wait_for_frame(title));
            ASSERT_TRUE(testing::click(title, 4, 4));
            GtkWidget* entry = nullptr;
            ASSERT_TRUE(pump_until([&] {
                GListModel* tops = gtk_window_get_toplevels();
                entry = testing::find_label(window, "Fermer l’onglet");
                for (guint i = 0; i < g_list_model_get_n_items(tops) && !entry; ++i) {
                    auto top = zub_base::adopt_object(static_cast<GtkWidget*>(g_list_model_get_item(tops, i)));
                    entry = testing::find_label(top.get(), "Fermer l’onglet");
                }
                return entry != nullptr;
            })) << "the opened menu shows the new entry";
            testing::pump_for(200ms);
            ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/menu-bar-retitled.png"));
            ASSERT_TRUE(testing::click(entry, 4, 4));
            ASSERT_TRUE(pump_until([&] { return !app.all<zub_spec::events::MenuCommand>().empty(); }));
            EXPECT_EQ(app.all<zub_spec::events::MenuCommand>()[0].action, 8u);
        });
    zub_localization::set_locale("en");
    EXPECT_TRUE(app.ran);
}

TEST(MenuBar, NoTwoEntriesBindTheSameAccelerator)
{
    Gtk gtk;
    testing::App app;
    zub_spec::WindowOptions options;
    app.run(
        gtk, options,
        [](Gtk& g) {
            g.set_app_menu({
                MenuItem::submenu("File", { item("Close Tab", 8, ctrl("w")), role(MenuBarRole::Close),
                                             item("Also W", 10, ctrl("W")), item("Minimise Tab", 11, ctrl("m")) }),
                MenuItem::submenu("Window", { role(MenuBarRole::Minimize) }),
            });
        },
        [&](Gtk&) {
            auto accels = bound_accels();
            struct Case {
                const char* action;
                const char* accel; // "" when it has none
                const char* why;
            };
            for (auto c : { Case { "zub-8", "<Control>w", "the application's own Close Tab" },
                            Case { "zub-close", "<Shift><Control>w", "the standard Close keeps GTK's key" },
                            Case { "zub-10", "", "Ctrl+W is taken, case does not matter" },
                            Case { "zub-11", "<Control>m", "an own shortcut beats a role default" },
                            Case { "zub-minimize", "", "its default Ctrl+M is taken" } }) {
                auto it = accels.find(c.action);
                std::string bound = it == accels.end() ? "" : it->second;
                EXPECT_EQ(bound, c.accel) << c.why;
            }
            // What the window would run for a key: exactly one action each.
            gchar** w = gtk_application_get_actions_for_accel(app.application(), "<Control>w");
            EXPECT_EQ(g_strv_length(w), 1u);
            g_strfreev(w);
        });
    EXPECT_TRUE(app.ran);
}

TEST(MenuBar, FurtherKeysBindTheSameActionAfterTheShownOne)
{
    auto bare = [](std::string key, bool alt = false) {
        Shortcut s;
        s.key = std::move(key);
        s.option = alt;
        return s;
    };
    Gtk gtk;
    testing::App app;
    zub_spec::WindowOptions options;
    app.run(
        gtk, options,
        [&](Gtk& g) {
            auto back = item("Back", 20, ctrl("["));
            std::get<MenuItem::Item>(back.value).also_shortcuts = { bare("ArrowLeft", true) };
            auto zoom = item("Zoom In", 21, ctrl("+"));
            std::get<MenuItem::Item>(zoom.value).also_shortcuts = { ctrl("="), ctrl("KeypadPlus") };
            auto reload = item("Reload", 22, ctrl("r"));
            std::get<MenuItem::Item>(reload.value).also_shortcuts = { bare("F5"), ctrl("w"), bare("F13"), bare("PageSideways") };
            auto next = item("Next Tab", 23, ctrl("]", true));
            std::get<MenuItem::Item>(next.value).also_shortcuts = { ctrl("Tab"), ctrl("PageDown"), bare("Home", true) };
            g.set_app_menu({ MenuItem::submenu("File", { item("Close Tab", 8, ctrl("w")) }),
                             MenuItem::submenu("View", { back, zoom, reload, next }) });
        },
        [&](Gtk&) {
            struct Case {
                const char* action;
                std::vector<std::string> accels; // the shown one first
                const char* why;
            };
            const Case cases[] = {
                { "zub-20", { "<Control>bracketleft", "<Alt>Left" }, "an arrow with Alt" },
                { "zub-21",
                  { "<Control>plus", "<Control>equal", "<Control>KP_Add" },
                  "Ctrl+= and the keypad plus beside Ctrl+plus" },
                { "zub-22",
                  { "<Control>r", "F5" },
                  "a function key alone; a taken key and unknown names are left out" },
                { "zub-23",
                  { "<Shift><Control>bracketright", "<Shift><Control>braceright", "<Control>Tab", "<Control>Page_Down",
                    "<Alt>Home" },
                  "with Shift the key that types ] sends braceright" },
                { "zub-8", { "<Control>w" }, "the key stays with the item that has it as its own" },
            };
            auto shown = bound_accels();
            for (const Case& c : cases) {
                SCOPED_TRACE(c.action);
                gchar** bound = gtk_application_get_accels_for_action(app.application(), (std::string("app.") + c.action).c_str());
                std::vector<std::string> got;
                for (gchar** a = bound; a && *a; ++a)
                    got.emplace_back(*a);
                g_strfreev(bound);
                EXPECT_EQ(got, c.accels) << c.why;
                EXPECT_EQ(shown[c.action], c.accels.front()) << "menus show only the item's own key";
            }
        });
    EXPECT_TRUE(app.ran);
}

TEST(MenuBar, AKeyWithACommandOfItsOwnRunsItAndIsDisabledApart)
{
    auto bare = [](std::string key, bool shift = false) {
        Shortcut s;
        s.key = std::move(key);
        s.shift = shift;
        return s;
    };
    auto bar = [&](bool stop_enabled) {
        auto reload = item("Reload", 30, ctrl("r"));
        auto& shown = std::get<MenuItem::Item>(reload.value);
        shown.also_shortcuts = { bare("F5") };
        shown.key_commands = { { ctrl("r", true), 31, true },
                               { bare("F5", true), 31, true },
                               { bare("Escape"), 32, stop_enabled },
                               { ctrl("w"), 33, true } };
        return std::vector<MenuItem> { MenuItem::submenu("File", { item("Close Tab", 8, ctrl("w")) }),
                                       MenuItem::submenu("View", { reload }) };
    };
    Gtk gtk;
    testing::App app;
    zub_spec::WindowOptions options;
    app.run(
        gtk, options, [&](Gtk& g) { g.set_app_menu(bar(false)); },
        [&](Gtk& g) {
            auto accels_of = [&](const char* action) {
                gchar** bound
                    = gtk_application_get_accels_for_action(app.application(), (std::string("app.") + action).c_str());
                std::vector<std::string> got;
                for (gchar** a = bound; a && *a; ++a)
                    got.emplace_back(*a);
                g_strfreev(bound);
                return got;
            };
            struct Case {
                const char* action;
                std::vector<std::string> accels;
                bool enabled;
                const char* why;
            };
            const Case cases[] = {
                { "zub-30", { "<Control>r", "F5" }, true, "the item keeps its own keys" },
                { "zub-31", { "<Shift><Control>r", "<Shift>F5" }, true, "two keys of one command of their own" },
                { "zub-32", { "Escape" }, false, "bound while disabled, so GTK hands the key on" },
                { "zub-33", {}, true, "a key another item has as its own stays there" },
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(c.action);
                EXPECT_EQ(accels_of(c.action), c.accels) << c.why;
                EXPECT_EQ(enabled(app.application(), c.action), c.enabled);
            }
            auto view = submenu(gtk_application_get_menubar(app.application()), "View");
            ASSERT_TRUE(view);
            EXPECT_EQ(labels_of(view.get()), (std::vector<std::string> { "Reload" })) << "the keys add no entry";

            // Only the command's state changed: it follows, the keys stay.
            g.set_app_menu(bar(true));
            EXPECT_TRUE(enabled(app.application(), "zub-32"));
            EXPECT_EQ(accels_of("zub-32"), (std::vector<std::string> { "Escape" }));
            g_action_group_activate_action(G_ACTION_GROUP(app.application()), "zub-31", nullptr);
            ASSERT_TRUE(pump_until([&] { return !app.all<zub_spec::events::MenuCommand>().empty(); }));
            EXPECT_EQ(app.all<zub_spec::events::MenuCommand>()[0].action, 31u) << "its own command, not the item's";
        });
    EXPECT_TRUE(app.ran);
}

TEST(MenuBar, ApplicationMenuInGermanAndDuplicatesOfQuitDropped)
{
    zub_localization::set_locale("de");
    Gtk gtk;
    testing::App app;
    zub_spec::WindowOptions options;
    options.title = "Velto";
    app.run(
        gtk, options,
        [](Gtk& g) {
            g.set_app_menu({
                MenuItem::submenu("Tools", { role(MenuBarRole::Quit, 40), MenuItem::separator(), item("Run", 41),
                                              MenuItem::separator(), role(MenuBarRole::Quit, 42),
                                              role(MenuBarRole::Settings, 43) }),
            });
        },
        [&](Gtk&) {
            GMenuModel* model = gtk_application_get_menubar(app.application());
            EXPECT_EQ(labels_of(submenu(model, 0).get()),
                      (std::vector<std::string> { "Über Velto", "Einstellungen…", "Velto beenden" }));
            auto tools = submenu(model, "Tools");
            ASSERT_TRUE(tools);
            // The quit entries left; the separators they would leave dangling went with them.
            EXPECT_EQ(labels_of(tools.get()), (std::vector<std::string> { "Run" }));
            EXPECT_EQ(g_menu_model_get_n_items(tools.get()), 1);
            // The first quit item, which carries an action, runs it instead of quitting.
            g_action_group_activate_action(G_ACTION_GROUP(app.application()), "zub-40", nullptr);
            auto commands = app.all<zub_spec::events::MenuCommand>();
            ASSERT_EQ(commands.size(), 1u);
            EXPECT_EQ(commands[0].action, 40u);
        });
    zub_localization::set_locale("en");
    EXPECT_TRUE(app.ran);
}

TEST(EditState, EntriesFollowTheUndoAndEditStateAndTheFocus)
{
    Gtk gtk;
    testing::App app;
    zub_spec::WindowOptions options;
    options.width = 400;
    options.height = 300;
    app.run(
        gtk, options, [](Gtk& g) { g.set_app_menu(browser_bar()); },
        [&](Gtk& g) {
            GtkApplication* a = app.application();
            gdk_clipboard_set_content(gdk_display_get_clipboard(gdk_display_get_default()), nullptr);
            testing::pump_for(50ms);
            // Nothing set yet: no undo, no edit command.
            for (const char* name : { "zub-undo", "zub-redo", "zub-cut", "zub-copy", "zub-paste", "zub-select-all" })
                EXPECT_FALSE(enabled(a, name)) << name;

            g.set_undo_state({ "Typing", "", true, false });
            EXPECT_TRUE(enabled(a, "zub-undo"));
            EXPECT_FALSE(enabled(a, "zub-redo"));
            GMenuModel* bar = gtk_application_get_menubar(a);
            auto edit = submenu(bar, "Edit");
            ASSERT_TRUE(edit);
            auto shown = labels_of(edit.get());
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown[0], "Undo Typing");

            zub_spec::EditState state;
            state.bits = zub_spec::EditState::COPY | zub_spec::EditState::PASTE;
            g.set_edit_state(state);
            EXPECT_TRUE(enabled(a, "zub-copy"));
            EXPECT_FALSE(enabled(a, "zub-cut"));
            EXPECT_FALSE(enabled(a, "zub-select-all")) << "the flag is off although the action exists";
            EXPECT_FALSE(enabled(a, "zub-paste")) << "the clipboard is empty";
            gdk_clipboard_set_text(gdk_display_get_clipboard(gdk_display_get_default()), "something");
            g.set_edit_state(state);
            EXPECT_TRUE(enabled(a, "zub-paste"));

            // With the framework acting, Undo and Copy become one event each.
            app.events.clear();
            g_action_group_activate_action(G_ACTION_GROUP(a), "zub-undo", nullptr);
            g_action_group_activate_action(G_ACTION_GROUP(a), "zub-copy", nullptr);
            auto undo = app.all<zub_spec::events::UndoRedo>();
            ASSERT_EQ(undo.size(), 1u);
            EXPECT_FALSE(undo[0].redo);
            auto edits = app.all<zub_spec::events::EditCommand>();
            ASSERT_EQ(edits.size(), 1u);
            EXPECT_EQ(edits[0].op, zub_spec::EditOp::Copy);

            // A focused text field's own history and selection take over.
            g.set_undo_state({});
            auto field = g.realize("zub.text_field", zub_spec::props::TextFieldProps { "hello", "", true },
                                   zub_spec::NodeId::from_parts(1, 5));
            g.insert(app.root, field, 0);
            g.set_frame(field, { 10, 10, 200, 34 }, nullptr);
            testing::wait_for_frame(testing::widget(app.root));
            g.focus(field, zub_spec::NodeId::from_parts(1, 5), true);
            ASSERT_TRUE(pump_until([&] { return enabled(a, "zub-undo"); }));
            EXPECT_TRUE(enabled(a, "zub-select-all"));
            app.events.clear();
            EXPECT_FALSE(enabled(a, "zub-copy")) << "nothing selected in the field yet";
            g_action_group_activate_action(G_ACTION_GROUP(a), "zub-select-all", nullptr);
            EXPECT_TRUE(enabled(a, "zub-copy")) << "the field's text is selected now";
            g_action_group_activate_action(G_ACTION_GROUP(a), "zub-undo", nullptr);
            EXPECT_TRUE(app.all<zub_spec::events::UndoRedo>().empty());
            EXPECT_TRUE(app.all<zub_spec::events::EditCommand>().empty());
        });
    EXPECT_TRUE(app.ran);
}

} // namespace
} // namespace zub_toolkit_gtk
