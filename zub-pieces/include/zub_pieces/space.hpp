#pragma once

// The spacing tokens of the design, taken wherever row or column spacing or
// padding is: five steps of 4, 8, 12, 16 and 24 points.

#include <cstdint>

namespace zub_pieces {

enum class Space : std::uint8_t { XSmall, Small, Medium, Large, XLarge };

constexpr double points(Space space)
{
    switch (space) {
    case Space::XSmall: return 4;
    case Space::Small: return 8;
    case Space::Medium: return 12;
    case Space::Large: return 16;
    case Space::XLarge: return 24;
    }
    return 0;
}

} // namespace zub_pieces
