#pragma once

// The widgets that last held a window's keyboard focus. A widget that leaves
// the window with the focus (a bar put away) hands it back to the newest of
// them still shown there: the page the user was on, or the field they typed in.

#include <gtk/gtk.h>

namespace zub_toolkit_gtk::detail {

// Notes the window's focus widget now; called as it changes.
void remember_focus(GtkWindow* window);
// Gives the focus back to the newest remembered widget still shown in the
// window; false when none takes it.
bool focus_back(GtkRoot* root);

} // namespace zub_toolkit_gtk::detail
