#pragma once

// The canvas widget and the painter of display lists: the widget keeps the
// last list the engine replayed and paints it with Cairo and PangoCairo in
// its snapshot; the painter serves any Cairo context the same way.

#include <gtk/gtk.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include <zub_spec/display_list.hpp>
#include <zub_spec/draw_op.hpp>
#include <zub_spec/font.hpp>

namespace zub_toolkit_gtk::detail {

GtkWidget* canvas_new();
bool is_canvas(GtkWidget* widget);
// A canvas that only decorates (hidden from assistive technology) lets clicks
// through to what lies under it, a border over a button for one, until
// something asks pointer input of it (a gesture, a menu, a drag or a drop).
// Other widgets are left as they are.
void canvas_lets_clicks_through(GtkWidget* widget);
void canvas_takes_pointer(GtkWidget* widget);
// Keeps the list for the widget (replacing the last one) and asks for a paint.
void canvas_replay(GtkWidget* canvas, zub_spec::DisplayList ops);
// The list the widget paints now; empty before its first replay.
std::vector<zub_spec::DrawOp> canvas_ops(GtkWidget* canvas);

// Paints the list in order into the context (points, origin top left) and
// leaves the context's state as it found it.
void paint_ops(cairo_t* cr, const std::vector<zub_spec::DrawOp>& ops);

// The Pango font of canvas text; an unknown family is logged and drawn in the system font.
PangoFontDescription* canvas_font(const zub_spec::CanvasFont& font, double size);
zub_spec::TextMetrics measure_layout(PangoLayout* layout);

// Bitmaps image operations draw from, by id; the image services fill the
// table (each surface holds one reference here) and painting only reads it.
void hold_bitmap(zub_spec::BitmapId id, cairo_surface_t* surface);
void drop_bitmap(zub_spec::BitmapId id);
// The surface held under the id, without a reference of its own; null when none.
cairo_surface_t* held_bitmap(zub_spec::BitmapId id);

} // namespace zub_toolkit_gtk::detail
