// Generated beside the accessors: every accessor with its key.
#pragma once

#include <zub_localization_ui/str.hpp>

namespace zub_localization_ui::testing {

struct AccessorCase {
    const char* key;
    LocalizedText text;
};

inline std::vector<AccessorCase> all_accessors()
{
    namespace s = res::str;
    return {
        { "zub_ok", s::zub_ok() },
        { "zub_cancel", s::zub_cancel() },
        { "zub_yes", s::zub_yes() },
        { "zub_no", s::zub_no() },
        { "zub_done", s::zub_done() },
        { "zub_save", s::zub_save() },
        { "zub_open", s::zub_open() },
        { "zub_open_folder", s::zub_open_folder() },
        { "zub_close", s::zub_close() },
        { "zub_delete", s::zub_delete() },
        { "zub_cut", s::zub_cut() },
        { "zub_copy", s::zub_copy() },
        { "zub_paste", s::zub_paste() },
        { "zub_select_all", s::zub_select_all() },
        { "zub_undo", s::zub_undo() },
        { "zub_redo", s::zub_redo() },
        { "zub_about", s::zub_about() },
        { "zub_quit", s::zub_quit() },
        { "zub_preferences", s::zub_preferences() },
        { "zub_minimize", s::zub_minimize() },
        { "zub_fullscreen", s::zub_fullscreen() },
        { "zub_edit", s::zub_edit() },
        { "zub_about_app", s::zub_about_app("<app>") },
        { "zub_quit_app", s::zub_quit_app("<app>") },
        { "zub_file", s::zub_file() },
        { "zub_view", s::zub_view() },
        { "zub_help", s::zub_help() },
        { "zub_services", s::zub_services() },
        { "zub_hide", s::zub_hide() },
        { "zub_hide_others", s::zub_hide_others() },
        { "zub_show_all", s::zub_show_all() },
        { "zub_window", s::zub_window() },
        { "zub_new_window", s::zub_new_window() },
        { "zub_zoom", s::zub_zoom() },
        { "zub_bring_all_front", s::zub_bring_all_front() },
        { "zub_toggle_sidebar", s::zub_toggle_sidebar() },
        { "zub_menu", s::zub_menu() },
        { "zub_settings_language", s::zub_settings_language() },
        { "zub_settings_theme", s::zub_settings_theme() },
        { "zub_theme_light", s::zub_theme_light() },
        { "zub_theme_dark", s::zub_theme_dark() },
        { "zub_theme_system", s::zub_theme_system() },
        { "zub_color", s::zub_color() },
        { "zub_color_hue", s::zub_color_hue() },
        { "zub_color_shade", s::zub_color_shade() },
        { "zub_color_opacity", s::zub_color_opacity() },
        { "zub_settings", s::zub_settings() },
        { "zub_check_for_updates", s::zub_check_for_updates() },
        { "zub_settings_general", s::zub_settings_general() },
        { "zub_settings_updates", s::zub_settings_updates() },
        { "zub_about_version", s::zub_about_version("<version>") },
        { "zub_about_build", s::zub_about_build("<build>") },
        { "zub_about_website", s::zub_about_website() },
        { "zub_about_source", s::zub_about_source() },
        { "zub_about_privacy", s::zub_about_privacy() },
        { "zub_about_licenses", s::zub_about_licenses() },
        { "zub_about_acknowledgements", s::zub_about_acknowledgements() },
        { "zub_settings_done", s::zub_settings_done() },
    };
}

} // namespace zub_localization_ui::testing
