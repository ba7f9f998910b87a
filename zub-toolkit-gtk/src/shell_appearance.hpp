#pragma once

// Appearance and motion as GTK's settings and the desktop state them.

#include "state.hpp"

namespace zub_toolkit_gtk {

// A boolean of GTK's settings; false without settings.
bool settings_bool(const char* name);
void set_settings_bool(const char* name, bool value);

// Tell the engine that the appearance, or the wish for less motion, changed.
void appearance_changed();
void motion_changed();

// Follows the desktop's dark preference and contrast while the appearance
// is "System".
void follow_system(Gtk::State& st);

} // namespace zub_toolkit_gtk
