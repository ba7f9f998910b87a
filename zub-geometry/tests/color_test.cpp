#include <zub_geometry/color.hpp>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using zub_geometry::Color;

namespace {

void expect_near(const Color& got, const Color& want) {
    EXPECT_NEAR(got.r, want.r, 1e-9);
    EXPECT_NEAR(got.g, want.g, 1e-9);
    EXPECT_NEAR(got.b, want.b, 1e-9);
    EXPECT_NEAR(got.a, want.a, 1e-9);
}

TEST(Color, ParsesHexadecimalForms) {
    struct Case {
        const char* text;
        Color want;
    };
    const Case cases[] = {
        { "#f80", { 1, 8 / 15.0, 0, 1 } },
        { "f80", { 1, 8 / 15.0, 0, 1 } },
        { "#FF880080", { 1, 136 / 255.0, 0, 128 / 255.0 } },
        { "#f808", { 1, 8 / 15.0, 0, 8 / 15.0 } },
        { "  #00ff00\t", { 0, 1, 0, 1 } },
        { "123", { 1 / 15.0, 2 / 15.0, 3 / 15.0, 1 } }, // three decimal digits read as hexadecimal
    };
    for (const auto& c : cases) {
        const auto got = Color::parse(c.text);
        ASSERT_TRUE(got.has_value()) << c.text;
        expect_near(*got, c.want);
    }
}

TEST(Color, RefusesMalformedTexts) {
    for (const char* text : { "#12345", "#1234567", "#", "", "   ", "0.1 0.2", "0.1 0.2 0.3 0.4 0.5", "0.1 x 0.3",
             "#0.1 0.2 0.3", "0.1 0.2 0.3abc", "+-1 0 0" }) {
        EXPECT_FALSE(Color::parse(text).has_value()) << '"' << text << '"';
    }
}

TEST(Color, ParsesNumbersAndClamps) {
    expect_near(*Color::parse("0.2 0.4 0.6"), { 0.2, 0.4, 0.6, 1 });
    expect_near(*Color::parse("1.5 -1 0.5 2"), { 1, 0, 0.5, 1 });
    expect_near(*Color::parse("  0.2 0.4 0.6  "), { 0.2, 0.4, 0.6, 1 });
    expect_near(*Color::parse("\u00a01e-1\u3000+0.5 inf"), { 0.1, 0.5, 1, 1 });
    const auto nan = Color::parse("nan 0 0");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(nan->r));
}

TEST(Color, DisplayRoundTrips) {
    const Color c { 1, 0.5, 0, 1 };
    EXPECT_EQ(c.to_string(), "1 0.5 0 1");
    EXPECT_EQ(Color::parse(c.to_string()), c);
    const Color odd { 0.1, 1.0 / 3, 1e-7, 0.25 };
    EXPECT_EQ(Color::parse(odd.to_string()), odd);
}

TEST(Color, WritesHex) {
    EXPECT_EQ((Color { 1, 0.5, 0, 1 }).to_hex_string(), "#ff8000");
    EXPECT_EQ((Color { 1, 0.5, 0, 0.25 }).to_hex_string(), "#ff800040");
    EXPECT_EQ((Color { 2, -1, 0, 1.5 }).to_hex_string(), "#ff0000");
    EXPECT_EQ((Color { 0, 0, 0, std::nan("") }).to_hex_string(), "#00000000");
    EXPECT_EQ((Color { std::nan(""), 0, 0, -1 }).to_hex_string(), "#00000000");
}

TEST(Color, HslAndHsv) {
    expect_near(Color::hsl(0, 1, 0.5), { 1, 0, 0, 1 });
    expect_near(Color::hsl(120, 1, 0.25), { 0, 0.5, 0, 1 });
    expect_near(Color::hsl(480, 1, 0.25), Color::hsl(120, 1, 0.25));
    expect_near(Color::hsl(-240, 1, 0.25), Color::hsl(120, 1, 0.25));
    for (double h : { 0.0, 77.0, 359.0 }) expect_near(Color::hsl(h, 0, 0.3), { 0.3, 0.3, 0.3, 1 });
    EXPECT_EQ(Color::hsla(10, 1, 0.5, 3).a, 3); // alpha unclamped
    expect_near(Color::hsv(300, 1, 1), { 1, 0, 1, 1 });
    expect_near(Color::hsv(60, 1, 1), { 1, 1, 0, 1 });
    expect_near(Color::hsv(200, 0, 0.4), { 0.4, 0.4, 0.4, 1 });
    EXPECT_EQ(Color::hsva(10, 1, 1, -2).a, -2);
}

TEST(Color, ToHslRoundTripsAndGreys) {
    const auto grey = (Color { 0.5, 0.5, 0.5, 1 }).to_hsl();
    EXPECT_EQ(grey.h, 0);
    EXPECT_EQ(grey.s, 0);
    EXPECT_EQ(grey.l, 0.5);
    for (double h : { 0.0, 45.0, 120.0, 200.0, 300.0, 359.0 }) {
        const auto back = Color::hsl(h, 0.8, 0.4).to_hsl();
        EXPECT_NEAR(back.h, h, 1e-9);
        EXPECT_NEAR(back.s, 0.8, 1e-9);
        EXPECT_NEAR(back.l, 0.4, 1e-9);
    }
    const double big = std::numeric_limits<double>::max();
    EXPECT_EQ((Color { big, big, big, 1 }).to_hsl().l, big);
}

TEST(Color, LerpTakesTheShorterHue) {
    const Color from = Color::hsl(350, 1, 0.5);
    const Color to = Color::hsl(10, 1, 0.5);
    const auto mid = from.lerp_hsl(to, 0.5).to_hsl();
    EXPECT_NEAR(std::fmod(mid.h + 180, 360) - 180, 0, 1e-9);
    const auto quarter = from.lerp_hsl(to, 0.25).to_hsl();
    EXPECT_NEAR(quarter.h, 355, 1e-9);
    // Alpha runs linearly; exactly half a turn goes forwards.
    const Color faded = Color::hsla(0, 1, 0.5, 0).lerp_hsl(Color::hsla(180, 1, 0.5, 1), 0.5);
    EXPECT_NEAR(faded.a, 0.5, 1e-12);
    EXPECT_NEAR(faded.to_hsl().h, 90, 1e-9);
}

} // namespace
