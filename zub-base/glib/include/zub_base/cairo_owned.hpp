#pragma once

// Owned handles of the Cairo values, for the packages that draw with it.

#include <cairo.h>

#include <zub_base/owned.hpp>

namespace zub_base {

using OwnedCairo = Owned<cairo_t, cairo_destroy>;
using OwnedSurface = Owned<cairo_surface_t, cairo_surface_destroy>;
using OwnedPattern = Owned<cairo_pattern_t, cairo_pattern_destroy>;

} // namespace zub_base
