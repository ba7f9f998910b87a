#pragma once

// One accessor per key of the core catalog, named like the key. Keys with
// variables take one value per variable, in the order the English text names them.

#include <zub_localization_ui/localized_text.hpp>

namespace zub_localization_ui::res::str {

inline LocalizedText zub_ok() { return tr("zub_ok"); }
inline LocalizedText zub_cancel() { return tr("zub_cancel"); }
inline LocalizedText zub_yes() { return tr("zub_yes"); }
inline LocalizedText zub_no() { return tr("zub_no"); }
inline LocalizedText zub_done() { return tr("zub_done"); }
inline LocalizedText zub_save() { return tr("zub_save"); }
inline LocalizedText zub_open() { return tr("zub_open"); }
inline LocalizedText zub_open_folder() { return tr("zub_open_folder"); }
inline LocalizedText zub_close() { return tr("zub_close"); }
inline LocalizedText zub_delete() { return tr("zub_delete"); }
inline LocalizedText zub_cut() { return tr("zub_cut"); }
inline LocalizedText zub_copy() { return tr("zub_copy"); }
inline LocalizedText zub_paste() { return tr("zub_paste"); }
inline LocalizedText zub_select_all() { return tr("zub_select_all"); }
inline LocalizedText zub_undo() { return tr("zub_undo"); }
inline LocalizedText zub_redo() { return tr("zub_redo"); }
inline LocalizedText zub_about() { return tr("zub_about"); }
inline LocalizedText zub_quit() { return tr("zub_quit"); }
inline LocalizedText zub_preferences() { return tr("zub_preferences"); }
inline LocalizedText zub_minimize() { return tr("zub_minimize"); }
inline LocalizedText zub_fullscreen() { return tr("zub_fullscreen"); }
inline LocalizedText zub_edit() { return tr("zub_edit"); }
template <class V0>
LocalizedText zub_about_app(V0&& app)
{
    return tr("zub_about_app").arg("app", std::forward<V0>(app));
}
template <class V0>
LocalizedText zub_quit_app(V0&& app)
{
    return tr("zub_quit_app").arg("app", std::forward<V0>(app));
}
inline LocalizedText zub_file() { return tr("zub_file"); }
inline LocalizedText zub_view() { return tr("zub_view"); }
inline LocalizedText zub_help() { return tr("zub_help"); }
inline LocalizedText zub_services() { return tr("zub_services"); }
inline LocalizedText zub_hide() { return tr("zub_hide"); }
inline LocalizedText zub_hide_others() { return tr("zub_hide_others"); }
inline LocalizedText zub_show_all() { return tr("zub_show_all"); }
inline LocalizedText zub_window() { return tr("zub_window"); }
inline LocalizedText zub_new_window() { return tr("zub_new_window"); }
inline LocalizedText zub_zoom() { return tr("zub_zoom"); }
inline LocalizedText zub_bring_all_front() { return tr("zub_bring_all_front"); }
inline LocalizedText zub_toggle_sidebar() { return tr("zub_toggle_sidebar"); }
inline LocalizedText zub_menu() { return tr("zub_menu"); }
inline LocalizedText zub_settings_language() { return tr("zub_settings_language"); }
inline LocalizedText zub_settings_theme() { return tr("zub_settings_theme"); }
inline LocalizedText zub_theme_light() { return tr("zub_theme_light"); }
inline LocalizedText zub_theme_dark() { return tr("zub_theme_dark"); }
inline LocalizedText zub_theme_system() { return tr("zub_theme_system"); }
inline LocalizedText zub_color() { return tr("zub_color"); }
inline LocalizedText zub_color_hue() { return tr("zub_color_hue"); }
inline LocalizedText zub_color_shade() { return tr("zub_color_shade"); }
inline LocalizedText zub_color_opacity() { return tr("zub_color_opacity"); }
inline LocalizedText zub_settings() { return tr("zub_settings"); }
inline LocalizedText zub_check_for_updates() { return tr("zub_check_for_updates"); }
inline LocalizedText zub_settings_general() { return tr("zub_settings_general"); }
inline LocalizedText zub_settings_updates() { return tr("zub_settings_updates"); }
template <class V0>
LocalizedText zub_about_version(V0&& version)
{
    return tr("zub_about_version").arg("version", std::forward<V0>(version));
}
template <class V0>
LocalizedText zub_about_build(V0&& build)
{
    return tr("zub_about_build").arg("build", std::forward<V0>(build));
}
inline LocalizedText zub_about_website() { return tr("zub_about_website"); }
inline LocalizedText zub_about_source() { return tr("zub_about_source"); }
inline LocalizedText zub_about_privacy() { return tr("zub_about_privacy"); }
inline LocalizedText zub_about_licenses() { return tr("zub_about_licenses"); }
inline LocalizedText zub_about_acknowledgements() { return tr("zub_about_acknowledgements"); }
inline LocalizedText zub_settings_done() { return tr("zub_settings_done"); }

} // namespace zub_localization_ui::res::str
