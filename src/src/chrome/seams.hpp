#pragma once

// What the chrome reaches that is not built here yet. Each answers neutrally.

#include <optional>

#include <zub_core/build/build.hpp>
#include <zub_reactive/signal.hpp>
#include <zubapp/browser.hpp>
#include <zubapp/chrome.hpp>

namespace zubapp::chrome::seams {

// FIXME: the settings window content is not built yet: opening it does nothing.
void open_settings();

// FIXME: the tab strip is not built yet: with several tabs the window shows
// no strip, and tabs are switched through the Tabs menu.
zub_core::build::AnyPiece tab_strip(browser::Browser browser);
// FIXME: the compact bars are not built yet (`compact` answers false, so
// they never show).
zub_core::build::AnyPiece phone_top(browser::Browser browser);
zub_core::build::AnyPiece phone_bottom(browser::Browser browser);
// FIXME: the tab overview is not built yet: its cover closes again as soon
// as it opens, so the browser's flag does not stay set with nothing on screen.
zub_core::build::AnyPiece overview_page(browser::Browser browser, zub_reactive::Signal<std::optional<Overview>> cover);

} // namespace zubapp::chrome::seams
