// A browser window destroyed from outside the browser, as a session manager
// or a crashed compositor does it (here `xdotool windowclose`): the window
// closes as if the user had closed it, and the browser goes on.

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/env.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_piece_webview/testing/environment.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zubapp/testing/browser.hpp>

// Last: Xlib's macros (None, Bool, …) would clash with the names above.
#include <gdk/x11/gdkx.h>

namespace {

using namespace std::chrono_literals;
using namespace browser_gui;

// ---- In the browser process

std::vector<GtkWindow*> browser_windows()
{
    std::vector<GtkWindow*> out;
    GListModel* tops = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(tops); ++i) {
        auto* w = static_cast<GtkWidget*>(g_list_model_get_item(tops, i));
        if (GTK_IS_APPLICATION_WINDOW(w) && gtk_widget_get_mapped(w))
            out.push_back(GTK_WINDOW(w));
        g_object_unref(w);
    }
    return out;
}

// Destroys the window's X window from another process, as xdotool does.
bool destroy_from_outside(GtkWindow* window)
{
    GdkSurface* surface = window ? gtk_native_get_surface(GTK_NATIVE(window)) : nullptr;
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return false;
    std::string xid = std::to_string(gdk_x11_surface_get_xid(surface));
    const char* argv[] = { "xdotool", "windowclose", xid.c_str(), nullptr };
    int status = -1;
    GError* error = nullptr;
    bool ran = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                            nullptr, &status, &error);
    if (error) {
        note(std::string("xdotool: ") + error->message);
        g_error_free(error);
    }
    return ran && g_spawn_check_wait_status(status, nullptr);
}

void scenario_second_window()
{
    await_page("Page A", "the first page loads");
    auto& browser = *running_browser();
    check(zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Control_L, GDK_KEY_n })
              && pump_until([] { return browser_windows().size() == 2; }, 20s),
          "Ctrl+N opens a second window");
    GtkWindow* second = nullptr;
    for (GtkWindow* w : browser_windows())
        if (w != main_window())
            second = w;
    pump_for(500ms);
    check(destroy_from_outside(second), "the second window is destroyed from outside");
    check(pump_until([] { return browser_windows().size() == 1; }, 20s), "it closes");
    pump_for(500ms);
    note(std::string("left ")
         + (browser_windows().size() == 1 && browser_windows().front() == main_window() ? "main" : "other"));
    // The window left still loads and shows pages.
    browser.load_in_current(zub_base::env::get("VELTO_TEST_PAGE_B").value_or(""), true);
    await_page("Page B", "the window left loads another page");
}

void scenario_only_window()
{
    await_page("Page A", "the first page loads");
    pump_for(500ms);
    bool destroyed = destroy_from_outside(main_window());
    check(destroyed, "the only window is destroyed from outside");
    if (!destroyed)
        return; // nothing will end the browser: fail now rather than at the scenario's time limit
    note("destroyed");
    // The browser ends as on a normal close of its last window.
    keep_running();
}

const bool registered = [] {
    auto& all = scenarios();
    all["outside-second"] = scenario_second_window;
    all["outside-only"] = scenario_only_window;
    return true;
}();

// ---- In the test

TEST(OutsideClose, AWindowDestroyedFromOutsideClosesAndTheOtherGoesOn)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "", Heading::Title); });
    server.route("/b.html", [](const std::string&, SoupServerMessage*) { return page("Page B", "", Heading::Title); });
    auto run = launch("outside-second", fresh_profile("outside-second"),
                      { { "VELTO_START_URL", server.url("/a.html") }, { "VELTO_TEST_PAGE_B", server.url("/b.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE left "), "main") << run.text();
}

TEST(OutsideClose, TheOnlyWindowDestroyedFromOutsideEndsTheBrowserAsAClose)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "", Heading::Title); });
    auto profile = fresh_profile("outside-only");
    auto run = launch("outside-only", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << "the browser exits as on a normal close: " << run.text();
    EXPECT_TRUE(run.has("NOTE destroyed")) << run.text();
    auto file = find_file(profile.root, "session.json");
    ASSERT_TRUE(file) << "the session is saved";
    EXPECT_NE(read_text(*file).find(server.url("/a.html")), std::string::npos) << "the session holds the tab";
}

} // namespace
