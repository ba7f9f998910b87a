// The address field's suggestion rows.

#include <velto_model/address.hpp>
#include <velto_model/complete.hpp>

#include "bytes8.hpp"
#include "folded_find.hpp"
#include "rank_key.hpp"
#include "text.hpp"
#include "web_address.hpp"

#include <zub_base/utf8.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>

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
            m_prefix = web::HostPrefix(m_host);
            // A host written as a number is read into other digits, so
            // only a host that begins with a letter is compared as written.
            m_head_size
                = !m_host.empty() && text::is_ascii_alpha(m_host.front()) ? std::min<std::size_t>(m_host.size(), 8) : 0;
            m_head = bytes8::load_partial(m_host.data(), m_head_size);
            m_head_mask = m_head_size == 8 ? ~std::uint64_t { 0 } : (std::uint64_t { 1 } << (8 * m_head_size)) - 1;
        }
    }

    bool found() const { return m_title.has_value(); }
    std::string title() const { return m_title.value_or(std::string()); }

    [[gnu::always_inline]] void offer(const Candidate& candidate)
    {
        if (m_filter && head_differs(candidate.url))
            return;
        offer_read(candidate);
    }

private:
    // Whether an address as the library stores it certainly has another
    // host, from up to eight bytes where its host starts: nearly every
    // address, compiled into the scan. False when it cannot tell.
    [[gnu::always_inline]] bool head_differs(std::string_view url) const
    {
        if (m_head_size == 0)
            return false;
        bool prefixed;
        const std::size_t from = web::detail::stored_host_start(url, prefixed);
        if (from == 0)
            return false;
        // At least sixteen bytes from a start of at most eight. Setting the
        // case bit lower-cases a letter and keeps the other bytes of a plain
        // host; past the end of a shorter host any difference is right.
        const std::uint64_t head = bytes8::load(url.data() + from);
        if (((head | 0x2020202020202020u) & m_head_mask) == m_head)
            return false;
        // Without credentials or bytes the parser changes, the host is those bytes.
        return web::detail::plain_authority(url, from);
    }

    [[gnu::noinline]] void offer_read(const Candidate& candidate)
    {
        // Most addresses show from their first bytes that their host is another.
        if (m_filter && m_prefix.cannot_begin(candidate.url))
            return;
        if (m_filter && web::read_canonical(candidate.url, web::Scope::Authority, m_authority)
            && !same_authority(m_authority.scheme, m_authority.host, m_authority.port))
            return;
        bool read = m_reader.read(candidate.url);
        // The parser's reading too is compared before the key is made from it.
        if (m_filter && read && !same_authority(m_reader.scheme(), m_reader.host(), m_reader.port()))
            return;
        if (m_reader.history_key().value_or(candidate.url) == m_key)
            m_title = candidate.title;
    }

    bool same_authority(std::string_view scheme, std::string_view host, std::optional<std::uint16_t> port) const
    {
        return scheme == m_scheme && host == m_host && port == m_port;
    }

    std::string m_key;
    web::Reader m_reader;
    web::Canonical m_authority;
    bool m_filter = false;
    std::string m_scheme;
    std::string m_host;
    std::optional<std::uint16_t> m_port;
    web::HostPrefix m_prefix { {} };
    // The host's first bytes as one word, and how many of them.
    std::uint64_t m_head = 0;
    std::uint64_t m_head_mask = 0;
    std::size_t m_head_size = 0;
    std::optional<std::string> m_title;
};

// A candidate's title or address as the words are matched against it:
// lower-cased. ASCII text, nearly all of it, is searched folding its letters
// on the way instead of being copied first.
class FoldedField {
public:
    void reset(std::string_view raw)
    {
        m_raw = raw;
        m_state = State::Unknown;
    }

    // `ascii` tells whether the word, in lower case, is ASCII.
    [[gnu::always_inline]] bool contains(const text::FoldedWord& word, bool ascii)
    {
#if defined(__SSE2__)
        // Nearly every text on the first word: the search compiled into the
        // loop over the candidates, the rest out of it.
        if (m_state == State::Unknown && ascii && m_raw.size() >= 16 && word.word.size() <= m_raw.size()) {
            std::uint64_t seen = 0;
            if (text::folded_find16(m_raw.data(), m_raw.size(), word, seen))
                return true;
            if (!(seen & bytes8::HIGH)) {
                m_state = State::Ascii;
                return false;
            }
            lower();
        }
#endif
        return contains_rest(word, ascii);
    }

    bool starts_with(std::string_view prefix)
    {
        prepare();
        return m_state == State::Ascii ? text::ascii_folded_starts_with(m_raw, prefix) : m_lower.starts_with(prefix);
    }

private:
    enum class State : std::uint8_t { Unknown, Ascii, Lowered };

    [[gnu::noinline]] bool contains_rest(const text::FoldedWord& word, bool ascii)
    {
        std::uint64_t seen = 0;
        if (m_state == State::Unknown && ascii) {
            // The search reads the text once, which also tells whether it is ASCII.
            if (text::folded_find(m_raw, word, seen))
                return true;
            if (!(seen & bytes8::HIGH)) {
                m_state = State::Ascii;
                return false;
            }
            lower();
        }
        prepare();
        if (m_state == State::Ascii)
            return ascii && text::folded_find(m_raw, word, seen);
        return m_lower.find(word.word) != std::string::npos;
    }

    void prepare()
    {
        if (m_state != State::Unknown)
            return;
        if (text::is_ascii(m_raw))
            m_state = State::Ascii;
        else
            lower();
    }

    void lower()
    {
        m_lower.clear();
        text::append_lower(m_raw, m_lower);
        m_state = State::Lowered;
    }

    std::string_view m_raw;
    std::string m_lower;
    State m_state = State::Unknown;
};

// web::strip_scheme, with the forms the library stores compared as whole
// words rather than byte by byte: the scan strips every candidate's address.
[[gnu::always_inline]] inline std::string_view stored_strip_scheme(std::string_view url)
{
    if (url.size() >= 12) {
        const char* p = url.data();
        const std::size_t from = web::detail::stored_scheme_length(p);
        if (from != 0) {
            std::uint32_t four;
            std::memcpy(&four, p + from, sizeof four);
            std::uint32_t www;
            std::memcpy(&www, "www.", sizeof www);
            // Without a branch: a "www." comes and goes from one address to
            // the next in no order a guess could follow.
            return url.substr(from + 4 * bytes8::opaque(std::size_t { four == www }));
        }
    }
    return web::strip_scheme(url);
}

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

} // namespace

std::vector<Row> rows(std::string_view text, const Inline* completion, std::span<const Candidate> candidates,
                      std::span<const std::string> open_tabs, std::span<const std::string> suggestions,
                      std::int64_t now, RowLimits limits)
{
    std::vector<Row> out;
    // Blank text has no rows.
    std::string_view trimmed = text::trim(text);
    if (trimmed.empty())
        return out;
    // What the text means: an address or a search.
    address::Classified classified = address::classify(trimmed);

    // The completion or the typed address comes first.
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

    // The search for the text, and the engine's suggestions.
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

    // The search words.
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

    // The candidates that match every word, scored. Only the best few
    // are kept, since the walk below rarely skips more than a handful, and a
    // candidate that could not be kept even with the prefix bonus is not
    // matched at all: matching is the costly part of a keystroke.
    FoldedField title;
    FoldedField address;
    // Bytes, not bits: every candidate reads them.
    std::vector<char> ascii_words;
    std::vector<text::FoldedWord> folded_words;
    for (const std::string& word : words) {
        ascii_words.push_back(text::is_ascii(word) ? 1 : 0);
        folded_words.emplace_back(word);
    }
    // Plain pointers: the fields' writes could otherwise be taken to change
    // the vectors, which are then read again for every word of every candidate.
    const text::FoldedWord* const first_word = folded_words.data();
    const text::FoldedWord* const end_word = first_word + folded_words.size();
    const char* const first_ascii = ascii_words.data();
    // What a match at the start of the address multiplies its score by.
    constexpr double PREFIX_BONUS = 1.5;
    const bool all_ascii = std::all_of(ascii_words.begin(), ascii_words.end(), [](char ascii) { return ascii != 0; });
    auto matches = [&title, &address, first_word, end_word, first_ascii, all_ascii ](const Candidate& candidate)
        __attribute__((always_inline))
    {
        const std::string_view url = candidate.url;
        const std::string_view address_text = stored_strip_scheme(url);
        const std::string_view name = candidate.title;
#if defined(__SSE2__)
        // Nearly every candidate: both texts read once into bits that every
        // word is searched in, from registers.
        if (all_ascii && text::TailBits::covers(name, name) && text::TailBits::covers(url, address_text)) {
            const text::TailBits title_bits(name, name);
            const text::TailBits address_bits(url, address_text);
            if (_mm_movemask_epi8(_mm_or_si128(title_bits.high(), address_bits.high())) == 0) {
                for (const text::FoldedWord* word = first_word; word != end_word; ++word)
                    if (!title_bits.contains(*word) && !address_bits.contains(*word))
                        return false;
                return true;
            }
        }
#endif
        title.reset(name);
        address.reset(address_text);
        const char* ascii = first_ascii;
        for (const text::FoldedWord* word = first_word; word != end_word; ++word, ++ascii)
            if (!title.contains(*word, *ascii != 0) && !address.contains(*word, *ascii != 0))
                return false;
        return true;
    };
    auto best_matches = [&](std::size_t bound) {
        BestRanked best(bound, candidates);
        const std::size_t count = candidates.size();
        bool looking = lookup && !lookup->found();
        // Matches a candidate and offers it with its score.
        auto match = [&](std::size_t at) __attribute__((always_inline))
        {
            const Candidate& candidate = candidates[at];
            if (!matches(candidate))
                return;
            double score = frecency_of(candidate, now);
            address.reset(stored_strip_scheme(candidate.url));
            if (address.starts_with(joined))
                score *= PREFIX_BONUS;
            best.offer(at, score);
        };
        // Until the kept ones are many, every candidate is matched and kept
        // when it matches.
        std::size_t i = 0;
        for (; i < count && !best.full(); ++i) {
            fetch_ahead(candidates, i);
            if (i + AHEAD < count)
                __builtin_prefetch(candidates[i + AHEAD].title.data());
            if (looking) {
                lookup->offer(candidates[i]);
                looking = !lookup->found();
            }
            match(i);
        }
        if (i == count)
            return best;
        // Then a candidate that could not be kept even with the prefix
        // bonus is not matched at all, and nearly every one is judged on
        // its counts alone, AHEAD places early, when its texts are fetched
        // if it may be kept. The thresholds only rise, so a candidate judged
        // before they did is at worst matched in vain.
        CountBound keep(PREFIX_BONUS);
        keep.set_worst(best.worst());
        // Few candidates are matched now: out of the loop that judges the others.
        auto match_rare = [&](std::size_t at) __attribute__((noinline))
        {
            match(at);
            // A worst score equal to the last one leaves the thresholds as they are.
            if (!(best.worst() == keep.worst()))
                keep.set_worst(best.worst());
        };
        // Whether candidate `at` may be kept, its texts fetched if so.
        auto judge = [&](std::size_t at, auto with_lookup) __attribute__((always_inline))
        {
            const Candidate& coming = candidates[at];
            if (keep.may_keep(CountBound::judge(coming, now))) {
                __builtin_prefetch(coming.url.data());
                __builtin_prefetch(coming.title.data());
                return true;
            }
            if constexpr (decltype(with_lookup)::value)
                __builtin_prefetch(coming.url.data());
            return false;
        };
        // Bit k: candidate i + k may be kept.
        static_assert(AHEAD < 64);
        std::uint64_t may = 0;
        for (std::size_t k = 0; k < AHEAD && i + k < count; ++k)
            if (looking ? judge(i + k, std::true_type {}) : judge(i + k, std::false_type {}))
                may |= std::uint64_t { 1 } << k;
        bool left_out = false;
        // The lookup, while it looks, in a loop of its own: the other one
        // tests only what it must.
        auto scan = [&](std::size_t at, auto with_lookup) __attribute__((always_inline))
        {
            std::uint64_t pending = may;
            bool skipped = false;
            for (; at < count; ++at) {
                if (at + 4 * AHEAD < count)
                    __builtin_prefetch(&candidates[at + 4 * AHEAD]);
                if (at + AHEAD < count && judge(at + AHEAD, with_lookup))
                    pending |= std::uint64_t { 1 } << AHEAD;
                const bool maybe = pending & 1;
                pending >>= 1;
                if (maybe)
                    match_rare(at);
                else
                    skipped = true;
                if constexpr (decltype(with_lookup)::value) {
                    lookup->offer(candidates[at]);
                    if (lookup->found()) {
                        ++at;
                        break;
                    }
                }
            }
            may = pending;
            left_out = left_out || skipped;
            return at;
        };
        if (looking)
            i = scan(i, std::true_type {});
        scan(i, std::false_type {});
        if (left_out)
            best.leave_out();
        return best;
    };
    std::size_t bound = limits.max_pages >= candidates.size()
        ? candidates.size()
        : std::min(candidates.size(), 4 * (limits.max_pages + 1) + 16);
    BestRanked best = best_matches(bound);
    finish_title(candidates.size());
    lookup.reset();

    // The pages in ranking order, skipping those already shown.
    std::vector<std::string> open_keys;
    open_keys.reserve(open_tabs.size());
    for (const std::string& tab : open_tabs)
        open_keys.push_back(key_of(tab));
    const std::size_t rows_before = out.size();
    const std::size_t seen_before = seen.size();
    for (;;) {
        bool left_out = best.left_out();
        std::vector<RankKey> ranked = std::move(best).sorted();
        std::size_t pages = 0;
        for (const RankKey& key : ranked) {
            if (pages >= limits.max_pages)
                break;
            const Candidate& candidate = candidates[key.index];
            std::string page_key = key_of(candidate.url);
            if (std::find(seen.begin(), seen.end(), page_key) != seen.end())
                continue;
            RowSource source = std::find(open_keys.begin(), open_keys.end(), page_key) != open_keys.end()
                ? RowSource::OpenTab
                : candidate.bookmarked ? RowSource::Bookmarked
                                       : RowSource::History;
            seen.push_back(std::move(page_key));
            out.push_back({ Row::Page { candidate.url, candidate.title, source } });
            ++pages;
        }
        if (pages >= limits.max_pages || !left_out)
            break;
        // Skipped pages used up the kept ones: walk again over more.
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(rows_before), out.end());
        seen.erase(seen.begin() + static_cast<std::ptrdiff_t>(seen_before), seen.end());
        bound = std::min(candidates.size(), bound * 4);
        best = best_matches(bound);
    }
    return out;
}

} // namespace velto_model::complete
