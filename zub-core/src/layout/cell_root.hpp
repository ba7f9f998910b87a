#pragma once

// Laying out the root of a bound list or outline cell, which the native view
// places itself: the root is laid out as a root of its own at the cell's width.

#include <optional>

#include <zub_core/tree/tree.hpp>

namespace zub_core::layout {

// Readies the root for a layout at the width: a width other than the last one
// drops the subtree's measurements. Stops the process for a root that is gone.
void begin_cell_root(tree::Tree& tree, RNode root, std::optional<double>& laid_out_width, double width);
// The root's height at the width, measured.
double measure_cell_root(tree::Tree& tree, RNode root, double width);
// Places the root at the size; a root of fixed height is never measured, so
// its measure flag is cleared here.
void place_cell_root(tree::Tree& tree, RNode root, double width, double height);

} // namespace zub_core::layout
