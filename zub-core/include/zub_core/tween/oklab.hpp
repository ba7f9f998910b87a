#pragma once

// Colours interpolated in the OKLab space, where equal steps look equal.

#include <zub_geometry/color.hpp>

namespace zub_core::tween {

struct Oklab {
    double l = 0;
    double a = 0;
    double b = 0;
};

Oklab oklab(const zub_geometry::Color& color);

// t = 0 answers `from` and t = 1 answers `to`, bit for bit; alpha mixes
// linearly and stays within 0 … 1.
zub_geometry::Color mix_oklab(const zub_geometry::Color& from, const zub_geometry::Color& to, double t);

// How a value of type T is interpolated.
template <typename T>
struct Lerp;

template <>
struct Lerp<zub_geometry::Color> {
    static zub_geometry::Color lerp(const zub_geometry::Color& from, const zub_geometry::Color& to, double t)
    {
        return mix_oklab(from, to, t);
    }
};

} // namespace zub_core::tween
