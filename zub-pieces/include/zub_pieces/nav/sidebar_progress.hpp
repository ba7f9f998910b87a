#pragma once

// The progress accessory of a sidebar row: a ring that fills with the
// destination's known progress, an indeterminate indicator when its progress
// has no fraction, or nothing.

#include <optional>

#include <zub_geometry/geometry.hpp>
#include <zub_pieces/canvas/draw.hpp>
#include <zub_pieces/nav/selector.hpp>
#include <zub_pieces/nav/sidebar_row.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_pieces::nav {

enum class ProgressState : std::uint8_t { None, Indeterminate, Determinate };

// The first entry for the row's key decides; header rows have none. A
// fraction that is not a finite number counts as no fraction.
ProgressState progress_state(const SidebarRow& row, const ProgressSource& progress);
// The fraction the ring shows: the entry's, clamped to 0..1; 0 without one.
double ring_fraction(const SidebarRow& row, const ProgressSource& progress);
// One stroke of an arc from twelve o'clock in the row's icon tint (a blue
// without one), inset by 1 point in a canvas of `size`.
void draw_ring(canvas::Draw& draw, zub_geometry::Size size, double fraction, std::optional<zub_geometry::Color> tint);

// Reads the row through its own signal, so a rebound row updates in place.
AnyPiece sidebar_progress(zub_reactive::Signal<SidebarRow> row, ProgressSource progress);

} // namespace zub_pieces::nav
