#pragma once

// The recorder that drawing code is handed, and the builder of free-form
// outlines. Recording only appends operations to a display list; nothing is
// merged, culled or validated, so equal inputs give equal lists (the canvas
// compares lists before it hands one to its node).

#include <utility>
#include <vector>

#include <zub_geometry/geometry.hpp>
#include <zub_spec/draw_op.hpp>

namespace zub_pieces::canvas {

using zub_geometry::Point;
using zub_geometry::Rect;
using zub_geometry::Size;
using zub_geometry::Transform;
using zub_spec::Color;
using zub_spec::DrawOp;
using zub_spec::Paint;
using zub_spec::Shape;

// What a text is drawn with.
struct TextStyle {
    zub_spec::CanvasFont font {};
    double size = 13;
    Color color { 0, 0, 0, 1 };
    zub_spec::TextAnchor anchor {};
};

class Draw {
public:
    Draw() = default;

    Draw& fill(Shape shape, Paint paint);
    // A solid stroke with butt caps, miter joins, no dashes and a miter limit of 10.
    Draw& stroke(Shape shape, Color color, double width);
    Draw& text(std::string text, Point at, const TextStyle& style);
    Draw& image(zub_spec::BitmapId bitmap, Rect dest);
    Draw& image_region(zub_spec::BitmapId bitmap, Rect region, Rect dest);
    // Opacity is clamped to 0..1 (NaN stays NaN).
    Draw& image_with_opacity(zub_spec::BitmapId bitmap, Rect dest, double opacity);
    Draw& image_region_with_opacity(zub_spec::BitmapId bitmap, Rect region, Rect dest, double opacity);
    Draw& clip(Shape shape);
    Draw& save();
    Draw& restore();
    Draw& concat(Transform transform);

    // Save, clip, the body's operations, restore.
    template <class Body>
    Draw& clipped(Shape shape, Body&& body)
    {
        save();
        clip(std::move(shape));
        std::forward<Body>(body)(*this);
        return restore();
    }

    const std::vector<DrawOp>& ops() const { return m_ops; }
    std::vector<DrawOp> take() { return std::exchange(m_ops, {}); }

private:
    std::vector<DrawOp> m_ops;
};

// Builds a path segment by segment; each step consumes the builder and
// returns it. A new builder has no segments and the non-zero winding rule.
class PathBuilder {
public:
    PathBuilder() = default;

    PathBuilder move_to(Point p) &&;
    PathBuilder line_to(Point p) &&;
    PathBuilder quad_to(Point control, Point end) &&;
    PathBuilder cubic_to(Point control1, Point control2, Point end) &&;
    PathBuilder close() &&;
    // A circular arc; angles in degrees, positive sweeps clockwise on screen.
    PathBuilder arc_to(Point center, double radius, double start, double sweep) &&;
    // Four cubics clockwise from the rightmost point, then a close.
    PathBuilder circle(Point center, double radius) &&;
    PathBuilder rounded_rect(Rect rect, zub_spec::CornerRadii radii) &&;
    // A Catmull-Rom curve through the points; tension 0 gives straight segments.
    PathBuilder smooth_polyline(const std::vector<Point>& points, double tension) &&;
    PathBuilder even_odd(bool on = true) &&;

    const std::vector<zub_spec::PathSeg>& segments() const { return m_path.segments; }
    zub_spec::Path build() && { return std::move(m_path); }
    Shape shape() &&;

private:
    zub_spec::Path m_path;
};

} // namespace zub_pieces::canvas
