#pragma once

// Plain geometry values in points: origin at the top left, y pointing down.
// Rectangles are never normalised: a negative width or height stays negative.

#include <string>

namespace zub_geometry {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    static Rect from(Point origin, Size size) { return { origin.x, origin.y, size.width, size.height }; }
    Point origin() const { return { x, y }; }
    Size size() const { return { width, height }; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Edge distances, top first.
struct Insets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const Insets&, const Insets&) = default;
};

// A 2-D affine transform: (x, y) maps to (m11·x + m21·y + tx, m12·x + m22·y + ty).
struct Transform {
    double m11 = 1;
    double m12 = 0;
    double m21 = 0;
    double m22 = 1;
    double tx = 0;
    double ty = 0;

    static constexpr Transform identity() { return {}; }
    Point apply(Point p) const { return { m11 * p.x + m21 * p.y + tx, m12 * p.x + m22 * p.y + ty }; }
    friend bool operator==(const Transform&, const Transform&) = default;
};

// Debug texts in the "Name { field: value, .. }" form that logs and the
// automation harness show; numbers in shortest round-trip form.
std::string debug_text(Point p);
std::string debug_text(Size s);
std::string debug_text(Rect r);

// A float as debug texts print it: shortest round trip, integral values with ".0".
std::string debug_number(double value);

} // namespace zub_geometry
