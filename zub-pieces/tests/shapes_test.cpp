#include <cmath>
#include <variant>

#include <gtest/gtest.h>

#include <zub_pieces/shapes/shape.hpp>
#include <zub_reactive/signal.hpp>

#include "pieces_support.hpp"

using namespace pieces_support;
using namespace zub_pieces::shapes;
namespace sh = zub_spec::shape;
namespace op = zub_spec::draw;
namespace rx = zub_reactive;

namespace {

std::vector<zub_spec::DrawOp> recorded(const ShapePiece& piece, Rect rect)
{
    zub_pieces::canvas::Draw d;
    record_shape(piece, d, rect);
    return d.take();
}

const Color red { 1, 0, 0, 1 };

} // namespace

TEST(ShapeGeometry, KindsInARectangle)
{
    const Rect frame { 0, 0, 100, 40 };
    EXPECT_EQ(ShapeKind { ShapeKind::Circle {} }.geometry(frame), (zub_spec::Shape { sh::Ellipse { { 30, 0, 40, 40 } } }))
        << "a circle of diameter 40 centred at (50, 20)";
    struct Radius {
        bool relative;
        double given, radius;
    };
    for (Radius r : { Radius { true, 2.0, 20 }, Radius { false, 50, 20 }, Radius { false, -5, 0 }, Radius { true, 0.5, 10 } }) {
        auto g = ShapeKind { ShapeKind::RoundedRectangle { r.relative, r.given } }.geometry(frame);
        EXPECT_EQ(std::get<sh::RoundedRect>(g.form).radius, r.radius) << r.given << (r.relative ? " relative" : "");
    }
    EXPECT_EQ(std::get<sh::RoundedRect>(ShapeKind { ShapeKind::Capsule {} }.geometry(frame).form).radius, 20);
    auto line = ShapeKind { ShapeKind::Line { { 0, 0.5 }, { 1, 0.5 } } }.geometry({ 0, 0, 100, 100 });
    EXPECT_EQ(line, (zub_spec::Shape { sh::Line { { 0, 50 }, { 100, 50 } } }));
}

TEST(ShapeRecording, StrokeInsetFillOrderAndTransform)
{
    // A stroke of 4 keeps a rectangle 2 points inside the frame; no transform is recorded.
    auto rect = recorded(shape(ShapeKind {}).stroke(red, 4.0).fill(red), { 0, 0, 100, 100 });
    ASSERT_EQ(rect.size(), 2u);
    EXPECT_EQ(std::get<op::Fill>(rect[0].op).shape, (zub_spec::Shape { sh::Rect { { 2, 2, 96, 96 } } }));
    EXPECT_EQ(std::get<op::Stroke>(rect[1].op).style.width, 4.0);

    // A line is not inset and never filled.
    auto line = recorded(shape(ShapeKind { ShapeKind::Line { { 0, 0.5 }, { 1, 0.5 } } }).fill(red).stroke(red, 4.0),
                         { 0, 0, 100, 100 });
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(std::get<op::Stroke>(line[0].op).shape, (zub_spec::Shape { sh::Line { { 0, 50 }, { 100, 50 } } }));

    // The radial gradient wins over the colour.
    auto radial = recorded(shape(ShapeKind {}).fill(red).radial_gradient(zub_spec::RadialGradient::centered(red, red)),
                           { 0, 0, 10, 10 });
    ASSERT_EQ(radial.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<zub_spec::RadialGradient>(std::get<op::Fill>(radial[0].op).paint));

    auto rotated = recorded(shape(ShapeKind {}).fill(red).rotation(90.0), { 0, 0, 10, 10 });
    ASSERT_EQ(rotated.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<op::Save>(rotated[0].op));
    EXPECT_TRUE(std::holds_alternative<op::Concat>(rotated[1].op));
    EXPECT_TRUE(std::holds_alternative<op::Restore>(rotated[3].op));

    EXPECT_TRUE(recorded(shape(ShapeKind {}).fill(red), { 0, 0, 0, 10 }).empty()) << "a flat rectangle draws nothing";
    EXPECT_EQ(recorded(shape(ShapeKind { ShapeKind::Line { { 0, 0 }, { 1, 0 } } }).stroke(red, 1.0), { 0, 0, 10, 0 }).size(), 1u)
        << "lines are drawn in a flat rectangle";
}

TEST(ShapeTransform, RotatesAndScalesAboutTheCentre)
{
    Transform t = shape_transform({ 0, 0, 100, 100 }, 90, 1, 0, 0);
    Point p = t.apply({ 100, 50 });
    EXPECT_NEAR(p.x, 50, 1e-9);
    EXPECT_NEAR(p.y, 100, 1e-9) << "a positive angle turns clockwise on screen";
    Transform moved = shape_transform({ 0, 0, 10, 10 }, 0, 2, 3, 4);
    EXPECT_EQ(moved.apply({ 5, 5 }), (Point { 8, 9 }));
}

TEST(ShapeHitTest, TheShapeItselfIsHit)
{
    ShapePiece circle = shape(ShapeKind { ShapeKind::Circle {} });
    EXPECT_FALSE(circle.hit({ 100, 100 }, { 99, 99 }));
    EXPECT_TRUE(circle.hit({ 100, 100 }, { 50, 50 }));
    EXPECT_TRUE(circle.hit({ 100, 100 }, { 100, 50 })) << "the edge counts";

    ShapePiece bar = shape(ShapeKind {}).placement({ 0, 0.4, 1, 0.2 }).rotation(90.0);
    EXPECT_TRUE(bar.hit({ 100, 100 }, { 50, 10 })) << "hit in its rotated position";
    EXPECT_FALSE(bar.hit({ 100, 100 }, { 10, 50 }));

    ShapePiece collapsed = shape(ShapeKind {}).placement({ 0, 0, 0.5, 0.5 }).scale(0.0);
    EXPECT_TRUE(collapsed.hit({ 100, 100 }, { 10, 10 })) << "a degenerate transform tests the untransformed shape";

    EXPECT_FALSE(shape(ShapeKind::polygon({ { 0, 0 }, { 1, 1 } })).hit({ 10, 10 }, { 5, 5 }));
    ShapePiece triangle = shape(ShapeKind::polygon({ { 0, 0 }, { 1, 0 }, { 0, 1 } }));
    EXPECT_TRUE(triangle.hit({ 100, 100 }, { 20, 20 }));
    EXPECT_FALSE(triangle.hit({ 100, 100 }, { 80, 80 }));
}

using ShapePieceTest = PieceTest;

TEST_F(ShapePieceTest, RedrawsWhenAPropertyChangesAndTapsHitTheShape)
{
    auto color = scope.enter([] { return rx::Signal<Color>::create(red); });
    int taps = 0;
    std::vector<zub_spec::events::Drag> drags;
    RNode node = build(shape(ShapeKind { ShapeKind::Circle {} })
                           .fill([color] { return std::optional<Color>(color.get()); })
                           .on_tap([&] { ++taps; })
                           .on_drag([&](const zub_spec::events::Drag& d) { drags.push_back(d); }));
    kit->set_natural_size("zub.canvas", { 100, 100 });
    layout();
    settle();
    MockView& view = view_of(node);
    const auto replays = view.replays;
    color.set(red);
    settle();
    EXPECT_EQ(view.replays, replays) << "the same colour again costs no redraw";
    color.set(Color { 0, 0, 1, 1 });
    settle();
    EXPECT_EQ(view.replays, replays + 1);

    std::optional<Rect> frame = zub_core::tree::with_tree([&](TreeOps& t) { return t.node_frame(node); });
    ASSERT_TRUE(frame);
    emit(node, zub_spec::events::Tap { frame->width / 2, frame->height / 2 });
    emit(node, zub_spec::events::Tap { frame->width - 1, frame->height - 1 });
    emit(node, zub_spec::events::Drag { 0, 0, 3, 4, zub_spec::Phase::Changed });
    EXPECT_EQ(taps, 1) << "a corner outside the circle is not a hit";
    ASSERT_EQ(drags.size(), 1u) << "drags are not hit-tested";
    EXPECT_EQ(drags[0].dx, 3);
}
