#include "system_appearance.hpp"
#include "internal.hpp"

#include <cstring>
#include <string_view>

#include <zub_base/log.hpp>

namespace zub_toolkit_gtk::detail {

namespace {

constexpr const char* LOG_TARGET = "zub-toolkit-gtk";
constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* SETTINGS = "org.freedesktop.portal.Settings";
constexpr const char* NAMESPACE = "org.freedesktop.appearance";
constexpr const char* KEY = "color-scheme";
// A portal that is being started answers within this; a desktop without one answers at once.
constexpr int PORTAL_TIMEOUT_MS = 2000;

// The innermost value of the variants a portal wraps its answers in.
GVariant* unwrap(GVariant* value)
{
    g_variant_ref(value);
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        g_variant_unref(value);
        value = inner;
    }
    return value;
}

// A session bus the desktop runs: with none, GLib would start one of its own
// for the display, which no portal is on.
bool has_session_bus()
{
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    if (!runtime)
        return false;
    gchar* socket = g_build_filename(runtime, "bus", nullptr);
    bool exists = g_file_test(socket, G_FILE_TEST_EXISTS);
    g_free(socket);
    return exists;
}

} // namespace

SystemAppearance::SystemAppearance(std::function<void()> changed) : m_changed(std::move(changed))
{
    GError* error = nullptr;
    m_bus = has_session_bus() ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error) : nullptr;
    if (!m_bus) {
        ZUB_DEBUG(LOG_TARGET, "gtk: no session bus for the desktop's appearance ({})",
                  error ? error->message : "no reason given");
        g_clear_error(&error);
    } else {
        // Watched before it is read, so that a change between the two is not lost.
        m_subscription = g_dbus_connection_signal_subscribe(
            m_bus, PORTAL, SETTINGS, "SettingChanged", PORTAL_PATH, NAMESPACE, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
               gpointer data) {
                zub_process::ffi_guard::contain(
                    [&] { static_cast<SystemAppearance*>(data)->portal_changed(parameters); });
            },
            this, nullptr);
        read_portal();
    }
    if (!m_portal_answered)
        watch_gsettings();
}

void SystemAppearance::portal_changed(GVariant* parameters)
{
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
        return;
    const char* ns = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
    if (std::strcmp(ns, NAMESPACE) == 0 && std::strcmp(key, KEY) == 0) {
        m_portal_answered = true;
        set_portal(value);
        if (m_changed)
            m_changed();
    }
    g_variant_unref(value);
}

SystemAppearance::~SystemAppearance()
{
    if (m_subscription != 0)
        g_dbus_connection_signal_unsubscribe(m_bus, m_subscription);
    if (m_bus)
        g_object_unref(m_bus);
    if (m_gnome) {
        g_signal_handler_disconnect(m_gnome, m_gnome_handler);
        g_object_unref(m_gnome);
    }
}

void SystemAppearance::read_portal()
{
    // ReadOne first; a portal older than it answers Read, its value wrapped once more.
    for (const char* method : { "ReadOne", "Read" }) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(m_bus, PORTAL, PORTAL_PATH, SETTINGS, method,
                                                      g_variant_new("(ss)", NAMESPACE, KEY), G_VARIANT_TYPE("(v)"),
                                                      G_DBUS_CALL_FLAGS_NONE, PORTAL_TIMEOUT_MS, nullptr, &error);
        if (reply) {
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            m_portal_answered = true;
            set_portal(value);
            g_variant_unref(value);
            g_variant_unref(reply);
            return;
        }
        bool unknown_method = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
        ZUB_DEBUG(LOG_TARGET, "gtk: the settings portal gave no appearance through {} ({})", method,
                  error ? error->message : "no reason given");
        g_clear_error(&error);
        if (!unknown_method)
            return;
    }
}

void SystemAppearance::set_portal(GVariant* value)
{
    GVariant* inner = unwrap(value);
    m_portal_dark.reset();
    if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
        // 0 is no preference, 1 dark, 2 light.
        guint32 scheme = g_variant_get_uint32(inner);
        if (scheme == 1)
            m_portal_dark = true;
        else if (scheme == 2)
            m_portal_dark = false;
    }
    if (inner)
        g_variant_unref(inner);
}

void SystemAppearance::watch_gsettings()
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema
        = source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr;
    if (!schema)
        return;
    bool has_key = g_settings_schema_has_key(schema, KEY);
    g_settings_schema_unref(schema);
    if (!has_key)
        return;
    m_gnome = g_settings_new("org.gnome.desktop.interface");
    m_gnome_handler = connect_with<void(GSettings*, const char*)>(m_gnome, "changed::color-scheme", GConnectFlags {},
                                                                  [this](GSettings*, const char*) {
                                                                      if (m_changed)
                                                                          m_changed();
                                                                  });
}

std::optional<bool> SystemAppearance::prefers_dark() const
{
    if (m_portal_answered)
        return m_portal_dark;
    if (m_gnome) {
        gchar* scheme = g_settings_get_string(m_gnome, KEY);
        std::string_view s = scheme ? scheme : "";
        std::optional<bool> dark;
        if (s == "prefer-dark")
            dark = true;
        else if (s == "prefer-light")
            dark = false;
        g_free(scheme);
        return dark;
    }
    return std::nullopt;
}

} // namespace zub_toolkit_gtk::detail
