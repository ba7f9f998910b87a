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

    std::span<const std::string_view> copy(std::span<const std::string_view> views)
    {
        if (views.empty())
            return {};
        auto* at = static_cast<std::string_view*>(allocate(views.size_bytes(), alignof(std::string_view)));
        std::uninitialized_copy(views.begin(), views.end(), at);
        return { at, views.size() };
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

// Texts and domain lists point into the set's TextArena.
struct NetworkFilter {
    std::uint32_t flags = 0;
    std::uint16_t types = ALL_TYPES;
    std::string_view
        pattern; // lower-cased unless MATCH_CASE (HOST_ONLY: always); without anchors; the regex body for REGEX
    std::span<const std::string_view> include_domains; // sorted, lower case; "name.*" for any public suffix
    std::span<const std::string_view> exclude_domains;
    std::uint64_t identity = 0; // hash of the text without "badfilter", for cancelling
    std::uint32_t text_index = UINT32_MAX; // into SetData::texts when debug texts are kept

    // HOST_ONLY: the host name, the pattern before its final "^".
    std::string_view host() const { return pattern.substr(0, pattern.size() - 1); }
};

struct CosmeticFilter {
    bool exception = false;
    std::string_view selector;
    std::span<const std::string_view> include_domains;
    std::span<const std::string_view> exclude_domains;
    std::uint32_t text_index = UINT32_MAX;
};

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
            totals.strings += filter.pattern.size() + 3;
        if (!filter.include_domains.empty() || !filter.exclude_domains.empty())
            totals.domains += 1 + filter.include_domains.size() + filter.exclude_domains.size();
        totals.badfilters += (filter.flags & BADFILTER) ? 1 : 0;
        zub_base::memory::make_room(network);
        network.push_back(filter);
    }
    void add(const CosmeticFilter& filter)
    {
        totals.strings += filter.selector.size();
        totals.domains += 2 * (filter.include_domains.size() + filter.exclude_domains.size());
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
