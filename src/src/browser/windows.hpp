#pragma once

// The Browsers of this thread's open windows, for what acts on every window
// (forgetting closed tabs when all history is cleared).

#include <vector>

#include <zubapp/browser.hpp>

namespace zubapp::browser::detail {

// Remembers the browser until the current scope (its window's) is disposed.
void register_window(const Browser& browser);
std::vector<Browser> open_windows();

} // namespace zubapp::browser::detail
