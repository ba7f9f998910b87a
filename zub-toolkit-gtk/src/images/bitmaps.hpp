#pragma once

// The backend's bitmap registry on the main thread: each decoded or rendered
// bitmap is a Cairo image surface in the table image operations paint from
// (canvas.hpp), described here by its `BitmapInfo` and image properties.
// The framework owns the identifiers (a bitmap is kept under the number of
// the request that made it); inserting under a held identifier replaces it.

#include <cairo.h>
#include <gtk/gtk.h>

#include <optional>

#include <zub_spec/image.hpp>

#include "../owned.hpp"
#include "codec.hpp"

namespace zub_toolkit_gtk::detail {

// Takes the surface's reference.
void keep_bitmap(zub_spec::BitmapId id, cairo_surface_t* surface, zub_spec::BitmapInfo info,
                 zub_spec::ImageProperties properties = {});
void forget_bitmap(zub_spec::BitmapId id);
std::optional<zub_spec::BitmapInfo> bitmap_info(zub_spec::BitmapId id);
std::optional<zub_spec::ImageProperties> bitmap_properties(zub_spec::BitmapId id);

// An ARGB32 image surface that owns the pixels; null when Cairo refuses it.
cairo_surface_t* surface_of(images::Pixels pixels);
// The surface's rows as a view; empty for a surface that is not ARGB32 or RGB24.
images::PixelView view_of(cairo_surface_t* surface);
// A copy scaled down to fit within `max` pixels, the aspect kept; null when
// the surface fits already (nothing is ever enlarged) or Cairo refuses it.
OwnedSurface scaled_to_fit(cairo_surface_t* surface, zub_geometry::Size max);

// A texture of a held bitmap for image views; null when none is held.
GdkTexture* bitmap_texture(zub_spec::BitmapId id);

} // namespace zub_toolkit_gtk::detail
