#pragma once

// Owned handles of the Pango and GTK values the backend uses that are not
// GObjects; Cairo's are zub-base's.

#include <gtk/gtk.h>

#include <zub_base/cairo_owned.hpp>
#include <zub_base/g_owned.hpp>

namespace zub_toolkit_gtk {

using zub_base::OwnedCairo;
using zub_base::OwnedPattern;
using zub_base::OwnedSurface;
using OwnedFontDescription = zub_base::Owned<PangoFontDescription, pango_font_description_free>;
using OwnedAttrList = zub_base::Owned<PangoAttrList, pango_attr_list_unref>;
using OwnedRenderNode = zub_base::Owned<GskRenderNode, gsk_render_node_unref>;
using OwnedBitset = zub_base::Owned<GtkBitset, gtk_bitset_unref>;

} // namespace zub_toolkit_gtk
