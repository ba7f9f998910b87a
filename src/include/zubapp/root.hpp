#pragma once

// The browser's entry into the framework: the process-wide services every
// window shares, and the root piece that gives each window its own Browser.

#include <string>
#include <string_view>
#include <vector>

#include <zub_core/build/build.hpp>
#include <zubapp/browser.hpp>

namespace zubapp {

// What `root` does first, once, on the main thread, needing neither the
// toolkit nor a window: the profile's folders kept private, fixture mode
// settled and the content blocker's lists being made ready. The process
// entry calls it before the toolkit starts, so that this work runs beside
// the toolkit's own start.
void prepare();

// Called once, on the main thread, by the launch routine. Files the system
// opens become selected tabs of the focused window.
zub_core::build::AnyPiece root();

// The operating system asks to open a URL: http and https open in a new
// selected tab, with the text as received; anything else is left to routing.
bool open_url(const browser::Browser& browser, std::string_view url);

using Privacy = velto_model::Privacy;
// Opens a window of its own whose tabs show the addresses, the first one
// selected (any new window's start without addresses); in a private window
// every tab is private, and it shows the start page without addresses.
void open_window(std::vector<std::string> addresses, Privacy privacy);

} // namespace zubapp
