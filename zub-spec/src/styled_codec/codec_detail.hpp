#pragma once

// Pieces the three styled-text codecs share.

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include <zub_base/saturate.hpp>
#include <zub_spec/styled.hpp>
#include <zub_spec/styled_codec.hpp>

namespace zub_spec::codec {

// The style of a paragraph as the writers see it: the first paragraph run
// that starts at or before it and reaches past its content.
ParagraphStyle paragraph_style_for(const StyledText& text, std::size_t start, std::size_t content_end);

// The paragraph's end without its final line feed.
inline std::size_t content_end_of(std::string_view text, const TextRange& bounds)
{
    return bounds.end > bounds.start && text[bounds.end - 1] == '\n' ? bounds.end - 1 : bounds.end;
}

// What every reader ends with: one final line feed dropped, touching runs
// of one style merged and plain ones dropped, everything clamped.
StyledText finish_reading(StyledText text, const TextFontKind& base);

inline bool is_bold(const TextFont& font) { return font.weight && *font.weight >= FontWeight::Semibold; }

inline std::int64_t round_half_away(double value) { return zub_base::saturating_cast<std::int64_t>(std::round(value)); }

// The segments of a text clipped to [start, end), empty pieces left out.
std::vector<StyledSegment> segments_in(const std::vector<StyledSegment>& all, std::size_t start, std::size_t end);

// A stack of levels that keeps at most MAX_STYLE_DEPTH entries: deeper pushes
// are counted and replace nothing, and their pops only uncount them.
template <class T>
class BoundedStack {
public:
    explicit BoundedStack(T first) { m_items.push_back(std::move(first)); }
    void push(T value)
    {
        if (m_items.size() >= MAX_STYLE_DEPTH) {
            m_items.back() = std::move(value);
            ++m_overflow;
            return;
        }
        m_items.push_back(std::move(value));
    }
    // Pops while more than `keep` levels are held.
    void pop_above(std::size_t keep)
    {
        if (m_overflow > 0) {
            --m_overflow;
            return;
        }
        if (m_items.size() > keep)
            m_items.pop_back();
    }
    std::size_t depth() const { return m_items.size() + m_overflow; }
    bool empty() const { return m_items.empty(); }
    T& top() { return m_items.back(); }
    const T& top() const { return m_items.back(); }

private:
    std::vector<T> m_items;
    std::size_t m_overflow = 0;
};

} // namespace zub_spec::codec
