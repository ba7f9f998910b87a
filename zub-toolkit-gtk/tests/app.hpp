#pragma once

// Runs the backend's application with a launch step and a test body that
// runs once the main window is on screen; the body's end quits the run.

#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include <zub_spec/event.hpp>
#include <zub_toolkit_gtk/gtk.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

namespace zub_toolkit_gtk::testing {

class App : public EventLog {
public:

    GtkWindow* window() const { return GTK_WINDOW(gtk_widget_get_ancestor(widget(root), GTK_TYPE_WINDOW)); }
    GtkApplication* application() const { return gtk_window_get_application(window()); }

    // `launch` runs inside the launch handler, `body` once the window shows.
    void run(Gtk& gtk, zub_spec::WindowOptions options, std::function<void(Gtk&)> launch,
             std::function<void(Gtk&)> body)
    {
        RunDeadline deadline(gtk, std::chrono::seconds(90));
        gtk.run(gtk, options, [&](zub_spec::Toolkit& tk, const zub_spec::Handle& r) {
            root = r;
            tk.set_event_sink(sink());
            if (launch)
                launch(gtk);
            gtk.post([&] {
                if (pump_until([&] { return gtk_widget_get_mapped(widget(root)); }) && wait_for_frame(widget(root))) {
                    ran = true;
                    body(gtk);
                }
                gtk.set_event_sink(nullptr);
                gtk.quit_app();
            });
        });
    }

    zub_spec::Handle root;
    bool ran = false;
};

} // namespace zub_toolkit_gtk::testing
