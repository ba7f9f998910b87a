#pragma once

// One tab's reactive state: its address, title, progress, back and forward
// availability, error, icons, zoom and find state, the triggers through which
// it commands its web view, and whether it shows the start page or owns a web
// view. A Tab is a plain value of handles; copies share the same state.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <velto_model/tabs.hpp>
#include <zub_piece_webview/eval.hpp>
#include <zub_piece_webview/events.hpp>
#include <zub_piece_webview/load_errors.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_reactive/trigger.hpp>

namespace zubapp::browser {

using TabKey = std::uint64_t;
using velto_model::tabs::LoadProgress;
using zub_piece_webview::JsHandle;
using zub_piece_webview::PageState;
using zub_piece_webview::ScrollState;
using zub_piece_webview::browsing::LoadErrorKind;
using zub_reactive::Signal;
using zub_reactive::Trigger;

// The image bytes of a site icon or a snapshot, shared and immutable.
struct Icon {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    bool operator==(const Icon& other) const { return bytes == other.bytes || (bytes && other.bytes && *bytes == *other.bytes); }
};

// Why a page failed to show: one of the web view's load-error kinds, or its
// content process ended.
struct PageError {
    enum class Kind : std::uint8_t {
        Offline,
        HostNotFound,
        Timeout,
        Connection,
        Certificate,
        Secure,
        Unsupported,
        Other,
        Crashed,
        Memory
    };

    // The failed address in its public form.
    std::string url;
    Kind kind = Kind::Other;

    static Kind of(LoadErrorKind kind);
    bool operator==(const PageError&) const = default;
};

// The time of a crash long ago: the time since it never overflows.
inline constexpr std::int64_t NEVER_CRASHED = std::numeric_limits<std::int64_t>::min() / 2;

// What a thumbnail was taken of, as far as the browser sees the page.
struct ThumbnailSeen {
    std::string url;
    std::uint64_t navigations = 0;
    PageState page;
    ScrollState scroll;
    std::int64_t zoom = 0;
    bool desktop = false;
    bool finding = false;
    std::string find_query;
    bool operator==(const ThumbnailSeen&) const = default;
};

struct Tab {
    Signal<std::string> url;
    Signal<std::string> title;
    Signal<std::optional<Icon>> icon;
    Signal<bool> page_back;
    Signal<bool> page_forward;
    Signal<LoadProgress> progress;
    Signal<bool> start_page;
    Signal<bool> live;
    Signal<bool> back_to_start;
    Signal<bool> typed;
    Signal<std::int64_t> zoom;
    Signal<bool> desktop;
    Signal<bool> finding;
    Signal<std::string> find_query;
    Signal<std::pair<std::uint32_t, std::uint32_t>> find_matches;
    // The page holds the keyboard focus, as the toolkit reports it.
    Signal<bool> page_keys;
    Trigger load_trigger;
    Trigger back_trigger;
    Trigger forward_trigger;
    Trigger reload_trigger;
    Trigger stop_trigger;
    Trigger reload_from_origin_trigger;
    JsHandle js;
    Signal<std::uint64_t> navigations;
    Signal<std::optional<Icon>> thumbnail;
    Signal<ScrollState> scroll;
    Signal<std::size_t> blocked;
    Signal<PageState> page;
    Signal<std::optional<PageError>> error;
    Signal<double> restore_scroll;
    Signal<std::int64_t> viewed;
    Signal<std::int64_t> last_crash;
    Signal<std::optional<std::string>> http_fallback;
    TabKey id = 0;
    std::optional<TabKey> opener;
    bool is_private = false;
    // Set with each thumbnail: what it shows.
    std::shared_ptr<std::optional<ThumbnailSeen>> thumbnail_seen = std::make_shared<std::optional<ThumbnailSeen>>();
    // Where a load started by `load` left from, until that load shows its
    // page: a response that becomes a download leaves the tab there.
    struct Left {
        std::string url;
        bool start_page = false;
    };
    std::shared_ptr<std::optional<Left>> left = std::make_shared<std::optional<Left>>();

    // Loads an address: leaves the start page, clears an error, reports a
    // starting load and notifies the load trigger, the page's one way in.
    void load(std::string_view address) const;
    // The load of `address` became a download: the tab goes back to the
    // address it showed before, as the page it still shows; false when the
    // tab is not loading that address.
    bool stay_for_download(std::string_view address) const;
    // Gives an unloaded tab with a real address its web view back, which reloads it.
    void wake() const;
    // Gives up the web view, keeping address, title, icons, zoom, error and the scroll offset.
    void unload() const;
    void go_back() const;
    void go_forward() const;
    void reload_or_stop() const;
    // Reloads past every cache; nothing on the start page.
    void reload_from_origin() const;
    // The error page's retry.
    void retry() const;
    // Clamped to 50..300 and remembered for the tab's site.
    void set_zoom(std::int64_t zoom) const;

    // Tracked: the text shown for the tab.
    std::string label() const;
    // The address in its public form.
    std::string url_tracked() const;
    std::string url_untracked() const;
    bool can_go_back() const;
    bool can_go_forward() const;
    bool has_page() const;
    bool loading() const;

    // Replaces the progress as the web view's loading flag and fraction say.
    void report(bool loading, double fraction) const;
};

// An address that is neither empty nor "about:blank".
bool is_real_address(std::string_view address);

// The text shown for a tab: on a page its title, else its short address; on
// the start page "New Tab", or "Private Tab" for a private one.
std::string tab_label(std::string_view address, bool start_page, std::string_view title, bool is_private);

} // namespace zubapp::browser
