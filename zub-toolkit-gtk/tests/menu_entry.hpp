#pragma once

// Finding what an open context or button menu shows.

#include <gtk/gtk.h>

#include <functional>

#include "menus/context_menu.hpp"

namespace zub_toolkit_gtk::testing {

// The widget of the open menu's entry with this label.
inline GtkWidget* open_menu_entry(const char* title)
{
    GtkWidget* menu = menus::open_menu();
    if (!menu)
        return nullptr;
    std::function<GtkWidget*(GtkWidget*)> find = [&](GtkWidget* w) -> GtkWidget* {
        if (GTK_IS_LABEL(w) && g_strcmp0(gtk_label_get_text(GTK_LABEL(w)), title) == 0)
            return w;
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
            if (GtkWidget* f = find(c))
                return f;
        return nullptr;
    };
    return find(menu);
}

} // namespace zub_toolkit_gtk::testing
