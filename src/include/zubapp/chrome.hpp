#pragma once

// The window chrome: the window and its bars, the tab strip, the tab
// overview, the site and tab icons, the address field, the pages over the
// web view, the find bar, and the chrome's menus and commands. Main thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <velto_adblock/catalog.hpp>
#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_pieces/canvas/draw.hpp>
#include <zub_pieces/decorators/menu_ops.hpp>
#include <zub_pieces/menus/menus.hpp>
#include <zub_pieces/nav/route.hpp>
#include <zubapp/browser.hpp>

namespace zubapp::chrome {

using browser::LoadProgress;
using zub_pieces::menus::MenuEntry;

// ---- The window

// The route value of the tab overview's cover.
struct Overview {
    bool operator==(const Overview&) const = default;
};

// The window's content for one Browser: its tabs, the bars around the
// selected one and the covers over them.
zub_core::build::AnyPiece window(browser::Browser browser);
// The content of one tab: the page view, with the error page or the start page over it.
zub_core::build::AnyPiece tab_content(browser::Browser browser, browser::TabKey id);
// "<tab title> — <application title>", or the application title alone for a tab without one.
std::string window_title(std::string_view tab_title, std::string_view app_title);
// Tracked: in the compact layout the address bar sits at the top.
bool address_on_top();

// ---- The desktop toolbar

// The row of navigation buttons, the address capsule, the page and window
// buttons and the more menu.
zub_core::build::AnyPiece toolbar(browser::Browser browser);
// The capsule is never wider than this.
inline constexpr double ADDRESS_MAX_WIDTH = 820;

// ---- Tab strip, tab overview and the icons of sites and tabs

// The chips of the window's tabs in a row that scrolls sideways; id "tab_strip".
zub_core::build::AnyPiece tab_strip(browser::Browser browser);
// One tab's chip ("tab:<key>"), or an empty spacer when no built tab has the key.
zub_core::build::AnyPiece tab_chip(browser::Browser browser, browser::TabKey id);
// The tab's site icon, its globe or private glyph without a page, else its monogram; `size` square.
zub_core::build::AnyPiece tab_icon(browser::Tab tab, double size);
// The cached icon of the address's site on a tile, else its monogram; shows a
// fetched icon as soon as it lands. The library pages give their own address closures.
zub_core::build::AnyPiece site_icon(zub_base::SharedFunction<std::string()> address, double size);
// Every tab of the window as a card in a grid, over a bar with New Tab, the count and Done; id "overview".
zub_core::build::AnyPiece overview_page(browser::Browser browser);
// One tab's card ("tab_card:<key>"), or an empty spacer when the tab is gone.
zub_core::build::AnyPiece tab_card(browser::Browser browser, browser::TabKey id);

// The context menu of one tab: duplicate, close, close the others, reopen the last closed.
std::vector<MenuEntry> tab_menu(browser::Browser browser, browser::TabKey id);
// The menu of the compact tabs button: new tab, new private tab, close the selected tab.
std::vector<MenuEntry> tabs_menu(browser::Browser browser);

// ---- Commands: the current page handed on, and the settings window

// The sharing picker for the current page, with bookmark and find beside it; nothing without a page.
void share_current(const browser::Browser& browser);
// Tracked: the current tab shows a page and the platform can share it. The
// toolbar's button and the menu's entry both follow it.
bool can_share(const browser::Browser& browser);
// Adds the current page to the bookmarks, or removes it when it is bookmarked.
void bookmark_current(const browser::Browser& browser);
// Asks before handing an address that a page opened to another application.
void app_link(browser::Tab tab, std::string url);
// Opens the settings window.
void open_settings();

// ---- The address field and its suggestions

// The address text field with its keys and commit rules.
zub_core::build::AnyPiece address_input(browser::Browser browser);
// The two shapes of the address capsule: the desktop toolbar's, and the
// taller, round one of the one-row chrome bar.
enum class Capsule { Toolbar, ChromeBar };
// The address capsule: icon, field, trailing button, progress line.
zub_core::build::AnyPiece address_field(browser::Browser browser, Capsule shape = Capsule::Toolbar);
// The suggestion list over the content while the address field is edited.
zub_core::build::AnyPiece suggestions(browser::Browser browser);
// A controller row with its position in the list.
using NumberedRow = std::pair<std::size_t, browser::Row>;
// The column of rows alone, and one row of it.
zub_core::build::AnyPiece suggestion_rows(browser::Browser browser);
zub_core::build::AnyPiece suggestion_row(browser::Browser browser, zub_reactive::Signal<NumberedRow> item);

// ---- The compact chrome of a window narrower than 600 points

// Tracked: the window's size class is known and its width is Compact.
bool compact();
// The slot above the page while the address sits at the top: the pill bar, or
// the mini bar while the bars are hidden; id "top_bar".
zub_core::build::AnyPiece phone_top(browser::Browser browser);
// The slot below the page: the pill over the toolbar, the toolbar alone when
// the address sits at the top, the mini bar while hidden; id "bottom_bar".
zub_core::build::AnyPiece phone_bottom(browser::Browser browser);
// The rounded address field with the page menu and the trailing button, and Cancel while editing.
zub_core::build::AnyPiece pill_bar(browser::Browser browser);
// Back, forward, share, library and tabs, sharing the width.
zub_core::build::AnyPiece bottom_toolbar(browser::Browser browser);
// One line with the site's name; a tap shows the bars again.
zub_core::build::AnyPiece mini_bar(browser::Browser browser);
// Tracked: the short form of the current tab's address, empty without a page.
std::string resting_site(const browser::Browser& browser);
// A bar button's context menu, asked anew at every opening.
zub_pieces::decorators::ContextMenuContent bar_button(zub_base::SharedFunction<std::vector<MenuEntry>()> menu);

// ---- The chrome's colours; tracked, so they follow the appearance.

// Black at `light` opacity in the light appearance, white at `dark` in the dark one.
zub_geometry::Color tone(double light, double dark);
// The window background, lifted by 0.06 in the dark appearance; opaque.
zub_geometry::Color elevated();
// The background of the bars: #F2F2F7 in the light appearance, #1C1C1E in the dark one.
zub_geometry::Color bar_color();
// The compact address pill: white in the light appearance, #3A3A3C in the dark one.
zub_geometry::Color pill_color();
// The one-row bar of home, the address capsule, New Tab, the tab count and
// More, or of the capsule and Cancel while the address is edited.
zub_core::build::AnyPiece chrome_bar(browser::Browser browser);
// The grey of the chrome's tinted icons.
inline constexpr zub_geometry::Color CHROME_GREY { 142.0 / 255, 142.0 / 255, 147.0 / 255, 1 };

// ---- Page view, error page and sign-in page

// The tab's web view; takes all the space it is offered.
zub_core::build::AnyPiece page_view(browser::Browser browser, browser::Tab tab);
zub_core::build::AnyPiece error_page(browser::Tab tab);
// Built each time the sign-in cover opens; answers the window's latest
// challenge, and builds itself again when a newer one arrives while it is shown.
zub_core::build::AnyPiece sign_in_page(browser::Browser browser);
// Keeps the challenge as the window's pending one (refusing the one it
// replaces) and opens the sign-in cover.
void ask_sign_in(const browser::Browser& browser, browser::AuthRequest request, zub_piece_webview::browsing::AuthResponder responder);

// ---- Find bar

// The find strip of the current tab, taken when it is built; an empty spacer with no tab.
zub_core::build::AnyPiece find_bar(browser::Browser browser);

// ---- Load progress line

// The thin line along the address row showing how far the selected tab has
// loaded; id "progress", hidden from assistive technologies.
zub_core::build::AnyPiece progress_line(browser::Browser browser);
// What the line draws: nothing, or one fill of the loaded share of its width.
void draw_progress(zub_pieces::canvas::Draw& draw, const std::optional<LoadProgress>& progress, zub_geometry::Size size, zub_geometry::Color accent);
std::vector<zub_spec::DrawOp> progress_ops(const std::optional<LoadProgress>& progress, zub_geometry::Size size, zub_geometry::Color accent);

// ---- Zoom and the page menu

inline constexpr std::int64_t ZOOM_STEPS[] = { 50, 75, 85, 100, 115, 125, 150, 175, 200, 250, 300 };
// The zoom one step in (direction > 0) or out (< 0) from `zoom`; unchanged past the ends.
std::int64_t zoom_step(std::int64_t zoom, int direction);
// One step in or out on the current tab, or back to the default zoom (0).
void zoom(const browser::Browser& browser, std::int32_t direction);
void toggle_desktop(const browser::Browser& browser);
// Shows the find bar of the current tab when it has a page.
void open_find(const browser::Browser& browser);
enum class FindStep : std::uint8_t { Next, Previous };
// The next or previous match of the current tab's search; with no search under way, the find bar.
void find_again(const browser::Browser& browser, FindStep step);

std::vector<MenuEntry> page_menu(browser::Browser browser);
// The chrome bar's More menu: forward, reload, new tabs, the library, share,
// find, text size, site blocking, the desktop site and settings.
std::vector<MenuEntry> chrome_menu(browser::Browser browser);
std::vector<MenuEntry> blocking_menu(browser::Browser browser);
// Tracked: the level the current site has of its own, if any.
std::optional<velto_adblock::Level> site_level(const browser::Browser& browser);

} // namespace zubapp::chrome

template <>
struct zub_pieces::nav::Route<zubapp::chrome::SignIn> {
    static std::string key(const zubapp::chrome::SignIn&) { return "sign-in"; }
    static std::string title(const zubapp::chrome::SignIn&) { return "sign-in"; }
    static std::optional<zubapp::chrome::SignIn> from_key(std::string_view key)
    {
        if (key == "sign-in")
            return zubapp::chrome::SignIn {};
        return std::nullopt;
    }
};

template <>
struct zub_pieces::nav::Route<zubapp::chrome::Overview> {
    static std::string key(const zubapp::chrome::Overview&) { return "tabs"; }
    static std::string title(const zubapp::chrome::Overview&) { return "tabs"; }
    static std::optional<zubapp::chrome::Overview> from_key(std::string_view key)
    {
        if (key == "tabs")
            return zubapp::chrome::Overview {};
        return std::nullopt;
    }
};

// The library cover's route: the pane's key.
template <>
struct zub_pieces::nav::Route<zubapp::library::Pane> {
    static std::string key(const zubapp::library::Pane& pane) { return std::string(pane.key()); }
    static std::string title(const zubapp::library::Pane& pane) { return std::string(pane.key()); }
    static std::optional<zubapp::library::Pane> from_key(std::string_view key)
    {
        for (auto pane : { zubapp::library::Pane::Bookmarks, zubapp::library::Pane::History, zubapp::library::Pane::Downloads })
            if (zubapp::library::Pane(pane).key() == key)
                return zubapp::library::Pane(pane);
        return std::nullopt;
    }
};

namespace zubapp::scripts {

// The commands of the page's finder; each is the whole finder script followed by one call.
std::string find(std::string_view text);
std::string find_next();
std::string find_previous();
std::string find_clear();
// (current, total) of a finder's answer; (0, 0) for text that is not JSON.
std::pair<std::uint32_t, std::uint32_t> parse_matches(std::string_view json);

} // namespace zubapp::scripts
