#pragma once

// The main window's remembered frame: its content size, kept in the
// preferences store under "zub.main" whenever it changes and at the end, and
// given back at the next start, within the monitor the window shows on. A
// scripted or sized run (ZUB_SCRIPT or ZUB_WINDOW present, even empty) keeps
// the size it asked for and remembers nothing. GTK 4 cannot place windows,
// so only the size is remembered.

#include <optional>
#include <string>
#include <string_view>

#include "state.hpp"

namespace zub_toolkit_gtk {

inline constexpr std::string_view MAIN_FRAME_KEY = "zub.main";

struct ContentSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ContentSize&, const ContentSize&) = default;
};

// "width height" in whole pixels; none for anything else or sizes below 1.
std::optional<ContentSize> parse_main_frame(std::string_view text);
std::string format_main_frame(ContentSize size);
// The size within the monitor's visible area.
ContentSize clamp_to(ContentSize size, const GdkRectangle& visible);

bool remembers_main_frame();
// Sizes the main window as it was last time; false when nothing was kept.
bool restore_main_frame(WindowRecord& main);
// The main window's content has this size now; kept once the changes settle.
void main_frame_changed(WindowRecord& main, int width, int height);
// Keeps the last normal size now (at the end of the run).
void save_main_frame(WindowRecord& main);

} // namespace zub_toolkit_gtk
