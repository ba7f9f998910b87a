#pragma once

// A window of the backend's own, opened for a node and shown, for tests that
// drive views directly.

#include <gtk/gtk.h>

#include <zub_toolkit_gtk/gtk.hpp>

#include "display.hpp"

namespace zub_toolkit_gtk::testing {

inline GtkWidget* widget(const zub_spec::Handle& h)
{
    return static_cast<GtkWidget*>(Gtk::widget(h));
}

// The window's root view once the window is on screen; null when it never maps.
inline zub_spec::Handle open_mapped_window(Gtk& gtk, double width, double height)
{
    zub_spec::WindowOptions options;
    options.width = width;
    options.height = height;
    zub_spec::Handle root = gtk.open_window(zub_spec::NodeId::from_parts(1, 900), options, false);
    if (!pump_until([&] { return gtk_widget_get_mapped(widget(root)); }))
        return nullptr;
    return root;
}

} // namespace zub_toolkit_gtk::testing
