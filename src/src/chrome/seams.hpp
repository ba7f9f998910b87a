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

} // namespace zubapp::chrome::seams
