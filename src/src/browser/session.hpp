#pragma once

// The start of a window and the watchers that keep its session and its bars:
// what `Browser::create` and `Browser::install_watchers` run.

#include <string>
#include <vector>

#include <zubapp/browser.hpp>

namespace zubapp::browser::session {

inline constexpr std::string_view KEY = "velto.session";
// In the data directory: held by the process whose window saves the session.
inline constexpr std::string_view LOCK_FILE = "session.lock";

// Restores the saved session (primary window, restoring on, no
// VELTO_START_URL) or opens the start address, the home page or the start page.
void start(const Browser& browser);
// Reads and decodes the saved session's file on a thread of its own while
// the program starts: the first window that restores takes what it read, and
// the main thread spends on a session of thousands of tabs only its tabs.
void read_ahead();
// The tabs the next window to start opens instead, the first one selected;
// an empty list lets it start as any window does.
void start_next_window_with(std::vector<Seed> seeds);
// The next window to start opens only private tabs: it neither restores nor
// saves the session, which stays for the first normal window.
bool next_window_is_private();

// Bars hide while reading down a page and come back scrolling up, near the top or at the end.
void install_scroll_rule(const Browser& browser);
// Writes the session after every change of what it holds, when no other
// process holds the profile's session lock.
void install_saver(const Browser& browser);

// The text of the saved session, the same as `Session::encode` gives, kept a
// tab at a time: a switch changes the selection and the viewed times of two
// tabs, and only those tabs are encoded again.
class Text {
public:
    std::string encode(const velto_model::tabs::Session& session);

private:
    std::vector<velto_model::tabs::SavedTab> m_tabs;
    std::vector<std::string> m_parts;
};

} // namespace zubapp::browser::session
