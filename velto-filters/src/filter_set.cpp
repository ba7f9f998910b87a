#include <velto_filters/filter_set.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "parsed.hpp"

namespace velto_filters {

namespace detail {

namespace {

// Large enough that a list takes a few dozen blocks; a text longer than a
// quarter of one gets a block of its own, so little is left unused at a block's end.
constexpr std::size_t ARENA_BLOCK = 64 * 1024;

// The newlines of a text, counted eight bytes at a time: a search for each
// costs a call for every line of a list. Each byte of `sums` counts the
// newlines at its place over up to 255 words.
std::size_t count_newlines(std::string_view text)
{
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t LOWS = 0x7f7f7f7f7f7f7f7fULL;
    constexpr std::uint64_t BYTE_PAIRS = 0x00ff00ff00ff00ffULL;
    std::size_t count = 0;
    std::size_t i = 0;
    while (text.size() - i >= 8) {
        std::size_t end = i + std::min<std::size_t>((text.size() - i) / 8, 255) * 8;
        std::uint64_t sums = 0;
        for (; i < end; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            std::uint64_t x = word ^ (ONES * static_cast<unsigned char>('\n'));
            // 0x80 in just the bytes that are zero: no carry crosses a byte.
            std::uint64_t zero = ~(((x & LOWS) + LOWS) | x | LOWS);
            sums += zero >> 7;
        }
        std::uint64_t pairs = (sums & BYTE_PAIRS) + ((sums >> 8) & BYTE_PAIRS);
        count += static_cast<std::size_t>((pairs * 0x0001000100010001ULL) >> 48);
    }
    for (; i < text.size(); ++i)
        count += text[i] == '\n';
    return count;
}

} // namespace

void* TextArena::allocate_from_new_block(std::size_t bytes)
{
    // Fresh blocks come from new[], aligned for any of the types kept here.
    if (bytes > ARENA_BLOCK / 4) {
        m_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
        return m_blocks.back().get();
    }
    m_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(ARENA_BLOCK));
    m_next = m_blocks.back().get() + bytes;
    m_left = ARENA_BLOCK - bytes;
    return m_blocks.back().get();
}

} // namespace detail

ParseStats& ParseStats::operator+=(const ParseStats& other)
{
    network += other.network;
    cosmetic += other.cosmetic;
    comments += other.comments;
    unsupported += other.unsupported;
    invalid += other.invalid;
    unsafe += other.unsafe;
    return *this;
}

FilterSet::FilterSet(DebugTexts debug) : m_data(std::make_unique<detail::SetData>())
{
    m_data->debug = debug;
}

FilterSet::~FilterSet() = default;
FilterSet::FilterSet(FilterSet&&) noexcept = default;
FilterSet& FilterSet::operator=(FilterSet&&) noexcept = default;

ParseStats FilterSet::add_list(std::string_view text, ListFormat format)
{
    ParseStats stats;
    // One filter a line at most: growing the tables once spares moving every filter again and again.
    std::size_t lines = 1 + detail::count_newlines(text);
    if (format == ListFormat::Hosts)
        m_data->network.reserve(m_data->network.size() + lines);
    else {
        m_data->network.reserve(m_data->network.size() + lines);
        m_data->cosmetic.reserve(m_data->cosmetic.size() + lines / 2);
    }
    // A byte-order mark may open the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (format == ListFormat::Hosts)
            detail::parse_hosts_line(*m_data, line, stats);
        else
            detail::parse_line(*m_data, line, stats);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return stats;
}

ParseStats FilterSet::add_filter(std::string_view line)
{
    ParseStats stats;
    detail::parse_line(*m_data, line, stats);
    return stats;
}

bool FilterSet::debug() const { return m_data->debug == DebugTexts::Keep; }
std::size_t FilterSet::network_count() const { return m_data->network.size(); }
std::size_t FilterSet::cosmetic_count() const { return m_data->cosmetic.size(); }

} // namespace velto_filters
