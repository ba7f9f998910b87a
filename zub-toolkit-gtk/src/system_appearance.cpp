#include "system_appearance.hpp"
#include "internal.hpp"
#include "owned.hpp"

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
zub_base::OwnedVariant unwrap(GVariant* value)
{
    zub_base::OwnedVariant held(value ? g_variant_ref(value) : nullptr);
    while (held && g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT))
        held.reset(g_variant_get_variant(held.get()));
    return held;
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
    zub_base::OwnedString socket(g_build_filename(runtime, "bus", nullptr));
    return g_file_test(socket.get(), G_FILE_TEST_EXISTS);
}

} // namespace

SystemAppearance::SystemAppearance(std::function<void()> changed) : m_changed(std::move(changed))
{
    zub_base::OwnedError error;
    m_bus = zub_base::adopt_object(has_session_bus() ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, zub_base::out(error))
                                                     : nullptr);
    if (!m_bus) {
        ZUB_DEBUG(LOG_TARGET, "gtk: no session bus for the desktop's appearance ({})",
                  error ? error->message : "no reason given");
    } else {
        // Watched before it is read, so that a change between the two is not lost.
        m_subscription = g_dbus_connection_signal_subscribe(
            m_bus.get(), PORTAL, SETTINGS, "SettingChanged", PORTAL_PATH, NAMESPACE, G_DBUS_SIGNAL_FLAGS_NONE,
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
    GVariant* filled = nullptr;
    g_variant_get(parameters, "(&s&sv)", &ns, &key, &filled);
    zub_base::OwnedVariant value(filled);
    if (std::strcmp(ns, NAMESPACE) == 0 && std::strcmp(key, KEY) == 0) {
        m_portal_answered = true;
        set_portal(value.get());
        if (m_changed)
            m_changed();
    }
}

SystemAppearance::~SystemAppearance()
{
    if (m_subscription != 0)
        g_dbus_connection_signal_unsubscribe(m_bus.get(), m_subscription);
    if (m_gnome)
        g_signal_handler_disconnect(m_gnome.get(), m_gnome_handler);
}

void SystemAppearance::read_portal()
{
    // ReadOne first; a portal older than it answers Read, its value wrapped once more.
    for (const char* method : { "ReadOne", "Read" }) {
        zub_base::OwnedError error;
        zub_base::OwnedVariant reply(g_dbus_connection_call_sync(
            m_bus.get(), PORTAL, PORTAL_PATH, SETTINGS, method, g_variant_new("(ss)", NAMESPACE, KEY),
            G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, PORTAL_TIMEOUT_MS, nullptr, zub_base::out(error)));
        if (reply) {
            GVariant* filled = nullptr;
            g_variant_get(reply.get(), "(v)", &filled);
            zub_base::OwnedVariant value(filled);
            m_portal_answered = true;
            set_portal(value.get());
            return;
        }
        ZUB_DEBUG(LOG_TARGET, "gtk: the settings portal gave no appearance through {} ({})", method,
                  error ? error->message : "no reason given");
        if (!g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD))
            return;
    }
}

void SystemAppearance::set_portal(GVariant* value)
{
    zub_base::OwnedVariant inner = unwrap(value);
    m_portal_dark.reset();
    if (inner && g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)) {
        // 0 is no preference, 1 dark, 2 light.
        guint32 scheme = g_variant_get_uint32(inner.get());
        if (scheme == 1)
            m_portal_dark = true;
        else if (scheme == 2)
            m_portal_dark = false;
    }
}

void SystemAppearance::watch_gsettings()
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    zub_base::OwnedSettingsSchema schema(
        source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr);
    if (!schema || !g_settings_schema_has_key(schema.get(), KEY))
        return;
    m_gnome = zub_base::adopt_object(g_settings_new("org.gnome.desktop.interface"));
    m_gnome_handler = connect_with<void(GSettings*, const char*)>(m_gnome.get(), "changed::color-scheme",
                                                                  GConnectFlags {}, [this](GSettings*, const char*) {
                                                                      if (m_changed)
                                                                          m_changed();
                                                                  });
}

std::optional<bool> SystemAppearance::prefers_dark() const
{
    if (m_portal_answered)
        return m_portal_dark;
    if (m_gnome) {
        zub_base::OwnedString scheme(g_settings_get_string(m_gnome.get(), KEY));
        std::string_view s = scheme ? scheme.get() : "";
        if (s == "prefer-dark")
            return true;
        if (s == "prefer-light")
            return false;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace zub_toolkit_gtk::detail
