#pragma once

// Completion for the address field over the library's history and bookmark
// candidates: the frecency score and its ranking order, the suggestion rows,
// the inline completion and the frequent sites of the start page.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velto_model::complete {

// One history or bookmark entry offered for completion.
struct Candidate {
    std::string url;
    std::string title;
    // Latest visit in milliseconds since the Unix epoch; 0 means never visited.
    std::int64_t last_visit = 0;
    std::uint32_t visits = 0;
    std::uint32_t typed = 0;
    bool bookmarked = false;

    bool operator==(const Candidate&) const = default;
};

// The completion score of a candidate at `now` (ms since the Unix epoch); always above 0.
double frecency(const Candidate& candidate, std::int64_t now);

struct Ranked {
    const Candidate* candidate = nullptr;
    double score = 0.0;
};

// The ranking order: higher score first, then `url` in ascending byte order.
// Sort with std::stable_sort so that full ties keep their input order.
bool ranks_before(const Ranked& a, const Ranked& b);

// Scores every candidate and sorts them in the ranking order.
std::vector<Ranked> rank(std::span<const Candidate> candidates, std::int64_t now);

// An inline completion: the typed text followed by the completed part.
struct Inline {
    std::string text;
    // The address the completion stands for; Enter opens it.
    std::string url;
    // Characters (Unicode scalar values) of the typed text: where the completed part begins.
    std::size_t start = 0;

    // The completed part.
    std::string suffix() const;

    bool operator==(const Inline&) const = default;
};

// May the field complete `current` after an edit from `previous`? Not after deleting from the end.
bool should_complete(std::string_view previous, std::string_view current);
// The rest of `name` when it begins with `typed` under full Unicode lower-casing.
std::optional<std::string> extends(std::string_view typed, std::string_view name);
// Completes a text with a "/" to a page address and a text without one to a site.
std::optional<Inline> inline_completion(std::string_view text, std::span<const Candidate> candidates,
                                        std::int64_t now);
// The page-address half of inline_completion, whatever the text holds.
std::optional<Inline> complete_path(std::string_view text, std::span<const Candidate> candidates, std::int64_t now);

// The frequent sites: one page per site (its root page when there is one) for
// the most frecent sites that have no bookmark.
std::vector<Candidate> top_sites(std::span<const Candidate> candidates, std::int64_t now, std::size_t count);

enum class RowSource : std::uint8_t { Completion = 0, History = 1, Bookmarked = 2, OpenTab = 3 };

// A row of the address field's suggestion list.
struct Row {
    struct Page {
        std::string url;
        std::string title;
        RowSource source = RowSource::History;
        bool operator==(const Page&) const = default;
    };
    struct Search {
        std::string text;
        // False for the typed text, true for the engine's suggestions.
        bool suggested = false;
        bool operator==(const Search&) const = default;
    };
    struct Go {
        std::string url;
        bool operator==(const Go&) const = default;
    };

    std::variant<Page, Search, Go> value;

    bool operator==(const Row&) const = default;
};

struct RowLimits {
    std::size_t max_suggestions = 4;
    std::size_t max_pages = 5;
};

// The suggestion rows for the typed text, in display order: the completion or
// the typed address, the search for the text, the engine's suggestions, then
// matching pages.
std::vector<Row> rows(std::string_view text, const Inline* completion, std::span<const Candidate> candidates,
                      std::span<const std::string> open_tabs, std::span<const std::string> suggestions,
                      std::int64_t now, RowLimits limits = {});

} // namespace velto_model::complete
