#pragma once

// Owned handles of the Cairo, Pango and GTK values the backend uses that
// are not GObjects.

#include <gtk/gtk.h>

#include <zub_base/g_owned.hpp>

namespace zub_toolkit_gtk {

using OwnedCairo = zub_base::Owned<cairo_t, cairo_destroy>;
using OwnedSurface = zub_base::Owned<cairo_surface_t, cairo_surface_destroy>;
using OwnedPattern = zub_base::Owned<cairo_pattern_t, cairo_pattern_destroy>;
using OwnedFontDescription = zub_base::Owned<PangoFontDescription, pango_font_description_free>;
using OwnedAttrList = zub_base::Owned<PangoAttrList, pango_attr_list_unref>;
using OwnedRenderNode = zub_base::Owned<GskRenderNode, gsk_render_node_unref>;
using OwnedBitset = zub_base::Owned<GtkBitset, gtk_bitset_unref>;

} // namespace zub_toolkit_gtk
