#pragma once

// A filter set collects the filters of one or more lists before an engine is
// built from it or it is converted to WebKit content-blocker rules.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velto_filters {

enum class ListFormat : std::uint8_t {
    Standard, // the Adblock Plus filter syntax
    Hosts,    // a hosts file: every named host is blocked
};

enum class DebugTexts : std::uint8_t { Drop, Keep };

// What one parse did with the lines of a list.
struct ParseStats {
    std::size_t network = 0;     // request filters added
    std::size_t cosmetic = 0;    // element-hiding filters added
    std::size_t comments = 0;    // comments, headers and empty lines
    std::size_t unsupported = 0; // understood, but asking for something the engine does not do: left out
    std::size_t invalid = 0;     // not understood: skipped
    std::size_t unsafe = 0;      // selectors refused because they could escape their rule

    ParseStats& operator+=(const ParseStats& other);
};

namespace detail {
struct SetData;
}

class FilterSet {
public:
    // With DebugTexts::Keep the original text of every filter is kept, so that
    // checks and conversions can name the filters they used.
    explicit FilterSet(DebugTexts debug = DebugTexts::Drop);
    ~FilterSet();
    FilterSet(FilterSet&&) noexcept;
    FilterSet& operator=(FilterSet&&) noexcept;

    // Never fails: a line that cannot be used is counted and skipped.
    ParseStats add_list(std::string_view text, ListFormat format);
    // One line of the standard syntax; answers the counts of that line.
    ParseStats add_filter(std::string_view line);

    bool debug() const;
    std::size_t network_count() const;
    std::size_t cosmetic_count() const;

    const detail::SetData& data() const { return *m_data; }

private:
    std::unique_ptr<detail::SetData> m_data;
};

} // namespace velto_filters
