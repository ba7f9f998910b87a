#pragma once

// What native lists and outlines share: whether the engine can build a
// row right now, the strict parse of a dragged row's text, the style sheet
// of their row widgets, and finding the cell under a point.

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "internal.hpp"

namespace zub_toolkit_gtk::lists {

// True while the engine's tree is borrowed on this thread: a row bound now
// would be skipped, so its binding waits for the next turn.
bool engine_busy();

// Installs, once per display, the rules that let cells fill their rows.
void install_list_css();

// The first widget at or above `w` that is a key of `cells`, stopping at `top`.
template <class Info>
GtkWidget* cell_at_or_above(GtkWidget* w, GtkWidget* top, const std::map<GtkWidget*, Info>& cells)
{
    for (; w && w != top; w = gtk_widget_get_parent(w))
        if (cells.contains(w))
            return w;
    return nullptr;
}

// The cell of `cells` under the point of `view`, and the point in the cell.
template <class Info>
GtkWidget* cell_under(GtkWidget* view, double x, double y, const std::map<GtkWidget*, Info>& cells, double* cell_y)
{
    GtkWidget* picked = gtk_widget_pick(view, x, y, GTK_PICK_DEFAULT);
    GtkWidget* cell = cell_at_or_above(picked, view, cells);
    if (!cell) {
        // The pick lands on the row around the cell: take the row's cell.
        for (GtkWidget* w = picked; w && w != view && !cell; w = gtk_widget_get_parent(w))
            for (GtkWidget* c = gtk_widget_get_first_child(w); c && !cell; c = gtk_widget_get_next_sibling(c)) {
                // A row with swipe actions holds its cell in an overlay.
                GtkWidget* inner = GTK_IS_OVERLAY(c) ? gtk_overlay_get_child(GTK_OVERLAY(c)) : c;
                if (cells.contains(inner))
                    cell = inner;
            }
    }
    if (cell && cell_y) {
        graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
        graphene_point_t out;
        if (gtk_widget_compute_point(view, cell, &in, &out))
            *cell_y = out.y;
        else
            *cell_y = 0;
    }
    return cell;
}

} // namespace zub_toolkit_gtk::lists
