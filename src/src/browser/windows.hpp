#pragma once

// The Browsers of this thread's open windows, for what acts on every window
// (forgetting closed tabs when all history is cleared).

#include <optional>
#include <vector>

#include <zubapp/browser.hpp>

namespace zubapp::browser::detail {

// Remembers the browser until the current scope (its window's) is disposed.
void register_window(const Browser& browser);
std::vector<Browser> open_windows();
// The Browser that what acts from a window of another kind (the settings, the
// menu bar) works on: the focused window's, else the first still open.
std::optional<Browser> acting_window();

// Lets the next Browser of this thread be the primary one again (for tests of the start).
void reset_primary();

} // namespace zubapp::browser::detail
