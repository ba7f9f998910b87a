#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <zub_geometry/color.hpp>
#include <zub_geometry/geometry.hpp>

using namespace zub_geometry;

TEST(Geometry, RectKeepsNegativeExtentsAndSplitsIntoOriginAndSize)
{
    Rect r = Rect::from({ 10, 20 }, { -5, 30 });
    EXPECT_EQ(r.width, -5);
    EXPECT_EQ(r.origin(), (Point { 10, 20 }));
    EXPECT_EQ(r.size(), (Size { -5, 30 }));
}

TEST(Geometry, TransformMapsWithColumnMajorFields)
{
    // (x, y) -> (m11·x + m21·y + tx, m12·x + m22·y + ty)
    Transform t { 1, 2, 3, 4, 5, 6 };
    EXPECT_EQ(t.apply({ 1, 1 }), (Point { 1 + 3 + 5, 2 + 4 + 6 }));
    EXPECT_EQ(Transform::identity().apply({ 7, -3 }), (Point { 7, -3 }));
}

TEST(Geometry, DebugTexts)
{
    struct Case {
        std::string got;
        const char* want;
    } cases[] = {
        { debug_text(Size { 300, 0.5 }), "Size { width: 300.0, height: 0.5 }" },
        { debug_text(Point { -1, 2.25 }), "Point { x: -1.0, y: 2.25 }" },
        { debug_text(Rect { 0, 0, 1e21, 3 }), "Rect { x: 0.0, y: 0.0, width: 1e+21, height: 3.0 }" },
        { debug_number(std::numeric_limits<double>::quiet_NaN()), "nan" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(Geometry, ColorEqualityIsComponentWiseAndUnclamped)
{
    EXPECT_EQ(Color::rgb(1, 0.5, 0), Color::rgba(1, 0.5, 0, 1));
    EXPECT_NE(Color::rgb(1, 0.5, 0), Color::rgba(1, 0.5, 0, 0.5));
    Color loud = Color::rgba(2, -1, 0, 1);
    EXPECT_EQ(loud.r, 2);
    EXPECT_EQ(loud.g, -1);
    Color nan = Color::rgba(std::nan(""), 0, 0, 1);
    EXPECT_FALSE(nan == nan);
}
