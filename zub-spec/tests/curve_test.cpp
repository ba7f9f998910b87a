#include <zub_spec/curve.hpp>

#include <cmath>

#include <gtest/gtest.h>

using namespace zub_spec;

namespace {

TEST(CurveTest, EasedForms) {
    EXPECT_DOUBLE_EQ((Curve { curve::EaseInOut {} }).fraction(0.25, 1), 0.15625);
    EXPECT_DOUBLE_EQ((Curve { curve::EaseOut {} }).fraction(1, 2), 0.75);
    EXPECT_DOUBLE_EQ((Curve { curve::EaseIn {} }).fraction(1, 2), 0.25);
    EXPECT_EQ((Curve { curve::Linear {} }).fraction(-1, 2), 0);
    for (const Curve c : { Curve { curve::Linear {} }, Curve { curve::EaseIn {} }, Curve { curve::EaseOut {} },
             Curve { curve::EaseInOut {} } }) {
        EXPECT_EQ(c.fraction(0.1, 0), 1);
        EXPECT_EQ(c.fraction(5, 2), 1);
        EXPECT_EQ(c.fraction(0, 2), 0);
    }
    const Curve linear { curve::Linear {} };
    EXPECT_FALSE(linear.is_settled(0.29, 0.3));
    EXPECT_TRUE(linear.is_settled(0.3, 0.3));
    EXPECT_TRUE(linear.is_settled(0, -1));
    EXPECT_TRUE(linear.is_settled(0, std::nan("")));
}

TEST(CurveTest, SpringValues) {
    const Curve critical { curve::Spring { 0.5, 1 } };
    const double two_pi = 6.283185307179586;
    EXPECT_DOUBLE_EQ(critical.fraction(0.5, 99), 1 - std::exp(-two_pi) * (two_pi + 1));
    EXPECT_NEAR(critical.fraction(0.5, 0), 0.98640, 1e-5);
    EXPECT_EQ(critical.fraction(0, 1), 0);

    // An under-damped spring overshoots to about 1.163 before settling.
    const Curve bouncy { curve::Spring { 0.5, 0.5 } };
    double peak = 0;
    for (int i = 1; i <= 4000; ++i) peak = std::max(peak, bouncy.fraction(i * 0.0005, 0));
    EXPECT_NEAR(peak, 1.163, 0.001);
    // Negative or NaN damping counts as none: an undamped oscillation.
    EXPECT_NEAR((Curve { curve::Spring { 1, -3 } }).fraction(0.5, 0), 2, 1e-12);
    EXPECT_NEAR((Curve { curve::Spring { 1, std::nan("") } }).fraction(0.5, 0), 2, 1e-12);
}

TEST(CurveTest, SpringSettling) {
    const Curve instant { curve::Spring { 0, 1 } };
    EXPECT_EQ(instant.fraction(0.001, 0), 1);
    EXPECT_EQ(instant.fraction(0, 0), 0);
    EXPECT_FALSE(instant.is_settled(0, 0));
    EXPECT_TRUE(instant.is_settled(0.001, 0));
    for (double damping : { 0.0, 0.3, 1.0, 4.0 }) {
        const Curve c { curve::Spring { 0.5, damping } };
        EXPECT_TRUE(c.is_settled(2.2, 0)) << damping;
        EXPECT_FALSE(c.is_settled(0.2, 0)) << damping;
    }
    // A critically damped spring comes to rest before its time limit.
    const Curve critical { curve::Spring { 0.5, 1 } };
    EXPECT_TRUE(critical.is_settled(1.0, 0));
    EXPECT_FALSE(critical.is_settled(0.5, 0));
}

} // namespace
