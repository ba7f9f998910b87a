// One process per application id: the first launch owns the id on the
// session bus, a later launch hands it what its command line names and ends.

#include "instance.hpp"
#include "owned.hpp"

#include <gdk/x11/gdkx.h>

#include <zub_base/env.hpp>
#include <zub_base/g_object.hpp>
#include <zub_base/log.hpp>
#include <zub_base/process_info.hpp>
#include <zub_core/documents/documents.hpp>
#include <zub_core/windows/windows.hpp>

namespace zub_toolkit_gtk {

using namespace detail;

namespace {

// The session bus the check for a running instance connected to, held until
// the application registers. GIO shares one connection to the bus only while
// someone holds it: let go here, GDK's start and the registration would each
// connect, authenticate and say Hello again before the first window.
GDBusConnection* checked_bus = nullptr;

// The option the command line names, the first one when it names several.
const LaunchOption* chosen_option(const Instance& instance)
{
    std::vector<std::string> args = zub_base::process_arguments();
    for (std::size_t i = 1; i < args.size(); ++i)
        for (const LaunchOption& option : instance.options)
            if (args[i] == "--" + option.name)
                return &option;
    return nullptr;
}

// What a running instance is handed: URIs, so that a relative file name
// means the same there as here.
std::vector<std::string> launch_uris()
{
    std::vector<std::string> uris;
    for (const std::string& item : zub_core::documents::take_launch_files()) {
        auto file = zub_base::adopt_object(g_file_new_for_commandline_arg(item.c_str()));
        zub_base::OwnedString uri(g_file_get_uri(file.get()));
        uris.emplace_back(uri ? uri.get() : item);
    }
    return uris;
}

GVariant* strv(const std::vector<std::string>& items)
{
    std::vector<const char*> texts;
    for (const auto& item : items)
        texts.push_back(item.c_str());
    return g_variant_new_strv(texts.data(), static_cast<gssize>(texts.size()));
}

std::vector<std::string> items_of(GVariant* parameter)
{
    std::vector<std::string> items;
    if (!parameter || !g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING_ARRAY))
        return items;
    gsize n = 0;
    zub_base::GFreed<const char*> texts(g_variant_get_strv(parameter, &n));
    for (gsize i = 0; i < n; ++i)
        items.emplace_back(texts.get()[i]);
    return items;
}

void hand_over(GApplication* app, const LaunchOption* option)
{
    std::vector<std::string> uris = launch_uris();
    if (option) {
        g_action_group_activate_action(G_ACTION_GROUP(app), option->name.c_str(), strv(uris));
    } else if (!uris.empty()) {
        std::vector<zub_base::GObjectRef<GFile>> held;
        std::vector<GFile*> files;
        for (const auto& uri : uris)
            files.push_back(held.emplace_back(zub_base::adopt_object(g_file_new_for_uri(uri.c_str()))).get());
        g_application_open(app, files.data(), static_cast<int>(files.size()), "");
    } else {
        g_application_activate(app);
    }
    // The calls above are only queued on the connection.
    if (GDBusConnection* bus = g_application_get_dbus_connection(app))
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

// A launch that only hands over starts no toolkit, so GtkApplication's own
// forwarding of the desktop's activation token is not there: this
// application carries the token the way it does, under both of its names.
void add_activation_token(GApplication*, GVariantBuilder* builder)
{
    auto token = zub_base::env::get("XDG_ACTIVATION_TOKEN");
    if (!token || token->empty())
        token = zub_base::env::get("DESKTOP_STARTUP_ID");
    if (!token || token->empty() || !g_utf8_validate(token->c_str(), -1, nullptr))
        return;
    g_variant_builder_add(builder, "{sv}", "activation-token", g_variant_new_string(token->c_str()));
    g_variant_builder_add(builder, "{sv}", "desktop-startup-id", g_variant_new_string(token->c_str()));
}

void hand_over_class_init(gpointer klass, gpointer)
{
    G_APPLICATION_CLASS(klass)->add_platform_data = add_activation_token;
}

GType hand_over_type()
{
    static gsize type = 0;
    if (g_once_init_enter(&type)) {
        GType t = g_type_register_static_simple(G_TYPE_APPLICATION, g_intern_static_string("ZubHandOver"),
                                                sizeof(GApplicationClass), &hand_over_class_init, sizeof(GApplication),
                                                nullptr, GTypeFlags {});
        g_once_init_leave(&type, t);
    }
    return static_cast<GType>(type);
}

void add_option_actions(Gtk::State& st)
{
    Gtk::State* state = &st;
    for (const LaunchOption& option : st.instance->options) {
        auto action = zub_base::adopt_object(g_simple_action_new(option.name.c_str(), G_VARIANT_TYPE_STRING_ARRAY));
        const LaunchOption* opt = &option;
        connect<void(GSimpleAction*, GVariant*)>(
            nullptr, action.get(), "activate", [state, opt](GSimpleAction*, GVariant* parameter) {
                std::vector<std::string> items = items_of(parameter);
                if (state->main) {
                    opt->open(std::move(items));
                    return;
                }
                add_idle([opt, items = std::move(items)]() mutable { opt->open(std::move(items)); });
            });
        g_action_map_add_action(G_ACTION_MAP(st.application), G_ACTION(action.get()));
    }
}

} // namespace

void Gtk::set_instance(Instance instance) { m->instance = std::move(instance); }

bool hand_over_to_running(const Instance& instance)
{
    if (!g_application_id_is_valid(instance.id.c_str()))
        return false;
    zub_base::OwnedError error;
    auto bus = zub_base::adopt_object(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, zub_base::out(error)));
    if (!bus)
        return false; // the backend's start says why
    // Unless the launch is handed over below, the backend's start uses it.
    if (checked_bus != bus.get()) {
        if (checked_bus)
            g_object_unref(checked_bus);
        checked_bus = G_DBUS_CONNECTION(g_object_ref(bus.get()));
    }
    // Asked before anything takes the id, so that a first launch never
    // owns it for a moment and lets it go again.
    GVariant* owned = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", instance.id.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!owned)
        return false;
    gboolean has_owner = FALSE;
    g_variant_get(owned, "(b)", &has_owner);
    g_variant_unref(owned);
    if (!has_owner)
        return false;
    auto app = zub_base::adopt_object(G_APPLICATION(g_object_new(
        hand_over_type(), "application-id", instance.id.c_str(), "flags", G_APPLICATION_HANDLES_OPEN, nullptr)));
    // The running process may have ended since: then this one is the first after all.
    if (!g_application_register(app.get(), nullptr, nullptr) || !g_application_get_is_remote(app.get()))
        return false;
    ZUB_INFO(LOG_TARGET, "gtk: {} runs already; the launch goes to it", instance.id);
    hand_over(app.get(), chosen_option(instance));
    if (GDBusConnection* held = std::exchange(checked_bus, nullptr))
        g_object_unref(held);
    return true;
}

bool start_application(Gtk::State& st)
{
    // The application holds the bus from here on, once it registers.
    zub_base::GObjectRef<GDBusConnection> checked = zub_base::adopt_object(std::exchange(checked_bus, nullptr));
    if (!st.instance) {
        st.application = gtk_application_new(nullptr, static_cast<GApplicationFlags>(G_APPLICATION_NON_UNIQUE | G_APPLICATION_HANDLES_OPEN));
        return true;
    }
    const Instance& instance = *st.instance;
    if (!g_application_id_is_valid(instance.id.c_str())) {
        ZUB_WARN(LOG_TARGET, "gtk: {:?} is no application id; this process runs on its own", instance.id);
        st.instance.reset();
        return start_application(st);
    }
    st.application = gtk_application_new(instance.id.c_str(), G_APPLICATION_HANDLES_OPEN);
    // The program keeps no resources under its id. Left at its default, the
    // start would add that empty path to the icon theme, which then throws
    // away the theme GTK already read on a thread and reads it again on the
    // main thread at the window's first icon.
    g_application_set_resource_base_path(G_APPLICATION(st.application), nullptr);
    if (!instance.desktop_id.empty()) {
        // The desktop matches windows to the entry by their class.
        if (GdkDisplay* display = gdk_display_get_default(); display && GDK_IS_X11_DISPLAY(display))
            gdk_x11_display_set_program_class(display, instance.desktop_id.c_str());
        gtk_window_set_default_icon_name(instance.desktop_id.c_str());
    }
    zub_base::OwnedError error;
    if (!g_application_register(G_APPLICATION(st.application), nullptr, zub_base::out(error))) {
        ZUB_WARN(LOG_TARGET, "gtk: the application id {} could not be registered ({}); this process runs on its own",
                 instance.id, error ? error->message : "no reason given");
        return true;
    }
    const LaunchOption* option = chosen_option(instance);
    if (g_application_get_is_remote(G_APPLICATION(st.application))) {
        ZUB_INFO(LOG_TARGET, "gtk: {} runs already; the launch goes to it", instance.id);
        // Handed over from within the run, which also lets go of the bus after it.
        connect<gint(GApplication*, GVariantDict*)>(nullptr, st.application, "handle-local-options", [option](GApplication* app, GVariantDict*) {
            hand_over(app, option);
            return gint { 0 };
        });
        g_application_run(G_APPLICATION(st.application), 0, nullptr);
        return false;
    }
    add_option_actions(st);
    if (option && option->first_launch == FirstLaunch::Opener) {
        // Taken here, so that the main window does not open them too. The
        // opener runs before the main window is built, which is then the
        // opener's window instead of one more.
        std::vector<std::string> items = zub_core::documents::take_launch_files();
        option->open(std::move(items));
    }
    return true;
}

void raise_focused(Gtk::State& st)
{
    if (!st.application)
        return;
    if (GtkWindow* window = gtk_application_get_active_window(st.application))
        gtk_window_present(window);
}

void reopen(Gtk::State& st)
{
    GtkWindow* window = st.application ? gtk_application_get_active_window(st.application) : nullptr;
    if (window && gtk_widget_get_visible(GTK_WIDGET(window))) {
        gtk_window_present(window);
        return;
    }
    if (zub_core::windows::open_new_window())
        return;
    if (st.main && !st.main->closed)
        gtk_window_present(st.main->window);
}

} // namespace zub_toolkit_gtk
