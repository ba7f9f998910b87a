#include <zub_spec/styled_codec.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace zub_spec;
using zub_geometry::Color;

namespace {

const TextFontKind BODY {};

RunStyle plain() { return RunStyle::default_for(BODY); }

RunStyle bold()
{
    RunStyle s = plain();
    s.font.weight = FontWeight::Bold;
    return s;
}

RunStyle scaled_bold(double scale)
{
    RunStyle s = bold();
    s.font.scale = scale;
    return s;
}

ParagraphRun paragraph(std::size_t start, std::size_t end, ListMarker marker, std::uint8_t level = 0, double indent = 0)
{
    return ParagraphRun::make(start, end, ParagraphStyle { marker, indent, 0, 0, TextAlign::Start, level });
}

const ListMarker BULLET { ListMarker::Kind::Bullet, 0 };

// ---- HTML reading ----

struct HtmlCase {
    const char* why;
    std::string html;
    StyledText expected;
};

TEST(HtmlCodec, ReadsBlocksListsAndInlineStyles)
{
    RunStyle red_double = plain();
    red_double.color = Color::rgba(1, 0, 0, 1);
    red_double.font.scale = 2.0;
    const std::vector<HtmlCase> cases = {
        { "a bold element in a paragraph has no trailing line feed", "<p><b>word</b></p>", StyledText("word", { TextRun::make(0, 4, bold()) }) },
        { "two paragraphs are one line feed apart", "<p>one</p><p>two</p>", StyledText("one\ntwo") },
        { "text outside any element is a paragraph of its own", "<p>a</p>loose<p>b</p>", StyledText("a\nloose\nb") },
        { "unordered items are bullets at level 0; the last run ends with the text", "<ul><li>x</li><li>y</li></ul>",
            StyledText("x\ny", {}, { paragraph(0, 2, BULLET), paragraph(2, 3, BULLET) }) },
        { "ordered items are numbered from 1", "<ol><li>x</li><li>y</li></ol>",
            StyledText("x\ny", {}, { paragraph(0, 2, ListMarker::numbered(1)), paragraph(2, 3, ListMarker::numbered(2)) }) },
        { "a list nested in an item is at level 1", "<ul><li>a<ul><li>b</li></ul></li></ul>",
            StyledText("a\nb", {}, { paragraph(0, 2, BULLET), paragraph(2, 3, BULLET, 1) }) },
        { "an item outside any list is a bullet", "<li>solo</li>", StyledText("solo", {}, { paragraph(0, 4, BULLET) }) },
        { "a heading 2 is bold at scale 1.5", "<h2>Title</h2>", StyledText("Title", { TextRun::make(0, 5, scaled_bold(1.5)) }) },
        { "a < without > drops the rest", "kept<b dropped", StyledText("kept") },
        { "entities decode; nbsp collapses; unknown names stay", "it&#39;s&nbsp; &amp; &bogus;", StyledText("it's & &bogus;") },
        { "hexadecimal entity with a plus", "&#x+41;", StyledText("A") },
        { "a surrogate entity stays as text", "&#xD800;", StyledText("&#xD800;") },
        { "white space collapses and leading space goes", "  a \t\n b  ", StyledText("a b") },
        { "a span sets colour and scale", "<span style=\"color: rgb(255, 0, 0); font-size: 2em\">r</span>",
            StyledText("r", { TextRun::make(0, 1, red_double) }) },
        { "font-weight 600 is bold", "<span style='font-weight:600'>w</span>", StyledText("w", { TextRun::make(0, 1, bold()) }) },
        { "font-weight 550 removes the weight", "<b><span style='font-weight:550'>w</span></b>", StyledText("w") },
        { "a closing tag that matches nothing still pops a level", "<b>a</i>b", StyledText("ab", { TextRun::make(0, 1, bold()) }) },
        { "script content is dropped", "a<script>if (x < 1) {}</SCRIPT>b", StyledText("ab") },
        { "a block quote indents by 24", "<blockquote>q</blockquote>",
            StyledText("q", {}, { ParagraphRun::make(0, 1, ParagraphStyle { {}, 24, 0, 0, TextAlign::Start, 0 }) }) },
        { "a br ends the paragraph", "a<br>b<br/>", StyledText("a\nb") },
        { "text left styled at the end keeps its style", "<b>open", StyledText("open", { TextRun::make(0, 4, bold()) }) },
    };
    for (const auto& c : cases) {
        StyledText got = StyledText::html(c.html, BODY);
        EXPECT_EQ(got.text, c.expected.text) << c.why;
        EXPECT_EQ(got.runs, c.expected.runs) << c.why;
        EXPECT_EQ(got.paragraphs, c.expected.paragraphs) << c.why;
        EXPECT_TRUE(got.validate().is_ok()) << c.why;
    }
}

TEST(HtmlCodec, AttributesAndColours)
{
    EXPECT_EQ(attr("a HREF=\"https://x/Y\" title=z", "href"), "https://x/Y");
    EXPECT_EQ(attr("a href='q'", "href"), "q");
    EXPECT_EQ(attr("a href=bare next", "href"), "bare");
    EXPECT_EQ(attr("a href=\"unclosed", "href"), std::nullopt);
    EXPECT_EQ(attr("a href=", "href"), std::nullopt);
    // Not anchored to a word start.
    EXPECT_EQ(attr("a xhref=1", "href"), "1");
    // The writer escapes values, so they are read decoded.
    EXPECT_EQ(attr("a href=\"/?a=1&amp;b=&quot;2&quot;&bogus;\"", "href"), "/?a=1&b=\"2\"&bogus;");
    EXPECT_EQ(parse_css_color(" rgb(0, 127.5, 255) "), Color::rgba(0, 0.5, 1, 1));
    EXPECT_EQ(parse_css_color("rgb(1, 2)"), std::nullopt);
    EXPECT_EQ(parse_css_color("rgb(1, x, 3)"), std::nullopt);
    EXPECT_EQ(parse_css_color("#ff0000"), Color::rgba(1, 0, 0, 1));
    EXPECT_TRUE(is_block("blockquote"));
    EXPECT_FALSE(is_block("span"));
    StyledText font = StyledText::html("<span style=\"font-size:12pt; font-family: Courier New\">c</span>", BODY);
    ASSERT_EQ(font.runs.size(), 1u);
    EXPECT_EQ(font.runs[0].font.kind, (TextFontKind { TextFontKind::System { 16 } }));
    EXPECT_TRUE(font.runs[0].font.monospaced);
    StyledText block = StyledText::html("<p style=\"text-align:right;margin-left:12pxpx;margin-top:oops\">x</p>", BODY);
    ASSERT_EQ(block.paragraphs.size(), 1u);
    EXPECT_EQ(block.paragraphs[0].align, TextAlign::End);
    EXPECT_EQ(block.paragraphs[0].indent, 12);
    EXPECT_EQ(block.paragraphs[0].space_before, 0);
}

TEST(HtmlCodec, Writes)
{
    EXPECT_EQ(StyledText().to_html(BODY), "");
    RunStyle grey = plain();
    grey.color = Color::rgba(0.5, 0.5, 0.5, 1);
    RunStyle link = bold();
    link.link = "https://x/?a=1&b=\"2\"";
    StyledText text("gray <b>\nitem", { TextRun::make(0, 4, grey), TextRun::make(5, 8, link) },
        { ParagraphRun::make(9, 13, ParagraphStyle { BULLET, 0, 0, 3, TextAlign::Center, 2 }) });
    EXPECT_EQ(text.to_html(BODY),
        "<p><span style=\"color:#808080;\">gray</span> <a href=\"https://x/?a=1&amp;b=&quot;2&quot;\"><b>&lt;b&gt;</b></a></p>\n"
        "<li style=\"text-align:center;margin-inline-start:48px;margin-block-end:3px;\">item</li>\n");
    RunStyle sized = plain();
    sized.font.kind = TextFontKind { TextFontKind::System { 10.5 } };
    sized.font.scale = 1.5;
    sized.font.monospaced = true;
    sized.underline = Underline::Wavy;
    EXPECT_EQ(StyledText("x", { TextRun::make(0, 1, sized) }).to_html(BODY), "<p><span style=\"font-size:1.5em;font-size:10.5px;\"><u><code>x</code></u></span></p>\n");
    // A text ending in a line feed ends with an empty paragraph.
    EXPECT_EQ(StyledText("a\n").to_html(BODY), "<p>a</p>\n<p></p>\n");
}

// ---- RTF ----

TEST(RtfCodec, Writes)
{
    const std::string header = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}{\\f1 Courier New;}}{\\colortbl;";
    EXPECT_EQ(StyledText().to_rtf(BODY), header + "}\\fs32\n}");
    EXPECT_EQ(StyledText("Hello").to_rtf(BODY), header + "}\\fs32\n\\pard\\ql {Hello}\\par\n}");
    RunStyle red = bold();
    red.color = Color::rgba(1, 0, 0, 1);
    RunStyle big = plain();
    big.font.kind = TextFontKind { TextFontKind::System { 24 } };
    big.color = Color::rgba(1, 0, 0, 1);
    StyledText text("ab c\u00e9\U0001F600", { TextRun::make(0, 1, red), TextRun::make(1, 2, big) },
        { ParagraphRun::make(0, 11, ParagraphStyle { ListMarker::numbered(3), 6, 1.5, 0, TextAlign::Justify, 1 }) });
    EXPECT_EQ(text.to_rtf(BODY),
        header + "\\red255\\green0\\blue0;}\\fs32\n\\pard\\qj\\li600\\sb30 3.\\tab {\\b\\cf1 a}{\\fs48\\cf1 b}{ c\\u233?\\u-10179?\\u-8704?}\\par\n}");
    // Text-style kinds at scale 1 write no size; escapes and line breaks.
    EXPECT_EQ(StyledText("{\\}\nx\ry").to_rtf(BODY), header + "}\\fs32\n\\pard\\ql {\\{\\\\\\}}\\par\n\\pard\\ql {x\\'0dy}\\par\n}");
    const TextFontKind named { TextFontKind::Named { 12, "Georgia" } };
    EXPECT_EQ(StyledText("").to_rtf(named).substr(0, 40), "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Georgia;}");
}

TEST(RtfCodec, Reads)
{
    struct Case {
        const char* why;
        std::string rtf;
        std::string text;
    };
    const std::vector<Case> cases = {
        { "unicode escape with its question mark skipped", "{\\rtf1 a\\u8212?b}", "a\u2014b" },
        { "a surrogate pair makes one character", "{\\rtf1 \\u-10179?\\u-8704?}", "\U0001F600" },
        { "a lone high surrogate before text", "{\\rtf1 \\u-10179?x}", "\uFFFDx" },
        { "ignorable destinations and info add nothing", "{\\rtf1 {\\*\\generator Writer 1;}{\\info{\\title T}}body}", "body" },
        { "a final par leaves no line feed", "{\\rtf1 one\\par two\\par}", "one\ntwo" },
        { "hex escapes and escaped symbols", "{\\rtf1 \\'e9\\'zz\\{\\}\\\\\\~}", "\u00e9{}\\~" },
        { "special characters", "{\\rtf1 \\bullet\\tab\\emdash\\ldblquote q\\rdblquote}", "\u2022\t\u2014\u201cq\u201d" },
        { "carriage returns and line feeds are ignored", "{\\rtf1 a\r\nb\\line c}", "ab\nc" },
    };
    for (const auto& c : cases) {
        StyledText got = StyledText::rtf(c.rtf, BODY);
        EXPECT_EQ(got.text, c.text) << c.why;
        EXPECT_TRUE(got.validate().is_ok()) << c.why;
    }

    const std::string table = "{\\rtf1{\\fonttbl{\\f0 Helvetica;}{\\f1\\fmodern Fixed;}{\\f2 Menlo;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";
    StyledText colours = StyledText::rtf(table + "{\\cf1 r}{\\cf0 n}{\\cf9 m}{\\highlight2 h}}", BODY);
    EXPECT_EQ(colours.text, "rnmh");
    ASSERT_EQ(colours.runs.size(), 2u);
    EXPECT_EQ(colours.runs[0].color, Color::rgba(1, 0, 0, 1));
    EXPECT_EQ(colours.runs[1].start, 3u);
    EXPECT_EQ(colours.runs[1].background, Color::rgba(0, 0, 1, 1));

    StyledText fonts = StyledText::rtf(table + "{\\f1 a}{\\f2 b}{\\f0 c}{\\fs32 d}{\\fs20 e}{\\b\\i\\uldb f}{\\b0 g}}", BODY);
    EXPECT_EQ(fonts.text, "abcdefg");
    ASSERT_EQ(fonts.runs.size(), 3u);
    EXPECT_EQ(fonts.runs[0].start, 0u);
    EXPECT_EQ(fonts.runs[0].end, 2u);
    EXPECT_TRUE(fonts.runs[0].font.monospaced);
    EXPECT_EQ(fonts.runs[1].start, 4u);
    EXPECT_EQ(fonts.runs[1].font.kind, (TextFontKind { TextFontKind::System { 10 } }));
    EXPECT_TRUE(fonts.runs[2].font.italic);
    EXPECT_EQ(fonts.runs[2].underline, Underline::Double);

    StyledText paragraphs = StyledText::rtf("{\\rtf1\\pard\\qc\\li480\\sa60 centred\\par\\pard plain\\par}", BODY);
    EXPECT_EQ(paragraphs.text, "centred\nplain");
    EXPECT_EQ(paragraphs.paragraphs, (std::vector { ParagraphRun::make(0, 8, ParagraphStyle { {}, 24, 0, 3, TextAlign::Center, 0 }) }));
}

// ---- Markdown ----

TEST(MarkdownCodec, Reads)
{
    StyledText lines = StyledText::markdown("a\n\nb", BODY);
    EXPECT_EQ(lines.text, "a\n\nb");
    EXPECT_EQ(StyledText::markdown("a\r\nb\n", BODY).text, "a\nb\n");

    StyledText nested = StyledText::markdown("    - deep", BODY);
    EXPECT_EQ(nested.text, "deep");
    EXPECT_EQ(nested.paragraphs, (std::vector { paragraph(0, 4, BULLET, 2) }));

    StyledText numbers = StyledText::markdown("5. a\n9. b\n2. c\n- d\n7. e", BODY);
    std::vector<std::uint32_t> seen;
    for (const auto& p : numbers.paragraphs)
        seen.push_back(p.list.kind == ListMarker::Kind::Numbered ? p.list.number : 0);
    EXPECT_EQ(seen, (std::vector<std::uint32_t> { 1, 2, 3, 0, 1 }));

    StyledText quote = StyledText::markdown(">> q", BODY);
    EXPECT_EQ(quote.text, "q");
    EXPECT_EQ(quote.paragraphs, (std::vector { paragraph(0, 1, {}, 0, 48) }));

    StyledText heading = StyledText::markdown("## Big *word*", BODY);
    EXPECT_EQ(heading.text, "Big word");
    RunStyle italic_heading = scaled_bold(1.5);
    italic_heading.font.italic = true;
    EXPECT_EQ(heading.runs, (std::vector { TextRun::make(0, 4, scaled_bold(1.5)), TextRun::make(4, 8, italic_heading) }));
    EXPECT_EQ(StyledText::markdown(" ## not", BODY).text, " ## not");
    EXPECT_EQ(StyledText::markdown("####### seven", BODY).text, "####### seven");
}

TEST(MarkdownCodec, Writes)
{
    EXPECT_EQ(StyledText().to_markdown(BODY), "");
    RunStyle bold_italic = bold();
    bold_italic.font.italic = true;
    RunStyle struck_code = plain();
    struck_code.strikethrough = true;
    struck_code.font.monospaced = true;
    RunStyle link = plain();
    link.link = "https://x";
    RunStyle coloured = plain();
    coloured.color = Color::rgba(1, 0, 0, 1);
    coloured.underline = Underline::Single;
    StyledText text("both code a*b c_d\nitem", { TextRun::make(0, 4, bold_italic), TextRun::make(5, 9, struck_code), TextRun::make(10, 13, link), TextRun::make(14, 17, coloured) },
        { ParagraphRun::make(18, 22, ParagraphStyle { ListMarker::numbered(4), 24, 0, 0, TextAlign::Start, 1 }) });
    EXPECT_EQ(text.to_markdown(BODY), "***both*** ~~`code`~~ [a*b](https://x) c\\_d\n>   4. item");
    StyledText heading("Head", { TextRun::make(0, 4, scaled_bold(1.5)) });
    EXPECT_EQ(heading.to_markdown(BODY), "## Head");
    EXPECT_EQ(StyledText("a\n").to_markdown(BODY), "a\n");
}

TEST(StyledCodecs, RoundTrip)
{
    RunStyle query = plain();
    query.link = "https://x/?a=1&b=2";
    const StyledText linked("q", { TextRun::make(0, 1, query) });
    EXPECT_EQ(StyledText::html(StyledText::html(linked.to_html(BODY), BODY).to_html(BODY), BODY).runs[0].link, query.link);

    RunStyle red = bold();
    red.color = Color::rgba(1, 0, 0, 1);
    RunStyle italic = plain();
    italic.font.italic = true;
    const StyledText original("Red and italic\nsecond line", { TextRun::make(0, 3, red), TextRun::make(8, 14, italic) });
    EXPECT_EQ(StyledText::html(original.to_html(BODY), BODY), original);
    EXPECT_EQ(StyledText::rtf(original.to_rtf(BODY), BODY), original);
    StyledText no_colour = original;
    no_colour.runs[0].color.reset();
    EXPECT_EQ(StyledText::markdown(no_colour.to_markdown(BODY), BODY), no_colour);
}

TEST(StyledCodecs, HostileInputStaysBounded)
{
    // Deep nesting keeps its text and does not grow the stacks without bound.
    std::string deep_html(100000, ' ');
    for (std::size_t i = 0; i < 20000; ++i)
        deep_html.replace(i * 5, 5, "<ul> ");
    StyledText html = StyledText::html(deep_html + "<li>x</li>", BODY);
    EXPECT_EQ(html.text, "x");
    ASSERT_EQ(html.paragraphs.size(), 1u);
    EXPECT_EQ(html.paragraphs[0].level, 255);
    StyledText rtf = StyledText::rtf(std::string(50000, '{') + "\\b y" + std::string(50000, '}') + "z", BODY);
    EXPECT_EQ(rtf.text, "yz");
    // Truncated control sequences at the very end.
    for (std::string tail : { "\\", "\\'", "\\'4", "\\u", "\\u-", "\\fs", "{\\fonttbl", "{\\colortbl;\\red" })
        EXPECT_TRUE(StyledText::rtf("{\\rtf1 a" + tail, BODY).validate().is_ok()) << tail;
    for (std::string tail : { "&", "&#", "&#x", "<", "<a href='" })
        EXPECT_TRUE(StyledText::html("a" + tail, BODY).validate().is_ok()) << tail;
    // An oversized source is refused as a whole.
    EXPECT_EQ(StyledText::html(std::string(MAX_STYLED_SOURCE + 1, 'a'), BODY), StyledText());
}

} // namespace
