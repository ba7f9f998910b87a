#pragma once

// Whether the desktop asks for a dark style, and for its high-contrast one.
// On Linux those are the settings portal's `org.freedesktop.appearance
// color-scheme` (what the desktop's own appearance settings write) and
// `org.gnome.desktop.a11y.interface high-contrast` (GNOME's accessibility
// switch), else the same keys in GSettings; without either the desktop says
// nothing and the caller keeps GTK's setting.

#include <gio/gio.h>

#include <functional>
#include <optional>

#include <zub_base/g_object.hpp>
#include <zub_base/g_owned.hpp>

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
    // Whether the desktop asks for high contrast; none when it says nothing.
    std::optional<bool> high_contrast() const;

private:
    // One setting, from the portal while it answers for it, else from GSettings.
    struct Setting {
        Setting(const char* in, const char* named) : ns(in), key(named) { }
        const char* ns;
        const char* key;
        bool portal_answered = false;
        zub_base::OwnedVariant portal_value;
        zub_base::GObjectRef<GSettings> gsettings;
        gulong handler = 0;
    };

    void read_portal(Setting& setting);
    void watch_gsettings(Setting& setting);
    void portal_changed(GVariant* parameters);

    std::function<void()> m_changed;
    zub_base::GObjectRef<GDBusConnection> m_bus;
    guint m_subscription = 0;
    Setting m_scheme { "org.freedesktop.appearance", "color-scheme" };
    Setting m_contrast { "org.gnome.desktop.a11y.interface", "high-contrast" };
};

// GTK's own high-contrast style is a theme of its own (its inverse one when
// dark is asked for): the desktop's switch puts it in force and takes it
// away again, back to the theme GTK had before. Nothing changes while the
// desktop says nothing.
void follow_high_contrast(const SystemAppearance& desktop);

} // namespace zub_toolkit_gtk::detail
