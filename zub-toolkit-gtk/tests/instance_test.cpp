// The application a launch under an id registers on the session bus.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include <unistd.h>

#include "app.hpp"

namespace zub_toolkit_gtk {
namespace {

zub_spec::WindowOptions small_window()
{
    zub_spec::WindowOptions options;
    options.title = "Instance";
    options.width = 320;
    options.height = 200;
    return options;
}

// GTK reads the icon theme on a thread as the display opens. A folder added
// to the theme afterwards makes it read the theme again, on the main thread,
// at the window's first icon: the program keeps no resources under its id,
// so its start adds none.
TEST(Instance, TheRegisteredApplicationAddsNoResourceFolderToTheIconTheme)
{
    std::string id = "org.zub.InstanceTest" + std::to_string(::getpid());
    Gtk gtk;
    gtk.set_instance(Instance { .id = id, .desktop_id = {}, .options = {} });
    testing::App app;
    app.run(gtk, small_window(), nullptr, [&](Gtk&) {
        GApplication* application = G_APPLICATION(app.application());
        ASSERT_TRUE(g_application_get_is_registered(application));
        EXPECT_FALSE(g_application_get_is_remote(application));
        EXPECT_STREQ(g_application_get_application_id(application), id.c_str());
        GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(GTK_WIDGET(app.window())));
        char** paths = gtk_icon_theme_get_resource_path(theme);
        std::string own = "/org/zub/InstanceTest";
        for (char** p = paths; p && *p; ++p)
            EXPECT_FALSE(std::string(*p).starts_with(own)) << *p;
        g_strfreev(paths);
    });
    EXPECT_TRUE(app.ran);
}

} // namespace
} // namespace zub_toolkit_gtk
