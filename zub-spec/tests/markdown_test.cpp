#include <zub_spec/markdown.hpp>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <zub_base/utf8.hpp>
#include <zub_spec/styled.hpp>

using namespace zub_spec;

namespace {

const TextFontKind BODY {};

// A run as the parser makes it: `style` holds b (strong), i (emphasis),
// c (code) and s (strikethrough).
TextRun md(std::size_t start, std::size_t end, std::string_view style, std::optional<std::string> link = {},
    const TextFontKind& kind = BODY)
{
    TextRun run;
    run.start = start;
    run.end = end;
    run.font.kind = kind;
    run.font.italic = style.find('i') != std::string_view::npos;
    run.font.monospaced = style.find('c') != std::string_view::npos;
    if (style.find('b') != std::string_view::npos)
        run.font.weight = FontWeight::Bold;
    run.strikethrough = style.find('s') != std::string_view::npos;
    if (link) {
        run.color = zub_geometry::Color { 0.0, 0.478, 1.0, 1.0 };
        run.underline = Underline::Single;
    }
    run.link = std::move(link);
    return run;
}

std::string describe(const std::vector<TextRun>& runs)
{
    std::string out;
    for (const auto& r : runs)
        out += fmt::format("[{},{}){}{}{}{}{} ", r.start, r.end, r.font.weight ? "b" : "", r.font.italic ? "i" : "",
            r.font.monospaced ? "c" : "", r.strikethrough ? "s" : "", r.link ? "<" + *r.link + ">" : "");
    return out;
}

struct Case {
    const char* source;
    const char* text;
    std::vector<TextRun> runs;
    const char* why;
};

void check(const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        const auto parsed = markdown::parse(c.source, BODY);
        EXPECT_EQ(parsed.text, c.text) << c.why << " (" << c.source << ")";
        EXPECT_EQ(parsed.runs, c.runs) << c.why << " (" << c.source << "): " << describe(parsed.runs);
        const auto valid = runs_are_valid(parsed.text, parsed.runs);
        EXPECT_TRUE(valid.is_ok()) << c.source << ": " << (valid.is_ok() ? "" : valid.error());
    }
}

TEST(MarkdownParse, Spans) {
    check({
        { "plain text, no markup", "plain text, no markup", {}, "nothing to parse" },
        { "", "", {}, "empty source" },
        { "**bold** and *it*", "bold and it", { md(0, 4, "b"), md(9, 11, "i") }, "strong and emphasis" },
        { "__bold__ _it_", "bold it", { md(0, 4, "b"), md(5, 7, "i") }, "underscores work alike" },
        { "***both***", "both", { md(0, 4, "bi") }, "three asterisks: one run, bold and italic" },
        { "`a*b`", "a*b", { md(0, 3, "c") }, "code keeps markup characters" },
        { "`a\\`b`", "a`b", { md(0, 3, "c") }, "an escaped backquote inside code" },
        { "~~gone~~", "gone", { md(0, 4, "s") }, "strikethrough" },
        { "~one~", "~one~", {}, "a single tilde is literal" },
        { "a **b *c* d** e", "a b c d e", { md(2, 4, "b"), md(4, 5, "bi"), md(5, 7, "b") },
            "nested spans: the outer text around the inner span keeps the outer style" },
        { "~~a **b**~~", "a b", { md(0, 2, "s"), md(2, 3, "bs") }, "strong inside strikethrough" },
        { "**a**b", "ab", { md(0, 1, "b") }, "plain text after a span has no run" },
        { "**a****b**", "ab", { md(0, 2, "b") }, "two spans of one style make one run" },
        { "*a*_b_", "ab", { md(0, 2, "i") }, "asterisk and underscore emphasis make one run" },
        { "*a **b***", "a b**", { md(0, 3, "i") },
            "the innermost closer comes first: one asterisk of the pair closes the emphasis" },
        { "x`*`y", "x*y", { md(1, 2, "c") }, "code between letters" },
    });
}

TEST(MarkdownParse, LiteralsAndEscapes) {
    check({
        { "**word", "**word", {}, "an unmatched pair is literal" },
        { "**bold and more", "**bold and more", {}, "unmatched pair followed by text" },
        { "*a", "*a", {}, "an unmatched single opener" },
        { "`open", "`open", {}, "an unclosed code span" },
        { "\\*not\\*", "*not*", {}, "escaped asterisks" },
        { "\\a\\", "\\a\\", {}, "a backslash before a letter, and at the end, stays" },
        { "\\\\", "\\", {}, "an escaped backslash" },
        { "snake_case_name", "snakecasename", { md(5, 9, "i") }, "no word-boundary rule for underscores" },
        { "a * b", "a * b", {}, "a lone asterisk" },
        { "\xC3\xA9*\xE2\x82\xAC*", "\xC3\xA9\xE2\x82\xAC", { md(2, 5, "i") },
            "multi-byte characters are copied whole" },
        { "`\xC3\xA9`", "\xC3\xA9", { md(0, 2, "c") }, "multi-byte characters inside code" },
        { "*\xFF*", "\xFF", { md(0, 1, "i") }, "a malformed byte is copied as it is" },
    });
}

TEST(MarkdownParse, Links) {
    check({
        { "[label](  https://example.com/  )", "label", { md(0, 5, "", "https://example.com/") },
            "the address is trimmed" },
        { "see [here](u) now", "see here now", { md(4, 8, "", "u") }, "link inside text" },
        { "[a(b", "[a(b", {}, "no closing bracket" },
        { "[a](b", "[a](b", {}, "no closing parenthesis" },
        { "[a] (b)", "[a] (b)", {}, "a space before the parenthesis" },
        { "[a](", "[a](", {}, "nothing after the parenthesis" },
        { "[", "[", {}, "a bracket at the end" },
        { "[]()", "", {}, "an empty label with an empty address yields nothing" },
        { "**[a](u)**", "a", { md(0, 1, "b", "u") }, "a link inside strong text is bold and linked" },
        { "**x [a](u)**", "x a", { md(0, 2, "b"), md(2, 3, "b", "u") }, "strong text before the link" },
        { "[*a* b](u)", "a b", { md(0, 1, "i", "u"), md(1, 3, "", "u") }, "emphasis inside a link label" },
        { "[`]`](u)", "[]](u)", { md(1, 2, "c") }, "the bracket scan ignores code spans" },
        { "[a](u) [b](v)", "a b", { md(0, 1, "", "u"), md(2, 3, "", "v") }, "two links" },
    });
}

// Where a label's closing bracket is not the one the address scan found, the
// link would drop or repeat source text; the bracket stays literal instead.
TEST(MarkdownParse, LabelsEndAtTheScannedBracket) {
    check({
        { "[*a](*]c)", "[a](]c)", { md(1, 4, "i") }, "a later bracket would have dropped \"c)\"" },
        { "[*](x)*]", "[](x)]", { md(1, 5, "i") }, "a bracket after the address would have repeated \"](x)\"" },
        { "[[a](x)](y)", "[a](y)", { md(1, 2, "", "x") }, "a complete inner link keeps the outer bracket literal" },
    });
}

// Every source text is copied except what forms markup, and the runs stay
// sorted, disjoint and on character boundaries.
TEST(MarkdownParse, HostileInputStaysBounded) {
    const std::vector<std::string> sources = {
        std::string(5000, '*'),
        std::string(5000, '['),
        std::string(3000, '[') + "](x)",
        [] {
            std::string s;
            for (int i = 0; i < 2000; ++i)
                s += "*_`~~[";
            return s;
        }(),
        [] {
            std::string s;
            for (int i = 0; i < 2000; ++i)
                s += i % 2 ? "*" : "_";
            return s;
        }(),
    };
    for (const auto& source : sources) {
        const auto parsed = markdown::parse(source, BODY);
        EXPECT_LE(parsed.text.size(), source.size()) << source.substr(0, 12);
        EXPECT_TRUE(runs_are_valid(parsed.text, parsed.runs).is_ok()) << source.substr(0, 12);
    }
    // "_*_*…x…*_*_" nests as deep as it has openers; past the limit the
    // innermost opener and its closer stay literal.
    const auto nest = [](std::size_t depth) {
        std::string openers;
        for (std::size_t i = 0; i < depth; ++i)
            openers += i % 2 ? "*" : "_";
        return openers + "x" + std::string(openers.rbegin(), openers.rend());
    };
    EXPECT_EQ(markdown::parse(nest(markdown::MAX_NESTING), BODY),
        (markdown::Parsed { "x", { md(0, 1, "i") } }));
    EXPECT_EQ(markdown::parse(nest(markdown::MAX_NESTING + 1), BODY),
        (markdown::Parsed { "_x_", { md(0, 3, "i") } }));
    const auto shallow = markdown::parse("**_~~`x`~~_**", BODY);
    EXPECT_EQ(shallow.text, "x");
    EXPECT_EQ(shallow.runs, (std::vector<TextRun> { md(0, 1, "bisc") }));
}

TEST(MarkdownParse, RunsTakeTheBaseKind) {
    const TextFontKind headline { TextFontKind::Style::Headline };
    const auto parsed = markdown::parse("*a* [b](u)", headline);
    EXPECT_EQ(parsed.text, "a b");
    EXPECT_EQ(parsed.runs, (std::vector<TextRun> { md(0, 1, "i", {}, headline), md(2, 3, "", "u", headline) }));
}

} // namespace
