#include <zub_spec/shape.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zub_spec {

namespace {

double sanitise(double r) { return (std::isfinite(r) && r > 0) ? r : 0; }

// Minimum and maximum that never let a NaN replace a number.
struct Extent {
    double min_x = std::numeric_limits<double>::max();
    double min_y = std::numeric_limits<double>::max();
    double max_x = -std::numeric_limits<double>::max();
    double max_y = -std::numeric_limits<double>::max();
    bool any = false;

    void add(Point p) {
        any = true;
        if (p.x < min_x) min_x = p.x;
        if (p.x > max_x) max_x = p.x;
        if (p.y < min_y) min_y = p.y;
        if (p.y > max_y) max_y = p.y;
    }
    Rect rect() const { return any ? Rect { min_x, min_y, max_x - min_x, max_y - min_y } : Rect {}; }
};

Point moved(Point p, double dx, double dy) { return { p.x + dx, p.y + dy }; }

constexpr double DEG = 0.017453292519943295;

} // namespace

Rect Path::bounds() const {
    Extent e;
    for (const auto& s : segments) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, seg::MoveTo> || std::is_same_v<T, seg::LineTo>) {
                    e.add(v.to);
                } else if constexpr (std::is_same_v<T, seg::QuadTo>) {
                    e.add(v.control);
                    e.add(v.to);
                } else if constexpr (std::is_same_v<T, seg::CubicTo>) {
                    e.add(v.control1);
                    e.add(v.control2);
                    e.add(v.to);
                }
            },
            s);
    }
    return e.rect();
}

CornerRadii CornerRadii::fitted(double width, double height) const {
    CornerRadii r { sanitise(top_left), sanitise(top_right), sanitise(bottom_right), sanitise(bottom_left) };
    const double w = width > 0 ? width : 0;
    const double h = height > 0 ? height : 0;
    double s = 1;
    auto side = [&](double a, double b, double length) {
        const double sum = a + b;
        if (sum > 0) {
            const double f = length / sum;
            if (f < s) s = f;
        }
    };
    side(r.top_left, r.top_right, w);
    side(r.bottom_right, r.bottom_left, w);
    side(r.top_left, r.bottom_left, h);
    side(r.top_right, r.bottom_right, h);
    return { r.top_left * s, r.top_right * s, r.bottom_right * s, r.bottom_left * s };
}

bool CornerRadii::is_zero() const {
    return top_left <= 0 && top_right <= 0 && bottom_right <= 0 && bottom_left <= 0;
}

bool StrokeStyle::is_default() const {
    return cap == LineCap::Butt && join == LineJoin::Miter && dash.empty() && miter_limit == 10.0;
}

Rect Shape::bounds() const {
    return std::visit(
        [](const auto& v) -> Rect {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, shape::Line>) {
                Extent e;
                e.add(v.from);
                e.add(v.to);
                return e.rect();
            } else if constexpr (std::is_same_v<T, shape::Polygon>) {
                Extent e;
                for (auto p : v.points) e.add(p);
                return e.rect();
            } else if constexpr (std::is_same_v<T, shape::Path>) {
                return v.path.bounds();
            } else {
                return v.rect;
            }
        },
        form);
}

Shape Shape::translated(double dx, double dy) const {
    Shape out = *this;
    std::visit(
        [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, shape::Line>) {
                v.from = moved(v.from, dx, dy);
                v.to = moved(v.to, dx, dy);
            } else if constexpr (std::is_same_v<T, shape::Polygon>) {
                for (auto& p : v.points) p = moved(p, dx, dy);
            } else if constexpr (std::is_same_v<T, shape::Path>) {
                for (auto& s : v.path.segments) {
                    std::visit(
                        [&](auto& g) {
                            using G = std::decay_t<decltype(g)>;
                            if constexpr (std::is_same_v<G, seg::QuadTo>) {
                                g.control = moved(g.control, dx, dy);
                            } else if constexpr (std::is_same_v<G, seg::CubicTo>) {
                                g.control1 = moved(g.control1, dx, dy);
                                g.control2 = moved(g.control2, dx, dy);
                            }
                            if constexpr (!std::is_same_v<G, seg::Close>) g.to = moved(g.to, dx, dy);
                        },
                        s);
                }
            } else {
                v.rect.x += dx;
                v.rect.y += dy;
            }
        },
        out.form);
    return out;
}

Shape Shape::rounded_rect(Rect rect, CornerRadii radii) {
    const CornerRadii f = radii.fitted(rect.width, rect.height);
    if (rect.height <= 0 || rect.width <= 0
        || (f.top_left == 0 && f.top_right == 0 && f.bottom_right == 0 && f.bottom_left == 0)) {
        return { shape::Rect { rect } };
    }
    if (f.top_left == f.top_right && f.top_left == f.bottom_right && f.top_left == f.bottom_left) {
        return { shape::RoundedRect { f.top_left, rect } };
    }
    return { shape::Path { Path { rounded_rect_segs(rect, f), false } } };
}

std::vector<PathSeg> arc_cubics(double cx, double cy, double r, double start_deg, double sweep_deg) {
    const double start = start_deg * DEG;
    const double sweep = sweep_deg * DEG;
    if (!(std::isfinite(r) && r > 0) || sweep == 0 || !std::isfinite(sweep)) return {};
    const auto n = static_cast<int>(std::ceil(std::fabs(sweep) / 1.5707963267948966));
    const double step = sweep / n;
    const double k = r * (std::tan(step * 0.25) * 1.3333333333333333);
    std::vector<PathSeg> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double a0 = start + step * i;
        const double a1 = step + a0;
        out.emplace_back(seg::CubicTo {
            { cx + r * std::cos(a0) - k * std::sin(a0), cy + r * std::sin(a0) + k * std::cos(a0) },
            { cx + r * std::cos(a1) + k * std::sin(a1), cy + r * std::sin(a1) - k * std::cos(a1) },
            { cx + r * std::cos(a1), cy + r * std::sin(a1) },
        });
    }
    return out;
}

std::vector<PathSeg> rounded_rect_segs(Rect rect, CornerRadii radii) {
    const CornerRadii f = radii.fitted(rect.width, rect.height);
    const double x = rect.x;
    const double y = rect.y;
    const double w = rect.width;
    const double h = rect.height;
    struct Corner {
        double r;
        Point centre;
        double angle;
    };
    const Corner corners[] = {
        { f.top_left, { x + f.top_left, y + f.top_left }, 180 },
        { f.top_right, { x + w - f.top_right, y + f.top_right }, 270 },
        { f.bottom_right, { x + w - f.bottom_right, y + h - f.bottom_right }, 0 },
        { f.bottom_left, { x + f.bottom_left, y + h - f.bottom_left }, 90 },
    };
    std::vector<PathSeg> out;
    out.reserve(9);
    for (std::size_t i = 0; i < 4; ++i) {
        const Corner& c = corners[i];
        const double t = c.angle * DEG;
        const Point start { c.centre.x + c.r * std::cos(t), c.centre.y + c.r * std::sin(t) };
        if (i == 0) {
            out.emplace_back(seg::MoveTo { start });
        } else {
            out.emplace_back(seg::LineTo { start });
        }
        if (c.r > 0 && std::isfinite(c.r)) {
            for (auto& s : arc_cubics(c.centre.x, c.centre.y, c.r, c.angle, 90)) out.push_back(s);
        }
    }
    out.emplace_back(seg::Close {});
    return out;
}

} // namespace zub_spec
