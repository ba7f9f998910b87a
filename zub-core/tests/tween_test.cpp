#include <bit>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <zub_core/tween/oklab.hpp>
#include <zub_core/tween/timing.hpp>

using namespace zub_core::tween;
using zub_geometry::Color;
using zub_spec::Curve;

TEST(Timing, SamplesDelayCyclesAndReversal)
{
    const Curve linear {};
    const Curve ease_in { zub_spec::curve::EaseIn {} };
    struct Case {
        const char* why;
        Timing timing;
        double at;
        Timing::Sample expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        { "still in the delay", { linear, 1000, 100, 0, false }, 0.05, { false, 0 } },
        { "no duration: done at once", { linear, 0, 0, 0, false }, 0.0, { true, 1 } },
        { "minus zero is not before the start", { linear, 0, 0, 0, false }, -0.0, { true, 1 } },
        { "a moment before the start", { linear, 0, 0, 0, false }, -0.001, { false, 0 } },
        { "not a number", { linear, 1000, 0, 0, false }, std::nan(""), { false, 0 } },
        { "infinite time", { linear, 1000, 0, Timing::FOREVER, false }, inf, { false, 0 } },
        { "a quarter through", { linear, 1000, 0, 0, false }, 0.25, { false, 0.25 } },
        { "after the delay the clock starts", { linear, 1000, 500, 0, false }, 0.75, { false, 0.25 } },
        { "the curve shapes the progress", { ease_in, 1000, 0, 0, false }, 0.5, { false, 0.25 } },
        { "one cycle, finished", { linear, 1000, 0, 0, false }, 1.0, { true, 1 } },
        { "second cycle runs forwards again", { linear, 1000, 0, 1, false }, 1.25, { false, 0.25 } },
        { "second cycle runs backwards with auto-reverse", { linear, 1000, 0, 1, true }, 1.25, { false, 0.75 } },
        { "two reversed cycles end at the start", { linear, 1000, 0, 1, true }, 2.5, { true, 0 } },
        { "three reversed cycles end at the end", { linear, 1000, 0, 2, true }, 3.5, { true, 1 } },
        { "for ever never finishes", { linear, 1000, 0, Timing::FOREVER, true }, 1001.25, { false, 0.75 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto s = c.timing.sample(c.at);
        EXPECT_EQ(s.finished, c.expected.finished);
        EXPECT_NEAR(s.progress, c.expected.progress, 1e-12);
    }
}

namespace {

bool same_bits(const Color& a, const Color& b)
{
    return std::bit_cast<std::uint64_t>(a.r) == std::bit_cast<std::uint64_t>(b.r)
        && std::bit_cast<std::uint64_t>(a.g) == std::bit_cast<std::uint64_t>(b.g)
        && std::bit_cast<std::uint64_t>(a.b) == std::bit_cast<std::uint64_t>(b.b)
        && std::bit_cast<std::uint64_t>(a.a) == std::bit_cast<std::uint64_t>(b.a);
}

} // namespace

TEST(Oklab, ConvertsKnownColours)
{
    struct Case {
        Color color;
        Oklab expected;
    };
    const Case cases[] = {
        { Color::white(), { 1, 0, 0 } },
        { Color::black(), { 0, 0, 0 } },
        { Color::rgb(1, 0, 0), { 0.627955, 0.224863, 0.125846 } },
        { Color::rgb(0, 0, 1), { 0.452014, -0.032457, -0.311528 } },
    };
    for (const auto& c : cases) {
        const auto lab = oklab(c.color);
        EXPECT_NEAR(lab.l, c.expected.l, 1e-5);
        EXPECT_NEAR(lab.a, c.expected.a, 1e-5);
        EXPECT_NEAR(lab.b, c.expected.b, 1e-5);
    }
}

TEST(Oklab, MixesPerceptually)
{
    const Color odd { 0.123456789, 0.3, 0.987654321, 0.2 };
    const Color other { 0.9, 0.1, 0.05, 0.6 };
    EXPECT_TRUE(same_bits(mix_oklab(odd, other, 0), odd)) << "t = 0 is the first colour bit for bit";
    EXPECT_TRUE(same_bits(mix_oklab(odd, other, 1), other));
    EXPECT_TRUE(same_bits(Lerp<Color>::lerp(odd, other, 0.3), mix_oklab(odd, other, 0.3)));

    // Half-way between black and white in lightness is darker than sRGB's half-way grey.
    const auto grey = mix_oklab(Color::black(), Color::white(), 0.5);
    EXPECT_NEAR(grey.r, 0.38857, 1e-4);
    EXPECT_NEAR(grey.g, grey.r, 1e-6);
    EXPECT_NEAR(grey.b, grey.r, 1e-6);
    EXPECT_EQ(grey.a, 1);

    EXPECT_NEAR(mix_oklab(odd, other, 0.5).a, 0.4, 1e-12);
    EXPECT_EQ(mix_oklab(odd, other, 3).a, 1) << "alpha stays within 0 … 1";
    EXPECT_EQ(mix_oklab(other, odd, 3).a, 0);

    // Past the ends the mix leaves the gamut; channels below 0 are clamped.
    const auto beyond = mix_oklab(Color::rgb(1, 0, 0), Color::rgb(0, 0, 1), 1.2);
    EXPECT_EQ(beyond.r, 0);
    EXPECT_EQ(beyond.g, 0);
    EXPECT_GT(beyond.b, 1) << "only negative channels are clamped";
}
