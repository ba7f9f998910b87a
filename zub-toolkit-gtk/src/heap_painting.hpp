#pragma once

// The heap as windows paint.

#include "internal.hpp"

namespace zub_toolkit_gtk {

// Keeps large blocks mapped on their own, unless the environment sets
// malloc's thresholds itself.
void keep_large_blocks_mapped();
// Lets the window's bursts of frames keep what they free, and gives it back
// once the window has painted nothing for a while.
void trim_after_painting(GtkWidget* window);

} // namespace zub_toolkit_gtk
