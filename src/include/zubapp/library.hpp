#pragma once

// The library's change signal and the user-level library actions. Every
// action submits one write job to the library worker and returns at once; a
// main-thread task awaits the job, reports a failure where the action reports
// one, and moves the library version, which every open library view reads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_reactive/signal.hpp>
#include <zubapp/store.hpp>

namespace zubapp::library {

// The panes of the library page, in picker order.
class Pane {
public:
    enum Value : std::uint8_t { Bookmarks = 0, History = 1, Downloads = 2 };

    constexpr Pane(Value value) : m_value(value) {}
    static std::optional<Pane> from_index(std::size_t index);

    constexpr Value value() const { return m_value; }
    // The pane picker's value.
    constexpr std::size_t index() const { return m_value; }
    // The navigation route key: "bookmarks", "history", "downloads".
    std::string_view key() const;
    // The catalog keys of the page title and of the search field's placeholder.
    std::string_view title_key() const;
    std::string_view search_placeholder_key() const;

    bool operator==(const Pane&) const = default;

private:
    Value m_value;
};

// The current library version; a tracked read, so a reaction re-runs after the next change.
std::uint64_t version();
// Adds one to the library version.
void changed();

// Bookmarks the address, or removes the bookmark that matches it.
void toggle_bookmark(std::string address, std::string title);
void move_bookmark(std::uint64_t id, std::size_t index);
void remove_bookmark(std::uint64_t id);
void delete_history(std::vector<std::uint64_t> ids);
// Asks which range of history to clear, then clears it; a cancel changes nothing.
void choose_clear_range();

// A signal of all bookmarks in order, created empty in the current scope and
// re-read after every change of the library version.
zub_reactive::Signal<std::vector<store::Bookmark>> bookmarks();

// Whether a bookmark of the list matches the address by history key; reads
// the list tracked, except for addresses without a history key (never bookmarked).
bool is_bookmarked(zub_reactive::Signal<std::vector<store::Bookmark>> list, std::string_view address);

} // namespace zubapp::library
