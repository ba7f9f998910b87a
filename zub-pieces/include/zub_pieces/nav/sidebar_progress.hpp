#pragma once

// The images of a sidebar item row and the progress accessory over the
// leading one: a ring that fills with the destination's known progress, an
// indeterminate indicator when its progress has no fraction, or nothing.
// Every piece here reads the row through the row's own signal, so a rebound
// or changed row updates in place.

#include <cstdint>
#include <optional>

#include <zub_geometry/geometry.hpp>
#include <zub_pieces/canvas/draw.hpp>
#include <zub_pieces/nav/sidebar_row.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_pieces::nav {

enum class ProgressState : std::uint8_t { None, Indeterminate, Determinate };

// Which of a row's two images: `icon` with `icon_tint`, or `second_icon` with `second_tint`.
enum class RowImage : std::uint8_t { Leading, Second };

// The first entry for the row's key decides; header rows have none. A
// fraction that is not a finite number counts as no fraction.
ProgressState progress_state(const SidebarRow& row, const ProgressSource& progress);
// The fraction the ring shows: the entry's, clamped to 0..1; 0 without one.
double ring_fraction(const SidebarRow& row, const ProgressSource& progress);
// One stroke of an arc from twelve o'clock in the row's icon tint (a blue
// without one), inset by 1 point in a canvas of `size`.
void draw_ring(canvas::Draw& draw, zub_geometry::Size size, double fraction, std::optional<zub_geometry::Color> tint);

// Whether an image text names a file: it begins with a slash.
bool is_image_path(const std::optional<std::string>& text);

// The chosen image, drawn in its tint as a template unless its text is an
// absolute path, which shows the file's own colours.
AnyPiece sidebar_image(zub_reactive::Signal<SidebarRow> row, RowImage which);
// The image itself in a 20 × 20 point frame; its source and tint follow the
// row, the tint by patching the image in place.
AnyPiece sidebar_image_view(zub_reactive::Signal<SidebarRow> row, RowImage which, bool template_image);
AnyPiece sidebar_progress(zub_reactive::Signal<SidebarRow> row, ProgressSource progress);

} // namespace zub_pieces::nav
