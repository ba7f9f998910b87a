#pragma once

// The keys of a settings or About window. GTK hands every window of the
// application all of the application's accelerators; in these windows only
// those of the backend's roles and the standard entries (Quit, Copy,
// Settings…) act, on the window that has the keys. The application's own
// entries are commands of its main windows (a browser's Close Tab) and never
// reach one of them from here. Ctrl+W and Escape close the window.

#include <gtk/gtk.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zub_toolkit_gtk {

// The accelerators as bound (action name without "app." → accelerators) and
// the actions of the application's own entries, which those windows leave out.
void set_auxiliary_keys(const std::map<std::string, std::vector<std::string>>& accels,
                        const std::set<std::string>& window_commands);
// Gives the window those keys in place of the application's.
void own_auxiliary_keys(GtkWindow* window);

} // namespace zub_toolkit_gtk
