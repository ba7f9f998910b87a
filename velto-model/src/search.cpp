// The engine table, query and suggestion addresses, and suggestion answers.

#include <velto_model/search.hpp>

#include "text.hpp"

#include <zub_url/percent_encoding.hpp>

#include <nlohmann/json.hpp>

namespace velto_model::search {

namespace {

using F = SuggestFormat;

constexpr SearchEngine TABLE[] = {
    { "duckduckgo", "DuckDuckGo", "https://duckduckgo.com/", "https://duckduckgo.com/?q={searchTerms}",
      "https://duckduckgo.com/ac/?q={searchTerms}&type=list", F::OpenSearch },
    { "kagi", "Kagi", "https://kagi.com/", "https://kagi.com/search?q={searchTerms}",
      "https://kagi.com/api/autosuggest?q={searchTerms}", F::OpenSearch },
    { "google", "Google", "https://www.google.com/", "https://www.google.com/search?q={searchTerms}",
      "https://suggestqueries.google.com/complete/search?client=firefox&q={searchTerms}", F::OpenSearch },
    { "bing", "Bing", "https://www.bing.com/", "https://www.bing.com/search?q={searchTerms}",
      "https://api.bing.com/osjson.aspx?query={searchTerms}", F::OpenSearch },
    { "ecosia", "Ecosia", "https://www.ecosia.org/", "https://www.ecosia.org/search?q={searchTerms}",
      "https://ac.ecosia.org/autocomplete?q={searchTerms}&type=list", F::OpenSearch },
    { "qwant", "Qwant", "https://www.qwant.com/", "https://www.qwant.com/?q={searchTerms}",
      "https://api.qwant.com/v3/suggest?q={searchTerms}", F::Items },
    { "startpage", "Startpage", "https://www.startpage.com/", "https://www.startpage.com/do/dsearch?query={searchTerms}",
      "https://www.startpage.com/osuggestions?q={searchTerms}", F::OpenSearch },
    { "swisscows", "Swisscows", "https://swisscows.com/", "https://swisscows.com/web?query={searchTerms}",
      "https://api.swisscows.com/suggest?query={searchTerms}", F::Plain },
    { "yahoo", "Yahoo!", "https://search.yahoo.com/", "https://search.yahoo.com/search?p={searchTerms}",
      "https://search.yahoo.com/sugg/os?command={searchTerms}&output=fxjson", F::OpenSearch },
    { "searx", "SearXNG", "https://searx.be/", "https://searx.be/search?q={searchTerms}", std::nullopt, std::nullopt },
    { "yandex", "Yandex", "https://yandex.com/", "https://yandex.com/search/?text={searchTerms}",
      "https://suggest.yandex.com/suggest-ff.cgi?part={searchTerms}", F::OpenSearch },
    { "baidu", "Baidu", "https://www.baidu.com/", "https://www.baidu.com/s?wd={searchTerms}", std::nullopt, std::nullopt },
    { "dogpile", "Dogpile", "https://www.dogpile.com/", "https://www.dogpile.com/serp?q={searchTerms}", std::nullopt,
      std::nullopt },
    { "gigablast", "Gigablast", "https://www.gigablast.com/", "https://www.gigablast.com/search?q={searchTerms}",
      std::nullopt, std::nullopt },
};

} // namespace

std::span<const SearchEngine> engines()
{
    return TABLE;
}

const SearchEngine& default_engine()
{
    return TABLE[0];
}

const SearchEngine* engine(std::string_view id)
{
    for (const SearchEngine& row : TABLE)
        if (row.id == id)
            return &row;
    return nullptr;
}

std::string_view Engine::query_template() const
{
    return m_row ? m_row->query : std::string_view(m_custom);
}

std::string Engine::query_url(std::string_view terms) const
{
    return fill(query_template(), terms);
}

std::optional<SuggestionUrl> Engine::suggestion_url(std::string_view terms) const
{
    if (!m_row || !m_row->suggest || !m_row->format)
        return std::nullopt;
    return SuggestionUrl { fill(*m_row->suggest, terms), *m_row->format };
}

std::string encode_terms(std::string_view terms)
{
    // The form serialiser writes a space as "+"; a "%20" here can only come
    // from a space, since a literal "%" is written "%25".
    std::string out = zub_url::percent_encode(text::trim(terms), zub_url::EncodeSet::Form);
    text::replace_all(out, "%20", "+");
    return out;
}

std::string fill(std::string_view templ, std::string_view terms)
{
    std::string out(templ);
    text::replace_all(out, PLACEHOLDER, encode_terms(terms));
    return out;
}

std::vector<std::string> parse_suggestions(SuggestFormat format, std::string_view body, std::size_t max)
{
    using nlohmann::json;
    std::vector<std::string> out;
    json document = json::parse(body, nullptr, false);
    if (document.is_discarded())
        return out;

    std::vector<const json*> candidates;
    switch (format) {
    case SuggestFormat::OpenSearch:
        if (document.is_array() && document.size() >= 2 && document[1].is_array())
            for (const json& item : document[1])
                candidates.push_back(&item);
        break;
    case SuggestFormat::Plain:
        if (document.is_array())
            for (const json& item : document)
                candidates.push_back(&item);
        break;
    case SuggestFormat::Items:
        if (document.is_object()) {
            auto data = document.find("data");
            if (data != document.end() && data->is_object()) {
                auto items = data->find("items");
                if (items != data->end() && items->is_array())
                    for (const json& item : *items)
                        if (item.is_object())
                            if (auto value = item.find("value"); value != item.end())
                                candidates.push_back(&*value);
            }
        }
        break;
    }

    for (const json* candidate : candidates) {
        if (out.size() >= max)
            break;
        if (!candidate->is_string())
            continue;
        std::string_view trimmed = text::trim(candidate->get_ref<const std::string&>());
        if (trimmed.empty())
            continue;
        bool seen = false;
        for (const std::string& kept : out)
            seen = seen || text::ascii_iequal(kept, trimmed);
        if (!seen)
            out.emplace_back(trimmed);
    }
    return out;
}

} // namespace velto_model::search
