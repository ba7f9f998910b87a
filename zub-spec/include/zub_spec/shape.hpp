#pragma once

// The geometric values of the drawing vocabulary: shapes, path segments,
// corner radii, stroke styles and paints, with the few computations every
// consumer has to agree on (bounds, moving, corner fitting, arcs as cubics).

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include <zub_geometry/color.hpp>
#include <zub_geometry/geometry.hpp>

namespace zub_spec {

using zub_geometry::Color;
using zub_geometry::Point;
using zub_geometry::Rect;

namespace seg {
struct MoveTo {
    Point to {};
    friend bool operator==(const MoveTo&, const MoveTo&) = default;
};
struct LineTo {
    Point to {};
    friend bool operator==(const LineTo&, const LineTo&) = default;
};
struct QuadTo {
    Point control {};
    Point to {};
    friend bool operator==(const QuadTo&, const QuadTo&) = default;
};
struct CubicTo {
    Point control1 {};
    Point control2 {};
    Point to {};
    friend bool operator==(const CubicTo&, const CubicTo&) = default;
};
struct Close {
    friend bool operator==(const Close&, const Close&) = default;
};
} // namespace seg

// Variant index = the segment's kind number.
using PathSeg = std::variant<seg::MoveTo, seg::LineTo, seg::QuadTo, seg::CubicTo, seg::Close>;

struct Path {
    std::vector<PathSeg> segments {};
    bool even_odd = false;

    Rect bounds() const;
    friend bool operator==(const Path&, const Path&) = default;
};

struct CornerRadii {
    double top_left = 0;
    double top_right = 0;
    double bottom_right = 0;
    double bottom_left = 0;

    static constexpr CornerRadii uniform(double r) { return { r, r, r, r }; }
    // Sanitised (non-positive or non-finite → 0) and scaled down by one common
    // factor until every side's two radii fit its length.
    CornerRadii fitted(double width, double height) const;
    bool is_zero() const;
    friend bool operator==(const CornerRadii&, const CornerRadii&) = default;
};

namespace shape {
struct Rect {
    zub_geometry::Rect rect {};
    friend bool operator==(const Rect&, const Rect&) = default;
};
struct RoundedRect {
    double radius = 0;
    zub_geometry::Rect rect {};
    friend bool operator==(const RoundedRect&, const RoundedRect&) = default;
};
struct Ellipse {
    zub_geometry::Rect rect {};
    friend bool operator==(const Ellipse&, const Ellipse&) = default;
};
struct Arc {
    double start = 0; // degrees
    double sweep = 0; // degrees, positive turns clockwise on screen
    zub_geometry::Rect rect {};
    friend bool operator==(const Arc&, const Arc&) = default;
};
struct Line {
    Point from {};
    Point to {};
    friend bool operator==(const Line&, const Line&) = default;
};
struct Polygon {
    std::vector<Point> points {};
    friend bool operator==(const Polygon&, const Polygon&) = default;
};
struct Path {
    zub_spec::Path path {};
    friend bool operator==(const Path&, const Path&) = default;
};
} // namespace shape

// Variant index = the shape's kind number.
struct Shape {
    std::variant<shape::Rect, shape::RoundedRect, shape::Ellipse, shape::Arc, shape::Line, shape::Polygon, shape::Path>
        form {};

    Rect bounds() const;
    Shape translated(double dx, double dy) const;
    std::size_t kind() const { return form.index(); }
    // Rect when nothing is rounded, RoundedRect when all corners agree, else a path.
    static Shape rounded_rect(Rect rect, CornerRadii radii);

    friend bool operator==(const Shape&, const Shape&) = default;
};

enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };

struct StrokeStyle {
    std::vector<double> dash {};
    double width = 1;
    double miter_limit = 10.0;
    double dash_phase = 0;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;

    static StrokeStyle dashed(std::vector<double> dash, double width) { return { std::move(dash), width }; }
    // No record needed on the wire: butt caps, miter joins, no dashes, limit 10.
    bool is_default() const;
    friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

using GradientStop = std::pair<double, Color>;

// Positions in unit coordinates of the painted shape's bounds.
struct LinearGradient {
    std::vector<GradientStop> stops {};
    Point start {};
    Point end {};

    static LinearGradient horizontal(Color from, Color to) { return { { { 0.0, from }, { 1.0, to } }, { 0, 0.5 }, { 1, 0.5 } }; }
    static LinearGradient vertical(Color from, Color to) { return { { { 0.0, from }, { 1.0, to } }, { 0.5, 0 }, { 0.5, 1 } }; }
    friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

struct RadialGradient {
    std::vector<GradientStop> stops {};
    Point center {};
    double radius = 0;

    static RadialGradient centered(Color inner, Color outer) { return { { { 0.0, inner }, { 1.0, outer } }, { 0.5, 0.5 }, 0.5 }; }
    friend bool operator==(const RadialGradient&, const RadialGradient&) = default;
};

// Solid, Linear, Radial in this order.
using Paint = std::variant<Color, LinearGradient, RadialGradient>;

// A circular arc as cubic segments of at most 90° each, without a MoveTo.
std::vector<PathSeg> arc_cubics(double cx, double cy, double r, double start_deg, double sweep_deg);

// The closed outline of a rectangle with fitted corner radii (at most nine segments).
std::vector<PathSeg> rounded_rect_segs(Rect rect, CornerRadii radii);

} // namespace zub_spec
