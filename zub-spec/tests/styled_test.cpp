#include <zub_spec/styled.hpp>

#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace zub_spec;
using zub_geometry::Color;

namespace {

const TextFontKind BODY {};
const TextFontKind HEADLINE { TextFontKind::Style::Headline };

RunStyle bold()
{
    RunStyle s;
    s.font.weight = FontWeight::Bold;
    return s;
}

RunStyle italic()
{
    RunStyle s;
    s.font.italic = true;
    return s;
}

RunStyle with_color(RunStyle s, Color c)
{
    s.color = c;
    return s;
}

TextRun run(std::size_t start, std::size_t end, RunStyle style = bold())
{
    return TextRun::make(start, end, std::move(style));
}

ParagraphRun para(std::size_t start, std::size_t end, ParagraphStyle style)
{
    return ParagraphRun::make(start, end, style);
}

ParagraphStyle bullet()
{
    ParagraphStyle s;
    s.list.kind = ListMarker::Kind::Bullet;
    return s;
}

ParagraphStyle numbered(std::uint32_t n)
{
    ParagraphStyle s;
    s.list = ListMarker::numbered(n);
    return s;
}

std::string describe(const std::vector<TextRun>& runs)
{
    std::string out;
    for (const auto& r : runs)
        out += fmt::format("[{},{}){} ", r.start, r.end, r.font.weight ? "b" : r.font.italic ? "i" : "");
    return out;
}

// The shape a StyledText must keep after every edit: runs and paragraph runs
// valid for the text, and the segments tiling it from 0 to its end.
void expect_consistent(const StyledText& st, const std::string& context)
{
    const auto valid = st.validate();
    EXPECT_TRUE(valid.is_ok()) << context << ": " << (valid.is_ok() ? "" : valid.error());
    std::size_t cursor = 0;
    for (const auto& segment : st.segments(BODY)) {
        EXPECT_EQ(segment.start, cursor) << context;
        EXPECT_LT(segment.start, segment.end) << context;
        cursor = segment.end;
    }
    EXPECT_EQ(cursor, st.text.size()) << context;
}

TEST(StyledTextValidation, FirstFaultIsNamed) {
    struct Case {
        const char* why;
        std::string text;
        std::vector<TextRun> runs;
        const char* message; // empty: valid
    };
    const std::string accented = "a\xC3\xA9z"; // a, é (two bytes), z
    const std::vector<Case> cases = {
        { "no runs", "abcdef", {}, "" },
        { "empty and touching runs", "abcdef", { run(0, 0), run(0, 3), run(3, 6), run(6, 6) }, "" },
        { "whole characters", accented, { run(1, 3) }, "" },
        { "inside the two-byte character", accented, { run(1, 2) },
            "run 0 range 1..2 splits a multi-byte character" },
        { "overlap", "abcdef", { run(0, 3), run(2, 5) },
            "run 1 starts at 2 but the previous run ends at 3 \u2014 runs must be ascending and non-overlapping" },
        { "inverted", "abcdef", { run(4, 2) }, "run 0 has an inverted range 4..2" },
        { "too long", "abcdef", { run(0, 9) }, "run 0 ends at 9 but the text is 6 bytes" },
        { "length is checked before inversion", "abcdef", { run(9, 7) }, "run 0 ends at 7 but the text is 6 bytes" },
        { "an inverted run is reported before the next one", "abcdef", { run(0, 5), run(5, 3), run(4, 6) },
            "run 1 has an inverted range 5..3" },
        { "later runs are reached", "abcdef", { run(0, 2), run(2, 4), run(5, 7) },
            "run 2 ends at 7 but the text is 6 bytes" },
    };
    for (const auto& c : cases) {
        const auto result = runs_are_valid(c.text, c.runs);
        if (std::string(c.message).empty()) {
            EXPECT_TRUE(result.is_ok()) << c.why << ": " << (result.is_ok() ? "" : result.error());
        } else {
            ASSERT_TRUE(result.is_error()) << c.why;
            EXPECT_EQ(result.error(), c.message) << c.why;
        }
    }
}

TEST(StyledTextValidation, ParagraphMessagesAndValidateOrder) {
    struct Case {
        std::vector<ParagraphRun> paragraphs;
        const char* message;
    };
    const std::string accented = "a\xC3\xA9z";
    const std::vector<Case> cases = {
        { { para(0, 3, {}), para(2, 4, {}) },
            "paragraph 1 starts at 2 but the previous ends at 3 \u2014 paragraph runs must be ascending and "
            "non-overlapping" },
        { { para(0, 9, {}) }, "paragraph 0 ends at 9 but the text is 4 bytes" },
        { { para(3, 1, {}) }, "paragraph 0 has an inverted range 3..1" },
        { { para(0, 2, {}) }, "paragraph 0's range 0..2 splits a multi-byte character" },
    };
    for (const auto& c : cases) {
        const auto result = paragraphs_are_valid(accented, c.paragraphs);
        ASSERT_TRUE(result.is_error()) << c.message;
        EXPECT_EQ(result.error(), c.message);
    }

    StyledText st(accented, { run(0, 9) }, { para(0, 9, {}) });
    ASSERT_TRUE(st.validate().is_error());
    EXPECT_EQ(st.validate().error(), "run 0 ends at 9 but the text is 4 bytes");
    st.runs.clear();
    ASSERT_TRUE(st.validate().is_error());
    EXPECT_EQ(st.validate().error(), "paragraph 0 ends at 9 but the text is 4 bytes");
    st.paragraphs.clear();
    EXPECT_TRUE(st.validate().is_ok());
}

TEST(StyledTextQueries, ParagraphBounds) {
    struct Case {
        std::string text;
        std::vector<TextRange> bounds;
    };
    const std::vector<Case> cases = {
        { "", {} },
        { "abc", { { 0, 3 } } },
        { "a\nb", { { 0, 2 }, { 2, 3 } } },
        { "a\n", { { 0, 2 }, { 2, 2 } } },
        { "\n\n", { { 0, 1 }, { 1, 2 }, { 2, 2 } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(paragraph_bounds(c.text), c.bounds) << c.text;
}

TEST(StyledTextQueries, SegmentsTileTheText) {
    const StyledText one("0123456789", { run(3, 5) });
    const std::vector<StyledSegment> expected = {
        { 0, 3, RunStyle::default_for(HEADLINE) },
        { 3, 5, bold() },
        { 5, 10, RunStyle::default_for(HEADLINE) },
    };
    EXPECT_EQ(one.segments(HEADLINE), expected);

    EXPECT_TRUE(StyledText("").segments(BODY).empty());
    // Empty runs add nothing; runs at both ends leave no gaps.
    const StyledText edges("abcd", { run(0, 2), run(2, 2), run(2, 4, italic()) });
    const std::vector<StyledSegment> edge_segments = { { 0, 2, bold() }, { 2, 4, italic() } };
    EXPECT_EQ(edges.segments(BODY), edge_segments);
}

TEST(StyledTextQueries, StyleOfSelection) {
    const Color red = Color::rgb(1, 0, 0);
    const Color blue = Color::rgb(0, 0, 1);

    const StyledText bold_then_plain("0123456789", { run(0, 5) });
    EXPECT_FALSE(bold_then_plain.style_of(0, 10, BODY).font.weight);
    EXPECT_EQ(bold_then_plain.style_of(1, 4, BODY), bold());

    const StyledText two_colours(
        "0123456789", { run(0, 5, with_color(bold(), red)), run(5, 10, with_color(bold(), blue)) });
    const RunStyle merged = two_colours.style_of(0, 10, BODY);
    EXPECT_EQ(merged.font.weight, FontWeight::Bold);
    EXPECT_FALSE(merged.color);
    EXPECT_EQ(two_colours.style_of(0, 6, BODY).color, std::nullopt);
    EXPECT_EQ(two_colours.style_of(5, 6, BODY).color, blue);

    // Field by field: what differs falls back, what every piece shares stays.
    RunStyle a;
    a.font.kind = HEADLINE;
    a.font.italic = true;
    a.font.monospaced = true;
    a.font.scale = 2;
    a.background = red;
    a.link = "https://a.example/";
    a.underline = Underline::Double;
    a.strikethrough = true;
    RunStyle b = a;
    b.font.kind = TextFontKind { TextFontKind::System { 12 } };
    b.font.italic = false;
    b.font.scale = 3;
    b.link = "https://b.example/";
    b.underline = Underline::Single;
    const StyledText mixed("abcd", { run(0, 2, a), run(2, 4, b) });
    const RunStyle m = mixed.style_of(0, 4, HEADLINE);
    EXPECT_EQ(m.font.kind, BODY);
    EXPECT_FALSE(m.font.italic);
    EXPECT_TRUE(m.font.monospaced);
    EXPECT_TRUE(m.strikethrough);
    EXPECT_EQ(m.font.scale, 1.0);
    EXPECT_EQ(m.background, red);
    EXPECT_FALSE(m.link);
    EXPECT_EQ(m.underline, Underline::None);

    // A colour that is NaN never equals itself, so it never survives a merge.
    const Color nan_colour = Color::rgb(std::nan(""), 0, 0);
    const StyledText nans(
        "abcd", { run(0, 2, with_color(bold(), nan_colour)), run(2, 4, with_color(bold(), nan_colour)) });
    EXPECT_FALSE(nans.style_of(0, 4, BODY).color);

    // A selection past the text selects nothing.
    EXPECT_EQ(bold_then_plain.style_of(20, 30, HEADLINE), RunStyle::default_for(HEADLINE));
}

TEST(StyledTextQueries, StyleAtCaret) {
    const StyledText st("0123456789", { run(0, 5), run(5, 9, italic()) });
    struct Case {
        std::size_t start;
        std::size_t end;
        RunStyle expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        { 5, 5, bold(), "the character before the caret" },
        { 0, 0, bold(), "at 0, the segment starting there" },
        { 7, 7, italic(), "inside a run" },
        { 10, 10, RunStyle::default_for(BODY), "after the plain tail" },
        { 9, 9, italic(), "the tail starts here; the run ends here" },
        { 6, 2, italic(), "an inverted range is a caret at its start" },
        { 11, 11, RunStyle::default_for(BODY), "past the text" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(st.style_of(c.start, c.end, BODY), c.expected) << c.why;
    EXPECT_EQ(StyledText("").style_of(0, 0, HEADLINE), RunStyle::default_for(HEADLINE));
}

TEST(StyledTextQueries, ParagraphStyles) {
    EXPECT_EQ(StyledText("").paragraph_style_of(0, 0), ParagraphStyle {});

    // "ab\n" "cd\n" "ef": the first two are bullets, the last is numbered.
    const StyledText st("ab\ncd\nef", {}, { para(0, 6, bullet()), para(6, 8, numbered(1)) });
    struct Case {
        std::size_t start;
        std::size_t end;
        ParagraphStyle expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        { 1, 1, bullet(), "caret inside a paragraph" },
        { 3, 3, bullet(), "caret between two bullets selects both" },
        { 6, 6, ParagraphStyle {}, "caret between a bullet and a number selects both, which differ" },
        { 0, 5, bullet(), "selection over two bullets" },
        { 2, 7, ParagraphStyle {}, "selection reaching the numbered paragraph" },
        { 7, 8, numbered(1), "the last paragraph alone" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(st.paragraph_style_of(c.start, c.end), c.expected) << c.why;

    EXPECT_EQ(st.paragraph_at(5), bullet());
    EXPECT_EQ(st.paragraph_at(6), numbered(1));
    EXPECT_EQ(st.paragraph_at(8), ParagraphStyle {});

    // Markers compare their number only when numbered.
    ParagraphStyle bullet_with_number = bullet();
    bullet_with_number.list.number = 7;
    EXPECT_EQ(bullet_with_number, bullet());
    EXPECT_NE(numbered(1), numbered(2));
    const StyledText numbers("a\nb", {}, { para(0, 2, numbered(1)), para(2, 3, numbered(2)) });
    EXPECT_EQ(numbers.paragraph_style_of(0, 3), ParagraphStyle {});
    // A paragraph that no run covers at its start has the default style.
    const StyledText partly("a\nb", {}, { para(0, 2, bullet()) });
    EXPECT_EQ(partly.paragraph_style_of(0, 3), ParagraphStyle {});
}

TEST(StyledTextEdits, Clamp) {
    StyledText st("ab", { run(0, 1), run(2, 99) }, { para(0, 99, bullet()) });
    st.clamp();
    EXPECT_EQ(st.runs, (std::vector<TextRun> { run(0, 1) }));
    EXPECT_EQ(st.paragraphs, (std::vector<ParagraphRun> { para(0, 2, bullet()) }));

    // Ends inside a character move down to its start.
    StyledText accented("a\xC3\xA9z", { run(0, 2), run(2, 3, italic()) });
    accented.clamp();
    EXPECT_EQ(accented.runs, (std::vector<TextRun> { run(0, 1), run(1, 3, italic()) }));
}

TEST(StyledTextEdits, ReflowAndSplice) {
    StyledText typed("abc", { run(0, 3) });
    typed.splice(3, 3, "d");
    EXPECT_EQ(typed.text, "abcd");
    EXPECT_EQ(typed.runs, (std::vector<TextRun> { run(0, 4) }));

    StyledText removed("abc", { run(0, 3) });
    removed.splice(1, 2, "");
    EXPECT_EQ(removed.text, "ac");
    EXPECT_EQ(removed.runs, (std::vector<TextRun> { run(0, 2) }));

    // Refused edits change nothing.
    const StyledText accented("a\xC3\xA9z", { run(1, 3) });
    for (auto [start, end] : { std::pair<std::size_t, std::size_t> { 2, 2 }, { 0, 2 }, { 2, 4 }, { 3, 1 } }) {
        StyledText copy = accented;
        copy.splice(start, end, "x");
        EXPECT_EQ(copy, accented) << start << ".." << end;
    }
    // Ends past the text are limited to it.
    StyledText limited("abc", { run(0, 3) });
    limited.splice(2, 50, "XY");
    EXPECT_EQ(limited.text, "abXY");
    EXPECT_EQ(limited.runs, (std::vector<TextRun> { run(0, 4) }));

    // A removal swallowing a whole run drops it; runs after it move back.
    StyledText swallowed("abcdef", { run(1, 2), run(4, 6, italic()) });
    swallowed.splice(0, 3, "");
    EXPECT_EQ(swallowed.text, "def");
    EXPECT_EQ(swallowed.runs, (std::vector<TextRun> { run(1, 3, italic()) }));

    // Huge removed lengths saturate instead of wrapping.
    StyledText wide("abcdef", { run(2, 4) });
    wide.reflow(1, SIZE_MAX, 0);
    EXPECT_TRUE(wide.runs.empty());
}

// Two runs meet at offset 3 of "aaabbb": bold [0,3) and italic [3,6).
TEST(StyledTextEdits, EditsAtARunBoundary) {
    struct Case {
        std::size_t start;
        std::size_t end;
        std::string replacement;
        std::string text;
        std::vector<TextRun> runs;
        const char* why;
    };
    const std::vector<Case> cases = {
        { 3, 3, "x", "aaaxbbb", { run(0, 4), run(4, 7, italic()) }, "typing at the boundary takes the style before" },
        { 2, 2, "x", "aaxabbb", { run(0, 4), run(4, 7, italic()) }, "typing just before it" },
        { 4, 4, "x", "aaabxbb", { run(0, 3), run(3, 7, italic()) }, "typing just after it" },
        { 0, 0, "x", "xaaabbb", { run(0, 4), run(4, 7, italic()) }, "typing at 0 takes the first run" },
        { 6, 6, "x", "aaabbbx", { run(0, 3), run(3, 7, italic()) }, "typing at the end extends the last run" },
        { 2, 3, "", "aabbb", { run(0, 2), run(2, 5, italic()) }, "deleting just before the boundary" },
        { 3, 4, "", "aaabb", { run(0, 3), run(3, 5, italic()) }, "deleting just after it" },
        { 2, 4, "", "aabb", { run(0, 2), run(2, 4, italic()) }, "deleting across it" },
        { 2, 3, "xy", "aaxybbb", { run(0, 4), run(4, 7, italic()) }, "replacing just before it" },
        { 3, 4, "xy", "aaaxybb", { run(0, 5), run(5, 7, italic()) }, "replacing just after it" },
        { 2, 4, "xy", "aaxybb", { run(0, 4), run(4, 6, italic()) }, "replacing across it" },
        { 0, 3, "xy", "xybbb", { run(0, 2), run(2, 5, italic()) }, "replacing the whole first run keeps its style" },
        { 3, 6, "xy", "aaaxy", { run(0, 5) }, "replacing the whole second run" },
    };
    for (const auto& c : cases) {
        StyledText st("aaabbb", { run(0, 3), run(3, 6, italic()) });
        st.splice(c.start, c.end, c.replacement);
        EXPECT_EQ(st.text, c.text) << c.why;
        EXPECT_EQ(st.runs, c.runs) << c.why << ": " << describe(st.runs);
        expect_consistent(st, c.why);
    }
}

TEST(StyledTextEdits, ParagraphRunsAtABoundary) {
    StyledText st("ab\ncd\n", {}, { para(0, 3, bullet()), para(3, 6, numbered(1)) });
    st.splice(3, 3, "x");
    EXPECT_EQ(st.paragraphs, (std::vector<ParagraphRun> { para(0, 4, bullet()), para(4, 7, numbered(1)) }));
    expect_consistent(st, "typing at a paragraph boundary");
}

// Every range of a few texts, replaced by nothing, an ASCII letter and a
// two-byte character: the runs stay valid and tile-able after each edit.
TEST(StyledTextEdits, EveryEditKeepsTheRunsConsistent) {
    const StyledText fixtures[] = {
        StyledText("aaabbb", { run(0, 3), run(3, 6, italic()) }),
        StyledText("a\xC3\xA9\xC3\xA9z\nq", { run(0, 1), run(1, 3, italic()), run(3, 5), run(6, 8, italic()) },
            { para(0, 7, bullet()), para(7, 8, numbered(2)) }),
        StyledText("abc\ndef", { run(1, 2), run(2, 3, italic()), run(3, 4) }, { para(0, 4, bullet()) }),
    };
    for (const auto& fixture : fixtures) {
        ASSERT_TRUE(fixture.validate().is_ok());
        for (std::size_t start = 0; start <= fixture.text.size() + 1; ++start) {
            for (std::size_t end = start; end <= fixture.text.size() + 1; ++end) {
                for (const char* replacement : { "", "x", "\xC3\xA9" }) {
                    StyledText st = fixture;
                    st.splice(start, end, replacement);
                    expect_consistent(st, fmt::format("{:?} {}..{} by {:?}", fixture.text, start, end, replacement));
                }
            }
        }
    }
}

TEST(StyledTextEdits, CoalesceRuns) {
    struct Case {
        std::vector<TextRun> input;
        std::vector<TextRun> expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        { { run(0, 2), run(2, 4) }, { run(0, 4) }, "touching equal styles merge" },
        { { run(0, 2), run(3, 4) }, { run(0, 2), run(3, 4) }, "a gap keeps them apart" },
        { { run(0, 2), run(2, 4, italic()) }, { run(0, 2), run(2, 4, italic()) }, "different styles stay apart" },
        { { run(0, 2, RunStyle {}), run(2, 4) }, { run(2, 4) }, "plain default runs go" },
        { { run(0, 2), run(2, 2), run(2, 5), run(5, 3) }, { run(0, 5) }, "empty and inverted runs are dropped" },
        { { run(3, 6), run(0, 4) }, { run(3, 6), run(0, 4) }, "no sorting: overlapping input stays" },
        { { run(0, 2), run(2, 4, RunStyle {}), run(4, 6) }, { run(0, 2), run(4, 6) },
            "a plain run between two equal ones keeps them apart" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(coalesce_runs(c.input, BODY), c.expected) << c.why;
    // The default is that of the given base kind.
    EXPECT_EQ(coalesce_runs({ run(0, 2, RunStyle {}) }, HEADLINE), (std::vector<TextRun> { run(0, 2, RunStyle {}) }));
}

} // namespace
