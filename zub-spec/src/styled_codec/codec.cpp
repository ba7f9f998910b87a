#include "codec_detail.hpp"

#include <algorithm>

#include "../detail.hpp"

namespace zub_spec {

namespace codec {

ParagraphStyle paragraph_style_for(const StyledText& text, std::size_t start, std::size_t content_end)
{
    const std::size_t reach = std::max(content_end, start + 1);
    for (const auto& run : text.paragraphs)
        if (run.start <= start && run.end >= reach)
            return run.style();
    return {};
}

StyledText finish_reading(StyledText text, const TextFontKind& base)
{
    if (!text.text.empty() && text.text.back() == '\n')
        text.text.pop_back();
    text.runs = coalesce_runs(std::move(text.runs), base);
    text.clamp();
    return text;
}

std::vector<StyledSegment> segments_in(const std::vector<StyledSegment>& all, std::size_t start, std::size_t end)
{
    std::vector<StyledSegment> out;
    for (const auto& piece : all) {
        const std::size_t from = std::max(piece.start, start);
        const std::size_t to = std::min(piece.end, end);
        if (from < to)
            out.push_back({ from, to, piece.style });
    }
    return out;
}

} // namespace codec

namespace {
BaseFont base_of(const TextFontKind& kind) { return BaseFont { kind, 16.0 }; }
} // namespace

StyledText StyledText::html(std::string_view source, const TextFontKind& base) { return html_to_styled(source, base_of(base)); }
StyledText StyledText::rtf(std::string_view source, const TextFontKind& base) { return rtf_to_styled(source, base_of(base)); }
StyledText StyledText::markdown(std::string_view source, const TextFontKind& base) { return markdown_to_styled(source, base_of(base)); }
std::string StyledText::to_html(const TextFontKind& base) const { return styled_to_html(*this, base_of(base)); }
std::string StyledText::to_rtf(const TextFontKind& base) const { return styled_to_rtf(*this, base_of(base)); }
std::string StyledText::to_markdown(const TextFontKind& base) const { return styled_to_markdown(*this, base_of(base)); }

} // namespace zub_spec
