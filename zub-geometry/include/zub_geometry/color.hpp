#pragma once

// The one colour value of the system: sRGB components r, g, b and alpha a,
// nominally 0 … 1. Construction never clamps; equality compares all four.

namespace zub_geometry {

struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    static constexpr Color rgba(double r, double g, double b, double a) { return { r, g, b, a }; }
    static constexpr Color rgb(double r, double g, double b) { return { r, g, b, 1 }; }
    static constexpr Color black() { return { 0, 0, 0, 1 }; }
    static constexpr Color white() { return { 1, 1, 1, 1 }; }

    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace zub_geometry
