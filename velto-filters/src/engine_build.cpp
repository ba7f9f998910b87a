#include <algorithm>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <velto_filters/engine.hpp>
#include <zub_base/memory.hpp>

#include "engine_data.hpp"
#include "hashing.hpp"
#include "parsed.hpp"
#include "pattern.hpp"

namespace velto_filters::detail {

static_assert(DOCUMENT <= UINT16_MAX, "a record keeps the flags in 16 bits");

namespace {

using Entry = std::pair<std::uint32_t, std::uint32_t>;

// Entries in the order of their keys, those of one key in the order given.
// Tens of thousands of them per index: a radix sort moves them three times,
// where a merge sort moves them some seventeen. The counts of all three
// digits are taken in one pass. `room` is a buffer the sort may use: kept
// from index to index, it is fresh memory once.
void sort_by_key(std::vector<Entry>& entries, std::vector<Entry>& room)
{
    constexpr unsigned BITS = 11;
    constexpr unsigned DIGITS = 3;
    constexpr std::uint32_t MASK = (1u << BITS) - 1;
    if (entries.size() < 256) {
        std::stable_sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.first < b.first; });
        return;
    }
    std::uint32_t counts[DIGITS][MASK + 1] = {};
    for (const Entry& e : entries)
        for (unsigned d = 0; d < DIGITS; ++d)
            ++counts[d][(e.first >> (BITS * d)) & MASK];
    room.resize(entries.size());
    for (unsigned d = 0; d < DIGITS; ++d) {
        unsigned shift = BITS * d;
        // A digit all keys share moves nothing.
        if (counts[d][(entries.front().first >> shift) & MASK] == entries.size())
            continue;
        std::uint32_t at = 0;
        for (std::uint32_t& c : counts[d])
            at += std::exchange(c, at);
        for (const Entry& e : entries)
            room[counts[d][(e.first >> shift) & MASK]++] = e;
        entries.swap(room);
    }
}

} // namespace

Index make_index(std::vector<Entry> entries, std::vector<std::uint32_t> unindexed, std::vector<Entry>& room)
{
    Index index;
    index.unindexed = std::move(unindexed);
    if (entries.empty())
        return index;
    sort_by_key(entries, room);
    // Repeated entries dropped, and the distinct keys and the length of the runs counted, in one pass.
    std::size_t kept = 0;
    std::size_t distinct = 0;
    std::size_t runs = 0;
    std::size_t run = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (kept > 0 && entries[i] == entries[kept - 1])
            continue;
        if (kept == 0 || entries[i].first != entries[kept - 1].first) {
            runs += run > 1 ? run + 1 : 0;
            run = 0;
            ++distinct;
        }
        ++run;
        entries[kept++] = entries[i];
    }
    runs += run > 1 ? run + 1 : 0;
    entries.resize(kept);
    // Up to four keys in five slots: the bit set answers most misses, and a
    // lookup that passes it rarely walks past a cache line or two.
    std::size_t size = 16;
    while (size * 4 < distinct * 5)
        size *= 2;
    index.slots.reserve(size);
    zub_base::memory::prefault(index.slots.data(), size * sizeof(Slot));
    index.slots.assign(size, Slot { 0, 0 });
    std::size_t bits = 64;
    while (bits < distinct * 8)
        bits *= 2;
    index.present.assign(bits / 64, 0);
    index.runs.reserve(runs);
    Slot* slots = index.slots.data();
    std::uint64_t* present = index.present.data();
    const std::size_t mask = size - 1;
    const std::size_t present_mask = index.present.size() - 1;
    // The slots are met in no order: the home slot of an entry a few ahead is
    // asked for while this one is placed.
    constexpr std::size_t AHEAD = 8;
    for (std::size_t i = 0; i < entries.size();) {
        if (i + AHEAD < entries.size())
            __builtin_prefetch(&slots[entries[i + AHEAD].first & mask], 1);
        std::size_t j = i + 1;
        while (j < entries.size() && entries[j].first == entries[i].first)
            ++j;
        std::uint32_t key = entries[i].first;
        std::uint32_t value;
        if (j - i == 1) {
            value = Index::SINGLE | entries[i].second;
        } else {
            value = static_cast<std::uint32_t>(index.runs.size());
            index.runs.push_back(static_cast<std::uint32_t>(j - i));
            for (std::size_t k = i; k < j; ++k)
                index.runs.push_back(entries[k].second);
        }
        std::size_t slot = key & mask;
        while (slots[slot].key != 0)
            slot = (slot + 1) & mask;
        slots[slot] = Slot { key, value };
        present[(key >> 6) & present_mask] |= std::uint64_t { 1 } << (key & 63);
        i = j;
    }
    return index;
}

namespace {

// Tokens that appear in most addresses: a filter indexed by one of them would
// be looked at for nearly every request, so they are the last choice.
constexpr std::string_view COMMON_TOKENS[]
    = { "http", "https", "www", "com",    "net",    "org", "js",     "html", "php", "jpg", "png",
        "gif",  "css",   "cdn", "static", "assets", "img", "images", "api",  "v1",  "min" };

// The slots of a table of the build that is never more than half full.
std::size_t half_full_slots(std::size_t entries)
{
    std::size_t size = 16;
    while (size < entries * 2)
        size *= 2;
    return size;
}

// How many filters name each token key, in an open-addressing table: keys
// are never 0, which marks a free slot. A node-based map allocates and frees
// one node for each of the tens of thousands of distinct tokens. The common
// tokens are marked in the table itself, so that a key's score is one lookup.
class KeyCounts {
public:
    explicit KeyCounts(std::size_t keys) : m_slots(half_full_slots(keys + std::size(COMMON_TOKENS)), Slot { 0, 0 })
    {
        for (std::string_view t : COMMON_TOKENS)
            slot(token_key_of(t)).value = COMMON;
    }

    void add(std::uint32_t key) { ++slot(key).value; }
    // The number of filters naming the key, beyond every count when the token is a common one.
    std::uint64_t score(std::uint32_t key)
    {
        std::uint32_t v = slot(key).value;
        return std::uint64_t { v & ~COMMON } + ((v & COMMON) ? (std::uint64_t { 1 } << 32) : 0);
    }

private:
    static constexpr std::uint32_t COMMON = 0x80000000u;

    Slot& slot(std::uint32_t key)
    {
        std::size_t mask = m_slots.size() - 1;
        std::size_t i = key & mask;
        while (m_slots[i].key != key && m_slots[i].key != 0)
            i = (i + 1) & mask;
        m_slots[i].key = key;
        return m_slots[i];
    }

    std::vector<Slot> m_slots;
};

// The hashes already seen, in an open-addressing table sized once: a
// node-based set allocates a node for each of the tens of thousands of
// generic selectors. 0 marks a free slot, so a hash of 0 is kept aside.
class SeenHashes {
public:
    explicit SeenHashes(std::size_t most) : m_slots(half_full_slots(most), 0) { }

    // Whether the hash is new.
    bool insert(std::uint64_t hash)
    {
        if (hash == 0)
            return !std::exchange(m_zero, true);
        std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            if (m_slots[i] == hash)
                return false;
            if (m_slots[i] == 0) {
                m_slots[i] = hash;
                return true;
            }
        }
    }

private:
    std::vector<std::uint64_t> m_slots;
    bool m_zero = false;
};

class Builder {
public:
    explicit Builder(const SetData& set) : m_set(set) {}

    void build(EngineData& out)
    {
        m_out = &out;
        build_network();
        build_cosmetic();
        out.reset_regexes();
    }

private:
    std::uint32_t add_string(std::string_view s)
    {
        auto off = static_cast<std::uint32_t>(m_out->strings.size());
        m_out->strings.append(s);
        return off;
    }

    std::uint32_t add_pattern(std::string_view s)
    {
        auto off = static_cast<std::uint32_t>(m_out->strings.size());
        for (std::size_t n = s.size();; n >>= 7) {
            m_out->strings += static_cast<char>((n & 0x7f) | (n >= 0x80 ? 0x80 : 0));
            if (n < 0x80)
                break;
        }
        m_out->strings.append(s);
        return off;
    }

    std::uint32_t add_domain_list(std::span<const std::string_view> include, std::span<const std::string_view> exclude)
    {
        if (include.empty() && exclude.empty())
            return FilterRecord::NO_DOMAINS;
        auto off = static_cast<std::uint32_t>(m_out->domains.size());
        m_out->domains.push_back(DomainList::header(include.size(), exclude.size()));
        add_domains(include, exclude);
        return off;
    }

    std::uint32_t add_domains(std::span<const std::string_view> include, std::span<const std::string_view> exclude)
    {
        auto off = static_cast<std::uint32_t>(m_out->domains.size());
        for (auto list : { include, exclude }) {
            std::size_t begin = m_out->domains.size();
            for (std::string_view d : list)
                m_out->domains.push_back(domain_hash(d));
            std::sort(m_out->domains.begin() + static_cast<std::ptrdiff_t>(begin), m_out->domains.end());
        }
        return off;
    }

    // A filter indexed by the rarest of its tokens, which are known once all
    // filters are: its entry, held in its place until then, and its tokens'
    // keys, kept in one list for all such filters.
    struct Pending {
        int index;
        std::uint32_t entry;
        std::uint32_t keys_begin;
        std::uint32_t keys_end;
    };

    // Sizes the output tables once: growing them copies and touches fresh memory again and again.
    void reserve_network()
    {
        m_out->strings.reserve(m_set.totals.strings);
        m_out->domains.reserve(m_set.totals.domains);
        m_out->filters.reserve(m_set.network.size());
        m_out->cosmetics.reserve(m_set.cosmetic.size() * 2);
        zub_base::memory::prefault(m_out->strings.data(), m_out->strings.capacity());
        zub_base::memory::prefault(m_out->domains.data(), m_out->domains.capacity() * sizeof(std::uint64_t));
        zub_base::memory::prefault(m_out->filters.data(), m_out->filters.capacity() * sizeof(FilterRecord));
        zub_base::memory::prefault(m_out->cosmetics.data(), m_out->cosmetics.capacity() * sizeof(CosmeticRecord));
        if (m_set.debug == DebugTexts::Keep)
            m_out->texts.reserve(m_set.network.size());
    }

    void build_network()
    {
        reserve_network();
        // Lists rarely cancel a filter: without one, nothing is looked up for each.
        std::unordered_set<std::uint64_t> cancelled;
        if (m_set.totals.badfilters > 0)
            for (const NetworkFilter& f : m_set.network)
                if (f.flags & BADFILTER)
                    cancelled.insert(f.identity);

        // Every filter's entries are put in its index in the order of the
        // filters, those of a filter indexed by a token with its key still to
        // be chosen: most are hosts, which need nothing more.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> entries[NETWORK_INDEX_COUNT];
        std::vector<std::uint32_t> unindexed[NETWORK_INDEX_COUNT];
        entries[BLOCKING].reserve(m_set.network.size());
        std::vector<Pending> pending;
        std::vector<std::uint32_t> keys;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> page_entries;
        std::vector<std::uint32_t> page_unindexed;
        std::vector<std::string_view> tokens;
        for (const NetworkFilter& f : m_set.network) {
            if ((f.flags & BADFILTER) || (!cancelled.empty() && cancelled.count(f.identity)))
                continue;
            if (f.include_domains().size() > UINT16_MAX || f.exclude_domains().size() > UINT16_MAX
                || f.pattern().size() > UINT16_MAX)
                continue;
            FilterRecord r {};
            r.flags = static_cast<std::uint16_t>(f.flags);
            r.types = f.types;
            // A host filter is matched by its host alone, which suffix hashes compare.
            std::uint64_t host = (f.flags & HOST_ONLY) ? domain_hash(f.host()) : 0;
            if (f.flags & HOST_ONLY) {
                r.pattern = static_cast<std::uint32_t>(m_out->domains.size());
                m_out->domains.push_back(host);
            } else {
                r.pattern = add_pattern(f.pattern());
            }
            r.domain_list = add_domain_list(f.include_domains(), f.exclude_domains());
            auto id = static_cast<std::uint32_t>(m_out->filters.size());
            m_out->filters.push_back(r);
            if (f.flags & REGEX)
                m_out->regex_filters.push_back(id);
            if (m_set.debug == DebugTexts::Keep)
                m_out->texts.push_back(f.text_index < m_set.texts.size() ? m_set.texts[f.text_index] : std::string());

            if (f.flags & (GENERICHIDE | ELEMHIDE | DOCUMENT))
                m_out->hiding_switches.push_back(id);
            if (f.flags & DOCUMENT) {
                if (f.flags & HOST_ONLY)
                    page_entries.emplace_back(host_key(host), id);
                else
                    page_unindexed.push_back(id);
            }
            if ((f.types & ALL_REQUEST_TYPES) == 0)
                continue;

            int index = (f.flags & EXCEPTION) ? EXCEPTIONS : (f.flags & IMPORTANT) ? IMPORTANT_BLOCKING : BLOCKING;
            auto& into = entries[index];
            if (r.flags & HOST_ONLY) {
                into.emplace_back(host_key(host), id);
                continue;
            }
            auto keys_begin = static_cast<std::uint32_t>(keys.size());
            if (f.flags & REGEX) {
                for (const std::string& t : regex_tokens(f.pattern()))
                    keys.push_back(token_key_of(t));
            } else {
                bool start = f.flags & (LEFT_ANCHOR | HOST_ANCHOR);
                pattern_tokens(f.pattern(), start, f.flags & RIGHT_ANCHOR, tokens);
                for (std::string_view t : tokens)
                    keys.push_back(token_key_of(t));
            }
            if (keys.size() > keys_begin) {
                pending.push_back(Pending { index, static_cast<std::uint32_t>(into.size()), keys_begin,
                                            static_cast<std::uint32_t>(keys.size()) });
                into.emplace_back(0, id);
            } else if (!f.include_domains().empty()) {
                // Every included domain, whose hashes the domain list just took, in whatever order.
                for (std::size_t i = 0; i < f.include_domains().size(); ++i)
                    into.emplace_back(page_domain_key(m_out->domains[r.domain_list + 1 + i]), id);
            } else {
                unindexed[index].push_back(id);
            }
        }

        // The rarest token is the best, a common one the last choice.
        KeyCounts frequency(keys.size());
        for (std::uint32_t key : keys)
            frequency.add(key);
        for (const Pending& p : pending) {
            // The rarest token: the fewer filters share a slot, the fewer a request looks at.
            std::size_t best = p.keys_begin;
            std::uint64_t best_score = frequency.score(keys[best]);
            for (std::size_t i = p.keys_begin + 1; i < p.keys_end; ++i)
                if (std::uint64_t score = frequency.score(keys[i]); score < best_score) {
                    best = i;
                    best_score = score;
                }
            entries[p.index][p.entry].first = keys[best];
        }
        for (int i = 0; i < NETWORK_INDEX_COUNT; ++i)
            m_out->network[i] = make_index(std::move(entries[i]), std::move(unindexed[i]), m_room);
        m_out->page_exceptions = make_index(std::move(page_entries), std::move(page_unindexed), m_room);
    }

    // The class or id that leads a generic selector, when one does and the
    // selector is not a list: every element it hides carries that name.
    static std::optional<std::pair<char, std::string_view>> leading_name(std::string_view selector)
    {
        if (selector.size() < 2 || (selector[0] != '.' && selector[0] != '#'))
            return std::nullopt;
        std::size_t n = 1;
        auto is_name_char = [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
                || static_cast<unsigned char>(c) >= 0x80;
        };
        while (n < selector.size() && is_name_char(selector[n]))
            ++n;
        if (n == 1)
            return std::nullopt;
        if (n < selector.size()) {
            char next = selector[n];
            // An escape would change the name; a list could hide elements without it.
            if (next == '\\' || selector.find(',') != std::string_view::npos)
                return std::nullopt;
            if (next != ' ' && next != '>' && next != '+' && next != '~' && next != '[' && next != ':' && next != '.'
                && next != '#')
                return std::nullopt;
        }
        return std::make_pair(selector[0], selector.substr(1, n - 1));
    }

    void build_cosmetic()
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> hide, except, classes, ids;
        SeenHashes seen_generic(m_set.cosmetic.size());
        auto add_record = [&](std::string_view selector, std::span<const std::string_view> include,
                              std::span<const std::string_view> exclude) {
            CosmeticRecord r {};
            r.selector_off = add_string(selector);
            r.selector_len = static_cast<std::uint32_t>(selector.size());
            r.include_count = static_cast<std::uint16_t>(include.size());
            r.exclude_count = static_cast<std::uint16_t>(exclude.size());
            r.domains_off = add_domains(include, exclude);
            m_out->cosmetics.push_back(r);
            return static_cast<std::uint32_t>(m_out->cosmetics.size() - 1);
        };
        constexpr std::span<const std::string_view> NONE;
        // The record's first `count` domains by their host keys, from the hashes it was just given.
        auto file_under_domains
            = [&](std::vector<std::pair<std::uint32_t, std::uint32_t>>& into, std::uint32_t id, std::size_t count) {
                  const std::uint64_t* hashes = m_out->domains.data() + m_out->cosmetics[id].domains_off;
                  for (std::size_t i = 0; i < count; ++i)
                      into.emplace_back(host_key(hashes[i]), id);
              };

        for (const CosmeticFilter& f : m_set.cosmetic) {
            if (f.include_domains().size() > UINT16_MAX || f.exclude_domains().size() > UINT16_MAX)
                continue;
            if (f.exception) {
                if (!f.include_domains().empty()) {
                    std::uint32_t id = add_record(f.selector(), f.include_domains(), f.exclude_domains());
                    file_under_domains(except, id, f.include_domains().size());
                } else if (f.exclude_domains().empty()) {
                    std::uint64_t h = domain_hash(f.selector());
                    if (seen_generic.insert(h ^ 1)) {
                        m_out->generic_exceptions.push_back(add_record(f.selector(), NONE, NONE));
                        m_out->generic_exception_hashes.push_back(h);
                    }
                }
                // An exception everywhere but some sites is left out: nothing it could lift is site-bound.
                continue;
            }
            if (!f.include_domains().empty()) {
                std::uint32_t id = add_record(f.selector(), f.include_domains(), f.exclude_domains());
                file_under_domains(hide, id, f.include_domains().size());
                continue;
            }
            // Generic, perhaps with sites where it must not apply: those become exceptions there.
            if (!f.exclude_domains().empty()) {
                std::uint32_t id = add_record(f.selector(), f.exclude_domains(), NONE);
                file_under_domains(except, id, f.exclude_domains().size());
            }
            if (!seen_generic.insert(domain_hash(f.selector())))
                continue;
            std::uint32_t id = add_record(f.selector(), NONE, NONE);
            if (auto name = leading_name(f.selector()))
                (name->first == '.' ? classes : ids).emplace_back(host_key(domain_hash(name->second)), id);
            else
                m_out->generic_other.push_back(id);
        }
        std::sort(m_out->generic_exception_hashes.begin(), m_out->generic_exception_hashes.end());
        m_out->specific_hide = make_index(std::move(hide), {}, m_room);
        m_out->specific_exceptions = make_index(std::move(except), {}, m_room);
        m_out->generic_classes = make_index(std::move(classes), {}, m_room);
        m_out->generic_ids = make_index(std::move(ids), {}, m_room);
    }

    const SetData& m_set;
    EngineData* m_out = nullptr;
    std::vector<Entry> m_room; // for sorting the entries of each index in turn
};

} // namespace

void build_engine(const SetData& set, EngineData& out)
{
    Builder(set).build(out);
}

} // namespace velto_filters::detail
