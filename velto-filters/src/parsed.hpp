#pragma once

// Filters as the parser leaves them, before an engine packs them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <velto_filters/filter_set.hpp>
#include <zub_base/memory.hpp>

namespace velto_filters::detail {

enum NetworkFlag : std::uint32_t {
    EXCEPTION = 1u << 0,
    IMPORTANT = 1u << 1,
    MATCH_CASE = 1u << 2,
    THIRD_PARTY = 1u << 3,   // only third-party requests
    FIRST_PARTY = 1u << 4,   // only first-party requests
    LEFT_ANCHOR = 1u << 5,   // "|" at the start
    RIGHT_ANCHOR = 1u << 6,  // "|" at the end
    HOST_ANCHOR = 1u << 7,   // "||"
    REGEX = 1u << 8,         // "/.../"
    HOST_ONLY = 1u << 9,     // "||host^" and nothing more: matched by host suffix
    GENERICHIDE = 1u << 10,  // exception switching generic hiding off
    ELEMHIDE = 1u << 11,     // exception switching all hiding off
    BADFILTER = 1u << 12,    // cancels the filter with the same text
    DOCUMENT = 1u << 13,     // exception naming "document": every load of a page it matches is allowed
};

inline constexpr std::uint16_t ALL_REQUEST_TYPES = 0x0fff; // every type a request can have
inline constexpr std::uint16_t ALL_TYPES = 0x3fff;

// The texts and domain lists of a set's filters, copied into large blocks
// that never move: a filter holds views into them, and a set frees a few
// blocks where it would free a string or two for every filter.
class TextArena {
public:
    std::string_view copy(std::string_view text)
    {
        if (text.empty())
            return {};
        auto* at = static_cast<char*>(allocate(text.size(), 1));
        std::memcpy(at, text.data(), text.size());
        return { at, text.size() };
    }

    // The two lists one after the other.
    const std::string_view* copy(std::span<const std::string_view> first, std::span<const std::string_view> second)
    {
        if (first.empty() && second.empty())
            return nullptr;
        auto* at = static_cast<std::string_view*>(
            allocate(first.size_bytes() + second.size_bytes(), alignof(std::string_view)));
        std::uninitialized_copy(second.begin(), second.end(), std::uninitialized_copy(first.begin(), first.end(), at));
        return at;
    }

private:
    // Called for every text of a list: the common case stays inline.
    void* allocate(std::size_t bytes, std::size_t alignment)
    {
        std::size_t pad = (alignment - reinterpret_cast<std::uintptr_t>(m_next) % alignment) % alignment;
        if (pad + bytes > m_left)
            return allocate_from_new_block(bytes);
        std::byte* at = m_next + pad;
        m_next = at + bytes;
        m_left -= pad + bytes;
        return at;
    }
    void* allocate_from_new_block(std::size_t bytes);

    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    std::byte* m_next = nullptr;
    std::size_t m_left = 0;
};

// A filter's domain lists, the included domains then the excluded ones, in
// one run of the set's TextArena.
struct FilterDomains {
    const std::string_view* domains = nullptr;
    std::uint32_t include_count = 0;
    std::uint32_t exclude_count = 0;

    // Each sorted, in lower case; "name.*" for any public suffix.
    std::span<const std::string_view> include_domains() const { return { domains, include_count }; }
    std::span<const std::string_view> exclude_domains() const { return { domains + include_count, exclude_count }; }
    bool has_domains() const { return include_count + exclude_count > 0; }
    void set_domains(TextArena& arena, std::span<const std::string_view> include,
                     std::span<const std::string_view> exclude)
    {
        domains = arena.copy(include, exclude);
        include_count = static_cast<std::uint32_t>(include.size());
        exclude_count = static_cast<std::uint32_t>(exclude.size());
    }
};

// Texts point into the set's TextArena. A filter keeps pointers and counts
// where views and spans would take half as much again: a set holds a
// hundred thousand filters, written once and read again by the build.
struct NetworkFilter : FilterDomains {
    std::uint64_t identity = 0; // hash of the text without "badfilter", for cancelling
    const char* pattern_text = nullptr;
    std::uint32_t pattern_size = 0;
    std::uint32_t text_index = UINT32_MAX; // into SetData::texts when debug texts are kept
    std::uint32_t flags = 0;
    std::uint16_t types = ALL_TYPES;

    // Lower-cased unless MATCH_CASE (HOST_ONLY: always); without anchors; the regex body for REGEX.
    std::string_view pattern() const { return { pattern_text, pattern_size }; }
    void set_pattern(std::string_view p)
    {
        pattern_text = p.data();
        pattern_size = static_cast<std::uint32_t>(p.size());
    }
    // HOST_ONLY: the host name, the pattern before its final "^".
    std::string_view host() const { return pattern().substr(0, pattern_size - 1); }
};
static_assert(sizeof(NetworkFilter) <= 48);

struct CosmeticFilter : FilterDomains {
    const char* selector_text = nullptr;
    std::uint32_t selector_size = 0;
    std::uint32_t text_index = UINT32_MAX;
    bool exception = false;

    std::string_view selector() const { return { selector_text, selector_size }; }
    void set_selector(std::string_view s)
    {
        selector_text = s.data();
        selector_size = static_cast<std::uint32_t>(s.size());
    }
};
static_assert(sizeof(CosmeticFilter) <= 40);

struct SetData {
    DebugTexts debug = DebugTexts::Drop;
    std::vector<NetworkFilter> network; // added through add() alone, which keeps the totals
    std::vector<CosmeticFilter> cosmetic;
    std::vector<std::string> texts;
    TextArena arena;

    // What an engine's tables take, summed as filters are added, so that a
    // build sizes them without a pass over every filter for it.
    struct Totals {
        std::size_t strings = 0; // bytes of patterns (each with room for its length) and of selectors
        std::size_t domains = 0; // words of host hashes and domain lists
        std::size_t badfilters = 0;
    } totals;

    void add(const NetworkFilter& filter)
    {
        if (filter.flags & HOST_ONLY)
            ++totals.domains;
        else
            totals.strings += filter.pattern_size + 3;
        if (filter.has_domains())
            totals.domains += 1 + filter.include_count + filter.exclude_count;
        totals.badfilters += (filter.flags & BADFILTER) ? 1 : 0;
        zub_base::memory::make_room(network);
        network.push_back(filter);
    }
    void add(const CosmeticFilter& filter)
    {
        totals.strings += filter.selector_size;
        totals.domains += 2 * (filter.include_count + filter.exclude_count);
        zub_base::memory::make_room(cosmetic);
        cosmetic.push_back(filter);
    }

    // What the parse of one line works in, kept from line to line so that it
    // allocates only while the buffers grow; each line starts them afresh.
    struct Scratch {
        std::string pattern;
        std::string domain;
        std::vector<std::string_view> include_domains;
        std::vector<std::string_view> exclude_domains;
        std::vector<std::string_view> options;
    } scratch;
};

// Parses one trimmed line of the standard syntax into `data`.
void parse_line(SetData& data, std::string_view line, ParseStats& stats);
void parse_hosts_line(SetData& data, std::string_view line, ParseStats& stats);

// Whether a selector from a list may be put into a style sheet as it is.
bool is_safe_selector(std::string_view selector);

} // namespace velto_filters::detail
