// The address field's suggestion rows.

#include <velto_model/address.hpp>
#include <velto_model/complete.hpp>

#include "rank_key.hpp"
#include "text.hpp"
#include "web_address.hpp"

#include <zub_base/utf8.hpp>

#include <algorithm>

namespace velto_model::complete {

namespace {

// The typed text as a search query. An address typed with a user name or
// password is searched for without them: they must not reach a search engine.
std::string query_text(std::string_view trimmed, const address::Classified& classified)
{
    if (classified.is_search())
        return classified.text();
    if (!classified.is_url())
        return std::string(trimmed);
    auto url = zub_url::Url::parse(classified.text());
    if (!url || !url->has_credentials())
        return std::string(trimmed);
    std::size_t start = 0;
    if (text::ascii_istarts_with(trimmed, std::string(url->scheme()) + ":")) {
        start = url->scheme().size() + 1;
        while (start < trimmed.size() && (trimmed[start] == '/' || trimmed[start] == '\\'))
            ++start;
    }
    std::size_t end = trimmed.find_first_of("/?#\\", start);
    std::string_view authority = trimmed.substr(start, end == std::string_view::npos ? end : end - start);
    std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos)
        return std::string(trimmed);
    std::string out(trimmed.substr(0, start));
    out += trimmed.substr(start + at + 1);
    return out;
}

// Looks for the first candidate, in input order, whose key is `key`, for the
// completion row's title. Candidates are offered one by one so that the
// lookup can share the pass over the candidates that matches the words.
class TitleLookup {
public:
    explicit TitleLookup(std::string key) : m_key(std::move(key))
    {
        // A candidate's key has the scheme, host and port of its address, so
        // those are compared first, from a reading of the authority alone.
        if (m_reader.read(m_key) && m_reader.history_key() == m_key) {
            m_filter = true;
            m_scheme = m_reader.scheme();
            m_host = m_reader.host();
            m_port = m_reader.port();
        }
    }

    bool found() const { return m_title.has_value(); }
    std::string title() const { return m_title.value_or(std::string()); }

    void offer(const Candidate& candidate)
    {
        if (m_filter) {
            auto authority = web::read_canonical(candidate.url, web::Scope::Authority);
            if (authority && (authority->scheme != m_scheme || authority->host != m_host || authority->port != m_port))
                return;
        }
        m_reader.read(candidate.url);
        if (m_reader.history_key().value_or(candidate.url) == m_key)
            m_title = candidate.title;
    }

private:
    std::string m_key;
    web::Reader m_reader;
    bool m_filter = false;
    std::string m_scheme;
    std::string m_host;
    std::optional<std::uint16_t> m_port;
    std::optional<std::string> m_title;
};

std::vector<std::string> search_words(std::string_view trimmed)
{
    while (trimmed.starts_with('?'))
        trimmed.remove_prefix(1);
    std::string lower = text::lower(trimmed);
    std::vector<std::string> words;
    std::string_view rest = lower;
    while (!rest.empty()) {
        std::string_view start = text::trim(rest);
        if (start.empty())
            break;
        // The word runs up to the next white space.
        std::size_t end = 0;
        while (end < start.size()) {
            std::size_t next = end;
            auto cp = zub_base::utf8::decode(start, next);
            if (cp && text::is_white_space(*cp))
                break;
            end = next;
        }
        std::string_view word = start.substr(0, end);
        word = text::strip_repeated(word, "https://");
        word = text::strip_repeated(word, "http://");
        word = text::strip_repeated(word, "www.");
        if (!word.empty())
            words.emplace_back(word);
        rest = start.substr(end);
    }
    return words;
}

// Visits the ranked candidates in ranking order, sorting only as far as the
// walk goes: most keystrokes need the first handful out of many thousands.
class RankedWalk {
public:
    RankedWalk(std::vector<RankKey> keys, std::span<const Candidate> candidates)
        : m_keys(std::move(keys)), m_before { candidates }
    {
    }

    const RankKey* next()
    {
        if (m_at >= m_keys.size())
            return nullptr;
        if (m_at >= m_sorted) {
            std::size_t upto = std::min(m_keys.size(), std::max<std::size_t>(m_sorted * 2, 16));
            std::partial_sort(m_keys.begin() + static_cast<std::ptrdiff_t>(m_sorted),
                              m_keys.begin() + static_cast<std::ptrdiff_t>(upto), m_keys.end(), m_before);
            m_sorted = upto;
        }
        return &m_keys[m_at++];
    }

private:
    std::vector<RankKey> m_keys;
    RankKeyBefore m_before;
    std::size_t m_sorted = 0;
    std::size_t m_at = 0;
};

} // namespace

std::vector<Row> rows(std::string_view text, const Inline* completion, std::span<const Candidate> candidates,
                      std::span<const std::string> open_tabs, std::span<const std::string> suggestions,
                      std::int64_t now, RowLimits limits)
{
    std::vector<Row> out;
    // 1.
    std::string_view trimmed = text::trim(text);
    if (trimmed.empty())
        return out;
    // 2.
    address::Classified classified = address::classify(trimmed);

    // 3. The completion or the typed address comes first.
    web::Reader reader;
    auto key_of = [&reader](std::string_view url) {
        reader.read(url);
        return std::string(reader.history_key().value_or(url));
    };
    std::vector<std::string> seen;
    std::optional<TitleLookup> lookup;
    auto finish_title = [&](std::size_t from) {
        if (!lookup)
            return;
        for (std::size_t i = from; i < candidates.size() && !lookup->found(); ++i)
            lookup->offer(candidates[i]);
        std::get<Row::Page>(out.front().value).title = lookup->title();
    };
    if (completion) {
        std::string key = key_of(completion->url);
        lookup.emplace(key);
        out.push_back({ Row::Page { completion->url, {}, RowSource::Completion } });
        seen.push_back(std::move(key));
    } else if (classified.is_url()) {
        out.push_back({ Row::Go { classified.text() } });
        seen.push_back(key_of(classified.text()));
    }

    // 4. The search for the text, and 5. the engine's suggestions.
    std::string query = query_text(trimmed, classified);
    out.push_back({ Row::Search { query, false } });
    std::size_t added = 0;
    for (const std::string& suggestion : suggestions) {
        if (added >= limits.max_suggestions)
            break;
        if (text::ascii_iequal(suggestion, query))
            continue;
        out.push_back({ Row::Search { suggestion, true } });
        ++added;
    }

    // 6., 7. The search words.
    std::vector<std::string> words = search_words(trimmed);
    if (words.empty() || limits.max_pages == 0) {
        finish_title(0);
        return out;
    }
    std::string joined;
    for (const std::string& word : words) {
        if (!joined.empty())
            joined += ' ';
        joined += word;
    }

    // 8., 9. The candidates that match every word, scored.
    std::vector<RankKey> matching;
    std::string title;
    std::string address;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& candidate = candidates[i];
        if (lookup && !lookup->found())
            lookup->offer(candidate);
        title.clear();
        address.clear();
        text::append_lower(candidate.title, title);
        text::append_lower(web::strip_scheme(candidate.url), address);
        bool all = std::all_of(words.begin(), words.end(), [&](const std::string& word) {
            return title.find(word) != std::string::npos || address.find(word) != std::string::npos;
        });
        if (!all)
            continue;
        double score = frecency(candidate, now);
        if (address.starts_with(joined))
            score *= 1.5;
        matching.emplace_back(candidates, i, score);
    }

    finish_title(candidates.size());

    // 10., 11. The pages in ranking order, skipping those already shown.
    std::vector<std::string> open_keys;
    open_keys.reserve(open_tabs.size());
    for (const std::string& tab : open_tabs)
        open_keys.push_back(key_of(tab));
    RankedWalk walk(std::move(matching), candidates);
    std::size_t pages = 0;
    while (pages < limits.max_pages) {
        const RankKey* ranked = walk.next();
        if (!ranked)
            break;
        const Candidate& candidate = candidates[ranked->index];
        std::string key = key_of(candidate.url);
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            continue;
        RowSource source = std::find(open_keys.begin(), open_keys.end(), key) != open_keys.end() ? RowSource::OpenTab
            : candidate.bookmarked                                                               ? RowSource::Bookmarked
                                                                                                 : RowSource::History;
        seen.push_back(std::move(key));
        out.push_back({ Row::Page { candidate.url, candidate.title, source } });
        ++pages;
    }
    return out;
}

} // namespace velto_model::complete
