#include <zub_pieces/canvas/draw.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zub_pieces::canvas {

namespace draw = zub_spec::draw;
namespace seg = zub_spec::seg;

namespace {

// Clamps to 0..1 and lets NaN through unchanged, as std::clamp would not promise.
double clamp_opacity(double opacity)
{
    if (std::isnan(opacity))
        return opacity;
    return std::min(1.0, std::max(0.0, opacity));
}

Point at_angle(Point center, double radius, double degrees)
{
    double radians = degrees * std::numbers::pi / 180.0;
    return { center.x + radius * std::cos(radians), center.y + radius * std::sin(radians) };
}

} // namespace

Draw& Draw::fill(Shape shape, Paint paint)
{
    m_ops.push_back({ draw::Fill { std::move(shape), std::move(paint) } });
    return *this;
}

Draw& Draw::stroke(Shape shape, Color color, double width)
{
    zub_spec::StrokeStyle style;
    style.width = width;
    m_ops.push_back({ draw::Stroke { std::move(shape), std::move(style), color } });
    return *this;
}

Draw& Draw::text(std::string text, Point at, const TextStyle& style)
{
    m_ops.push_back({ draw::Text { std::move(text), style.font, at.x, at.y, style.size, style.color, style.anchor } });
    return *this;
}

Draw& Draw::image(zub_spec::BitmapId bitmap, Rect dest)
{
    m_ops.push_back({ draw::Image { std::nullopt, bitmap, dest, 1.0 } });
    return *this;
}

Draw& Draw::image_region(zub_spec::BitmapId bitmap, Rect region, Rect dest)
{
    m_ops.push_back({ draw::Image { region, bitmap, dest, 1.0 } });
    return *this;
}

Draw& Draw::image_with_opacity(zub_spec::BitmapId bitmap, Rect dest, double opacity)
{
    m_ops.push_back({ draw::Image { std::nullopt, bitmap, dest, clamp_opacity(opacity) } });
    return *this;
}

Draw& Draw::image_region_with_opacity(zub_spec::BitmapId bitmap, Rect region, Rect dest, double opacity)
{
    m_ops.push_back({ draw::Image { region, bitmap, dest, clamp_opacity(opacity) } });
    return *this;
}

Draw& Draw::clip(Shape shape)
{
    m_ops.push_back({ draw::Clip { std::move(shape) } });
    return *this;
}

Draw& Draw::save()
{
    m_ops.push_back({ draw::Save {} });
    return *this;
}

Draw& Draw::restore()
{
    m_ops.push_back({ draw::Restore {} });
    return *this;
}

Draw& Draw::concat(Transform transform)
{
    m_ops.push_back({ draw::Concat { transform } });
    return *this;
}

PathBuilder PathBuilder::move_to(Point p) &&
{
    m_path.segments.emplace_back(seg::MoveTo { p });
    return std::move(*this);
}

PathBuilder PathBuilder::line_to(Point p) &&
{
    m_path.segments.emplace_back(seg::LineTo { p });
    return std::move(*this);
}

PathBuilder PathBuilder::quad_to(Point control, Point end) &&
{
    m_path.segments.emplace_back(seg::QuadTo { control, end });
    return std::move(*this);
}

PathBuilder PathBuilder::cubic_to(Point control1, Point control2, Point end) &&
{
    m_path.segments.emplace_back(seg::CubicTo { control1, control2, end });
    return std::move(*this);
}

PathBuilder PathBuilder::close() &&
{
    m_path.segments.emplace_back(seg::Close {});
    return std::move(*this);
}

PathBuilder PathBuilder::arc_to(Point center, double radius, double start, double sweep) &&
{
    // Join the arc to an open subpath with a line, otherwise start a new one.
    Point first = at_angle(center, radius, start);
    auto& segs = m_path.segments;
    if (!segs.empty() && !std::holds_alternative<seg::Close>(segs.back()))
        segs.emplace_back(seg::LineTo { first });
    else
        segs.emplace_back(seg::MoveTo { first });
    // The pieces of at most 90° (nothing for an empty sweep or a bad radius).
    for (auto& piece : zub_spec::arc_cubics(center.x, center.y, radius, start, sweep))
        segs.push_back(std::move(piece));
    return std::move(*this);
}

PathBuilder PathBuilder::circle(Point center, double radius) &&
{
    const double cx = center.x;
    const double cy = center.y;
    const double r = radius;
    const double k = radius * 0.5522847498;
    auto& segs = m_path.segments;
    segs.emplace_back(seg::MoveTo { { cx + r, cy } });
    segs.emplace_back(seg::CubicTo { { cx + r, cy + k }, { cx + k, cy + r }, { cx, cy + r } });
    segs.emplace_back(seg::CubicTo { { cx - k, cy + r }, { cx - r, cy + k }, { cx - r, cy } });
    segs.emplace_back(seg::CubicTo { { cx - r, cy - k }, { cx - k, cy - r }, { cx, cy - r } });
    segs.emplace_back(seg::CubicTo { { cx + k, cy - r }, { cx + r, cy - k }, { cx + r, cy } });
    segs.emplace_back(seg::Close {});
    return std::move(*this);
}

PathBuilder PathBuilder::rounded_rect(Rect rect, zub_spec::CornerRadii radii) &&
{
    for (auto& s : zub_spec::rounded_rect_segs(rect, radii))
        m_path.segments.push_back(std::move(s));
    return std::move(*this);
}

PathBuilder PathBuilder::smooth_polyline(const std::vector<Point>& points, double tension) &&
{
    if (points.empty())
        return std::move(*this);
    auto& segs = m_path.segments;
    segs.emplace_back(seg::MoveTo { points.front() });
    const std::size_t n = points.size();
    // Indices outside 0..n−1 are taken as the nearest end.
    auto p = [&](std::ptrdiff_t i) {
        i = std::clamp<std::ptrdiff_t>(i, 0, static_cast<std::ptrdiff_t>(n) - 1);
        return points[static_cast<std::size_t>(i)];
    };
    const double t = tension / 6.0;
    for (std::ptrdiff_t i = 0; i + 1 < static_cast<std::ptrdiff_t>(n); ++i) {
        Point p0 = p(i - 1), p1 = p(i), p2 = p(i + 1), p3 = p(i + 2);
        Point c1 { p1.x + (p2.x - p0.x) * t, p1.y + (p2.y - p0.y) * t };
        Point c2 { p2.x - (p3.x - p1.x) * t, p2.y - (p3.y - p1.y) * t };
        segs.emplace_back(seg::CubicTo { c1, c2, p2 });
    }
    return std::move(*this);
}

PathBuilder PathBuilder::even_odd(bool on) &&
{
    m_path.even_odd = on;
    return std::move(*this);
}

Shape PathBuilder::shape() &&
{
    return Shape { zub_spec::shape::Path { std::move(m_path) } };
}

} // namespace zub_pieces::canvas
