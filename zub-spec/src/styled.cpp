#include <zub_spec/styled.hpp>

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include <zub_base/saturate.hpp>
#include <zub_base/utf8.hpp>

namespace zub_spec {

RunStyle RunStyle::default_for(TextFontKind kind)
{
    RunStyle style;
    style.font.kind = std::move(kind);
    return style;
}

TextRun TextRun::make(std::size_t start, std::size_t end, RunStyle style)
{
    return { start, end, std::move(style.color), std::move(style.background), std::move(style.font),
        std::move(style.link), style.strikethrough, style.underline };
}

RunStyle TextRun::style() const
{
    return { color, background, font, link, strikethrough, underline };
}

ParagraphRun ParagraphRun::make(std::size_t start, std::size_t end, const ParagraphStyle& style)
{
    return { start, end, style.list, style.indent, style.space_before, style.space_after, style.align, style.level };
}

ParagraphStyle ParagraphRun::style() const
{
    return { list, indent, space_before, space_after, align, level };
}

namespace {

bool splits_character(std::string_view text, std::size_t x)
{
    return x > 0 && x < text.size() && !zub_base::utf8::is_char_boundary(text, x);
}

struct RunMessages {
    std::string_view overlap;
    std::string_view too_long;
    std::string_view inverted;
    std::string_view splits;
};

constexpr RunMessages TEXT_RUN_MESSAGES {
    "run {} starts at {} but the previous run ends at {} \u2014 runs must be ascending and non-overlapping",
    "run {} ends at {} but the text is {} bytes",
    "run {} has an inverted range {}..{}",
    "run {} range {}..{} splits a multi-byte character",
};

constexpr RunMessages PARAGRAPH_MESSAGES {
    "paragraph {} starts at {} but the previous ends at {} \u2014 paragraph runs must be ascending and non-overlapping",
    "paragraph {} ends at {} but the text is {} bytes",
    "paragraph {} has an inverted range {}..{}",
    "paragraph {}'s range {}..{} splits a multi-byte character",
};

template <class Run>
zub_base::Result<void, std::string> check_runs(std::string_view text, const std::vector<Run>& runs,
    const RunMessages& messages)
{
    std::size_t previous_end = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& run = runs[i];
        if (run.start < previous_end)
            return zub_base::Err { fmt::format(fmt::runtime(messages.overlap), i, run.start, previous_end) };
        previous_end = run.end;
        if (run.end > text.size())
            return zub_base::Err { fmt::format(fmt::runtime(messages.too_long), i, run.end, text.size()) };
        if (run.start > run.end)
            return zub_base::Err { fmt::format(fmt::runtime(messages.inverted), i, run.start, run.end) };
        if (splits_character(text, run.start) || splits_character(text, run.end))
            return zub_base::Err { fmt::format(fmt::runtime(messages.splits), i, run.start, run.end) };
    }
    return {};
}

template <class Run>
void clamp_runs(std::string_view text, std::vector<Run>& runs)
{
    const auto limit = [&](std::size_t x) {
        x = std::min(x, text.size());
        while (x > 0 && !zub_base::utf8::is_char_boundary(text, x))
            --x;
        return x;
    };
    for (auto& run : runs) {
        run.start = limit(run.start);
        run.end = limit(run.end);
    }
    std::erase_if(runs, [](const Run& run) { return run.start >= run.end; });
}

template <class Run>
void reflow_runs(std::vector<Run>& runs, std::size_t at, std::size_t removed, std::size_t inserted)
{
    // Differences rather than sums, so that no offset can wrap around.
    const auto moved = [&](std::size_t x) -> std::size_t {
        if (x <= at)
            return x;
        if (x - at < removed)
            return at;
        return zub_base::saturating_add(x - removed, inserted);
    };
    for (auto& run : runs) {
        run.start = moved(run.start);
        run.end = moved(run.end);
    }
    if (inserted == 0)
        return;
    const std::size_t typed_end = zub_base::saturating_add(at, inserted);
    bool extended = false;
    for (auto& run : runs) {
        if (run.end == at && run.start < at) {
            run.end = typed_end;
            extended = true;
        }
    }
    // The typed text went to the run that ends at the edit point; a run that
    // begins there now begins after it, or both would cover the typed text.
    if (extended) {
        for (auto& run : runs)
            if (run.start == at)
                run.start = typed_end;
    }
}

// RunStyle equality without copying the styles out of the runs.
bool same_style(const TextRun& a, const TextRun& b)
{
    return a.color == b.color && a.background == b.background && a.font == b.font && a.link == b.link
        && a.strikethrough == b.strikethrough && a.underline == b.underline;
}

void merge_into(RunStyle& into, const RunStyle& other)
{
    if (!(into.font.kind == other.font.kind))
        into.font.kind = TextFontKind { TextFontKind::Style::Body };
    if (into.font.weight != other.font.weight)
        into.font.weight.reset();
    into.font.italic = into.font.italic && other.font.italic;
    into.font.monospaced_digits = into.font.monospaced_digits && other.font.monospaced_digits;
    into.font.monospaced = into.font.monospaced && other.font.monospaced;
    into.strikethrough = into.strikethrough && other.strikethrough;
    if (!(into.font.scale == other.font.scale))
        into.font.scale = 1.0;
    const auto common = [](std::optional<zub_geometry::Color>& a, const std::optional<zub_geometry::Color>& b) {
        if (!a || !b || !(*a == *b))
            a.reset();
    };
    common(into.color, other.color);
    common(into.background, other.background);
    if (into.underline != other.underline)
        into.underline = Underline::None;
    if (into.link != other.link)
        into.link.reset();
}

} // namespace

zub_base::Result<void, std::string> runs_are_valid(std::string_view text, const std::vector<TextRun>& runs)
{
    return check_runs(text, runs, TEXT_RUN_MESSAGES);
}

zub_base::Result<void, std::string> paragraphs_are_valid(std::string_view text, const std::vector<ParagraphRun>& runs)
{
    return check_runs(text, runs, PARAGRAPH_MESSAGES);
}

std::vector<TextRange> paragraph_bounds(std::string_view text)
{
    std::vector<TextRange> out;
    if (text.empty())
        return out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            out.push_back({ start, i + 1 });
            start = i + 1;
        }
    }
    out.push_back({ start, text.size() });
    return out;
}

std::vector<TextRun> coalesce_runs(std::vector<TextRun> runs, const TextFontKind& base)
{
    // Compacts in place: `kept` runs are final, the rest is still to walk.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].start >= runs[i].end)
            continue;
        if (kept > 0 && runs[i].start == runs[kept - 1].end && same_style(runs[i], runs[kept - 1]))
            runs[kept - 1].end = runs[i].end;
        else if (kept++ != i)
            runs[kept - 1] = std::move(runs[i]);
    }
    runs.resize(kept);
    const TextRun plain = TextRun::make(0, 0, RunStyle::default_for(base));
    std::erase_if(runs, [&](const TextRun& run) { return same_style(run, plain); });
    return runs;
}

zub_base::Result<void, std::string> StyledText::validate() const
{
    ZUB_TRY(runs_are_valid(text, runs));
    return paragraphs_are_valid(text, paragraphs);
}

std::vector<StyledSegment> StyledText::segments(const TextFontKind& base) const
{
    std::vector<StyledSegment> out;
    out.reserve(2 * runs.size() + 1);
    const RunStyle plain = RunStyle::default_for(base);
    std::size_t cursor = 0;
    for (const auto& run : runs) {
        if (run.start > cursor)
            out.push_back({ cursor, run.start, plain });
        if (run.start < run.end)
            out.push_back({ run.start, run.end, run.style() });
        cursor = std::max(cursor, run.end);
    }
    if (cursor < text.size())
        out.push_back({ cursor, text.size(), plain });
    return out;
}

RunStyle StyledText::style_of(std::size_t start, std::size_t end, const TextFontKind& base) const
{
    const auto pieces = segments(base);
    if (start < end) {
        std::optional<RunStyle> common;
        for (const auto& piece : pieces) {
            if (piece.end <= start || piece.start >= end)
                continue;
            if (!common)
                common = piece.style;
            else
                merge_into(*common, piece.style);
        }
        return common ? std::move(*common) : RunStyle::default_for(base);
    }
    // A caret shows the style of the character before it, else of the one after.
    for (const auto& piece : pieces)
        if (piece.start < start && start <= piece.end)
            return piece.style;
    for (const auto& piece : pieces)
        if (piece.start <= start && start < piece.end)
            return piece.style;
    return RunStyle::default_for(base);
}

ParagraphStyle StyledText::paragraph_at(std::size_t offset) const
{
    for (const auto& run : paragraphs)
        if (run.start <= offset && offset < run.end)
            return run.style();
    return {};
}

ParagraphStyle StyledText::paragraph_style_of(std::size_t start, std::size_t end) const
{
    std::optional<ParagraphStyle> common;
    for (const auto& bounds : paragraph_bounds(text)) {
        // A caret on the boundary of two paragraphs selects both.
        const bool selected = start == end ? (bounds.start <= start && start <= bounds.end)
                                           : (bounds.start < end && bounds.end > start);
        if (!selected)
            continue;
        ParagraphStyle style;
        for (const auto& run : paragraphs) {
            if (run.start <= bounds.start && bounds.start < run.end) {
                style = run.style();
                break;
            }
        }
        if (!common)
            common = style;
        else if (!(*common == style))
            return {};
    }
    return common.value_or(ParagraphStyle {});
}

void StyledText::clamp()
{
    clamp_runs(text, runs);
    clamp_runs(text, paragraphs);
}

void StyledText::reflow(std::size_t at, std::size_t removed, std::size_t inserted)
{
    reflow_runs(runs, at, removed, inserted);
    reflow_runs(paragraphs, at, removed, inserted);
    clamp();
}

void StyledText::splice(std::size_t start, std::size_t end, std::string_view replacement)
{
    start = std::min(start, text.size());
    end = std::min(end, text.size());
    if (start > end || !zub_base::utf8::is_char_boundary(text, start) || !zub_base::utf8::is_char_boundary(text, end))
        return;
    text.replace(start, end - start, replacement);
    reflow(start, end - start, replacement.size());
}

} // namespace zub_spec
