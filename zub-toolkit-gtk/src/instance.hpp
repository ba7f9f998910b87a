#pragma once

// The application behind the backend, unique per instance id when the
// application asked for it, and what a later launch hands a running one.

#include "state.hpp"

namespace zub_toolkit_gtk {

// Creates the GtkApplication. False when another process owns the instance
// id: this launch was handed to it and the process makes no window.
bool start_application(Gtk::State& state);
// Brings the focused window forward, after another launch opened something in it.
void raise_focused(Gtk::State& state);
// A launch that names nothing: the focused window comes forward, or a new
// window opens when none shows.
void reopen(Gtk::State& state);

} // namespace zub_toolkit_gtk
