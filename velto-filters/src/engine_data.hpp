#pragma once

// The packed tables of an engine. Every table is a vector of trivially
// copyable records, so the serialised form is the tables' bytes and loading
// is a copy followed by one pass that checks every offset.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace velto_filters::detail {

struct FilterRecord {
    std::uint32_t flags;
    std::uint16_t types;
    std::uint16_t include_count;
    std::uint32_t pattern_off;
    std::uint32_t pattern_len;
    std::uint32_t host_off;      // HOST_ONLY: the host; REGEX: the regex slot
    std::uint16_t host_len;
    std::uint16_t exclude_count;
    std::uint32_t domains_off;   // into EngineData::domains: includes, then excludes, each sorted
    std::uint32_t text;          // into EngineData::texts, or UINT32_MAX
};
static_assert(sizeof(FilterRecord) == 32);

struct CosmeticRecord {
    std::uint32_t selector_off;
    std::uint32_t selector_len;
    std::uint32_t domains_off;
    std::uint16_t include_count;
    std::uint16_t exclude_count;
};
static_assert(sizeof(CosmeticRecord) == 16);

struct Slot {
    std::uint32_t key;   // 0: empty
    std::uint32_t begin; // into Index::ids
    std::uint32_t count;
};

// An open-addressing table from key to a run of record numbers, plus the
// records that no key finds (checked every time).
struct Index {
    std::vector<Slot> slots; // a power of two in size, or empty
    std::vector<std::uint32_t> ids;
    std::vector<std::uint32_t> unindexed;

    const Slot* find(std::uint32_t key) const
    {
        if (slots.empty())
            return nullptr;
        std::size_t mask = slots.size() - 1;
        for (std::size_t i = key & mask;; i = (i + 1) & mask) {
            const Slot& s = slots[i];
            if (s.key == key)
                return &s;
            if (s.key == 0)
                return nullptr;
        }
    }
};

// Compiled on first use, once, whatever thread asks first.
struct RegexSlot {
    std::once_flag once;
    std::unique_ptr<std::regex> regex; // none when it did not compile
};

enum NetworkIndex { BLOCKING = 0, IMPORTANT_BLOCKING = 1, EXCEPTIONS = 2, NETWORK_INDEX_COUNT = 3 };

struct EngineData {
    std::string strings;
    std::vector<std::uint64_t> domains;
    std::vector<FilterRecord> filters;
    Index network[NETWORK_INDEX_COUNT];
    std::vector<std::uint32_t> hiding_switches; // exceptions with generichide or elemhide
    std::uint32_t regex_count = 0;

    std::vector<CosmeticRecord> cosmetics;
    Index specific_hide;      // by host key of each domain
    Index specific_exceptions;
    Index generic_classes;    // by host key of the class name
    Index generic_ids;
    std::vector<std::uint32_t> generic_other;      // generic selectors not led by a class or id
    std::vector<std::uint32_t> generic_exceptions; // "#@#" selectors without domains
    std::vector<std::uint64_t> generic_exception_hashes; // sorted

    std::vector<std::string> texts; // kept only for a set with debug texts

    std::unique_ptr<RegexSlot[]> regexes;

    std::string_view string_at(std::uint32_t off, std::uint32_t len) const
    {
        return std::string_view(strings).substr(off, len);
    }
    std::string_view pattern(const FilterRecord& f) const { return string_at(f.pattern_off, f.pattern_len); }
    std::string_view selector(const CosmeticRecord& c) const { return string_at(c.selector_off, c.selector_len); }

    void reset_regexes() { regexes = regex_count ? std::make_unique<RegexSlot[]>(regex_count) : nullptr; }
};

// Builds the index over (key, record) pairs.
Index make_index(std::vector<std::pair<std::uint32_t, std::uint32_t>> entries, std::vector<std::uint32_t> unindexed);

} // namespace velto_filters::detail
