// Appearance and motion as GTK's settings and the desktop state them.

#include "shell_appearance.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <zub_base/env.hpp>
#include <zub_base/g_object.hpp>
#include <zub_core/system/system.hpp>

namespace zub_toolkit_gtk {

using namespace detail;

bool settings_bool(const char* name)
{
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return false;
    gboolean value = FALSE;
    g_object_get(settings, name, &value, nullptr);
    return value != FALSE;
}

void set_settings_bool(const char* name, bool value)
{
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_set(settings, name, value ? TRUE : FALSE, nullptr);
}

void appearance_changed() { zub_core::note_appearance_changed(); }
void motion_changed() { zub_core::note_motion_changed(); }

namespace {

// What "System" means now: the desktop's choice, else GTK's own setting.
bool system_dark(const Gtk::State& st)
{
    std::optional<bool> desktop = st.system_appearance ? st.system_appearance->prefers_dark() : std::nullopt;
    return desktop.value_or(st.initial_dark);
}

} // namespace

void follow_system(Gtk::State& st)
{
    bool dark = system_dark(st);
    if (st.appearance == zub_spec::Appearance::System && settings_bool("gtk-application-prefer-dark-theme") != dark)
        set_settings_bool("gtk-application-prefer-dark-theme", dark);
    if (st.system_appearance)
        detail::follow_high_contrast(*st.system_appearance);
}

bool Gtk::dark_mode()
{
    // GTK_THEME overrides GTK's settings, its variant the dark preference too.
    if (auto forced = zub_base::env::get_unicode("GTK_THEME"); forced && !forced->empty()) {
        std::string lower = *forced;
        for (char& c : lower)
            c = static_cast<char>(g_ascii_tolower(c));
        return lower.find("dark") != std::string::npos;
    }
    if (settings_bool("gtk-application-prefer-dark-theme"))
        return true;
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return false;
    gchar* filled = nullptr;
    g_object_get(settings, "gtk-theme-name", &filled, nullptr);
    zub_base::OwnedString theme(filled);
    if (!theme)
        return false;
    zub_base::OwnedString lower(g_ascii_strdown(theme.get(), -1));
    return std::string_view(lower.get()).find("dark") != std::string_view::npos;
}

void Gtk::set_appearance(zub_spec::Appearance appearance)
{
    m->appearance = appearance;
    switch (appearance) {
    case zub_spec::Appearance::Light: set_settings_bool("gtk-application-prefer-dark-theme", false); break;
    case zub_spec::Appearance::Dark: set_settings_bool("gtk-application-prefer-dark-theme", true); break;
    case zub_spec::Appearance::System:
        // GTK loads its theme again on every write of the setting, even one
        // that changes nothing: at start, "System" usually finds it set so.
        if (bool dark = system_dark(*m); settings_bool("gtk-application-prefer-dark-theme") != dark)
            set_settings_bool("gtk-application-prefer-dark-theme", dark);
        break;
    }
}

zub_geometry::Color Gtk::system_color(zub_spec::SystemColor role)
{
    using SC = zub_spec::SystemColor;
    bool dark = dark_mode();
    zub_geometry::Color out
        = zub_spec::system_color_fallback(role, dark ? zub_spec::Appearance::Dark : zub_spec::Appearance::Light);
    std::vector<const char*> names;
    double alpha = 1;
    switch (role) {
    case SC::Accent: names = { "accent_bg_color", "theme_selected_bg_color" }; break;
    case SC::Label: names = { "window_fg_color", "theme_fg_color" }; break;
    case SC::SecondaryLabel:
        names = { "window_fg_color", "theme_fg_color" };
        alpha = 0.55; // GTK's dim-label opacity
        break;
    case SC::WindowBackground: names = { "window_bg_color", "theme_bg_color" }; break;
    case SC::ControlBackground: names = { "view_bg_color", "theme_base_color" }; break;
    }
    auto probe = zub_base::adopt_object(GTK_WIDGET(g_object_ref_sink(gtk_label_new(nullptr))));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkStyleContext* context = gtk_widget_get_style_context(probe.get());
    for (const char* name : names) {
        GdkRGBA rgba;
        if (gtk_style_context_lookup_color(context, name, &rgba)) {
            out = { rgba.red, rgba.green, rgba.blue, rgba.alpha * alpha };
            break;
        }
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return out;
}

bool Gtk::reduce_motion() { return !settings_bool("gtk-enable-animations"); }

} // namespace zub_toolkit_gtk
