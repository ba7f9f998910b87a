#pragma once

// The downloads of the whole process: asking before one starts, following
// its progress through the web view's events, and remembering the finished
// ones across runs in "velto.downloads". Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <velto_model/privacy.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_piece_webview/browsing.hpp>
#include <zub_reactive/signal.hpp>
#include <zubapp/library.hpp>

namespace zubapp::downloads {

inline constexpr std::string_view KEY = "velto.downloads";
// Finished downloads beyond the newest this many stay in memory for the run only.
inline constexpr std::size_t SAVED_LIMIT = 200;

struct Download {
    struct Running {
        bool operator==(const Running&) const = default;
    };
    struct Done {
        bool operator==(const Done&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    using State = std::variant<Running, Done, Failed>;

    // The web view's request number; for a restored entry the complement of its saved position.
    std::uint64_t id = 0;
    std::string name;
    std::string url;
    // Empty until finished.
    std::string location;
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;
    State state;
    // A private tab's download is shown for the run and never saved.
    velto_model::Privacy privacy = velto_model::Privacy::Normal;

    bool running() const { return std::holds_alternative<Running>(state); }
    // The entry's one-line status, formatted now.
    std::string status() const;
    bool operator==(const Download&) const = default;
};

// Newest first; created on first use in the root scope with what `restore` reads.
zub_reactive::Signal<std::vector<Download>> list_signal();

// Asks the user, then starts the transfer and shows the downloads pane; returns at once.
void offer(zub_piece_webview::browsing::DownloadRequest request,
           zub_piece_webview::browsing::DownloadResponder responder,
           zub_reactive::Signal<std::optional<library::Pane>> pane, velto_model::Privacy privacy);

// Changes the entry with that id in one write; nothing without one.
void update(std::uint64_t id, zub_base::UniqueFunction<void(Download&)> change);

// The finished entries of normal tabs, newest first, at most SAVED_LIMIT of them.
void save(const std::vector<Download>& list);
std::vector<Download> restore();
// The saved form of a list: a compact JSON array (every entry given is written).
std::string to_json(const std::vector<Download>& list);
// None for text that is not a readable saved form.
std::optional<std::vector<Download>> from_json(std::string_view text);

// Cancels a running download, or removes a finished or failed one.
void dismiss(const Download& download);
// Keeps only the running entries, then saves.
void clear();
// Tracked: whether any entry is done or failed.
bool any_finished();

// The library's downloads pane, filtered by the search text.
zub_core::build::AnyPiece downloads_list(zub_reactive::Signal<std::string> search);
// The entries whose name holds the trimmed, lower-cased search text, in order; all for a blank one.
std::vector<Download> filtered(const std::vector<Download>& all, std::string_view search);

} // namespace zubapp::downloads
