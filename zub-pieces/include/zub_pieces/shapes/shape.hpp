#pragma once

// A drawn geometric shape that fills the space its frame gives it, with an
// optional fill, stroke, inset, rotation, scale and offset, and tap and drag
// handlers; taps count only when they hit the shape itself. Every property
// may be fixed, a signal or a closure, and the shape redraws when one changes.

#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_pieces/canvas/draw.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_spec/event.hpp>

namespace zub_pieces::shapes {

using canvas::Reactive;
using zub_geometry::Point;
using zub_geometry::Rect;
using zub_geometry::Transform;
using zub_spec::Color;

// Points of lines and polygons are unit points of the shape's rectangle.
struct ShapeKind {
    struct Rectangle { friend bool operator==(const Rectangle&, const Rectangle&) = default; };
    struct RoundedRectangle {
        bool relative = false;
        double radius = 0;
        friend bool operator==(const RoundedRectangle&, const RoundedRectangle&) = default;
    };
    struct Circle { friend bool operator==(const Circle&, const Circle&) = default; };
    struct Ellipse { friend bool operator==(const Ellipse&, const Ellipse&) = default; };
    struct Capsule { friend bool operator==(const Capsule&, const Capsule&) = default; };
    struct Arc {
        double start = 0; // degrees
        double sweep = 0;
        friend bool operator==(const Arc&, const Arc&) = default;
    };
    struct Line {
        Point from {};
        Point to {};
        friend bool operator==(const Line&, const Line&) = default;
    };
    struct Polygon {
        std::shared_ptr<const std::vector<Point>> points = std::make_shared<const std::vector<Point>>();
        friend bool operator==(const Polygon& a, const Polygon& b)
        {
            return a.points == b.points || (a.points && b.points && *a.points == *b.points);
        }
    };

    std::variant<Rectangle, RoundedRectangle, Circle, Ellipse, Capsule, Arc, Line, Polygon> form {};

    static ShapeKind polygon(std::vector<Point> points)
    {
        return { Polygon { std::make_shared<const std::vector<Point>>(std::move(points)) } };
    }

    bool is_line_or_polygon() const
    {
        return std::holds_alternative<Line>(form) || std::holds_alternative<Polygon>(form);
    }
    // The outline of the kind in `rect`.
    zub_spec::Shape geometry(Rect rect) const;
    // Whether `point` lies in that outline (edges included).
    bool contains(Rect rect, Point point) const;

    friend bool operator==(const ShapeKind&, const ShapeKind&) = default;
};

using Stroke = std::pair<Color, double>; // colour, width in points

class ShapePiece {
public:
    explicit ShapePiece(Reactive<ShapeKind> kind) : m_kind(std::move(kind)) {}

    ShapePiece fill(Reactive<std::optional<Color>> color) &&;
    ShapePiece linear_gradient(Reactive<std::optional<zub_spec::LinearGradient>> gradient) &&;
    ShapePiece radial_gradient(Reactive<std::optional<zub_spec::RadialGradient>> gradient) &&;
    ShapePiece stroke(Reactive<Color> color, Reactive<double> width) &&;
    ShapePiece inset(Reactive<double> points) &&;
    ShapePiece rotation(Reactive<double> degrees) &&;
    ShapePiece scale(Reactive<double> factor) &&;
    ShapePiece offset(Reactive<double> x, Reactive<double> y) &&;
    // In unit coordinates of the canvas.
    ShapePiece placement(Rect unit_rect) &&;
    ShapePiece on_tap(zub_base::SharedFunction<void()> handler) &&;
    ShapePiece on_drag(zub_base::SharedFunction<void(const zub_spec::events::Drag&)> handler) &&;

    zub_core::build::RNode build(zub_core::build::BuildCx& cx) &&;

    // Records the shape's drawing for a canvas rectangle (reads tracked).
    void record(canvas::Draw& draw, Rect rect) const;
    // Whether a tap at `point` in a canvas of `size` hits the shape (reads untracked).
    bool hit(zub_geometry::Size size, Point point) const;

private:
    Rect placed(Rect rect) const;

    Reactive<ShapeKind> m_kind;
    std::optional<Rect> m_placement {};
    Reactive<std::optional<Color>> m_fill { std::optional<Color> {} };
    Reactive<std::optional<zub_spec::LinearGradient>> m_linear { std::optional<zub_spec::LinearGradient> {} };
    Reactive<std::optional<zub_spec::RadialGradient>> m_radial { std::optional<zub_spec::RadialGradient> {} };
    std::optional<std::pair<Reactive<Color>, Reactive<double>>> m_stroke {};
    Reactive<double> m_inset { 0.0 };
    Reactive<double> m_rotation { 0.0 };
    Reactive<double> m_scale { 1.0 };
    Reactive<double> m_offset_x { 0.0 };
    Reactive<double> m_offset_y { 0.0 };
    std::optional<zub_base::SharedFunction<void()>> m_on_tap {};
    std::optional<zub_base::SharedFunction<void(const zub_spec::events::Drag&)>> m_on_drag {};
};

inline ShapePiece shape(Reactive<ShapeKind> kind) { return ShapePiece(std::move(kind)); }

// Rotation and uniform scale about the rectangle's centre, then a translation.
Transform shape_transform(Rect rect, double rotation, double scale, double dx, double dy);

inline void record_shape(const ShapePiece& piece, canvas::Draw& draw, Rect rect) { piece.record(draw, rect); }

} // namespace zub_pieces::shapes
