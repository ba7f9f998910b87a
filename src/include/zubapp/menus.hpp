#pragma once

// The browser's menus in the application menu bar: File, Edit, View,
// History, Bookmarks and Tabs, each entry with its title, shortcut, enabled
// rule and action on one window's Browser. Main thread only.

#include <cstddef>
#include <vector>

#include <zub_pieces/menus/menus.hpp>
#include <zubapp/browser.hpp>

namespace zubapp {

// History ▸ Recently Closed lists at most this many tabs.
inline constexpr std::size_t RECENTLY_CLOSED_SHOWN = 12;

// The six menus, in menu-bar order. Reads the closed tabs tracked, so a
// derived menu that calls it follows them.
std::vector<zub_pieces::menus::MenuEntry> menus(browser::Browser browser);

} // namespace zubapp
