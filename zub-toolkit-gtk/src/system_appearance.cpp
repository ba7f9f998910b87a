#include "system_appearance.hpp"
#include "internal.hpp"
#include "owned.hpp"

#include <gtk/gtk.h>

#include <cstring>
#include <string>
#include <string_view>

#include <zub_base/log.hpp>

namespace zub_toolkit_gtk::detail {

namespace {

constexpr const char* LOG_TARGET = "zub-toolkit-gtk";
constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* SETTINGS = "org.freedesktop.portal.Settings";
// GTK's built-in high-contrast theme; with the dark preference it shows its inverse.
constexpr const char* HIGH_CONTRAST_THEME = "HighContrast";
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
        // Watched before it is read, so that a change between the two is not
        // lost; every namespace, each setting picking its own.
        m_subscription = g_dbus_connection_signal_subscribe(
            m_bus.get(), PORTAL, SETTINGS, "SettingChanged", PORTAL_PATH, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
               gpointer data) {
                zub_process::ffi_guard::contain(
                    [&] { static_cast<SystemAppearance*>(data)->portal_changed(parameters); });
            },
            this, nullptr);
        read_portal(m_scheme);
        read_portal(m_contrast);
    }
    for (Setting* setting : { &m_scheme, &m_contrast })
        if (!setting->portal_answered)
            watch_gsettings(*setting);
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
    for (Setting* setting : { &m_scheme, &m_contrast })
        if (std::strcmp(ns, setting->ns) == 0 && std::strcmp(key, setting->key) == 0) {
            setting->portal_answered = true;
            setting->portal_value = unwrap(value.get());
            if (m_changed)
                m_changed();
        }
}

SystemAppearance::~SystemAppearance()
{
    if (m_subscription != 0)
        g_dbus_connection_signal_unsubscribe(m_bus.get(), m_subscription);
    for (Setting* setting : { &m_scheme, &m_contrast })
        if (setting->gsettings)
            g_signal_handler_disconnect(setting->gsettings.get(), setting->handler);
}

void SystemAppearance::read_portal(Setting& setting)
{
    // ReadOne first; a portal older than it answers Read, its value wrapped once more.
    for (const char* method : { "ReadOne", "Read" }) {
        zub_base::OwnedError error;
        zub_base::OwnedVariant reply(g_dbus_connection_call_sync(
            m_bus.get(), PORTAL, PORTAL_PATH, SETTINGS, method, g_variant_new("(ss)", setting.ns, setting.key),
            G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, PORTAL_TIMEOUT_MS, nullptr, zub_base::out(error)));
        if (reply) {
            GVariant* filled = nullptr;
            g_variant_get(reply.get(), "(v)", &filled);
            zub_base::OwnedVariant value(filled);
            setting.portal_answered = true;
            setting.portal_value = unwrap(value.get());
            return;
        }
        ZUB_DEBUG(LOG_TARGET, "gtk: the settings portal gave no {} through {} ({})", setting.key, method,
                  error ? error->message : "no reason given");
        if (!g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD))
            return;
    }
}

void SystemAppearance::watch_gsettings(Setting& setting)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    zub_base::OwnedSettingsSchema schema(source ? g_settings_schema_source_lookup(source, setting.ns, TRUE) : nullptr);
    if (!schema || !g_settings_schema_has_key(schema.get(), setting.key))
        return;
    setting.gsettings = zub_base::adopt_object(g_settings_new(setting.ns));
    std::string signal = std::string("changed::") + setting.key;
    setting.handler = connect_with<void(GSettings*, const char*)>(setting.gsettings.get(), signal.c_str(),
                                                                  GConnectFlags {}, [this](GSettings*, const char*) {
                                                                      if (m_changed)
                                                                          m_changed();
                                                                  });
}

std::optional<bool> SystemAppearance::prefers_dark() const
{
    if (m_scheme.portal_answered) {
        GVariant* value = m_scheme.portal_value.get();
        // 0 is no preference, 1 dark, 2 light.
        guint32 scheme = value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(value) : 0;
        if (scheme == 1)
            return true;
        if (scheme == 2)
            return false;
        return std::nullopt;
    }
    if (m_scheme.gsettings) {
        zub_base::OwnedString scheme(g_settings_get_string(m_scheme.gsettings.get(), m_scheme.key));
        std::string_view s = scheme ? scheme.get() : "";
        if (s == "prefer-dark")
            return true;
        if (s == "prefer-light")
            return false;
    }
    return std::nullopt;
}

std::optional<bool> SystemAppearance::high_contrast() const
{
    if (m_contrast.portal_answered) {
        GVariant* value = m_contrast.portal_value.get();
        if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
            return g_variant_get_boolean(value) != FALSE;
        return std::nullopt;
    }
    if (m_contrast.gsettings)
        return g_settings_get_boolean(m_contrast.gsettings.get(), m_contrast.key) != FALSE;
    return std::nullopt;
}

namespace {

std::string theme_name(GtkSettings* settings)
{
    gchar* filled = nullptr;
    g_object_get(settings, "gtk-theme-name", &filled, nullptr);
    zub_base::OwnedString name(filled);
    return name ? name.get() : "";
}

} // namespace

void follow_high_contrast(const SystemAppearance& desktop)
{
    GtkSettings* settings = gtk_settings_get_default();
    std::optional<bool> wanted = desktop.high_contrast();
    if (!settings || !wanted)
        return;
    // The theme the desktop configured, before this process changed it.
    static const std::string configured = theme_name(settings);
    std::string theme = *wanted ? std::string(HIGH_CONTRAST_THEME) : configured;
    if (theme_name(settings) != theme)
        g_object_set(settings, "gtk-theme-name", theme.c_str(), nullptr);
}

} // namespace zub_toolkit_gtk::detail
