#pragma once

// The browser's own texts: one accessor per message of its catalog, named
// after the key and taking the message's arguments in order, and the main
// window's options with the 13 catalogs. An accessor formats nothing; the
// text formats where it is shown, in the locale of that moment.

#include <cstdint>
#include <span>
#include <string_view>

#include <zub_localization_ui/localized_text.hpp>
#include <zub_spec/window_options.hpp>

namespace zubapp::res {

using zub_localization_ui::LocalizedText;
using zub_localization_ui::tr;

// The (locale tag, Fluent text) pairs, in the order ar, de, en, es, fr, hi,
// id, it, ja, ko, pt-BR, ru, zh-CN.
std::span<const zub_spec::WindowOptions::Catalog> catalogs();
inline constexpr std::string_view DEVELOPMENT_LANGUAGE = "en";
inline constexpr std::string_view VERSION = "2.0.0";

// The main window: 1280 × 840, at least 360 × 420, titled by "app_title".
zub_spec::WindowOptions window_options();
// "app_title" in the current locale.
std::string app_title();

} // namespace zubapp::res

// `delete` is a keyword: its accessor is `delete_`.
namespace zubapp::res::str {

LocalizedText about_tagline();
LocalizedText menu_file();
LocalizedText menu_edit();
LocalizedText menu_view();
LocalizedText menu_history();
LocalizedText menu_bookmarks();
LocalizedText menu_tabs();
LocalizedText new_tab();
LocalizedText new_private_tab();
LocalizedText close_tab();
LocalizedText close_other_tabs();
LocalizedText duplicate_tab();
LocalizedText reopen_closed_tab();
LocalizedText recently_closed();
LocalizedText no_closed_tabs();
LocalizedText show_all_tabs();
LocalizedText next_tab();
LocalizedText previous_tab();
LocalizedText tab_number(std::int64_t n);
LocalizedText last_tab();
LocalizedText tab_count(std::int64_t n);
LocalizedText open_in_new_tab();
LocalizedText open_in_background_tab();
LocalizedText open_location();
LocalizedText private_explainer();
LocalizedText back();
LocalizedText forward();
LocalizedText reload();
LocalizedText stop_loading();
LocalizedText home();
LocalizedText share();
LocalizedText more();
LocalizedText done();
LocalizedText cancel();
LocalizedText settings();
LocalizedText address_placeholder(std::string_view engine);
LocalizedText secure_connection();
LocalizedText clear_text();
LocalizedText search_with(std::string_view engine);
LocalizedText go_to_site();
LocalizedText switch_to_tab(std::string_view site);
LocalizedText fill_in_search();
LocalizedText find_on_page();
LocalizedText find_placeholder();
LocalizedText find_previous();
LocalizedText find_next();
LocalizedText find_none();
LocalizedText find_count(std::int64_t current, std::int64_t total);
LocalizedText text_size();
LocalizedText desktop_site();
LocalizedText request_desktop_site();
LocalizedText request_mobile_site();
LocalizedText hide_toolbar();
LocalizedText actual_size_percent(std::int64_t percent);
LocalizedText page_menu();
LocalizedText show_toolbar();
LocalizedText zoom_in();
LocalizedText zoom_out();
LocalizedText actual_size();
LocalizedText show_library();
LocalizedText show_bookmarks();
LocalizedText show_all_history();
LocalizedText bookmarks();
LocalizedText history();
LocalizedText add_bookmark();
LocalizedText remove_bookmark();
LocalizedText copy_link();
LocalizedText delete_history_item();
LocalizedText search_bookmarks();
LocalizedText search_history();
LocalizedText bookmarks_empty();
LocalizedText history_empty();
LocalizedText no_matches();
LocalizedText favorites();
LocalizedText favorites_empty();
LocalizedText frequently_visited();
LocalizedText today();
LocalizedText yesterday();
LocalizedText monday();
LocalizedText tuesday();
LocalizedText wednesday();
LocalizedText thursday();
LocalizedText friday();
LocalizedText saturday();
LocalizedText sunday();
LocalizedText clear_history_button();
LocalizedText clear_history_prompt();
LocalizedText clear_last_hour();
LocalizedText clear_today();
LocalizedText clear_two_days();
LocalizedText clear_all_history();
LocalizedText clear_history_message();
LocalizedText delete_();
LocalizedText settings_search();
LocalizedText settings_browsing();
LocalizedText settings_address_bar();
LocalizedText settings_privacy();
LocalizedText search_engine();
LocalizedText search_custom();
LocalizedText search_custom_template();
LocalizedText search_custom_placeholder();
LocalizedText search_custom_caption();
LocalizedText search_suggestions();
LocalizedText search_suggestions_caption();
LocalizedText library_suggestions();
LocalizedText library_suggestions_caption();
LocalizedText settings_tabs();
LocalizedText address_at_top();
LocalizedText address_at_top_caption();
LocalizedText open_links_background();
LocalizedText close_tabs();
LocalizedText close_tabs_manually();
LocalizedText close_tabs_day();
LocalizedText close_tabs_week();
LocalizedText close_tabs_month();
LocalizedText home_page();
LocalizedText home_page_placeholder();
LocalizedText restore_tabs();
LocalizedText show_frequent();
LocalizedText full_address();
LocalizedText upgrade_https();
LocalizedText upgrade_https_caption();
LocalizedText page_zoom();
LocalizedText blocking();
LocalizedText blocking_level();
LocalizedText blocking_off();
LocalizedText blocking_light();
LocalizedText blocking_strong();
LocalizedText blocking_aggressive();
LocalizedText blocking_caption();
LocalizedText blocking_update();
LocalizedText blocking_unavailable();
LocalizedText blocking_status_off();
LocalizedText blocking_status_waiting();
LocalizedText blocking_status_ready(std::int64_t lists);
LocalizedText blocking_status_failed();
// The lists in use that could not be downloaded, why, and the time of the next try.
LocalizedText blocking_status_download_failed(std::string_view lists, std::string_view cause, std::string_view time);
LocalizedText blocking_custom();
LocalizedText blocking_filter_lists();
LocalizedText blocking_lists_caption();
LocalizedText blocking_lists_general();
LocalizedText blocking_lists_regional();
LocalizedText blocking_lists_added();
LocalizedText blocking_purpose_privacy();
LocalizedText blocking_purpose_ads();
LocalizedText blocking_purpose_cookies();
LocalizedText blocking_purpose_annoyances();
LocalizedText blocking_purpose_social();
LocalizedText blocking_purpose_regional();
LocalizedText blocking_purpose_security();
LocalizedText blocking_list_not_downloaded();
LocalizedText blocking_list_failed();
LocalizedText blocking_list_stale();
LocalizedText blocking_list_updated_now();
LocalizedText blocking_list_updated_minutes(std::int64_t n);
LocalizedText blocking_list_updated_hours(std::int64_t n);
LocalizedText blocking_list_updated_days(std::int64_t n);
LocalizedText blocking_add_list();
LocalizedText blocking_add_list_placeholder();
LocalizedText blocking_add_list_caption();
LocalizedText blocking_add_checking();
LocalizedText blocking_add_failed(std::string_view error);
LocalizedText blocking_add_done(std::int64_t rules, std::string_view title);
LocalizedText blocking_add_unsupported(std::int64_t n);
LocalizedText blocking_remove_list();
LocalizedText blocking_options();
LocalizedText blocking_document_blocking();
LocalizedText blocking_document_blocking_caption();
LocalizedText blocking_same_site();
LocalizedText blocking_same_site_caption();
LocalizedText blocking_restore_preset();
LocalizedText blocking_status_preparing();
LocalizedText blocking_status_kept(std::string_view lists);
LocalizedText blocking_reload_offer();
LocalizedText blocking_reload_page();
LocalizedText blocking_this_site();
LocalizedText blocking_site_default(std::string_view level);
LocalizedText blocked_count(std::int64_t n);
LocalizedText blocking_filter_off();
LocalizedText clear_history();
LocalizedText clear_history_confirm();
LocalizedText clear_website_data();
LocalizedText clear_website_data_caption();
LocalizedText clear_website_data_confirm();
LocalizedText clear_bookmarks();
LocalizedText clear_bookmarks_confirm();
LocalizedText downloads();
LocalizedText download_confirm(std::string_view name);
LocalizedText download();
LocalizedText search_downloads();
LocalizedText downloads_empty();
LocalizedText download_progress(std::string_view received, std::string_view total);
LocalizedText download_failed();
LocalizedText download_canceled();
LocalizedText clear_downloads();
LocalizedText remove_download();
LocalizedText download_open_failed(std::string_view name);
LocalizedText open_app_title();
LocalizedText open_app_message(std::string_view url);
LocalizedText open();
LocalizedText sign_in_title();
LocalizedText sign_in_message(std::string_view host);
LocalizedText sign_in_failed();
LocalizedText user_name();
LocalizedText password();
LocalizedText sign_in();
LocalizedText error_offline_title();
LocalizedText error_offline_message();
LocalizedText error_host_title();
LocalizedText error_host_message(std::string_view host);
LocalizedText error_timeout_title();
LocalizedText error_timeout_message(std::string_view host);
LocalizedText error_connection_title();
LocalizedText error_connection_message(std::string_view host);
LocalizedText error_secure_title();
LocalizedText error_secure_message(std::string_view host);
LocalizedText error_certificate_title();
LocalizedText error_certificate_message(std::string_view host);
LocalizedText error_crashed_title();
LocalizedText error_crashed_message();
LocalizedText error_memory_title();
LocalizedText error_memory_message();
LocalizedText error_other_title();
LocalizedText error_other_message(std::string_view host);
LocalizedText try_again();
LocalizedText visit_anyway();
LocalizedText visit_anyway_title();
LocalizedText visit_anyway_message(std::string_view host);
LocalizedText settings_websites();
LocalizedText user_agent();
LocalizedText user_agent_caption();
LocalizedText user_agent_default();
LocalizedText user_agent_engine();
LocalizedText user_agent_custom();
LocalizedText user_agent_custom_refused();
LocalizedText home_page_not_address();
LocalizedText blocking_add_not_https();
LocalizedText blocking_add_too_long();

} // namespace zubapp::res::str
