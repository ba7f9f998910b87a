#pragma once

// The scaling and PNG encoding of a page snapshot, apart from the engine:
// plain cairo image surfaces in, a smaller surface or PNG bytes out.

#include <cairo.h>

#include <optional>
#include <string>

#include "owned.hpp"

namespace zub_piece_webview::storage_webkitgtk::detail {

// The ARGB32 surface scaled to width × height. Shrunk, each pixel is the
// average of the area it covers, as cairo's default filter makes it, but in
// two passes of precomputed weights instead of cairo's general convolution.
webkitgtk_owned::OwnedSurface shrink(cairo_surface_t* source, int width, int height);

// The ARGB32 surface as PNG bytes, compressed for speed over size;
// nothing when libpng fails.
std::optional<std::string> png_bytes(cairo_surface_t* surface);

} // namespace zub_piece_webview::storage_webkitgtk::detail
