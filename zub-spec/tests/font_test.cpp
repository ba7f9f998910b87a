#include <zub_spec/font.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace zub_spec;

namespace {

using W = FontWeight;
using H = TextAnchor::Horizontal;
using V = TextAnchor::Vertical;

FontFace face(W weight, bool italic = false, std::string name = "f") { return { std::move(name), italic, weight }; }

TEST(FontWeightTest, CssNumbersAndFaceNames)
{
    const struct {
        W weight;
        std::uint16_t css;
        const char* name;
    } cases[] = {
        { W::UltraLight, 100, "Ultra Light" }, { W::Thin, 200, "Thin" },         { W::Light, 300, "Light" },
        { W::Regular, 400, "Regular" },        { W::Medium, 500, "Medium" },     { W::Semibold, 600, "Semibold" },
        { W::Bold, 700, "Bold" },              { W::Heavy, 800, "Heavy" },       { W::Black, 900, "Black" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(css_weight(c.weight), c.css) << c.name;
        EXPECT_EQ(face_name(c.weight), c.name);
        EXPECT_EQ(font_weight_from_css(c.css), c.weight) << c.name;
    }
}

TEST(FontWeightTest, FromCssClampsAndRoundsFiftiesUp)
{
    const struct {
        std::uint16_t css;
        W expected;
    } cases[] = {
        { 0, W::UltraLight },   { 1, W::UltraLight },  { 100, W::UltraLight }, { 149, W::UltraLight },
        { 150, W::Thin },       { 449, W::Regular },   { 450, W::Medium },     { 550, W::Semibold },
        { 850, W::Black },      { 899, W::Black },     { 1000, W::Black },     { 65535, W::Black },
    };
    for (const auto& c : cases)
        EXPECT_EQ(font_weight_from_css(c.css), c.expected) << c.css;
}

TEST(FontFaceTest, SynthesizedNames)
{
    EXPECT_EQ(FontFace::synthesized_name(W::Semibold, true), "Semibold Italic");
    EXPECT_EQ(FontFace::synthesized_name(W::Bold, false), "Bold");
    EXPECT_EQ(FontFace::synthesized_name(W::UltraLight, true), "Ultra Light Italic");
}

TEST(FontFamilyTest, ItalicAndBoldFlags)
{
    const struct {
        std::vector<FontFace> faces;
        bool italic;
        bool bold;
    } cases[] = {
        { {}, false, false },
        { { face(W::Regular), face(W::Semibold) }, false, false }, // Semibold is not bold
        { { face(W::Regular), face(W::Bold) }, false, true },
        { { face(W::Heavy) }, false, true },
        { { face(W::Black, true) }, true, true },
        { { face(W::Light, true) }, true, false },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        FontFamilyInfo family { "F", cases[i].faces };
        EXPECT_EQ(family.has_italic(), cases[i].italic) << "case " << i;
        EXPECT_EQ(family.has_bold(), cases[i].bold) << "case " << i;
    }
}

TEST(FontFamilyTest, FaceForPrefersSlantThenNearestThenHeavier)
{
    const struct {
        const char* why;
        std::vector<FontFace> faces;
        W weight;
        bool italic;
        std::optional<FontFace> expected;
    } cases[] = {
        { "slant matters more than weight",
          { face(W::Regular, false, "R"), face(W::Bold, false, "B"), face(W::Regular, true, "RI") }, W::Bold, true,
          face(W::Regular, true, "RI") },
        { "equally far: the heavier wins", { face(W::Regular, false, "R"), face(W::Semibold, false, "S") }, W::Medium,
          false, face(W::Semibold, false, "S") },
        { "heavier wins whatever the order", { face(W::Semibold, false, "S"), face(W::Regular, false, "R") },
          W::Medium, false, face(W::Semibold, false, "S") },
        { "nearer beats heavier", { face(W::Light, false, "L"), face(W::Black, false, "K") }, W::Regular, false,
          face(W::Light, false, "L") },
        { "only the other slant: still an answer", { face(W::Bold, true, "BI") }, W::Regular, false,
          face(W::Bold, true, "BI") },
        { "equal keys: the earlier face", { face(W::Bold, false, "first"), face(W::Bold, false, "second") }, W::Bold,
          false, face(W::Bold, false, "first") },
        { "no faces", {}, W::Regular, false, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ((FontFamilyInfo { "F", c.faces }).face_for(c.weight, c.italic), c.expected) << c.why;
}

TEST(FontFamilyTest, FaceForCssNumber)
{
    FontFamilyInfo family { "F", { face(W::Regular, false, "R"), face(W::Semibold, false, "S") } };
    const struct {
        std::uint16_t css;
        const char* expected;
    } cases[] = {
        { 500, "S" }, // 100 apart from both: the heavier
        { 450, "R" }, // 50 against 150
        { 551, "S" },
        { 0, "R" },
        { 65535, "S" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(family.face_for(c.css, false)->name, c.expected) << c.css;
    EXPECT_EQ((FontFamilyInfo {}).face_for(std::uint16_t { 400 }, false), std::nullopt);
}

TEST(FontListTest, ParsesRecordsAndFaceGroups)
{
    const std::string RS = "\x1e", US = "\x1f";
    const struct {
        const char* why;
        std::string text;
        std::vector<FontFamilyInfo> expected;
    } cases[] = {
        { "empty text", "", {} },
        { "family name only", "Inter", { { "Inter", {} } } },
        { "trimmed name and fields",
          " Inter " + US + " Bold " + US + " 700 " + US + " true " + RS + "Mono" + US + "Regular" + US + "+400" + US +
              "0",
          { { "Inter", { face(W::Bold, true, "Bold") } }, { "Mono", { face(W::Regular, false, "Regular") } } } },
        { "nameless records are skipped", RS + "  " + US + "X" + US + "400" + US + "0" + RS + "A", { { "A", {} } } },
        { "bad weights drop the group",
          "A" + US + "n" + US + "-400" + US + "0" + US + "n" + US + "4x0" + US + "0" + US + "n" + US + "70000" + US +
              "0" + US + "n" + US + "" + US + "0" + US + "n" + US + "+" + US + "0" + US + "ok" + US + "65535" + US +
              "0",
          { { "A", { face(W::Black, false, "ok") } } } },
        { "a short last group is ignored", "A" + US + "Light" + US + "300" + US + "1" + US + "Bold" + US + "700",
          { { "A", { face(W::Light, true, "Light") } } } },
        { "same weight and slant: the first stays",
          "A" + US + "One" + US + "400" + US + "0" + US + "Two" + US + "420" + US + "false" + US + "Three" + US +
              "400" + US + "1",
          { { "A", { face(W::Regular, false, "One"), face(W::Regular, true, "Three") } } } },
        { "empty face names are synthesized",
          "A" + US + "" + US + "700" + US + "0" + US + " " + US + "600" + US + "1",
          { { "A", { face(W::Bold, false, "Bold"), face(W::Semibold, true, "Semibold Italic") } } } },
        { "only true and 1 are italic", "A" + US + "a" + US + "100" + US + "TRUE" + US + "b" + US + "200" + US + "yes",
          { { "A", { face(W::UltraLight, false, "a"), face(W::Thin, false, "b") } } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_font_list(c.text), c.expected) << c.why;
}

TEST(CanvasFontTest, CssWeight)
{
    EXPECT_EQ((CanvasFont {}).css_weight(), std::nullopt);
    EXPECT_EQ((CanvasFont { "Inter", false, W::Thin }).css_weight(), 200);
    EXPECT_EQ((CanvasFont { std::nullopt, true, W::Black }).css_weight(), 900);
}

TEST(TextAnchorTest, UnpackRoundsAndClamps)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double packed;
        TextAnchor expected;
    } cases[] = {
        { 9.4, { H::End, V::Middle } },      { 9.5, { H::End, V::Baseline } }, { -3, { H::Start, V::Top } },
        { 40, { H::End, V::Bottom } },       { 5, { H::Center, V::Middle } },  { 0.5, { H::Start, V::Middle } },
        { -0.5, { H::Start, V::Top } },      { inf, { H::End, V::Bottom } },   { -inf, { H::Start, V::Top } },
        { std::nan(""), { H::Start, V::Top } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextAnchor::unpack(c.packed), c.expected) << c.packed;
}

TEST(TextAnchorTest, PackedFormRoundTrips)
{
    for (int n = 0; n < 12; ++n) {
        TextAnchor anchor = TextAnchor::unpack(n);
        EXPECT_EQ(anchor.pack(), n);
        EXPECT_EQ(static_cast<int>(anchor.horizontal), n / 4);
        EXPECT_EQ(static_cast<int>(anchor.vertical), n % 4);
    }
}

TEST(TextAnchorTest, PlacesTheLineBox)
{
    // A line 30 wide and 12 high whose baseline is 9 below its top.
    const TextMetrics metrics { { 0, 0, 30, 12 }, { 30, 12 }, 9, 7 };
    const struct {
        TextAnchor anchor;
        zub_geometry::Point top_left;
    } cases[] = {
        { { H::Start, V::Top }, { 100, 50 } },     { { H::Center, V::Top }, { 85, 50 } },
        { { H::End, V::Top }, { 70, 50 } },        { { H::Start, V::Middle }, { 100, 44 } },
        { { H::Start, V::Baseline }, { 100, 41 } }, { { H::Start, V::Bottom }, { 100, 38 } },
        { { H::Center, V::Middle }, { 85, 44 } },  { { H::End, V::Baseline }, { 70, 41 } },
        { { H::End, V::Bottom }, { 70, 38 } },
    };
    for (const auto& c : cases) {
        auto at = c.anchor.place({ 100, 50 }, metrics);
        EXPECT_DOUBLE_EQ(at.x, c.top_left.x) << c.anchor.pack();
        EXPECT_DOUBLE_EQ(at.y, c.top_left.y) << c.anchor.pack();
    }
}

TEST(TextMetricsTest, ApproximateCountsCharacters)
{
    const struct {
        const char* text;
        double size;
        TextMetrics expected;
    } cases[] = {
        { "hello", 10, { { 0, 0, 30, 12 }, { 30, 12 }, 9, 7 } },
        { "", 10, { { 0, 0, 0, 12 }, { 0, 12 }, 9, 7 } },
        { "h\xc3\xa9llo", 10, { { 0, 0, 30, 12 }, { 30, 12 }, 9, 7 } }, // é is one character, two bytes
        { "\xf0\x9f\x98\x80", 20, { { 0, 0, 12, 24 }, { 12, 24 }, 18, 14 } },
    };
    for (const auto& c : cases) {
        TextMetrics m = TextMetrics::approximate(c.text, c.size);
        EXPECT_DOUBLE_EQ(m.size.width, c.expected.size.width) << c.text;
        EXPECT_DOUBLE_EQ(m.size.height, c.expected.size.height) << c.text;
        EXPECT_DOUBLE_EQ(m.ink.width, c.expected.ink.width) << c.text;
        EXPECT_DOUBLE_EQ(m.ink.height, c.expected.ink.height) << c.text;
        EXPECT_EQ(m.ink.x, 0);
        EXPECT_EQ(m.ink.y, 0);
        EXPECT_DOUBLE_EQ(m.baseline, c.expected.baseline) << c.text;
        EXPECT_DOUBLE_EQ(m.cap_height, c.expected.cap_height) << c.text;
    }
}

} // namespace
