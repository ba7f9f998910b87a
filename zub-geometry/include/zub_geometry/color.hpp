#pragma once

// The one colour value of the system: sRGB components r, g, b and alpha a,
// nominally 0 … 1. Construction never clamps; equality compares all four.

#include <optional>
#include <string>
#include <string_view>

namespace zub_geometry {

struct Hsl {
    double h = 0; // degrees, 0 ≤ h < 360
    double s = 0;
    double l = 0;
    friend bool operator==(const Hsl&, const Hsl&) = default;
};

struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    static constexpr Color rgba(double r, double g, double b, double a) { return { r, g, b, a }; }
    static constexpr Color rgb(double r, double g, double b) { return { r, g, b, 1 }; }
    static constexpr Color black() { return { 0, 0, 0, 1 }; }
    static constexpr Color white() { return { 1, 1, 1, 1 }; }

    // Hexadecimal (#rgb, #rgba, #rrggbb, #rrggbbaa, "#" optional) or three or
    // four plain numbers separated by white space (clamped to 0 … 1).
    static std::optional<Color> parse(std::string_view text);

    // "#rrggbb" when opaque, "#rrggbbaa" otherwise; lower case.
    std::string to_hex_string() const;

    // "r g b a" in shortest round-trip decimals; parse reads it back.
    std::string to_string() const;

    static Color hsl(double h, double s, double l) { return hsla(h, s, l, 1); }
    static Color hsla(double h, double s, double l, double a);
    static Color hsv(double h, double s, double v) { return hsva(h, s, v, 1); }
    static Color hsva(double h, double s, double v, double a);

    Hsl to_hsl() const;

    // Interpolates in HSL, the hue the shorter way round; t is not clamped.
    Color lerp_hsl(const Color& other, double t) const;

    friend bool operator==(const Color&, const Color&) = default;
};

// A float in shortest round-trip decimal form without an exponent
// (1 is "1", a half "0.5"); "inf", "-inf" and "NaN" for the special values.
std::string shortest_decimal(double value);

} // namespace zub_geometry
