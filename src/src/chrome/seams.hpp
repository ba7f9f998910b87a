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

// FIXME: the compact bars are not built yet (`compact` answers false, so
// they never show).
zub_core::build::AnyPiece phone_top(browser::Browser browser);
zub_core::build::AnyPiece phone_bottom(browser::Browser browser);

} // namespace zubapp::chrome::seams
