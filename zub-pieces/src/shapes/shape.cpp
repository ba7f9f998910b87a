#include <zub_pieces/shapes/shape.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <zub_core/tree/access.hpp>
#include <zub_pieces/canvas/canvas.hpp>

namespace zub_pieces::shapes {

namespace sh = zub_spec::shape;
using zub_core::build::BuildCx;
using zub_core::build::RNode;

namespace {

Point map_unit(Rect r, Point unit) { return { r.x + unit.x * r.width, r.y + unit.y * r.height }; }

Rect inset_by(Rect r, double amount)
{
    return { r.x + amount, r.y + amount, std::max(0.0, r.width - 2 * amount), std::max(0.0, r.height - 2 * amount) };
}

bool in_rect(Rect r, Point p) { return p.x >= r.x && p.y >= r.y && p.x <= r.x + r.width && p.y <= r.y + r.height; }

bool is_identity(const Transform& t) { return t == Transform::identity(); }

} // namespace

zub_spec::Shape ShapeKind::geometry(Rect r) const
{
    const double m = std::min(r.width, r.height);
    return std::visit(
        [&](const auto& k) -> zub_spec::Shape {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, Rectangle>) {
                return { sh::Rect { r } };
            } else if constexpr (std::is_same_v<K, RoundedRectangle>) {
                double radius = k.relative ? std::clamp(k.radius, 0.0, 1.0) * m / 2 : std::clamp(k.radius, 0.0, m / 2);
                return { sh::RoundedRect { radius, r } };
            } else if constexpr (std::is_same_v<K, Circle>) {
                return { sh::Ellipse { { r.x + r.width / 2 - m / 2, r.y + r.height / 2 - m / 2, m, m } } };
            } else if constexpr (std::is_same_v<K, Ellipse>) {
                return { sh::Ellipse { r } };
            } else if constexpr (std::is_same_v<K, Capsule>) {
                return { sh::RoundedRect { m / 2, r } };
            } else if constexpr (std::is_same_v<K, Arc>) {
                return { sh::Arc { k.start, k.sweep, r } };
            } else if constexpr (std::is_same_v<K, Line>) {
                return { sh::Line { map_unit(r, k.from), map_unit(r, k.to) } };
            } else {
                std::vector<Point> points;
                if (k.points) {
                    points.reserve(k.points->size());
                    for (Point p : *k.points)
                        points.push_back(map_unit(r, p));
                }
                return { sh::Polygon { std::move(points) } };
            }
        },
        form);
}

bool ShapeKind::contains(Rect rect, Point p) const
{
    zub_spec::Shape g = geometry(rect);
    if (const auto* rr = std::get_if<sh::Rect>(&g.form))
        return in_rect(rr->rect, p);
    if (const auto* rr = std::get_if<sh::RoundedRect>(&g.form))
        return in_rect(rr->rect, p);
    if (const auto* e = std::get_if<sh::Ellipse>(&g.form)) {
        const Rect& b = e->rect;
        if (!(b.width > 0) || !(b.height > 0))
            return false;
        double dx = (p.x - (b.x + b.width / 2)) / (b.width / 2);
        double dy = (p.y - (b.y + b.height / 2)) / (b.height / 2);
        return dx * dx + dy * dy <= 1;
    }
    if (const auto* poly = std::get_if<sh::Polygon>(&g.form)) {
        const auto& pts = poly->points;
        if (pts.size() < 3)
            return false;
        // Even-odd crossings of the horizontal ray to the right of the point.
        bool inside = false;
        for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const Point a = pts[i], b = pts[j];
            if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x))
                inside = !inside;
        }
        return inside;
    }
    // Arcs and lines are hit within their rectangle.
    return in_rect(rect, p);
}

Transform shape_transform(Rect rect, double rotation, double scale, double dx, double dy)
{
    const double theta = rotation * std::numbers::pi / 180.0;
    const double cx = rect.x + rect.width / 2;
    const double cy = rect.y + rect.height / 2;
    Transform t;
    t.m11 = scale * std::cos(theta);
    t.m12 = scale * std::sin(theta);
    t.m21 = -scale * std::sin(theta);
    t.m22 = scale * std::cos(theta);
    t.tx = cx + dx - (t.m11 * cx + t.m21 * cy);
    t.ty = cy + dy - (t.m12 * cx + t.m22 * cy);
    return t;
}

ShapePiece ShapePiece::fill(Reactive<std::optional<Color>> color) &&
{
    m_fill = std::move(color);
    return std::move(*this);
}

ShapePiece ShapePiece::linear_gradient(Reactive<std::optional<zub_spec::LinearGradient>> gradient) &&
{
    m_linear = std::move(gradient);
    return std::move(*this);
}

ShapePiece ShapePiece::radial_gradient(Reactive<std::optional<zub_spec::RadialGradient>> gradient) &&
{
    m_radial = std::move(gradient);
    return std::move(*this);
}

ShapePiece ShapePiece::stroke(Reactive<Color> color, Reactive<double> width) &&
{
    m_stroke.emplace(std::move(color), std::move(width));
    return std::move(*this);
}

ShapePiece ShapePiece::inset(Reactive<double> points) &&
{
    m_inset = std::move(points);
    return std::move(*this);
}

ShapePiece ShapePiece::rotation(Reactive<double> degrees) &&
{
    m_rotation = std::move(degrees);
    return std::move(*this);
}

ShapePiece ShapePiece::scale(Reactive<double> factor) &&
{
    m_scale = std::move(factor);
    return std::move(*this);
}

ShapePiece ShapePiece::offset(Reactive<double> x, Reactive<double> y) &&
{
    m_offset_x = std::move(x);
    m_offset_y = std::move(y);
    return std::move(*this);
}

ShapePiece ShapePiece::placement(Rect unit_rect) &&
{
    m_placement = unit_rect;
    return std::move(*this);
}

ShapePiece ShapePiece::on_tap(zub_base::SharedFunction<void()> handler) &&
{
    m_on_tap = std::move(handler);
    return std::move(*this);
}

ShapePiece ShapePiece::on_drag(zub_base::SharedFunction<void(const zub_spec::events::Drag&)> handler) &&
{
    m_on_drag = std::move(handler);
    return std::move(*this);
}

Rect ShapePiece::placed(Rect r) const
{
    if (!m_placement)
        return r;
    const Rect& p = *m_placement;
    return { r.x + p.x * r.width, r.y + p.y * r.height, p.width * r.width, p.height * r.height };
}

void ShapePiece::record(canvas::Draw& draw, Rect rect) const
{
    // Placement, the kind (tracked), and the inset that keeps the stroke inside.
    rect = placed(rect);
    ShapeKind kind = m_kind.get();
    std::optional<std::pair<Color, double>> stroke;
    if (m_stroke)
        stroke.emplace(m_stroke->first.get(), m_stroke->second.get());
    double amount = (stroke && !kind.is_line_or_polygon()) ? stroke->second / 2 : 0;
    amount += m_inset.get();
    Rect r = inset_by(rect, amount);
    // An empty rectangle draws nothing, except for lines and polygons.
    if ((r.width == 0 || r.height == 0) && !kind.is_line_or_polygon())
        return;
    // The geometry and its transform.
    zub_spec::Shape geometry = kind.geometry(r);
    Transform t = shape_transform(r, m_rotation.get(), m_scale.get(), m_offset_x.get(), m_offset_y.get());
    const bool transformed = !is_identity(t);
    if (transformed)
        draw.save().concat(t);
    // One fill, the radial gradient first; a line has none.
    if (!std::holds_alternative<sh::Line>(geometry.form)) {
        std::optional<zub_spec::RadialGradient> radial = m_radial.get();
        std::optional<zub_spec::LinearGradient> linear = radial ? std::nullopt : m_linear.get();
        std::optional<Color> color = (radial || linear) ? std::nullopt : m_fill.get();
        if (radial)
            draw.fill(geometry, *radial);
        else if (linear)
            draw.fill(geometry, *linear);
        else if (color)
            draw.fill(geometry, *color);
    }
    // The stroke.
    if (stroke)
        draw.stroke(geometry, stroke->first, stroke->second);
    // The transform is undone.
    if (transformed)
        draw.restore();
}

bool ShapePiece::hit(zub_geometry::Size size, Point point) const
{
    // The hit area reaches the stroke's outer edge: only the inset property moves it in.
    Rect r = inset_by(placed({ 0, 0, size.width, size.height }), m_inset.get_untracked());
    Transform t = shape_transform(r, m_rotation.get_untracked(), m_scale.get_untracked(), m_offset_x.get_untracked(),
                                  m_offset_y.get_untracked());
    const double det = t.m11 * t.m22 - t.m12 * t.m21;
    Point p = point;
    if (std::abs(det) >= 1e-12) {
        const double x = point.x - t.tx;
        const double y = point.y - t.ty;
        p = { (t.m22 * x - t.m21 * y) / det, (-t.m12 * x + t.m11 * y) / det };
    }
    return m_kind.get_untracked().contains(r, p);
}

RNode ShapePiece::build(BuildCx& cx) &&
{
    auto piece = std::make_shared<const ShapePiece>(std::move(*this));
    RNode node = canvas::canvas_leaf(cx, {}, [piece](canvas::Draw& draw, zub_geometry::Size size) {
        piece->record(draw, { 0, 0, size.width, size.height });
    });
    if (piece->m_on_tap) {
        zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.enable_gesture(node, zub_spec::GestureKind::Tap); });
        cx.on(node, [piece, node](const zub_spec::Event& event) {
            const auto* tap = event.get_if<zub_spec::events::Tap>();
            if (!tap || tap->button != 1)
                return;
            std::optional<Rect> frame = zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { return tree.node_frame(node); });
            if (!frame)
                return;
            if (piece->hit(frame->size(), { tap->x, tap->y }))
                (*piece->m_on_tap)();
        });
    }
    if (piece->m_on_drag) {
        zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.enable_gesture(node, zub_spec::GestureKind::Drag); });
        cx.on(node, [piece](const zub_spec::Event& event) {
            if (const auto* drag = event.get_if<zub_spec::events::Drag>())
                (*piece->m_on_drag)(*drag);
        });
    }
    return node;
}

} // namespace zub_pieces::shapes
