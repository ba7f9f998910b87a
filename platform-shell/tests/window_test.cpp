// The browser's window as a new user meets it, run from its entry on a
// display of its own: the window's size and title, the menu bar and the
// toolbar row (with a screenshot), and the keyboard shortcuts of the menus.
// Each test runs the browser once; the driver thread presses real keys and
// reads the window's state on the main thread.

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <platform_shell/shell.h>
#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_part_preferences/preferences.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/reaction.hpp>
#include <zubapp/browser.hpp>

#include "display.hpp"

namespace {

using namespace std::chrono_literals;
using zubapp::browser::Browser;

// Runs `f` on the main thread and waits for its answer.
template <class F>
auto on_main(F f) -> decltype(f())
{
    using R = decltype(f());
    auto done = std::make_shared<std::promise<R>>();
    auto answer = done->get_future();
    zub_reactive::on_main([done, f = std::move(f)]() mutable {
        if constexpr (std::is_void_v<R>) {
            f();
            done->set_value();
        } else {
            done->set_value(f());
        }
    });
    return answer.get();
}

// Until the backend has started and takes work for the main thread.
bool main_thread_started()
{
    for (int i = 0; i < 400; ++i) {
        try {
            zub_reactive::on_main([] {});
            return true;
        } catch (const zub_base::Panic&) {
            std::this_thread::sleep_for(50ms);
        }
    }
    return false;
}

// Asks on the main thread until `check` holds, for up to ten seconds.
bool eventually(const std::function<bool()>& check)
{
    for (int i = 0; i < 200; ++i) {
        if (on_main(check))
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

GtkWindow* main_window()
{
    GApplication* app = g_application_get_default();
    return app ? gtk_application_get_active_window(GTK_APPLICATION(app)) : nullptr;
}

// The window's Browser: the one the window provides.
std::optional<Browser> browser() { return zub_reactive::untrack([] { return Browser::focused(); }); }

void labels(GMenuModel* model, std::vector<std::string>& out)
{
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            labels(section, out);
            g_object_unref(section);
            continue;
        }
        gchar* label = nullptr;
        if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
            out.push_back(zub_localization::strip_isolates(label));
            g_free(label);
        }
    }
}

std::vector<std::string> labels_of(GMenuModel* model)
{
    std::vector<std::string> out;
    if (model)
        labels(model, out);
    return out;
}

// The submenu titled `title` at any depth (sections flattened), or none.
GMenuModel* submenu(GMenuModel* model, std::string_view title)
{
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            GMenuModel* found = submenu(section, title);
            g_object_unref(section);
            if (found)
                return found;
            continue;
        }
        gchar* label = nullptr;
        bool match = g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label) && title == label;
        g_free(label);
        if (match)
            return g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU);
    }
    return nullptr;
}

std::vector<std::string> menu_labels(std::initializer_list<std::string_view> path)
{
    GApplication* app = g_application_get_default();
    GMenuModel* at = app ? gtk_application_get_menubar(GTK_APPLICATION(app)) : nullptr;
    if (!at)
        return {};
    g_object_ref(at);
    for (std::string_view step : path) {
        GMenuModel* next = submenu(at, step);
        g_object_unref(at);
        if (!next)
            return {};
        at = next;
    }
    auto out = labels_of(at);
    g_object_unref(at);
    return out;
}

// The tooltips of the buttons in the window, in widget order.
void tooltips(GtkWidget* w, std::vector<std::string>& out)
{
    if (GTK_IS_BUTTON(w) && gtk_widget_get_visible(w)) {
        if (const char* tip = gtk_widget_get_tooltip_text(w))
            out.emplace_back(tip);
    }
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        tooltips(c, out);
}

GtkWidget* button_titled(GtkWidget* w, std::string_view tip)
{
    if (GTK_IS_BUTTON(w)) {
        const char* t = gtk_widget_get_tooltip_text(w);
        if (t && tip == t)
            return w;
    }
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* found = button_titled(c, tip))
            return found;
    return nullptr;
}

GtkWidget* popover_of(GtkWidget* button)
{
    for (GtkWidget* c = gtk_widget_get_first_child(button); c; c = gtk_widget_get_next_sibling(c))
        if (GTK_IS_POPOVER_MENU(c))
            return c;
    return nullptr;
}

// Runs the browser from its entry with `body` on a driver thread once the
// window shows; the body's end quits the browser.
class BrowserRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No list downloads from a test.
        ASSERT_TRUE(zub_part_preferences::set("velto.blocking.level", "off"));
    }

    void run(std::function<void()> body)
    {
        std::thread driver([&] {
            bool shown = main_thread_started() && eventually([] {
                GtkWindow* w = main_window();
                return w && gtk_widget_get_mapped(GTK_WIDGET(w)) && browser().has_value();
            });
            EXPECT_TRUE(shown) << "the window never showed";
            if (shown) {
                // Xvfb runs no window manager: keys go to the window under the pointer.
                on_main([] {
                    GtkWidget* w = GTK_WIDGET(main_window());
                    zub_toolkit_gtk::testing::move_pointer(w, 300, 300);
                });
                std::this_thread::sleep_for(300ms);
                body();
            }
            zub_reactive::on_main([] { zub_core::tree::with_tree([](zub_core::tree::TreeOps& tree) { tree.quit_app(); }); });
        });
        zub_main();
        driver.join();
        zub_core::tree::uninstall_tree();
    }

    // Presses a shortcut and waits until `check` holds on the main thread.
    static bool keys_then(std::initializer_list<unsigned long> keys, const std::function<bool()>& check)
    {
        return zub_toolkit_gtk::testing::press_keys(keys) && eventually(check);
    }
};

TEST_F(BrowserRun, TheWindowHasItsSizeTitleMenuBarAndToolbarRow)
{
    zub_base::testing::ScopedEnv start("VELTO_START_URL", "http://127.0.0.1:9/a.html");
    run([] {
        // The content, below the menu bar, gets the window's size once the bar is laid out.
        auto content = [] {
            GtkWidget* overlay = gtk_window_get_child(main_window());
            return GTK_IS_OVERLAY(overlay) ? gtk_overlay_get_child(GTK_OVERLAY(overlay)) : nullptr;
        };
        EXPECT_TRUE(eventually([&] {
            GtkWidget* root = content();
            return root && gtk_widget_get_width(root) == 1280 && gtk_widget_get_height(root) == 840;
        })) << on_main([&] {
            GtkWidget* root = content();
            return root ? std::to_string(gtk_widget_get_width(root)) + " × " + std::to_string(gtk_widget_get_height(root)) : std::string("none");
        });
        on_main([&] {
            GtkWindow* window = main_window();
            EXPECT_STREQ(gtk_window_get_title(window), "Velto");
            int min_w = 0, min_h = 0;
            gtk_widget_get_size_request(content(), &min_w, &min_h);
            EXPECT_EQ(min_w, 360);
            EXPECT_EQ(min_h, 420);
            EXPECT_TRUE(gtk_application_window_get_show_menubar(GTK_APPLICATION_WINDOW(window)));
        });
        auto bar = on_main([] { return menu_labels({}); });
        ASSERT_GE(bar.size(), 7u);
        EXPECT_EQ(std::vector<std::string>(bar.begin(), bar.begin() + 7),
                  (std::vector<std::string> { "Velto", "File", "Edit", "View", "History", "Bookmarks", "Tabs" }));
        EXPECT_EQ(on_main([] { return menu_labels({ "File" }); }),
                  (std::vector<std::string> { "New Tab", "New Private Tab", "Open Location…", "Close Tab", "Reopen Closed Tab", "Close",
                                              "Share" }));
        auto row = on_main([] {
            std::vector<std::string> tips;
            tooltips(GTK_WIDGET(main_window()), tips);
            return tips;
        });
        const std::vector<std::string> expected { "Back", "Forward", "Home", "Add Bookmark", "Share", "Bookmarks and History", "New Tab", "Show All Tabs", "More" };
        std::erase_if(row, [&](const std::string& tip) { return std::find(expected.begin(), expected.end(), tip) == expected.end(); });
        EXPECT_EQ(row, expected) << "the toolbar row, leading to trailing";
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(on_main([] { return zub_toolkit_gtk::testing::save_screen_png(VELTO_SHOT_DIR "/browser-window.png"); }));

        // More opens the page menu under the button.
        ASSERT_TRUE(on_main([] {
            GtkWidget* more = button_titled(GTK_WIDGET(main_window()), "More");
            return more && zub_toolkit_gtk::testing::click(more, 10, 10);
        }));
        std::vector<std::string> menu;
        EXPECT_TRUE(eventually([&] {
            GtkWidget* more = button_titled(GTK_WIDGET(main_window()), "More");
            GtkWidget* popover = more ? popover_of(more) : nullptr;
            if (!popover || !gtk_widget_get_mapped(popover))
                return false;
            menu = labels_of(gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(popover)));
            return true;
        }));
        EXPECT_EQ(menu, (std::vector<std::string> { "New Tab", "New Private Tab", "Find on Page…", "Zoom In", "Zoom Out", "Actual Size (100%)",
                                                    "Request Desktop Website", "Blocking on This Site", "Hide Toolbar", "Copy Link", "History",
                                                    "Settings" }));
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(on_main([] { return zub_toolkit_gtk::testing::save_screen_png(VELTO_SHOT_DIR "/browser-more-menu.png"); }));
        zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Escape });
    });
}

TEST_F(BrowserRun, MenuShortcutsDriveTheTabsAndThePage)
{
    zub_base::testing::ScopedEnv start("VELTO_START_URL", "http://127.0.0.1:9/a.html");
    Browser* window = nullptr;
    std::optional<Browser> held;
    run([&] {
        held = on_main([] { return browser(); });
        ASSERT_TRUE(held);
        window = &*held;
        auto tabs = [window] { return window->tabs.ids().size(); };
        auto current = [window] { return window->current_untracked().value(); };
        auto first = on_main([window] { return window->tabs.selected.get_untracked(); });

        // Ctrl+T: a new tab, selected, editing its address.
        EXPECT_TRUE(keys_then({ GDK_KEY_Control_L, GDK_KEY_t }, [&] {
            return tabs() == 2 && window->tabs.selected.get_untracked() != first && window->omnibox.editing.get_untracked();
        }));
        on_main([&] {
            window->omnibox.end_editing(*window);
            window->load_in_current("http://127.0.0.1:9/b.html", true);
        });
        // Ctrl+W closes it; History ▸ Recently Closed lists it; Shift+Ctrl+T reopens it.
        EXPECT_TRUE(keys_then({ GDK_KEY_Control_L, GDK_KEY_w }, [&] { return tabs() == 1; }));
        EXPECT_TRUE(eventually([] {
            auto closed = menu_labels({ "History", "Recently Closed" });
            return closed.size() == 1 && closed[0].find("127.0.0.1") != std::string::npos;
        })) << "the closed tab, by its address";
        EXPECT_TRUE(keys_then({ GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_t },
                              [&] { return tabs() == 2 && current().url_untracked() == "http://127.0.0.1:9/b.html"; }));
        EXPECT_TRUE(eventually([] { return menu_labels({ "History", "Recently Closed" }) == std::vector<std::string> { "No Recently Closed Tabs" }; }));

        // Ctrl+L focuses the address.
        on_main([&] { window->omnibox.end_editing(*window); });
        EXPECT_TRUE(keys_then({ GDK_KEY_Control_L, GDK_KEY_l }, [&] { return window->omnibox.editing.get_untracked(); }));
        on_main([&] { window->omnibox.end_editing(*window); });

        // Ctrl+R reloads the page once it has loaded (no page view answers here).
        auto reloads = std::make_shared<int>(0);
        auto watching = on_main([&, reloads] {
            current().report(false, 1.0);
            auto scope = zub_reactive::Scope::root().create_child();
            scope.enter([&] {
                zub_reactive::watch([t = current()] { t.reload_trigger.track(); return 0; }, [reloads](int, int) { ++*reloads; });
            });
            return scope;
        });
        EXPECT_TRUE(keys_then({ GDK_KEY_Control_L, GDK_KEY_r }, [reloads] { return *reloads == 1; }));
        on_main([watching]() mutable { watching.dispose(); });

        // Ctrl+plus, Ctrl+minus and Ctrl+0 step the zoom.
        auto zoom = [&] { return current().zoom.get_untracked(); };
        EXPECT_TRUE(keys_then({ GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_equal }, [&] { return zoom() == 115; })) << "Ctrl+plus";
        EXPECT_TRUE(keys_then({ GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_equal }, [&] { return zoom() == 125; }));
        EXPECT_TRUE(keys_then({ GDK_KEY_Control_L, GDK_KEY_minus }, [&] { return zoom() == 115; }));
        EXPECT_TRUE(keys_then({ GDK_KEY_Control_L, GDK_KEY_0 }, [&] { return zoom() == 100; }));
        for (int i = 0; i < 6; ++i)
            zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Control_L, GDK_KEY_minus });
        EXPECT_TRUE(eventually([&] { return zoom() == 50; })) << "the lowest step holds";

        // Ctrl+F opens the find bar of the page.
        EXPECT_TRUE(keys_then({ GDK_KEY_Control_L, GDK_KEY_f }, [&] { return current().finding.get_untracked(); }));
    });
}

} // namespace
