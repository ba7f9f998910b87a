#include <zub_spec/markup.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pango/pango.h>

using namespace zub_spec;
using zub_geometry::Color;

namespace {

struct RunBuilder {
    TextRun run;
    RunBuilder(std::size_t start, std::size_t end) { run.start = start, run.end = end; }
    RunBuilder& color(Color c) { run.color = c; return *this; }
    RunBuilder& background(Color c) { run.background = c; return *this; }
    RunBuilder& scale(double s) { run.font.scale = s; return *this; }
    RunBuilder& kind(TextFontKind k) { run.font.kind = std::move(k); return *this; }
    RunBuilder& weight(FontWeight w) { run.font.weight = w; return *this; }
    RunBuilder& italic() { run.font.italic = true; return *this; }
    RunBuilder& mono() { run.font.monospaced = true; return *this; }
    RunBuilder& strike() { run.strikethrough = true; return *this; }
    RunBuilder& underline(Underline u) { run.underline = u; return *this; }
    RunBuilder& link(std::string l) { run.link = std::move(l); return *this; }
    operator TextRun() const { return run; }
};

TEST(RunMarkup, Escaping) {
    struct Case {
        std::string text;
        MarkupDialect dialect;
        std::string expected;
    };
    const std::vector<Case> cases = {
        { "a&b<c>\"d'e\nf", MarkupDialect::Span, "a&amp;b&lt;c&gt;&quot;d&#39;e\nf" },
        { "a&b<c>\"d'e\nf", MarkupDialect::Html, "a&amp;b&lt;c&gt;&quot;d&#39;e<br>f" },
        { "\xC3\xA9\t&amp;", MarkupDialect::Span, "\xC3\xA9\t&amp;amp;" },
    };
    for (const auto& c : cases) {
        std::string out = "kept:";
        escape_markup_in(c.text, out, c.dialect);
        EXPECT_EQ(out, "kept:" + c.expected) << c.text;
    }
}

TEST(RunMarkup, SpanDialect) {
    const Color red = Color::rgb(1, 0, 0);
    struct Case {
        std::string text;
        std::vector<TextRun> runs;
        double base;
        std::string expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        { "a<b", {}, 16, "a&lt;b", "no runs: the text escaped" },
        { "x", { RunBuilder(0, 1).color(red).scale(2) }, 16, "<span foreground=\"#ff0000\" size=\"32768\">x</span>",
            "colour and scale over the base size" },
        { "abcd", { RunBuilder(1, 3).weight(FontWeight::Bold).italic().underline(Underline::Wavy).strike() }, 16,
            "a<b><i><u><s>bc</s></u></i></b>d", "style tags in their order, text around escaped" },
        { "ab", { RunBuilder(0, 1).weight(FontWeight::Semibold), RunBuilder(1, 2).weight(FontWeight::Medium) }, 16,
            "<b>a</b>b", "semibold counts as bold, medium does not" },
        { "code", { RunBuilder(0, 4).mono().background(Color::rgb(0.5, 1.5, -1)) }, 16,
            "<span background=\"#7fff00\" font_family=\"monospace\">code</span>",
            "monospace; components clamped and truncated" },
        { "n", { RunBuilder(0, 1).color(Color::rgba(std::nan(""), 1, 0, 0.2)) }, 16,
            "<span foreground=\"#00ff00\">n</span>", "NaN is 0 and alpha is dropped" },
        { "go", { RunBuilder(0, 2).link("https://a.example/?q=\"1\"&r") }, 16,
            "<a href=\"https://a.example/?q=&quot;1&quot;&amp;r\">go</a>", "a link, its address escaped" },
        { "s", { RunBuilder(0, 1).kind(TextFontKind { TextFontKind::System { 12 } }).scale(1.5) }, 16,
            "<span size=\"18432\">s</span>", "the system size of the kind" },
        { "s", { RunBuilder(0, 1).kind(TextFontKind { TextFontKind::Named { 10, "Serif" } }).scale(0.5) }, 16,
            "<span size=\"5120\">s</span>", "the named size of the kind" },
        { "s", { RunBuilder(0, 1).scale(0.01) }, 16, "<span size=\"1024\">s</span>", "never below one point" },
        { "s", { RunBuilder(0, 1).kind(TextFontKind { TextFontKind::System { 1 } }).scale(1.00048828125) }, 16,
            "<span size=\"1025\">s</span>", "half a unit rounds away from zero" },
        { "s", { RunBuilder(0, 1).scale(std::nan("")) }, 16, "<span size=\"1024\">s</span>", "a NaN scale is 1 point" },
        { "a\nb", { RunBuilder(0, 3).italic() }, 16, "<i>a\nb</i>", "a line feed stays" },
        { "ab", { RunBuilder(0, 1).link("u").color(red).underline(Underline::Single) }, 16,
            "<a href=\"u\"><span foreground=\"#ff0000\"><u>a</u></span></a>b", "a link wraps the span" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(runs_to_markup(c.text, c.runs, MarkupDialect::Span, c.base), c.expected) << c.why;
}

TEST(RunMarkup, HtmlDialect) {
    const Color red = Color::rgb(1, 0, 0);
    struct Case {
        std::string text;
        std::vector<TextRun> runs;
        std::string expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        { "x", { RunBuilder(0, 1).color(red).background(Color::rgb(0, 0, 1)).scale(2) },
            "<span style=\"color:#ff0000;background-color:#0000ff;font-size:32pt;\">x</span>", "a styled span" },
        { "x", { RunBuilder(0, 1).scale(1.03125) }, "<span style=\"font-size:16.5pt;\">x</span>",
            "a fractional size in its shortest form" },
        { "a<b", { RunBuilder(0, 3).mono() }, "<code>a&lt;b</code>", "monospace is code, without a span" },
        { "x", { RunBuilder(0, 1).mono().color(red).weight(FontWeight::Heavy) },
            "<span style=\"color:#ff0000;\"><code><b>x</b></code></span>", "code inside the span" },
        { "a\nb\nc", { RunBuilder(2, 3).italic() }, "a<br><i>b</i><br>c", "line feeds become breaks" },
        { "go", { RunBuilder(0, 2).link("u&v") }, "<a href=\"u&amp;v\">go</a>", "a link" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(runs_to_markup(c.text, c.runs, MarkupDialect::Html, 16), c.expected) << c.why;
}

TEST(RunMarkup, IllFormedRunsAreSkipped) {
    const std::string text = "a\xC3\xA9z"; // the é takes bytes 1 and 2
    const std::vector<TextRun> runs = {
        RunBuilder(2, 1).italic(), // inverted
        RunBuilder(1, 2).italic(), // splits the é
        RunBuilder(3, 9).italic(), // past the end
        RunBuilder(3, 4).weight(FontWeight::Bold),
    };
    for (auto dialect : { MarkupDialect::Span, MarkupDialect::Html })
        EXPECT_EQ(runs_to_markup(text, runs, dialect, 16), "a\xC3\xA9<b>z</b>");
}

// The span dialect is Pango markup: Pango reads it back to the same text
// with the attributes over the same byte ranges.
TEST(RunMarkup, SpanDialectIsPangoMarkup) {
    const std::string text = "1 < 2 & \"q\" 'x'\n\xC3\xA9t\xC3\xA9";
    const std::vector<TextRun> runs = {
        RunBuilder(0, 5).color(Color::rgb(1, 0, 0)).scale(2),
        RunBuilder(8, 11).weight(FontWeight::Bold).italic(),
        RunBuilder(16, 21).mono().background(Color::rgb(0, 0, 1)).underline(Underline::Single).strike(),
    };
    const std::string markup = runs_to_markup(text, runs, MarkupDialect::Span, 16);

    PangoAttrList* attributes = nullptr;
    char* plain = nullptr;
    GError* error = nullptr;
    ASSERT_TRUE(pango_parse_markup(markup.c_str(), -1, 0, &attributes, &plain, nullptr, &error))
        << (error ? error->message : "") << "\n" << markup;
    EXPECT_EQ(std::string(plain), text);

    struct Seen {
        PangoAttrType type;
        unsigned start;
        unsigned end;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    int size = 0;
    GSList* list = pango_attr_list_get_attributes(attributes);
    for (GSList* item = list; item; item = item->next) {
        const auto* attribute = static_cast<PangoAttribute*>(item->data);
        seen.push_back({ attribute->klass->type, attribute->start_index, attribute->end_index });
        if (attribute->klass->type == PANGO_ATTR_SIZE)
            size = reinterpret_cast<const PangoAttrSize*>(attribute)->size;
        pango_attribute_destroy(static_cast<PangoAttribute*>(item->data));
    }
    g_slist_free(list);
    pango_attr_list_unref(attributes);
    g_free(plain);

    const auto has = [&](PangoAttrType type, unsigned start, unsigned end) {
        return std::find(seen.begin(), seen.end(), Seen { type, start, end }) != seen.end();
    };
    EXPECT_TRUE(has(PANGO_ATTR_FOREGROUND, 0, 5));
    EXPECT_TRUE(has(PANGO_ATTR_SIZE, 0, 5));
    EXPECT_EQ(size, 32 * PANGO_SCALE);
    EXPECT_TRUE(has(PANGO_ATTR_WEIGHT, 8, 11));
    EXPECT_TRUE(has(PANGO_ATTR_STYLE, 8, 11));
    EXPECT_TRUE(has(PANGO_ATTR_FAMILY, 16, 21));
    EXPECT_TRUE(has(PANGO_ATTR_BACKGROUND, 16, 21));
    EXPECT_TRUE(has(PANGO_ATTR_UNDERLINE, 16, 21));
    EXPECT_TRUE(has(PANGO_ATTR_STRIKETHROUGH, 16, 21));
}

} // namespace
