#include <zub_core/tween/oklab.hpp>

#include <algorithm>
#include <cmath>

namespace zub_core::tween {

using zub_geometry::Color;

namespace {

double decode(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double encode(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; }

Oklab from_linear(double r, double g, double b)
{
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {
        0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
        1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
        0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s,
    };
}

} // namespace

Oklab oklab(const Color& color) { return from_linear(decode(color.r), decode(color.g), decode(color.b)); }

Color mix_oklab(const Color& from, const Color& to, double t)
{
    if (t == 0)
        return from;
    if (t == 1)
        return to;
    const auto a = oklab(from);
    const auto b = oklab(to);
    const double L = a.l + (b.l - a.l) * t;
    const double A = a.a + (b.a - a.a) * t;
    const double B = a.b + (b.b - a.b) * t;

    const double l = std::pow(L + 0.3963377774 * A + 0.2158037573 * B, 3);
    const double m = std::pow(L - 0.1055613458 * A - 0.0638541728 * B, 3);
    const double s = std::pow(L - 0.0894841775 * A - 1.2914855480 * B, 3);
    const double r = std::max(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s, 0.0);
    const double g = std::max(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s, 0.0);
    const double bl = std::max(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s, 0.0);
    const double alpha = std::clamp(from.a + (to.a - from.a) * t, 0.0, 1.0);
    return { encode(r), encode(g), encode(bl), alpha };
}

} // namespace zub_core::tween
