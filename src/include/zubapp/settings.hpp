#pragma once

// The browser's own preferences and the values resolved from them that
// several parts of the browser need: the search engine, the user agent, the
// home address and the zoom of each site. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <velto_model/history.hpp>
#include <velto_model/search.hpp>
#include <zub_piece_webview/load_errors.hpp>
#include <zub_part_preferences/typed.hpp>

namespace zubapp::settings {

using zub_part_preferences::typed::Pref;

extern const Pref<std::string> SEARCH_ENGINE;      // "velto.search.engine", "duckduckgo"
extern const Pref<std::string> CUSTOM_SEARCH;      // "velto.search.custom", ""
extern const Pref<bool> SUGGESTIONS;               // "velto.search.suggestions", true
extern const Pref<bool> LIBRARY_SUGGESTIONS;       // "velto.search.library", true
extern const Pref<std::string> HOME_PAGE;          // "velto.home", ""
extern const Pref<bool> SHOW_FREQUENT;             // "velto.start.frequent", true
extern const Pref<bool> RESTORE_TABS;              // "velto.tabs.restore", true
extern const Pref<std::int64_t> CLOSE_TABS_DAYS;   // "velto.tabs.close_after", 0
extern const Pref<bool> ADDRESS_AT_TOP;            // "velto.address.top", false
extern const Pref<bool> OPEN_IN_BACKGROUND;        // "velto.links.background", false
extern const Pref<bool> FULL_ADDRESS;              // "velto.address.full", false
extern const Pref<bool> UPGRADE_HTTPS;             // "velto.https.upgrade", true
extern const Pref<std::int64_t> PAGE_ZOOM;         // "velto.zoom", 100
extern const Pref<std::string> SITE_ZOOM;          // "velto.sites.zoom", ""
extern const Pref<std::string> USER_AGENT;         // "velto.sites.user_agent", "default"
extern const Pref<std::string> USER_AGENT_CUSTOM;  // "velto.sites.user_agent.custom", ""
extern const Pref<bool> DESKTOP_SITES;             // "velto.sites.desktop", false
extern const Pref<bool> JAVASCRIPT;                // "velto.sites.javascript", true

// The search engine in use; tracked, so a reaction re-runs when either search preference changes.
velto_model::search::Engine engine();
// A table row's display name; for a custom engine its host (empty without one).
std::string engine_name(const velto_model::search::Engine& engine);

// The web views' identity; tracked, so it re-evaluates when either user-agent preference is written.
zub_piece_webview::browsing::UserAgent user_agent();

// The home address, or none for the start page. Untracked.
std::optional<std::string> home_url();

// The zoom remembered for a site, else the default zoom. Untracked.
std::int64_t site_zoom(std::string_view site);
// Records a site's zoom; a zoom equal to the default zoom removes the site's lines.
void remember_site_zoom(std::string_view site, std::int64_t zoom);

// Installs the settings content: About, General, then the search, browsing
// and privacy groups. Once per process, on the main thread with a tree.
void install();

// Clears the history of the range and tells open lists to re-read; for the
// all range the current window also forgets its closed tabs.
void clear_history(velto_model::history::ClearRange range);
// Removes every bookmark.
void clear_bookmarks();
// Removes the site icons and everything the web engine keeps for sites.
void clear_website_data();

namespace detail {
// Logs a failed clearing of website data with its cause; success is not logged.
void website_data_cleared(std::optional<std::string> failure);
} // namespace detail

} // namespace zubapp::settings
