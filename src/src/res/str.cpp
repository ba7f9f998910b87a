#include <zubapp/res.hpp>

namespace zubapp::res::str {

LocalizedText about_tagline() { return tr("about_tagline"); }
LocalizedText menu_file() { return tr("menu_file"); }
LocalizedText menu_edit() { return tr("menu_edit"); }
LocalizedText menu_view() { return tr("menu_view"); }
LocalizedText menu_history() { return tr("menu_history"); }
LocalizedText menu_bookmarks() { return tr("menu_bookmarks"); }
LocalizedText menu_tabs() { return tr("menu_tabs"); }
LocalizedText new_tab() { return tr("new_tab"); }
LocalizedText new_private_tab() { return tr("new_private_tab"); }
LocalizedText close_tab() { return tr("close_tab"); }
LocalizedText close_other_tabs() { return tr("close_other_tabs"); }
LocalizedText duplicate_tab() { return tr("duplicate_tab"); }
LocalizedText reopen_closed_tab() { return tr("reopen_closed_tab"); }
LocalizedText recently_closed() { return tr("recently_closed"); }
LocalizedText no_closed_tabs() { return tr("no_closed_tabs"); }
LocalizedText show_all_tabs() { return tr("show_all_tabs"); }
LocalizedText next_tab() { return tr("next_tab"); }
LocalizedText previous_tab() { return tr("previous_tab"); }
LocalizedText tab_number(std::int64_t n) { return tr("tab_number").arg("n", n); }
LocalizedText last_tab() { return tr("last_tab"); }
LocalizedText tab_count(std::int64_t n) { return tr("tab_count").arg("n", n); }
LocalizedText open_in_new_tab() { return tr("open_in_new_tab"); }
LocalizedText open_in_background_tab() { return tr("open_in_background_tab"); }
LocalizedText open_location() { return tr("open_location"); }
LocalizedText private_explainer() { return tr("private_explainer"); }
LocalizedText back() { return tr("back"); }
LocalizedText forward() { return tr("forward"); }
LocalizedText reload() { return tr("reload"); }
LocalizedText stop_loading() { return tr("stop_loading"); }
LocalizedText home() { return tr("home"); }
LocalizedText share() { return tr("share"); }
LocalizedText more() { return tr("more"); }
LocalizedText done() { return tr("done"); }
LocalizedText cancel() { return tr("cancel"); }
LocalizedText settings() { return tr("settings"); }
LocalizedText address_placeholder(std::string_view engine) { return tr("address_placeholder").arg("engine", engine); }
LocalizedText secure_connection() { return tr("secure_connection"); }
LocalizedText clear_text() { return tr("clear_text"); }
LocalizedText search_with(std::string_view engine) { return tr("search_with").arg("engine", engine); }
LocalizedText go_to_site() { return tr("go_to_site"); }
LocalizedText switch_to_tab(std::string_view site) { return tr("switch_to_tab").arg("site", site); }
LocalizedText fill_in_search() { return tr("fill_in_search"); }
LocalizedText find_on_page() { return tr("find_on_page"); }
LocalizedText find_placeholder() { return tr("find_placeholder"); }
LocalizedText find_previous() { return tr("find_previous"); }
LocalizedText find_next() { return tr("find_next"); }
LocalizedText find_none() { return tr("find_none"); }
LocalizedText find_count(std::int64_t current, std::int64_t total) { return tr("find_count").arg("current", current).arg("total", total); }
LocalizedText text_size() { return tr("text_size"); }
LocalizedText desktop_site() { return tr("desktop_site"); }
LocalizedText request_desktop_site() { return tr("request_desktop_site"); }
LocalizedText request_mobile_site() { return tr("request_mobile_site"); }
LocalizedText hide_toolbar() { return tr("hide_toolbar"); }
LocalizedText actual_size_percent(std::int64_t percent) { return tr("actual_size_percent").arg("percent", percent); }
LocalizedText page_menu() { return tr("page_menu"); }
LocalizedText show_toolbar() { return tr("show_toolbar"); }
LocalizedText zoom_in() { return tr("zoom_in"); }
LocalizedText zoom_out() { return tr("zoom_out"); }
LocalizedText actual_size() { return tr("actual_size"); }
LocalizedText show_library() { return tr("show_library"); }
LocalizedText show_bookmarks() { return tr("show_bookmarks"); }
LocalizedText show_all_history() { return tr("show_all_history"); }
LocalizedText bookmarks() { return tr("bookmarks"); }
LocalizedText history() { return tr("history"); }
LocalizedText add_bookmark() { return tr("add_bookmark"); }
LocalizedText remove_bookmark() { return tr("remove_bookmark"); }
LocalizedText copy_link() { return tr("copy_link"); }
LocalizedText delete_history_item() { return tr("delete_history_item"); }
LocalizedText search_bookmarks() { return tr("search_bookmarks"); }
LocalizedText search_history() { return tr("search_history"); }
LocalizedText bookmarks_empty() { return tr("bookmarks_empty"); }
LocalizedText history_empty() { return tr("history_empty"); }
LocalizedText no_matches() { return tr("no_matches"); }
LocalizedText favorites() { return tr("favorites"); }
LocalizedText favorites_empty() { return tr("favorites_empty"); }
LocalizedText frequently_visited() { return tr("frequently_visited"); }
LocalizedText today() { return tr("today"); }
LocalizedText yesterday() { return tr("yesterday"); }
LocalizedText monday() { return tr("monday"); }
LocalizedText tuesday() { return tr("tuesday"); }
LocalizedText wednesday() { return tr("wednesday"); }
LocalizedText thursday() { return tr("thursday"); }
LocalizedText friday() { return tr("friday"); }
LocalizedText saturday() { return tr("saturday"); }
LocalizedText sunday() { return tr("sunday"); }
LocalizedText clear_history_button() { return tr("clear_history_button"); }
LocalizedText clear_history_prompt() { return tr("clear_history_prompt"); }
LocalizedText clear_last_hour() { return tr("clear_last_hour"); }
LocalizedText clear_today() { return tr("clear_today"); }
LocalizedText clear_two_days() { return tr("clear_two_days"); }
LocalizedText clear_all_history() { return tr("clear_all_history"); }
LocalizedText clear_history_message() { return tr("clear_history_message"); }
LocalizedText delete_() { return tr("delete"); }
LocalizedText settings_search() { return tr("settings_search"); }
LocalizedText settings_browsing() { return tr("settings_browsing"); }
LocalizedText settings_address_bar() { return tr("settings_address_bar"); }
LocalizedText settings_privacy() { return tr("settings_privacy"); }
LocalizedText search_engine() { return tr("search_engine"); }
LocalizedText search_custom() { return tr("search_custom"); }
LocalizedText search_custom_template() { return tr("search_custom_template"); }
LocalizedText search_custom_placeholder() { return tr("search_custom_placeholder"); }
LocalizedText search_custom_caption() { return tr("search_custom_caption"); }
LocalizedText search_suggestions() { return tr("search_suggestions"); }
LocalizedText search_suggestions_caption() { return tr("search_suggestions_caption"); }
LocalizedText library_suggestions() { return tr("library_suggestions"); }
LocalizedText library_suggestions_caption() { return tr("library_suggestions_caption"); }
LocalizedText settings_tabs() { return tr("settings_tabs"); }
LocalizedText address_at_top() { return tr("address_at_top"); }
LocalizedText address_at_top_caption() { return tr("address_at_top_caption"); }
LocalizedText open_links_background() { return tr("open_links_background"); }
LocalizedText close_tabs() { return tr("close_tabs"); }
LocalizedText close_tabs_manually() { return tr("close_tabs_manually"); }
LocalizedText close_tabs_day() { return tr("close_tabs_day"); }
LocalizedText close_tabs_week() { return tr("close_tabs_week"); }
LocalizedText close_tabs_month() { return tr("close_tabs_month"); }
LocalizedText home_page() { return tr("home_page"); }
LocalizedText home_page_placeholder() { return tr("home_page_placeholder"); }
LocalizedText restore_tabs() { return tr("restore_tabs"); }
LocalizedText show_frequent() { return tr("show_frequent"); }
LocalizedText full_address() { return tr("full_address"); }
LocalizedText upgrade_https() { return tr("upgrade_https"); }
LocalizedText upgrade_https_caption() { return tr("upgrade_https_caption"); }
LocalizedText page_zoom() { return tr("page_zoom"); }
LocalizedText blocking() { return tr("blocking"); }
LocalizedText blocking_level() { return tr("blocking_level"); }
LocalizedText blocking_off() { return tr("blocking_off"); }
LocalizedText blocking_light() { return tr("blocking_light"); }
LocalizedText blocking_strong() { return tr("blocking_strong"); }
LocalizedText blocking_aggressive() { return tr("blocking_aggressive"); }
LocalizedText blocking_caption() { return tr("blocking_caption"); }
LocalizedText blocking_update() { return tr("blocking_update"); }
LocalizedText blocking_unavailable() { return tr("blocking_unavailable"); }
LocalizedText blocking_status_off() { return tr("blocking_status_off"); }
LocalizedText blocking_status_waiting() { return tr("blocking_status_waiting"); }
LocalizedText blocking_status_ready(std::int64_t lists) { return tr("blocking_status_ready").arg("lists", lists); }
LocalizedText blocking_status_failed() { return tr("blocking_status_failed"); }
LocalizedText blocking_status_download_failed(std::string_view lists, std::string_view cause, std::string_view time)
{
    return tr("blocking_status_download_failed").arg("lists", lists).arg("cause", cause).arg("time", time);
}
LocalizedText blocking_custom() { return tr("blocking_custom"); }
LocalizedText blocking_filter_lists() { return tr("blocking_filter_lists"); }
LocalizedText blocking_lists_caption() { return tr("blocking_lists_caption"); }
LocalizedText blocking_lists_general() { return tr("blocking_lists_general"); }
LocalizedText blocking_lists_regional() { return tr("blocking_lists_regional"); }
LocalizedText blocking_lists_added() { return tr("blocking_lists_added"); }
LocalizedText blocking_purpose_privacy() { return tr("blocking_purpose_privacy"); }
LocalizedText blocking_purpose_ads() { return tr("blocking_purpose_ads"); }
LocalizedText blocking_purpose_cookies() { return tr("blocking_purpose_cookies"); }
LocalizedText blocking_purpose_annoyances() { return tr("blocking_purpose_annoyances"); }
LocalizedText blocking_purpose_social() { return tr("blocking_purpose_social"); }
LocalizedText blocking_purpose_regional() { return tr("blocking_purpose_regional"); }
LocalizedText blocking_purpose_security() { return tr("blocking_purpose_security"); }
LocalizedText blocking_list_not_downloaded() { return tr("blocking_list_not_downloaded"); }
LocalizedText blocking_list_failed() { return tr("blocking_list_failed"); }
LocalizedText blocking_list_stale() { return tr("blocking_list_stale"); }
LocalizedText blocking_list_updated_now() { return tr("blocking_list_updated_now"); }
LocalizedText blocking_list_updated_minutes(std::int64_t n) { return tr("blocking_list_updated_minutes").arg("n", n); }
LocalizedText blocking_list_updated_hours(std::int64_t n) { return tr("blocking_list_updated_hours").arg("n", n); }
LocalizedText blocking_list_updated_days(std::int64_t n) { return tr("blocking_list_updated_days").arg("n", n); }
LocalizedText blocking_add_list() { return tr("blocking_add_list"); }
LocalizedText blocking_add_list_placeholder() { return tr("blocking_add_list_placeholder"); }
LocalizedText blocking_add_list_caption() { return tr("blocking_add_list_caption"); }
LocalizedText blocking_add_checking() { return tr("blocking_add_checking"); }
LocalizedText blocking_add_failed(std::string_view error) { return tr("blocking_add_failed").arg("error", error); }
LocalizedText blocking_add_done(std::int64_t rules, std::string_view title) { return tr("blocking_add_done").arg("rules", rules).arg("title", title); }
LocalizedText blocking_add_unsupported(std::int64_t n) { return tr("blocking_add_unsupported").arg("n", n); }
LocalizedText blocking_remove_list() { return tr("blocking_remove_list"); }
LocalizedText blocking_options() { return tr("blocking_options"); }
LocalizedText blocking_document_blocking() { return tr("blocking_document_blocking"); }
LocalizedText blocking_document_blocking_caption() { return tr("blocking_document_blocking_caption"); }
LocalizedText blocking_same_site() { return tr("blocking_same_site"); }
LocalizedText blocking_same_site_caption() { return tr("blocking_same_site_caption"); }
LocalizedText blocking_restore_preset() { return tr("blocking_restore_preset"); }
LocalizedText blocking_status_preparing() { return tr("blocking_status_preparing"); }
LocalizedText blocking_status_kept(std::string_view lists) { return tr("blocking_status_kept").arg("lists", lists); }
LocalizedText blocking_reload_offer() { return tr("blocking_reload_offer"); }
LocalizedText blocking_reload_page() { return tr("blocking_reload_page"); }
LocalizedText blocking_this_site() { return tr("blocking_this_site"); }
LocalizedText blocking_site_default(std::string_view level) { return tr("blocking_site_default").arg("level", level); }
LocalizedText blocked_count(std::int64_t n) { return tr("blocked_count").arg("n", n); }
LocalizedText blocking_filter_off() { return tr("blocking_filter_off"); }
LocalizedText clear_history() { return tr("clear_history"); }
LocalizedText clear_history_confirm() { return tr("clear_history_confirm"); }
LocalizedText clear_website_data() { return tr("clear_website_data"); }
LocalizedText clear_website_data_caption() { return tr("clear_website_data_caption"); }
LocalizedText clear_website_data_confirm() { return tr("clear_website_data_confirm"); }
LocalizedText clear_bookmarks() { return tr("clear_bookmarks"); }
LocalizedText clear_bookmarks_confirm() { return tr("clear_bookmarks_confirm"); }
LocalizedText downloads() { return tr("downloads"); }
LocalizedText download_confirm(std::string_view name) { return tr("download_confirm").arg("name", name); }
LocalizedText download() { return tr("download"); }
LocalizedText search_downloads() { return tr("search_downloads"); }
LocalizedText downloads_empty() { return tr("downloads_empty"); }
LocalizedText download_progress(std::string_view received, std::string_view total) { return tr("download_progress").arg("received", received).arg("total", total); }
LocalizedText download_failed() { return tr("download_failed"); }
LocalizedText download_canceled() { return tr("download_canceled"); }
LocalizedText clear_downloads() { return tr("clear_downloads"); }
LocalizedText remove_download() { return tr("remove_download"); }
LocalizedText download_open_failed(std::string_view name) { return tr("download_open_failed").arg("name", name); }
LocalizedText open_app_title() { return tr("open_app_title"); }
LocalizedText open_app_message(std::string_view url) { return tr("open_app_message").arg("url", url); }
LocalizedText open() { return tr("open"); }
LocalizedText sign_in_title() { return tr("sign_in_title"); }
LocalizedText sign_in_message(std::string_view host) { return tr("sign_in_message").arg("host", host); }
LocalizedText sign_in_failed() { return tr("sign_in_failed"); }
LocalizedText user_name() { return tr("user_name"); }
LocalizedText password() { return tr("password"); }
LocalizedText sign_in() { return tr("sign_in"); }
LocalizedText error_offline_title() { return tr("error_offline_title"); }
LocalizedText error_offline_message() { return tr("error_offline_message"); }
LocalizedText error_host_title() { return tr("error_host_title"); }
LocalizedText error_host_message(std::string_view host) { return tr("error_host_message").arg("host", host); }
LocalizedText error_timeout_title() { return tr("error_timeout_title"); }
LocalizedText error_timeout_message(std::string_view host) { return tr("error_timeout_message").arg("host", host); }
LocalizedText error_connection_title() { return tr("error_connection_title"); }
LocalizedText error_connection_message(std::string_view host) { return tr("error_connection_message").arg("host", host); }
LocalizedText error_secure_title() { return tr("error_secure_title"); }
LocalizedText error_secure_message(std::string_view host) { return tr("error_secure_message").arg("host", host); }
LocalizedText error_certificate_title() { return tr("error_certificate_title"); }
LocalizedText error_certificate_message(std::string_view host) { return tr("error_certificate_message").arg("host", host); }
LocalizedText error_crashed_title() { return tr("error_crashed_title"); }
LocalizedText error_crashed_message() { return tr("error_crashed_message"); }
LocalizedText error_memory_title() { return tr("error_memory_title"); }
LocalizedText error_memory_message() { return tr("error_memory_message"); }
LocalizedText error_other_title() { return tr("error_other_title"); }
LocalizedText error_other_message(std::string_view host) { return tr("error_other_message").arg("host", host); }
LocalizedText try_again() { return tr("try_again"); }
LocalizedText visit_anyway() { return tr("visit_anyway"); }
LocalizedText visit_anyway_title() { return tr("visit_anyway_title"); }
LocalizedText visit_anyway_message(std::string_view host) { return tr("visit_anyway_message").arg("host", host); }
LocalizedText settings_websites() { return tr("settings_websites"); }
LocalizedText user_agent() { return tr("user_agent"); }
LocalizedText user_agent_caption() { return tr("user_agent_caption"); }
LocalizedText user_agent_default() { return tr("user_agent_default"); }
LocalizedText user_agent_engine() { return tr("user_agent_engine"); }
LocalizedText user_agent_custom() { return tr("user_agent_custom"); }
LocalizedText user_agent_custom_refused() { return tr("user_agent_custom_refused"); }
LocalizedText home_page_not_address() { return tr("home_page_not_address"); }
LocalizedText blocking_add_not_https() { return tr("blocking_add_not_https"); }
LocalizedText blocking_add_too_long() { return tr("blocking_add_too_long"); }

} // namespace zubapp::res::str
