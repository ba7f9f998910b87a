#pragma once

// Whether the desktop asks for a dark style. On Linux that is the settings
// portal's `org.freedesktop.appearance color-scheme` (what the desktop's own
// appearance settings write), else GNOME's `color-scheme` key in GSettings;
// without either the desktop says nothing and the caller keeps GTK's setting.

#include <gio/gio.h>

#include <functional>
#include <optional>

#include <zub_base/g_object.hpp>

namespace zub_toolkit_gtk::detail {

class SystemAppearance {
public:
    // Reads the desktop's choice now and tells `changed` of each later one.
    explicit SystemAppearance(std::function<void()> changed);
    ~SystemAppearance();
    SystemAppearance(const SystemAppearance&) = delete;
    SystemAppearance& operator=(const SystemAppearance&) = delete;

    // True for dark, false for light; none when the desktop states no preference.
    std::optional<bool> prefers_dark() const;

private:
    void read_portal();
    void watch_gsettings();
    void set_portal(GVariant* value);
    void portal_changed(GVariant* parameters);

    std::function<void()> m_changed;
    zub_base::GObjectRef<GDBusConnection> m_bus;
    guint m_subscription = 0;
    bool m_portal_answered = false;
    std::optional<bool> m_portal_dark;
    zub_base::GObjectRef<GSettings> m_gnome;
    gulong m_gnome_handler = 0;
};

} // namespace zub_toolkit_gtk::detail
