#pragma once

// A page-like cairo surface for the snapshot tests and benchmark.

#include <cairo.h>

#include "webkitgtk/owned.hpp"

namespace zub_piece_webview::webkitgtk_testing {

using webkitgtk_owned::OwnedCairo;
using webkitgtk_owned::OwnedSurface;

// Something like a page: a gradient, text, thin rules and boxes.
inline OwnedSurface page_like(int w, int h)
{
    OwnedSurface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    OwnedCairo cr(cairo_create(s.get()));
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.18, 0.55, 0.34);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.25, 0.41, 0.88);
    cairo_set_source(cr.get(), sky);
    cairo_paint(cr.get());
    cairo_pattern_destroy(sky);
    cairo_set_source_rgb(cr.get(), 0.99, 0.99, 0.97);
    cairo_rectangle(cr.get(), 16, 0, w * 0.55, h);
    cairo_fill(cr.get());
    cairo_set_source_rgb(cr.get(), 0.07, 0.07, 0.07);
    cairo_set_font_size(cr.get(), 14);
    for (int y = 30; y < h; y += 22) {
        cairo_move_to(cr.get(), 30, y);
        cairo_show_text(cr.get(), "lorem ipsum dolor sit amet consectetur adipiscing elit sed do");
    }
    cairo_set_line_width(cr.get(), 1);
    for (int x = w * 6 / 10; x < w; x += 7) {
        cairo_move_to(cr.get(), x + 0.5, 0);
        cairo_line_to(cr.get(), x + 0.5, h);
    }
    cairo_stroke(cr.get());
    cairo_surface_flush(s.get());
    return s;
}

} // namespace zub_piece_webview::webkitgtk_testing
