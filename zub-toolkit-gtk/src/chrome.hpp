#pragma once

// How a window's content meets its title bar: the header bar as the
// standard title bar, an own header overlaid on full-size content (its
// height is the window's top safe area), or no frame at all; and views
// marked as drag regions, which move the window like a title bar does.

#include <gtk/gtk.h>

#include <zub_spec/window_options.hpp>

#include "state.hpp"

namespace zub_toolkit_gtk {

void apply_chrome(WindowRecord& record, zub_spec::TitleBarStyle style);
// The shadow and the backdrop, as far as GTK draws them: the theme's window
// shadow (drawn where a compositor lets client-side decorations have one) or
// none; a material as the theme's flat colour for it, since GTK has no blur;
// a clear window only on a compositing display, which can show it.
void apply_window_look(GtkWindow* window, bool shadow, zub_spec::Backdrop backdrop);
// Whether the header bar stays up as the title bar when no toolbar item shows.
bool standard_title_bar(GtkWindow* window);

enum class RegionPress { Pass, Drag, DoubleClick };
// What a primary press on `picked` inside the drag region `region` does: a
// control or editable text under the pointer keeps the press.
RegionPress region_press(GtkWidget* picked, GtkWidget* region, int presses);

} // namespace zub_toolkit_gtk
