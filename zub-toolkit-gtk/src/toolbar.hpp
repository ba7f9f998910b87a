#pragma once

// What covers and tests use of the window toolbars.

#include <vector>

#include <zub_spec/toolbar.hpp>

#include "state.hpp"

namespace zub_toolkit_gtk {

// While at least one cover is over the window, its bar shows nothing; edits
// and patches meanwhile still reach the mirror.
void cover_presented(GtkWindow* window);
void cover_dismissed(GtkWindow* window);
// False for a short while after each edit, while the bar settles.
bool chrome_settled();
std::vector<zub_spec::ToolbarItem> toolbar_mirror(GtkWindow* window);

} // namespace zub_toolkit_gtk
