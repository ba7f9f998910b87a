// A button's own menu: a press asks the engine's builder for the entries and
// pops them up under the button as the context menus do.

#include "menus.hpp"
#include "menus/context_menu.hpp"
#include "state.hpp"

namespace zub_toolkit_gtk {

using namespace detail;
using zub_spec::MenuItem;

namespace {
// The menu builder a button's press asks.
constexpr const char* BUTTON_MENU_KEY = "zub-button-menu";
} // namespace

// A press of the button asks the builder and pops its menu up under the button.
void Gtk::set_button_menu(const zub_spec::Handle& view, zub_spec::NodeId, zub_spec::MenuBuilder builder)
{
    GtkWidget* button = widget_of(view);
    if (!button || !GTK_IS_BUTTON(button))
        return;
    bool connected = g_object_get_data(G_OBJECT(button), BUTTON_MENU_KEY) != nullptr;
    g_object_set_data_full(G_OBJECT(button), BUTTON_MENU_KEY, new zub_spec::MenuBuilder(std::move(builder)),
                           [](gpointer data) { delete static_cast<zub_spec::MenuBuilder*>(data); });
    if (connected)
        return;
    Gtk::State* st = m.get();
    connect<void(GtkButton*)>(button, "clicked", [st](GtkButton* b) {
        auto* menu = static_cast<zub_spec::MenuBuilder*>(g_object_get_data(G_OBJECT(b), BUTTON_MENU_KEY));
        if (!menu || !*menu)
            return;
        std::vector<MenuItem> items = (*menu)(zub_geometry::Point { 0, 0 });
        if (items.empty())
            return;
        // Under the button, like the context menus.
        GtkWidget* w = GTK_WIDGET(b);
        menus::popup_at(*st, w, gtk_widget_get_width(w) / 2.0, gtk_widget_get_height(w), items);
    });
}

} // namespace zub_toolkit_gtk
