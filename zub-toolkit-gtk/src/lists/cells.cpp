#include "lists/cells.hpp"

#include <zub_core/tree/access.hpp>

namespace zub_toolkit_gtk::lists {

bool engine_busy()
{
    // A source not backed by this thread's tree never waits.
    if (!zub_core::tree::has_tree())
        return false;
    return !zub_core::tree::with_tree_if_free([](zub_core::tree::TreeOps&) {});
}

void install_list_css()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || g_object_get_data(G_OBJECT(display), "zub-list-css"))
        return;
    GtkCssProvider* provider = gtk_css_provider_new();
    const char* css = "listview.zub-list { background: transparent; }\n"
                      "listview.zub-list > row { padding: 0; min-height: 0; }\n"
                      "listview.zub-list > row.zub-header { background: alpha(currentColor, 0.04); }\n"
                      "listview.zub-list > row.zub-drop-above { box-shadow: inset 0 2px @accent_color; }\n"
                      "listview.zub-list > row.zub-drop-below { box-shadow: inset 0 -2px @accent_color; }\n"
                      "listbox.zub-sidebar { background: transparent; }\n"
                      "listbox.zub-sidebar > row { min-height: 32px; padding: 0 8px; border-radius: 6px; }\n"
                      "listbox.zub-sidebar > row.zub-header { min-height: 26px; }\n"
                      "listbox.zub-sidebar > row.zub-drop-above { box-shadow: inset 0 2px @accent_color; }\n"
                      ".zub-badge { font-feature-settings: \"tnum\"; }\n"
                      ".zub-swipe-actions { background: @window_bg_color; }\n"
                      ".zub-swipe-actions > button { border-radius: 0; min-width: 72px; }\n";
    gtk_css_provider_load_from_data(provider, css, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_set_data_full(G_OBJECT(display), "zub-list-css", provider, g_object_unref);
}

} // namespace zub_toolkit_gtk::lists
