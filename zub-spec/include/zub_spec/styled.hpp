#pragma once

// Rich-text values: a UTF-8 text with character runs and paragraph runs, and
// the queries and edits a rich-text editor needs. Ranges are half-open byte
// offsets; a range is well formed when start ≤ end ≤ length and both ends lie
// on character boundaries.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_spec/text_run.hpp>

namespace zub_spec {

struct TextRange {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// A list marker; the item number only counts for `Numbered`.
struct ListMarker {
    enum class Kind : std::uint32_t { None = 0, Bullet = 1, Numbered = 2 };
    Kind kind = Kind::None;
    std::uint32_t number = 0;

    static ListMarker numbered(std::uint32_t n) { return { Kind::Numbered, n }; }
    friend bool operator==(const ListMarker& a, const ListMarker& b) {
        return a.kind == b.kind && (a.kind != Kind::Numbered || a.number == b.number);
    }
};

enum class TextAlign : std::uint8_t { Start = 0, Center = 1, End = 2, Justify = 3 };

// All zero by default: no marker, no indent or spacing, `Start`, level 0.
struct ParagraphStyle {
    ListMarker list {};
    double indent = 0; // points, leading
    double space_before = 0;
    double space_after = 0;
    TextAlign align = TextAlign::Start;
    std::uint8_t level = 0; // list nesting, 0 outermost
    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// Normally covers whole paragraphs including their line feed.
struct ParagraphRun {
    std::size_t start = 0;
    std::size_t end = 0;
    ListMarker list {};
    double indent = 0;
    double space_before = 0;
    double space_after = 0;
    TextAlign align = TextAlign::Start;
    std::uint8_t level = 0;

    static ParagraphRun make(std::size_t start, std::size_t end, const ParagraphStyle& style);
    ParagraphStyle style() const;
    friend bool operator==(const ParagraphRun&, const ParagraphRun&) = default;
};

// A piece of the text with the style it shows.
struct StyledSegment {
    std::size_t start = 0;
    std::size_t end = 0;
    RunStyle style {};
    friend bool operator==(const StyledSegment&, const StyledSegment&) = default;
};

// Success, or the message naming the first fault. Empty runs pass.
zub_base::Result<void, std::string> runs_are_valid(std::string_view text, const std::vector<TextRun>& runs);
zub_base::Result<void, std::string> paragraphs_are_valid(std::string_view text, const std::vector<ParagraphRun>& runs);

// Each line feed ends a paragraph that includes it; one last paragraph runs
// from the last line feed to the end, so "a\n" gives [0,2) and [2,2). An
// empty text has none.
std::vector<TextRange> paragraph_bounds(std::string_view text);

// Merges touching runs of equal style and drops empty runs and runs of the
// plain default style. Does not sort: overlapping input stays overlapping.
std::vector<TextRun> coalesce_runs(std::vector<TextRun> runs, const TextFontKind& base);

struct StyledText {
    std::string text {};
    std::vector<TextRun> runs {}; // ascending, non-overlapping; uncovered text is plain
    std::vector<ParagraphRun> paragraphs {}; // ascending, non-overlapping

    StyledText() = default;
    // A plain string: no runs, no paragraph runs.
    StyledText(std::string plain) : text(std::move(plain)) {}
    StyledText(std::string body, std::vector<TextRun> text_runs, std::vector<ParagraphRun> paragraph_runs = {})
        : text(std::move(body)), runs(std::move(text_runs)), paragraphs(std::move(paragraph_runs)) {}

    // The runs first, then the paragraph runs.
    zub_base::Result<void, std::string> validate() const;

    // The whole text cut into styled pieces; gaps take the default style of `base`.
    std::vector<StyledSegment> segments(const TextFontKind& base) const;

    // The style common to [start, end), or for a caret (start ≥ end) the style
    // of the character before it, else of the one after it.
    RunStyle style_of(std::size_t start, std::size_t end, const TextFontKind& base) const;

    ParagraphStyle paragraph_at(std::size_t offset) const;
    // The style shared by every selected paragraph, else the default.
    ParagraphStyle paragraph_style_of(std::size_t start, std::size_t end) const;

    // Limits every run to the text and its character boundaries, then drops
    // the runs left empty.
    void clamp();
    // Moves the runs after `removed` bytes at `at` were replaced by `inserted`
    // bytes. Text typed at the end of a run takes that run's style, also when
    // the next run begins there; runs stay ascending and non-overlapping.
    void reflow(std::size_t at, std::size_t removed, std::size_t inserted);
    // Replaces [start, end) and reflows. Nothing changes when a limited end
    // is not a character boundary or the range is inverted.
    void splice(std::size_t start, std::size_t end, std::string_view replacement);

    // The HTML, RTF and Markdown forms, read and written over the base font
    // {`base`, 16 points}. Readers never fail (see styled_codec.hpp for their bounds).
    static StyledText html(std::string_view source, const TextFontKind& base);
    static StyledText rtf(std::string_view source, const TextFontKind& base);
    static StyledText markdown(std::string_view source, const TextFontKind& base);
    std::string to_html(const TextFontKind& base) const;
    std::string to_rtf(const TextFontKind& base) const;
    std::string to_markdown(const TextFontKind& base) const;

    friend bool operator==(const StyledText&, const StyledText&) = default;
};

} // namespace zub_spec
