#include <cmath>
#include <limits>
#include <variant>

#include <gtest/gtest.h>

#include <zub_pieces/canvas/draw.hpp>

using namespace zub_pieces::canvas;
namespace seg = zub_spec::seg;
namespace op = zub_spec::draw;

namespace {

const zub_spec::Shape unit_rect { zub_spec::shape::Rect { { 0, 0, 1, 1 } } };

template <class T>
const T& as(const zub_spec::PathSeg& s)
{
    EXPECT_TRUE(std::holds_alternative<T>(s));
    return std::get<T>(s);
}

void expect_near(Point a, Point b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, b.y, 1e-9) << what;
}

} // namespace

TEST(Draw, RecordsEachOperationAsListed)
{
    Draw d;
    d.fill(unit_rect, Color { 1, 0, 0, 1 })
        .stroke(unit_rect, Color { 0, 0, 1, 1 }, 2.0)
        .text("", { 3, 4 }, TextStyle {})
        .image(7, { 0, 0, 10, 10 })
        .concat(Transform { 2, 0, 0, 2, 1, 1 });
    const auto& ops = d.ops();
    ASSERT_EQ(ops.size(), 5u);
    EXPECT_EQ(std::get<op::Fill>(ops[0].op).paint, (zub_spec::Paint { Color { 1, 0, 0, 1 } }));

    const auto& stroke = std::get<op::Stroke>(ops[1].op);
    EXPECT_TRUE(stroke.style.dash.empty());
    EXPECT_EQ(stroke.style.dash_phase, 0);
    EXPECT_EQ(stroke.style.width, 2.0);
    EXPECT_EQ(stroke.style.miter_limit, 10.0);
    EXPECT_EQ(stroke.style.cap, zub_spec::LineCap::Butt);
    EXPECT_EQ(stroke.style.join, zub_spec::LineJoin::Miter);

    const auto& text = std::get<op::Text>(ops[2].op);
    EXPECT_EQ(text.text, "") << "an empty text is still recorded";
    EXPECT_EQ(text.x, 3);
    EXPECT_EQ(text.y, 4);

    const auto& image = std::get<op::Image>(ops[3].op);
    EXPECT_FALSE(image.source.has_value());
    EXPECT_EQ(image.opacity, 1.0);
    EXPECT_EQ(image.bitmap, 7u);
}

TEST(Draw, ClampsImageOpacityButKeepsNaN)
{
    struct Case {
        double given, recorded;
    };
    for (Case c : { Case { 1.7, 1.0 }, Case { -0.3, 0.0 }, Case { 0.4, 0.4 } }) {
        Draw d;
        d.image_with_opacity(1, {}, c.given).image_region_with_opacity(1, { 0, 0, 2, 2 }, {}, c.given);
        EXPECT_EQ(std::get<op::Image>(d.ops()[0].op).opacity, c.recorded) << c.given;
        EXPECT_EQ(std::get<op::Image>(d.ops()[1].op).opacity, c.recorded) << c.given;
        EXPECT_TRUE(std::get<op::Image>(d.ops()[1].op).source.has_value());
    }
    Draw d;
    d.image_with_opacity(1, {}, std::nan(""));
    EXPECT_TRUE(std::isnan(std::get<op::Image>(d.ops()[0].op).opacity));
}

TEST(Draw, ClippedWrapsTheBodyInSaveClipRestore)
{
    Draw empty;
    empty.clipped(unit_rect, [](Draw&) {});
    ASSERT_EQ(empty.ops().size(), 3u);
    EXPECT_TRUE(std::holds_alternative<op::Save>(empty.ops()[0].op));
    EXPECT_EQ(std::get<op::Clip>(empty.ops()[1].op).shape, unit_rect);
    EXPECT_TRUE(std::holds_alternative<op::Restore>(empty.ops()[2].op));

    Draw body;
    body.clipped(unit_rect, [](Draw& d) { d.concat({}).fill(unit_rect, Color {}); });
    ASSERT_EQ(body.ops().size(), 5u);
    EXPECT_TRUE(std::holds_alternative<op::Concat>(body.ops()[2].op));
    EXPECT_TRUE(std::holds_alternative<op::Restore>(body.ops()[4].op));
}

TEST(Draw, RecordingIsDeterministic)
{
    auto record = [] {
        Draw d;
        d.fill(unit_rect, zub_spec::LinearGradient::vertical({ 0, 0, 0, 1 }, { 1, 1, 1, 1 })).save().restore();
        return d.take();
    };
    EXPECT_EQ(record(), record());
}

TEST(PathBuilder, ArcStartsAfterWhatComesBefore)
{
    auto first_kind = [](PathBuilder b) { return std::move(b).arc_to({ 0, 0 }, 10, 0, 90).segments(); };
    EXPECT_TRUE(std::holds_alternative<seg::MoveTo>(first_kind(PathBuilder {}).at(0)));
    auto after_close = PathBuilder {}.move_to({ 1, 1 }).line_to({ 2, 2 }).close().arc_to({ 0, 0 }, 10, 0, 90);
    EXPECT_TRUE(std::holds_alternative<seg::MoveTo>(after_close.segments().at(3)));
    auto after_line = PathBuilder {}.move_to({ 1, 1 }).line_to({ 2, 2 }).arc_to({ 0, 0 }, 10, 0, 90);
    expect_near(as<seg::LineTo>(after_line.segments().at(2)).to, { 10, 0 }, "joined to the arc's start");
}

TEST(PathBuilder, ArcPiecesFollowTheSweep)
{
    struct Case {
        double sweep;
        double radius;
        std::size_t cubics;
    };
    const Case cases[] = {
        { 0, 10, 0 }, { 90, 10, 1 }, { 100, 10, 2 }, { 360, 10, 4 }, { -180, 10, 2 },
        { std::numeric_limits<double>::infinity(), 10, 0 }, { 90, 0, 0 }, { 90, -1, 0 },
    };
    for (const Case& c : cases) {
        auto segs = PathBuilder {}.arc_to({ 5, 5 }, c.radius, 30, c.sweep).segments();
        ASSERT_EQ(segs.size(), 1 + c.cubics) << "sweep " << c.sweep << " radius " << c.radius;
        for (std::size_t i = 1; i < segs.size(); ++i)
            EXPECT_TRUE(std::holds_alternative<seg::CubicTo>(segs[i]));
    }
    // A quarter circle from 0° to 90° around (0, 0), radius 10: handles of 10·4/3·tan(22.5°).
    auto quarter = PathBuilder {}.arc_to({ 0, 0 }, 10, 0, 90).segments();
    const auto& c = as<seg::CubicTo>(quarter.at(1));
    const double k = 10 * 4.0 / 3.0 * std::tan(M_PI / 8);
    expect_near(c.control1, { 10, k }, "first control");
    expect_near(c.control2, { k, 10 }, "second control");
    expect_near(c.to, { 0, 10 }, "ends at +y, clockwise on screen");
}

TEST(PathBuilder, CircleIsFourCubicsFromTheRightmostPoint)
{
    auto segs = PathBuilder {}.circle({ 10, 20 }, 5).segments();
    ASSERT_EQ(segs.size(), 6u);
    expect_near(as<seg::MoveTo>(segs[0]).to, { 15, 20 }, "start");
    const double k = 5 * 0.5522847498;
    const auto& first = as<seg::CubicTo>(segs[1]);
    expect_near(first.control1, { 15, 20 + k }, "c1");
    expect_near(first.control2, { 10 + k, 25 }, "c2");
    expect_near(first.to, { 10, 25 }, "bottom");
    expect_near(as<seg::CubicTo>(segs[2]).to, { 5, 20 }, "left");
    expect_near(as<seg::CubicTo>(segs[3]).to, { 10, 15 }, "top");
    expect_near(as<seg::CubicTo>(segs[4]).to, { 15, 20 }, "back to the start");
    EXPECT_TRUE(std::holds_alternative<seg::Close>(segs[5]));
}

TEST(PathBuilder, SmoothPolylineThroughThePoints)
{
    EXPECT_TRUE(PathBuilder {}.smooth_polyline({}, 1).segments().empty());
    EXPECT_EQ(PathBuilder {}.smooth_polyline({ { 1, 2 } }, 1).segments().size(), 1u);

    // Two points: the controls lie on the segment at tension/6 of its length from each end.
    auto two = PathBuilder {}.smooth_polyline({ { 0, 0 }, { 60, 0 } }, 1).segments();
    ASSERT_EQ(two.size(), 2u);
    const auto& c = as<seg::CubicTo>(two[1]);
    expect_near(c.control1, { 10, 0 }, "c1");
    expect_near(c.control2, { 50, 0 }, "c2");

    auto three = PathBuilder {}.smooth_polyline({ { 0, 0 }, { 6, 6 }, { 12, 0 } }, 1).segments();
    ASSERT_EQ(three.size(), 3u);
    const auto& mid = as<seg::CubicTo>(three[1]);
    expect_near(mid.control1, { 1, 1 }, "p0 + (p1 − p0)/6 with p[−1] taken as p0");
    expect_near(mid.control2, { 4, 6 }, "p1 − (p2 − p0)/6");

    auto straight = PathBuilder {}.smooth_polyline({ { 0, 0 }, { 6, 6 }, { 12, 0 } }, 0).segments();
    expect_near(as<seg::CubicTo>(straight[1]).control1, { 0, 0 }, "tension 0 keeps the controls on the ends");
}

TEST(PathBuilder, RoundedRectAndShape)
{
    auto segs = PathBuilder {}.rounded_rect({ 0, 0, 100, 40 }, zub_spec::CornerRadii::uniform(8)).segments();
    EXPECT_EQ(segs, zub_spec::rounded_rect_segs({ 0, 0, 100, 40 }, zub_spec::CornerRadii::uniform(8)));
    expect_near(as<seg::MoveTo>(segs[0]).to, { 0, 8 }, "starts on the left edge below the corner");

    zub_spec::Shape s = PathBuilder {}.move_to({ 0, 0 }).line_to({ 1, 0 }).close().even_odd().shape();
    const auto& path = std::get<zub_spec::shape::Path>(s.form).path;
    EXPECT_TRUE(path.even_odd);
    EXPECT_EQ(path.segments.size(), 3u);
}
