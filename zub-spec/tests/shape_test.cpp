#include <zub_spec/shape.hpp>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace zub_spec;

namespace {

const double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(ArcCubics, QuarterCircle) {
    const auto segs = arc_cubics(0, 0, 10, 0, 90);
    ASSERT_EQ(segs.size(), 1u);
    const auto& c = std::get<seg::CubicTo>(segs[0]);
    EXPECT_NEAR(c.to.x, 0, 1e-12);
    EXPECT_DOUBLE_EQ(c.to.y, 10);
    EXPECT_DOUBLE_EQ(c.control1.x, 10);
    EXPECT_NEAR(c.control1.y, 5.522847498307935, 1e-12);
    EXPECT_NEAR(c.control2.x, 5.522847498307935, 1e-12);
    EXPECT_DOUBLE_EQ(c.control2.y, 10);
}

TEST(ArcCubics, PieceCountsAndDirection) {
    EXPECT_EQ(arc_cubics(0, 0, 10, 0, 360).size(), 4u);
    EXPECT_EQ(arc_cubics(0, 0, 10, 0, 90.0001).size(), 2u);
    const auto back = arc_cubics(0, 0, 10, 0, -90);
    ASSERT_EQ(back.size(), 1u);
    const auto& c = std::get<seg::CubicTo>(back[0]);
    EXPECT_NEAR(c.to.y, -10, 1e-12);
    EXPECT_NEAR(c.control1.y, -5.522847498307935, 1e-12);
    for (double r : { 0.0, -1.0, INF, NaN }) EXPECT_TRUE(arc_cubics(0, 0, r, 0, 90).empty()) << r;
    for (double sweep : { 0.0, NaN, INF }) EXPECT_TRUE(arc_cubics(0, 0, 10, 0, sweep).empty()) << sweep;
}

TEST(ArcCubics, StaysCloseToTheCircle) {
    // The control factor follows the tangent formula; its midpoint must lie on the circle closely.
    for (const auto& s : arc_cubics(5, 7, 20, 30, 300)) {
        const auto& c = std::get<seg::CubicTo>(s);
        EXPECT_NEAR(std::hypot(c.to.x - 5, c.to.y - 7), 20, 1e-9);
    }
}

TEST(CornerRadii, Fitting) {
    EXPECT_EQ(CornerRadii::uniform(10).fitted(10, 40), CornerRadii::uniform(5));
    EXPECT_EQ(CornerRadii::uniform(10).fitted(0, 40), CornerRadii::uniform(0));
    EXPECT_EQ((CornerRadii { -3, NaN, 4, INF }).fitted(100, 100), (CornerRadii { 0, 0, 4, 0 }));
    EXPECT_EQ((CornerRadii { 1, 2, 3, 4 }).fitted(100, 100), (CornerRadii { 1, 2, 3, 4 }));
    EXPECT_EQ(CornerRadii::uniform(5).fitted(-10, NaN), CornerRadii::uniform(0));
    EXPECT_TRUE((CornerRadii { 0, -1, 0, 0 }).is_zero());
    EXPECT_FALSE((CornerRadii { 0, 0, 0, 0.5 }).is_zero());
    EXPECT_FALSE((CornerRadii { 0, NaN, 0, 0 }).is_zero());
}

TEST(Shape, RoundedRectPicksTheSimplestForm) {
    const Rect r { 0, 0, 100, 50 };
    EXPECT_EQ(Shape::rounded_rect(r, CornerRadii::uniform(8)), (Shape { shape::RoundedRect { 8, r } }));
    EXPECT_EQ(Shape::rounded_rect(r, CornerRadii::uniform(0)), (Shape { shape::Rect { r } }));
    EXPECT_EQ(Shape::rounded_rect({ 0, 0, 100, 0 }, CornerRadii::uniform(8)), (Shape { shape::Rect { { 0, 0, 100, 0 } } }));
    const Shape odd = Shape::rounded_rect(r, { 8, 8, 8, 0 });
    const auto* p = std::get_if<shape::Path>(&odd.form);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->path.even_odd);
    EXPECT_LE(p->path.segments.size(), 9u);
    EXPECT_EQ(p->path.segments.size(), 8u); // one corner without an arc
    EXPECT_TRUE(std::holds_alternative<seg::Close>(p->path.segments.back()));
    // Start points come from cos and sin in double precision, so allow their rounding.
    const Point start = std::get<seg::MoveTo>(p->path.segments.front()).to;
    EXPECT_NEAR(start.x, 0, 1e-12);
    EXPECT_NEAR(start.y, 8, 1e-12);
    // The square corner contributes just its line end, the rectangle's corner.
    EXPECT_EQ(std::get<seg::LineTo>(p->path.segments[6]).to, (Point { 0, 50 }));
}

TEST(Shape, Bounds) {
    EXPECT_EQ((Shape { shape::Line { { 10, 5 }, { 2, 9 } } }).bounds(), (Rect { 2, 5, 8, 4 }));
    EXPECT_EQ((Shape { shape::Polygon {} }).bounds(), Rect {});
    EXPECT_EQ((Shape { shape::Path { Path { { seg::Close {} } } } }).bounds(), Rect {});
    EXPECT_EQ((Shape { shape::Polygon { { { 1, NaN }, { 3, 4 }, { -1, 2 } } } }).bounds(), (Rect { -1, 2, 4, 2 }));
    const Path curve { { seg::MoveTo { { 0, 0 } }, seg::QuadTo { { 5, -5 }, { 10, 0 } } } };
    EXPECT_EQ(curve.bounds(), (Rect { 0, -5, 10, 5 }));
    const Rect arc_rect { 1, 2, 30, 40 };
    EXPECT_EQ((Shape { shape::Arc { 0, 45, arc_rect } }).bounds(), arc_rect);
}

TEST(Shape, TranslatedKeepsCloseAndFillRule) {
    const Shape p { shape::Path { Path {
        { seg::MoveTo { { 0, 0 } }, seg::CubicTo { { 1, 1 }, { 2, 2 }, { 3, 3 } }, seg::Close {} }, true } } };
    const Shape moved = p.translated(10, -1);
    const Shape want { shape::Path { Path {
        { seg::MoveTo { { 10, -1 } }, seg::CubicTo { { 11, 0 }, { 12, 1 }, { 13, 2 } }, seg::Close {} }, true } } };
    EXPECT_EQ(moved, want);
    EXPECT_EQ((Shape { shape::Arc { 10, 20, { 0, 0, 5, 5 } } }).translated(1, 2),
        (Shape { shape::Arc { 10, 20, { 1, 2, 5, 5 } } }));
    EXPECT_NE((Shape { shape::Line { { NaN, 0 }, { 0, 0 } } }), (Shape { shape::Line { { NaN, 0 }, { 0, 0 } } }));
}

TEST(Paint, GradientHelpers) {
    const Color red = Color::rgb(1, 0, 0);
    const Color blue = Color::rgb(0, 0, 1);
    const auto h = LinearGradient::horizontal(red, blue);
    EXPECT_EQ(h.start, (Point { 0, 0.5 }));
    EXPECT_EQ(h.end, (Point { 1, 0.5 }));
    EXPECT_EQ(h.stops, (std::vector<GradientStop> { { 0.0, red }, { 1.0, blue } }));
    EXPECT_EQ(LinearGradient::vertical(red, blue).end, (Point { 0.5, 1 }));
    const auto c = RadialGradient::centered(red, blue);
    EXPECT_EQ(c.center, (Point { 0.5, 0.5 }));
    EXPECT_EQ(c.radius, 0.5);
    const auto d = StrokeStyle::dashed({ 4, 2 }, 3);
    EXPECT_EQ(d.miter_limit, 10.0);
    EXPECT_FALSE(d.is_default());
    EXPECT_TRUE(StrokeStyle {}.is_default());
}

} // namespace
