#pragma once

// What the chrome reaches that is not built here yet. Each answers neutrally.

#include <optional>

#include <zub_core/build/build.hpp>
#include <zub_reactive/signal.hpp>
#include <zubapp/browser.hpp>
#include <zubapp/chrome.hpp>

namespace zubapp::chrome::seams {

// Opens the settings window.
void open_settings();

// FIXME: the tab strip is not built yet: with several tabs the window shows
// no strip, and tabs are switched through the Tabs menu.
zub_core::build::AnyPiece tab_strip(browser::Browser browser);
// FIXME: the compact bars are not built yet (`compact` answers false, so
// they never show).
zub_core::build::AnyPiece phone_top(browser::Browser browser);
zub_core::build::AnyPiece phone_bottom(browser::Browser browser);
// FIXME: the start page is not built yet: a tab on it shows an empty page.
zub_core::build::AnyPiece start_page(browser::Browser browser, browser::Tab tab);
// FIXME: the tab overview and the library pages are not built yet: their
// covers close again as soon as they open, so the browser's flags do not
// stay set with nothing on screen.
zub_core::build::AnyPiece overview_page(browser::Browser browser, zub_reactive::Signal<std::optional<Overview>> cover);
zub_core::build::AnyPiece library_page(browser::Browser browser, library::Pane pane);

} // namespace zubapp::chrome::seams
