#pragma once

// The library's pages: the start page a tab shows while it has no page, and
// the library cover with its bookmarks, history and downloads panes. Every
// list reads the library through a loader that reads again after each change
// of the library version. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <velto_model/history.hpp>
#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_reactive/signal.hpp>
#include <zubapp/browser.hpp>
#include <zubapp/library.hpp>
#include <zubapp/store.hpp>

namespace zubapp::library {

using zub_core::build::AnyPiece;
using TextFn = zub_base::SharedFunction<std::string()>;

// ---- Start page

inline constexpr std::size_t FREQUENT_SITES = 8;
inline constexpr std::uint64_t RECENT_PAGES = 400;

// The tab's start page: the private explainer, the favourites and the frequent sites.
AnyPiece start_page(browser::Browser browser, browser::Tab tab);
// A signal of the recent pages merged with the bookmarks, re-read after every library change.
zub_reactive::Signal<std::vector<store::Candidate>> recent();
// One tile: the site's icon over its title; a tap runs `on_tap`.
AnyPiece start_tile(TextFn icon_url, TextFn title, zub_base::SharedFunction<void()> on_tap);
// The title a tile or row shows: the stored title unless it is blank, else the short address.
std::string shown_title(std::string_view title, std::string_view url);
// Tracked: the frequent sites of the recent pages; none for a private tab or with the preference off.
std::vector<store::Candidate> frequent_sites(const std::vector<store::Candidate>& recent, bool is_private, std::int64_t now);

// ---- Library page

// The library cover's page, opened on `pane`.
AnyPiece library_page(browser::Browser browser, Pane pane);

// ---- History list

inline constexpr std::uint64_t HISTORY_LIMIT = 1000;

// One history row: the page and the day section of its last visit.
struct Entry {
    store::HistoryPage page;
    velto_model::history::DayGroup group;
    bool operator==(const Entry&) const = default;
};

AnyPiece history_list(browser::Browser browser, zub_reactive::Signal<std::string> search);
// Starts the history read into `pages`, keyed by the library version and the search text.
void history_pages(zub_reactive::Signal<std::vector<store::HistoryPage>> pages, zub_reactive::Signal<std::string> search);
// The rows of the pages, in order, grouped with one clock reading.
std::vector<Entry> entries(const std::vector<store::HistoryPage>& pages, std::int64_t now, std::int64_t offset);
// The heading of a day section, formatted now.
std::string format_day_group(const velto_model::history::DayGroup& group);
// The section key of a day group: equal groups, equal keys.
std::uint64_t day_key(const velto_model::history::DayGroup& group);
// The row shared by the history and bookmarks lists: the site's icon, the
// title over the address (its full display form), and an optional caption.
AnyPiece page_row(TextFn title, TextFn address, std::optional<TextFn> trailing);

// ---- Bookmarks list

AnyPiece bookmarks_list(browser::Browser browser, zub_reactive::Signal<std::string> search, zub_reactive::Signal<bool> editing);
// The bookmarks whose title, else address, holds the lower-cased search text; all for an empty one.
std::vector<store::Bookmark> filter_bookmarks(const std::vector<store::Bookmark>& all, std::string_view search);

} // namespace zubapp::library
