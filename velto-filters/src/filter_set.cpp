#include <velto_filters/filter_set.hpp>

#include "parsed.hpp"

namespace velto_filters {

namespace detail {

namespace {

// Large enough that a list takes a few dozen blocks; a text longer than a
// quarter of one gets a block of its own, so little is left unused at a block's end.
constexpr std::size_t ARENA_BLOCK = 64 * 1024;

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
    // Found with memchr, which passes over the bytes between newlines many at a time: a list is megabytes.
    std::size_t lines = 1;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
        ++lines;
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
