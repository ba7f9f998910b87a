#include "window_keys.hpp"

#include <cstring>

#include <zub_base/g_object.hpp>
#include <zub_base/log.hpp>

namespace zub_toolkit_gtk {

namespace {

constexpr const char* LOG_TARGET = "zub-toolkit-gtk";
// The name GTK gives the controller that carries the application's accelerators.
constexpr const char* APPLICATION_SHORTCUTS = "gtk-application-shortcuts";

// Shared by every such window, refilled whenever the menu bar binds its keys.
GListStore* kept_keys()
{
    // Never destroyed: a window may still hold it while the thread's locals go.
    thread_local GListStore* store = g_list_store_new(GTK_TYPE_SHORTCUT);
    return store;
}

void add_shortcut(GtkEventController* controller, const char* trigger, const char* action)
{
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(controller),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger), gtk_named_action_new(action)));
}

void silence_application_keys(GtkWindow* window)
{
    auto controllers = zub_base::adopt_object(gtk_widget_observe_controllers(GTK_WIDGET(window)));
    for (guint i = 0; i < g_list_model_get_n_items(controllers.get()); ++i) {
        auto controller
            = zub_base::adopt_object(static_cast<GtkEventController*>(g_list_model_get_item(controllers.get(), i)));
        const char* name = gtk_event_controller_get_name(controller.get());
        if (name && std::strcmp(name, APPLICATION_SHORTCUTS) == 0) {
            gtk_event_controller_set_propagation_phase(controller.get(), GTK_PHASE_NONE);
            return;
        }
    }
    ZUB_DEBUG(LOG_TARGET, "gtk: a window of the application carries no application shortcuts");
}

} // namespace

void set_auxiliary_keys(const std::map<std::string, std::vector<std::string>>& accels,
                        const std::set<std::string>& window_commands)
{
    GListStore* store = kept_keys();
    g_list_store_remove_all(store);
    for (const auto& [action, names] : accels) {
        if (window_commands.contains(action))
            continue;
        for (const auto& name : names)
            if (GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(name.c_str())) {
                auto shortcut = zub_base::adopt_object(
                    gtk_shortcut_new(trigger, gtk_named_action_new(("app." + action).c_str())));
                g_list_store_append(store, shortcut.get());
            }
    }
}

void own_auxiliary_keys(GtkWindow* window)
{
    silence_application_keys(window);
    // As GTK hangs the application's own: before any widget of the window sees the key.
    GtkEventController* kept = gtk_shortcut_controller_new_for_model(G_LIST_MODEL(kept_keys()));
    gtk_event_controller_set_propagation_phase(kept, GTK_PHASE_CAPTURE);
    gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(kept), GTK_SHORTCUT_SCOPE_GLOBAL);
    gtk_widget_add_controller(GTK_WIDGET(window), kept);
    GtkEventController* close = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(close, GTK_PHASE_CAPTURE);
    add_shortcut(close, "<Control>w", "window.close");
    gtk_widget_add_controller(GTK_WIDGET(window), close);
    // Escape only once nothing inside took it: an open list, a search, a sheet.
    GtkEventController* escape = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(escape, GTK_PHASE_BUBBLE);
    add_shortcut(escape, "Escape", "window.close");
    gtk_widget_add_controller(GTK_WIDGET(window), escape);
}

} // namespace zub_toolkit_gtk
