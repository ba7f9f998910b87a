#pragma once

// What survives of a window's tabs (the saved session and the recently closed
// tabs), where new tabs go, which tab views to unload, the displayed load
// progress and byte sizes for downloads. Plain values owned by the caller.

#include <velto_model/privacy.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velto_model::tabs {

struct SavedTab {
    std::string url;
    std::string title;
    // Last viewed, in milliseconds since the Unix epoch; 0 or less means never.
    std::int64_t viewed = 0;

    bool operator==(const SavedTab&) const = default;
};

// A window's open tab as `Session::capture` reads it; the views must outlive the call.
struct OpenTab {
    std::string_view url;
    std::string_view title;
    Privacy privacy = Privacy::Normal;
    std::int64_t viewed = 0;
};

struct Session {
    std::vector<SavedTab> tabs;
    std::size_t selected = 0;

    // Reads the session text; anything unreadable gives the empty session.
    static Session decode(std::string_view text);
    // Compact JSON with the keys in fixed order.
    std::string encode() const;
    // Drops tabs viewed longer than `max_age` ms before `now`, never the selected one.
    void expire(std::int64_t now, std::int64_t max_age);
    static Session capture(std::span<const OpenTab> tabs, std::optional<std::size_t> selected);

    bool operator==(const Session&) const = default;
};

struct ClosedTab {
    std::string url;
    std::string title;
    // Position in the window's tab order when it was closed.
    std::size_t index = 0;

    bool operator==(const ClosedTab&) const = default;
};

// The window's recently closed tabs, oldest first; never more than CAPACITY.
class ClosedTabs {
public:
    static constexpr std::size_t CAPACITY = 25;

    // False when the tab must not be remembered (private, empty or blank address).
    bool push(ClosedTab tab, Privacy privacy);
    // `i` counts back from the most recently closed tab.
    std::optional<ClosedTab> take(std::size_t i);
    void clear();

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    // Oldest first.
    const std::vector<ClosedTab>& entries() const { return m_entries; }

private:
    std::vector<ClosedTab> m_entries;
};

// The browser's tab ids.
using TabKey = std::uint64_t;

std::size_t insertion_index(std::span<const TabKey> order, std::optional<TabKey> opener,
                            std::optional<TabKey> last_child);

enum class Placement : bool { Background, Foreground };

// The current run of tabs opened in the background from one tab.
class OpenerRun {
public:
    void opened(std::optional<TabKey> opener, TabKey child, Placement placement);
    std::optional<TabKey> last_child(TabKey opener) const;
    void selected(TabKey id);

    std::optional<TabKey> opener() const { return m_opener; }
    std::optional<TabKey> last() const { return m_last; }

private:
    std::optional<TabKey> m_opener;
    std::optional<TabKey> m_last;
};

// The tab to select after the selected tab `closed` is closed: a sibling
// opened from the same tab, else that opener; else a tab it opened, else its
// neighbour on the right, else on the left; none when it was the only tab or
// is not in `order`.
std::optional<TabKey> select_after_close(std::span<const TabKey> order, TabKey closed,
                                         const std::function<std::optional<TabKey>(TabKey)>& opener_of);

struct TabView {
    TabKey key = 0;
    std::int64_t last_viewed = 0;
};

// The tabs whose web views to unload, least recently viewed first; `keep` counts the selected tab.
std::vector<TabKey> views_to_unload(std::span<const TabView> tabs, std::optional<TabKey> current,
                                    std::size_t keep);

struct LoadProgress {
    double fraction = 0.0;
    bool loading = false;

    // The next displayed state for the engine's loading flag and progress.
    LoadProgress report(bool now_loading, double progress) const;

    bool operator==(const LoadProgress&) const = default;
};

// "999 bytes", "1.0 KB", "12 GB".
std::string format_bytes(std::uint64_t n);

} // namespace velto_model::tabs
