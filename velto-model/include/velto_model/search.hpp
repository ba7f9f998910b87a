#pragma once

// The built-in search engines, the engine in use, query and suggestion
// addresses formed from templates, and the answer forms of suggestion services.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velto_model::search {

// Marks where the encoded terms go in a template; it may occur more than once.
inline constexpr std::string_view PLACEHOLDER = "{searchTerms}";

enum class SuggestFormat : std::uint8_t {
    // A JSON array whose second element is the array of suggestions.
    OpenSearch = 0,
    // A JSON array of suggestions.
    Plain = 1,
    // A JSON object with "data" holding "items", objects with the suggestion in "value".
    Items = 2,
};

// A row of the built-in table.
struct SearchEngine {
    std::string_view id;
    std::string_view name;
    std::string_view home;
    std::string_view query;
    // Absent together when the engine offers no suggestions.
    std::optional<std::string_view> suggest;
    std::optional<SuggestFormat> format;
};

// The built-in table in settings order; the first row is the default engine.
std::span<const SearchEngine> engines();
const SearchEngine& default_engine();
// The row whose id equals `id` exactly, or none.
const SearchEngine* engine(std::string_view id);

struct SuggestionUrl {
    std::string url;
    SuggestFormat format = SuggestFormat::OpenSearch;

    bool operator==(const SuggestionUrl&) const = default;
};

// The engine in use: a row of the table or a normalised custom template.
class Engine {
public:
    static Engine builtin(const SearchEngine& row) { return Engine(&row, {}); }
    // From the settings' engine id and custom template; falls back to the default row.
    static Engine resolve(std::string_view id, std::string_view custom);

    // The row, or none for a custom engine.
    const SearchEngine* row() const { return m_row; }
    // The query template of the row or the custom template.
    std::string_view query_template() const;

    std::string query_url(std::string_view terms) const;
    // None for rows without a suggestion service and for every custom engine.
    std::optional<SuggestionUrl> suggestion_url(std::string_view terms) const;
    // The host of the query template without leading "www.".
    std::optional<std::string> host() const;
    std::string home_url() const;
    // The search terms when `address` is a results address of this engine.
    std::optional<std::string> terms_in(std::string_view address) const;

private:
    Engine(const SearchEngine* row, std::string custom) : m_row(row), m_custom(std::move(custom)) {}

    const SearchEngine* m_row;
    std::string m_custom;
};

// A custom query template as typed ("%s" accepted for the placeholder), in usable form.
std::optional<std::string> normalize_template(std::string_view text);
// The template with the encoded terms in place of every placeholder.
std::string fill(std::string_view templ, std::string_view terms);
// The terms trimmed and form-urlencoded, as `fill` inserts them.
std::string encode_terms(std::string_view terms);
// The suggestion texts of one answer body: trimmed, without ASCII-case duplicates, at most `max`.
std::vector<std::string> parse_suggestions(SuggestFormat format, std::string_view body, std::size_t max);

} // namespace velto_model::search
