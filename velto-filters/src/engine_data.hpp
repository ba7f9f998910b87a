#pragma once

// The packed tables of an engine. Every table is a vector of trivially
// copyable records, so the serialised form is the tables' bytes and loading
// is a copy followed by one pass that checks every offset.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

namespace velto_filters::detail {

// Most filters are "||host^" filters without options worth a field, so a
// record is small: the host is kept as its hash, the pattern text behind a
// length prefix, and the rare domain lists out of line.
struct FilterRecord {
    static constexpr std::uint32_t NO_DOMAINS = UINT32_MAX;

    std::uint16_t flags;
    std::uint16_t types;
    std::uint32_t pattern; // HOST_ONLY: where the host's hash is in `domains`; else where the pattern is in `strings`
    std::uint32_t domain_list; // NO_DOMAINS, or where its header is in `domains` (see DomainList)
};
static_assert(sizeof(FilterRecord) == 12);

// A filter's domain list in EngineData::domains: a header word holding the
// two counts, then the included hashes, then the excluded ones, each sorted.
struct DomainList {
    std::uint16_t include_count = 0;
    std::uint16_t exclude_count = 0;

    static std::uint64_t header(std::size_t include, std::size_t exclude) { return (std::uint64_t { include } << 32) | exclude; }
    static DomainList of_header(std::uint64_t header)
    {
        return { static_cast<std::uint16_t>(header >> 32), static_cast<std::uint16_t>(header) };
    }
};

struct CosmeticRecord {
    std::uint32_t selector_off;
    std::uint32_t selector_len;
    std::uint32_t domains_off;
    std::uint16_t include_count;
    std::uint16_t exclude_count;
};
static_assert(sizeof(CosmeticRecord) == 16);

// An open-addressing table from key to the records filed under it, with a
// bit set in front that answers most misses without touching the table,
// plus the records that no key finds (looked at every time).
struct Slot {
    std::uint32_t key;   // 0 marks a free slot
    std::uint32_t value; // SINGLE | record, or where the run starts in Index::runs
};

struct Index {
    static constexpr std::uint32_t SINGLE = 0x80000000u; // the value is the one record itself

    std::vector<Slot> slots;            // a power of two in size, or empty
    std::vector<std::uint32_t> runs;    // count, then that many records; one run after another
    std::vector<std::uint64_t> present; // one bit per low bits of a key; a power of two in size
    std::vector<std::uint32_t> unindexed;

    const std::uint64_t* present_word(std::uint32_t key) const { return &present[(key >> 6) & (present.size() - 1)]; }
    bool may_hold(std::uint32_t key) const { return (*present_word(key) >> (key & 63)) & 1; }
    const Slot* home_slot(std::uint32_t key) const { return &slots[key & (slots.size() - 1)]; }

    // Calls `f(record)` for each record under the key until it answers true.
    template <class F>
    bool each(std::uint32_t key, F&& f) const
    {
        if (slots.empty() || !may_hold(key))
            return false;
        return each_in_table(key, f);
    }

    // The same, past the bit set.
    template <class F>
    bool each_in_table(std::uint32_t key, F&& f) const
    {
        std::size_t mask = slots.size() - 1;
        for (std::size_t i = key & mask;; i = (i + 1) & mask) {
            std::uint32_t k = slots[i].key;
            if (k == key) {
                std::uint32_t v = slots[i].value;
                if (v & SINGLE)
                    return f(v & ~SINGLE);
                std::uint32_t n = runs[v];
                for (std::uint32_t j = 0; j < n; ++j)
                    if (f(runs[v + 1 + j]))
                        return true;
                return false;
            }
            if (k == 0)
                return false;
        }
    }

    std::size_t bytes() const
    {
        return slots.capacity() * sizeof(Slot) + (runs.capacity() + unindexed.capacity()) * sizeof(std::uint32_t)
            + present.capacity() * sizeof(std::uint64_t);
    }
};

// Compiled on first use, once, whatever thread asks first.
struct RegexSlot {
    std::once_flag once;
    std::unique_ptr<re2::RE2> regex; // none when it did not compile
};

enum NetworkIndex { BLOCKING = 0, IMPORTANT_BLOCKING = 1, EXCEPTIONS = 2, NETWORK_INDEX_COUNT = 3 };

struct EngineData {
    std::string strings;
    std::vector<std::uint64_t> domains;
    std::vector<FilterRecord> filters;
    Index network[NETWORK_INDEX_COUNT];
    Index page_exceptions;                      // "document" exceptions, by host key of a "||host^" filter
    std::vector<std::uint32_t> hiding_switches; // exceptions with generichide or elemhide
    std::vector<std::uint32_t> regex_filters;   // ascending; a filter's place here is its regex slot

    std::vector<CosmeticRecord> cosmetics;
    Index specific_hide;      // by host key of each domain
    Index specific_exceptions;
    Index generic_classes;    // by host key of the class name
    Index generic_ids;
    std::vector<std::uint32_t> generic_other;      // generic selectors not led by a class or id
    std::vector<std::uint32_t> generic_exceptions; // "#@#" selectors without domains
    std::vector<std::uint64_t> generic_exception_hashes; // sorted

    std::vector<std::string> texts; // one per filter, kept only for a set with debug texts

    std::unique_ptr<RegexSlot[]> regexes;

    std::string_view string_at(std::uint32_t off, std::uint32_t len) const
    {
        return std::string_view(strings).substr(off, len);
    }
    // A pattern's length is written before it, seven bits to a byte, low bits first.
    std::string_view pattern(const FilterRecord& f) const
    {
        std::size_t at = f.pattern;
        std::size_t length = 0;
        for (unsigned shift = 0;; shift += 7) {
            auto byte = static_cast<unsigned char>(strings[at++]);
            length |= std::size_t { byte & 0x7fu } << shift;
            if (!(byte & 0x80))
                break;
        }
        return std::string_view(strings).substr(at, length);
    }
    std::uint64_t host_hash(const FilterRecord& f) const { return domains[f.pattern]; }
    DomainList domain_list(const FilterRecord& f) const
    {
        return f.domain_list == FilterRecord::NO_DOMAINS ? DomainList {} : DomainList::of_header(domains[f.domain_list]);
    }
    std::string_view selector(const CosmeticRecord& c) const { return string_at(c.selector_off, c.selector_len); }

    void reset_regexes()
    {
        regexes = regex_filters.empty() ? nullptr : std::make_unique<RegexSlot[]>(regex_filters.size());
    }
};

// Builds the index over (key, record) pairs; `room` is a buffer it may use,
// which a build keeps from index to index.
Index make_index(std::vector<std::pair<std::uint32_t, std::uint32_t>> entries, std::vector<std::uint32_t> unindexed,
                 std::vector<std::pair<std::uint32_t, std::uint32_t>>& room);

} // namespace velto_filters::detail
