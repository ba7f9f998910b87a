#pragma once

// How containers place their children: across a row's line or a column's
// width, and at one of nine points inside a layered area.

#include <cstdint>

namespace zub_pieces::containers {

// Across the axis of a row, column or flowing row. `Baseline` lines up a
// row's children on their first baselines (children without one are
// centred); in a column or a flowing row it acts as `Center`.
enum class CrossAlignment : std::uint8_t { Start, Center, End, Baseline };

// Nine points, 3 × row + column; a child sits at (free width × fx, free
// height × fy) with fx, fy 0, 0.5 or 1 by column and row.
enum class Alignment : std::uint8_t {
    TopLeading,
    Top,
    TopTrailing,
    Leading,
    Center,
    Trailing,
    BottomLeading,
    Bottom,
    BottomTrailing,
};

constexpr double alignment_fx(Alignment a) { return 0.5 * (static_cast<std::uint8_t>(a) % 3); }
constexpr double alignment_fy(Alignment a) { return 0.5 * (static_cast<std::uint8_t>(a) / 3 % 3); }

} // namespace zub_pieces::containers
