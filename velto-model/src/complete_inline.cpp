// Inline completion: a text with a "/" completes to a page address, a text
// without one to a site, both ranked by frecency.

#include <velto_model/complete.hpp>

#include "bytes8.hpp"
#include "rank_key.hpp"
#include "text.hpp"
#include "web_address.hpp"

#include <zub_base/utf8.hpp>

#include <charconv>
#include <compare>
#include <cstring>
#include <vector>

namespace velto_model::complete {

namespace utf8 = zub_base::utf8;

namespace {

// The rest of `name` after a beginning equal to `typed` under full lower-casing.
std::optional<std::string_view> extension(std::string_view typed, std::string_view name)
{
    std::size_t t = 0;
    std::size_t n = 0;
    while (t < typed.size()) {
        if (n >= name.size())
            return std::nullopt;
        auto a = static_cast<unsigned char>(typed[t]);
        auto b = static_cast<unsigned char>(name[n]);
        if (a < 0x80 && b < 0x80) {
            if (text::ascii_lower(static_cast<char>(a)) != text::ascii_lower(static_cast<char>(b)))
                return std::nullopt;
            ++t;
            ++n;
            continue;
        }
        auto x = utf8::decode(typed, t);
        auto y = utf8::decode(name, n);
        if (!x || !y || text::lower_mapping(*x) != text::lower_mapping(*y))
            return std::nullopt;
    }
    return name.substr(n);
}

struct Typed {
    // "https://", "http://" or empty.
    std::string_view scheme;
    std::string_view rest;
};

std::optional<Typed> split_scheme(std::string_view text)
{
    for (std::string_view prefix : { std::string_view("https://"), std::string_view("http://") }) {
        if (text::ascii_istarts_with(text, prefix)) {
            std::string_view rest = text.substr(prefix.size());
            if (rest.empty())
                return std::nullopt;
            return Typed { prefix, rest };
        }
    }
    return Typed { {}, text };
}

Inline make_inline(std::string_view text, std::string_view completion, std::string url)
{
    std::string shown(text);
    shown += completion;
    return { std::move(shown), std::move(url), utf8::code_point_count(text) };
}

// Orders by rank: score, then `key` ascending, then input order.
template <class Key>
bool better(double score, const Key& key, std::size_t index, double best_score, const Key& best_key,
            std::size_t best_index)
{
    auto order = std::strong_order(score, best_score);
    if (order != 0)
        return order > 0;
    if (key != best_key)
        return key < best_key;
    return index < best_index;
}

// Up to eight leading ASCII bytes of a typed address, lower-cased, in one
// word: an address as the library stores it shows in one comparison, without
// a branch on its "www.", that neither it nor the rest after its "www."
// begins with them.
class TypedHead {
public:
    explicit TypedHead(std::string_view rest)
    {
        std::size_t k = 0;
        for (; k < 8 && k < rest.size() && static_cast<unsigned char>(rest[k]) < 0x80; ++k) {
            const char c = text::ascii_lower(rest[k]);
            m_bytes |= std::uint64_t { static_cast<unsigned char>(c) } << (8 * k);
            // Setting the case bit of an address's byte lower-cases it when the
            // typed byte is a letter; other typed bytes are compared as they are.
            if (c >= 'a' && c <= 'z')
                m_fold |= std::uint64_t { 0x20 } << (8 * k);
        }
        m_mask = k == 8 ? ~std::uint64_t { 0 } : (std::uint64_t { 1 } << (8 * k)) - 1;
    }

    // Whether `url`, which begins with the typed scheme, certainly extends
    // the text neither after its scheme nor after a "www." there. False
    // when it cannot tell.
    [[gnu::always_inline]] bool rules_out(std::string_view url) const
    {
        if (m_mask == 0 || url.size() < 20)
            return false;
        bool prefixed;
        const std::size_t from = web::detail::stored_host_start(url, prefixed);
        if (from == 0)
            return false;
        // The "www." that is stripped is the one written in lower case.
        std::uint32_t four;
        std::memcpy(&four, url.data() + from, sizeof four);
        std::uint32_t www;
        std::memcpy(&www, "www.", sizeof www);
        const bool stripped = four == www;
        // Twenty bytes hold both words.
        const bool after = differs(bytes8::load(url.data() + from + (stripped ? 4 : 0)));
        const bool whole = differs(bytes8::load(url.data() + from));
        return after & (whole | !stripped);
    }

private:
    // A byte outside ASCII may lower-case to an ASCII one, so the test
    // tells only when the compared bytes are ASCII.
    [[gnu::always_inline]] bool differs(std::uint64_t name) const
    {
        return ((((name | m_fold) ^ m_bytes) & m_mask) != 0) & ((name & bytes8::HIGH & m_mask) == 0);
    }

    std::uint64_t m_bytes = 0;
    std::uint64_t m_fold = 0;
    std::uint64_t m_mask = 0;
};

std::optional<Inline> path_completion(std::string_view text, const Typed& typed,
                                      std::span<const Candidate> candidates, std::int64_t now)
{
    // The walk in ranking order stops at the first candidate that completes,
    // so the answer is the best-ranked candidate that completes.
    const Candidate* best = nullptr;
    std::size_t best_index = 0;
    double best_score = 0.0;
    std::string_view best_completion;
    // Most addresses differ from the text in their first two bytes, ASCII in
    // both, which `extension` compares one for one; "www." and the many
    // hosts of one first letter need the second.
    const std::string_view rest = typed.rest;
    auto may_extend = [rest](std::string_view name) {
        for (std::size_t j = 0; j < 2 && j < rest.size(); ++j) {
            if (j >= name.size())
                return false;
            auto a = static_cast<unsigned char>(rest[j]);
            auto b = static_cast<unsigned char>(name[j]);
            if (a >= 0x80 || b >= 0x80)
                return true;
            if (text::ascii_lower(static_cast<char>(a)) != text::ascii_lower(static_cast<char>(b)))
                return false;
        }
        return true;
    };
    const TypedHead head(rest);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& candidate = candidates[i];
        fetch_ahead(candidates, i);
        std::string_view url = candidate.url;
        if (!url.starts_with(typed.scheme))
            continue;
        if (head.rules_out(url))
            continue;
        std::string_view address = web::after_scheme(url);
        std::string_view short_address = text::strip_once(address, "www.");
        std::optional<std::string_view> completion;
        if (may_extend(short_address))
            completion = extension(typed.rest, short_address);
        if (!completion && short_address.size() != address.size() && may_extend(address))
            completion = extension(typed.rest, address);
        if (!completion)
            continue;
        double score = frecency_of(candidate, now);
        if (best && !better(score, url, i, best_score, std::string_view(best->url), best_index))
            continue;
        best = &candidate;
        best_index = i;
        best_score = score;
        best_completion = *completion;
    }
    if (!best || best_completion.empty())
        return std::nullopt;
    return make_inline(text, best_completion, best->url);
}

std::uint64_t hash_bytes(std::string_view bytes, std::uint64_t seed)
{
    std::uint64_t h = 0x9E3779B97F4A7C15u ^ seed;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, bytes.data() + i, 8);
        h = (h ^ x) * 0xFF51AFD7ED558CCDu;
        h ^= h >> 32;
    }
    std::uint64_t tail = bytes.size();
    for (; i < bytes.size(); ++i)
        tail = (tail << 8) | static_cast<unsigned char>(bytes[i]);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53u;
    return h ^ (h >> 29);
}

struct Site {
    std::string host;
    std::string_view scheme;
    double score = 0.0;
    std::optional<std::uint16_t> port;
    std::string completion;
    // None of the site's names completes the text: it can never be chosen.
    bool completes = true;
};

// The sites met so far, found by host and port: an open-addressing table of
// positions in `sites`, so that no key is built for the candidates of a site
// already met.
class SiteTable {
public:
    explicit SiteTable(std::vector<Site>& sites) : m_sites(sites), m_slots(64, EMPTY) { }

    // The position of the site of `host` and `port`, or none.
    std::optional<std::size_t> find(std::string_view host, std::optional<std::uint16_t> port, std::uint64_t hash) const
    {
        for (std::size_t slot = hash & (m_slots.size() - 1);; slot = (slot + 1) & (m_slots.size() - 1)) {
            std::uint32_t at = m_slots[slot];
            if (at == EMPTY)
                return std::nullopt;
            const Site& site = m_sites[at];
            if (site.port == port && site.host == host)
                return at;
        }
    }

    // Records the last of `sites`, which `find` did not find.
    void add_last(std::uint64_t hash)
    {
        if (2 * m_sites.size() > m_slots.size())
            grow();
        place(static_cast<std::uint32_t>(m_sites.size() - 1), hash);
    }

    static std::uint64_t hash(std::string_view host, std::optional<std::uint16_t> port)
    {
        return hash_bytes(host, port ? *port + 1u : 0u);
    }

private:
    static constexpr std::uint32_t EMPTY = ~std::uint32_t { 0 };

    void place(std::uint32_t at, std::uint64_t hash)
    {
        std::size_t slot = hash & (m_slots.size() - 1);
        while (m_slots[slot] != EMPTY)
            slot = (slot + 1) & (m_slots.size() - 1);
        m_slots[slot] = at;
    }

    void grow()
    {
        m_slots.assign(m_slots.size() * 2, EMPTY);
        for (std::size_t at = 0; at + 1 < m_sites.size(); ++at)
            place(static_cast<std::uint32_t>(at), hash(m_sites[at].host, m_sites[at].port));
    }

    std::vector<Site>& m_sites;
    std::vector<std::uint32_t> m_slots;
};

// What the candidates read so far came to, found by their scheme and plain
// authority: a site's position in `sites`, or none when they are left out.
// Those bytes alone decide the host and port, so the many candidates of a
// site met before are not read again.
class AuthorityTable {
public:
    static constexpr std::uint32_t NONE = ~std::uint32_t { 0 };

    AuthorityTable() : m_slots(64, EMPTY) { }

    // What `head`, an address up to the end of its authority, came to; EMPTY when not met.
    std::uint32_t find(std::string_view head, std::uint64_t hash) const
    {
        for (std::size_t slot = hash & (m_slots.size() - 1);; slot = (slot + 1) & (m_slots.size() - 1)) {
            std::uint32_t at = m_slots[slot];
            if (at == EMPTY)
                return EMPTY;
            const Entry& entry = m_entries[at];
            if (entry.hash == hash && entry.head == head)
                return entry.site;
        }
    }

    // Records what `head`, which `find` did not find, came to. `head` views
    // a candidate's address, which outlives the table.
    void add(std::string_view head, std::uint64_t hash, std::uint32_t site)
    {
        m_entries.push_back({ hash, head, site });
        if (2 * m_entries.size() > m_slots.size()) {
            m_slots.assign(m_slots.size() * 2, EMPTY);
            for (std::size_t at = 0; at < m_entries.size(); ++at)
                place(static_cast<std::uint32_t>(at));
        } else {
            place(static_cast<std::uint32_t>(m_entries.size() - 1));
        }
    }

    static constexpr std::uint32_t EMPTY = NONE - 1;

private:
    struct Entry {
        std::uint64_t hash;
        std::string_view head;
        std::uint32_t site;
    };

    void place(std::uint32_t at)
    {
        std::size_t slot = m_entries[at].hash & (m_slots.size() - 1);
        while (m_slots[slot] != EMPTY)
            slot = (slot + 1) & (m_slots.size() - 1);
        m_slots[slot] = at;
    }

    std::vector<Entry> m_entries;
    std::vector<std::uint32_t> m_slots;
};

void append_port(std::string& out, std::optional<std::uint16_t> port)
{
    if (!port)
        return;
    char digits[8];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, *port);
    out += ':';
    out.append(digits, end);
}

// What a site's names add to `rest`: the host without one leading "www."
// first, then the host as stored, each with ":" and the port when it has one.
// `name` is scratch space; the answer views it.
std::optional<std::string_view> site_completion(std::string_view rest, std::string_view host,
                                                std::optional<std::uint16_t> port, std::string& name)
{
    std::string_view short_host = text::strip_once(host, "www.");
    auto try_name = [&](std::string_view h) -> std::optional<std::string_view> {
        if (!port)
            return extension(rest, h);
        name.assign(h);
        append_port(name, port);
        return extension(rest, name);
    };
    if (auto completion = try_name(short_host))
        return completion;
    if (short_host.size() == host.size())
        return std::nullopt;
    return try_name(host);
}

std::optional<Inline> host_completion(std::string_view text, const Typed& typed,
                                      std::span<const Candidate> candidates, std::int64_t now)
{
    // The sites in order of first appearance, merged by host and port.
    // A site none of whose names completes the text can never be chosen, and
    // all its candidates share its names, so they are left out at once.
    std::vector<Site> sites;
    SiteTable index(sites);
    AuthorityTable authorities;
    web::Reader reader;
    web::Canonical canonical;
    std::string name;
    // A site completes only when its host, or the host after "www.", begins
    // with the text; most addresses show they cannot from their first bytes.
    const web::HostPrefix prefix(typed.rest);
    // The site `candidate` belongs to, made when it is the first of its
    // site; NONE when it is left out.
    auto settle = [&](const Candidate& candidate) -> std::uint32_t {
        if (prefix.cannot_begin(candidate.url))
            return AuthorityTable::NONE;
        // Nearly every address is read without the parser.
        if (!web::read_canonical(candidate.url, web::Scope::Authority, canonical)) {
            if (!reader.read(candidate.url, web::Scope::Authority) || !reader.is_web() || !reader.has_host())
                return AuthorityTable::NONE;
            canonical.scheme = reader.scheme() == "https" ? "https" : "http";
            canonical.host = reader.host();
            canonical.port = reader.port();
        }
        // The parser gives http(s) hosts in lower case, so they compare as they are.
        std::string_view host = canonical.host;
        bool https = canonical.scheme == "https";
        std::uint64_t hash = SiteTable::hash(host, canonical.port);
        if (auto found = index.find(host, canonical.port, hash)) {
            Site& site = sites[*found];
            if (site.completes) {
                site.score += frecency_of(candidate, now);
                if (https)
                    site.scheme = "https";
            }
            return static_cast<std::uint32_t>(*found);
        }
        // A site's names, and so what they complete, are those of its first candidate.
        auto completion = site_completion(typed.rest, host, canonical.port, name);
        sites.push_back({ std::string(host), https ? "https" : "http", completion ? frecency_of(candidate, now) : 0.0,
                          canonical.port, completion ? std::string(*completion) : std::string(),
                          completion.has_value() });
        index.add_last(hash);
        return static_cast<std::uint32_t>(sites.size() - 1);
    };
    // A candidate the loop below cannot rule out at once.
    auto visit = [&](const Candidate& candidate) __attribute__((noinline))
    {
        const std::string_view url = candidate.url;
        // An address as the library stores it with a plain authority: the
        // scheme and authority are nearly always those of a site met before.
        bool prefixed;
        const std::size_t from = web::detail::stored_host_start(url, prefixed);
        const std::size_t end = from == 0 ? 0 : web::detail::plain_authority_end(url, from);
        if (end == 0) {
            settle(candidate);
            return;
        }
        if (prefix.first_differs(url, from, prefixed))
            return;
        const std::string_view head = url.substr(0, end);
        const std::uint64_t hash = hash_bytes(head, 0);
        const std::uint32_t known = authorities.find(head, hash);
        if (known == AuthorityTable::EMPTY) {
            authorities.add(head, hash, settle(candidate));
            return;
        }
        if (known == AuthorityTable::NONE)
            return;
        Site& site = sites[known];
        if (site.completes) {
            site.score += frecency_of(candidate, now);
            // The scheme is part of what was compared.
            if (from == 8)
                site.scheme = "https";
        }
    };
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        fetch_ahead(candidates, i);
        const std::string_view url = candidates[i].url;
        // An address as the library stores it: its host's first byte rules
        // out nearly every one, once a look at its authority shows the host
        // is where the byte was read.
        bool prefixed;
        const std::size_t from = web::detail::stored_host_start(url, prefixed);
        if (from != 0 && prefix.first_differs(url, from, prefixed) && web::detail::host_is_at(url, from))
            continue;
        visit(candidates[i]);
    }

    // The walk in ranking order stops at the first site that completes:
    // the best-ranked site of the typed scheme.
    std::string_view scheme_word = typed.scheme.substr(0, typed.scheme.empty() ? 0 : typed.scheme.size() - 3);
    const Site* best = nullptr;
    std::size_t best_index = 0;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const Site& site = sites[i];
        if (!site.completes || (!scheme_word.empty() && site.scheme != scheme_word))
            continue;
        if (best && !better(site.score, site.host, i, best->score, best->host, best_index))
            continue;
        best = &site;
        best_index = i;
    }
    if (!best || best->completion.empty())
        return std::nullopt;
    std::string url(best->scheme);
    url += "://";
    url += best->host;
    append_port(url, best->port);
    url += '/';
    return make_inline(text, best->completion, std::move(url));
}

} // namespace

std::string Inline::suffix() const
{
    std::size_t pos = 0;
    for (std::size_t i = 0; i < start && pos < text.size(); ++i)
        utf8::decode(text, pos);
    return text.substr(pos);
}

bool should_complete(std::string_view previous, std::string_view current)
{
    if (current == previous)
        return false;
    return !(current.size() < previous.size() && previous.starts_with(current));
}

std::optional<std::string> extends(std::string_view typed, std::string_view name)
{
    auto rest = extension(typed, name);
    if (!rest)
        return std::nullopt;
    return std::string(*rest);
}

std::optional<Inline> inline_completion(std::string_view text, std::span<const Candidate> candidates,
                                        std::int64_t now)
{
    if (text.empty() || text.starts_with('?') || text::has_white_space(text))
        return std::nullopt;
    auto typed = split_scheme(text);
    if (!typed)
        return std::nullopt;
    if (typed->rest.find('/') != std::string_view::npos)
        return path_completion(text, *typed, candidates, now);
    return host_completion(text, *typed, candidates, now);
}

std::optional<Inline> complete_path(std::string_view text, std::span<const Candidate> candidates, std::int64_t now)
{
    auto typed = split_scheme(text);
    if (!typed)
        return std::nullopt;
    return path_completion(text, *typed, candidates, now);
}

} // namespace velto_model::complete
