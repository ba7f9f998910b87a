#pragma once

// The standard roles of the bar's entries (cut, copy, paste, undo, quit…):
// the backend's own actions for them, run on the focused widget when it can.

#include <zub_spec/menu.hpp>

#include "state.hpp"

namespace zub_toolkit_gtk::bar {

// The backend's action of the role; none for a role it leaves to the application.
const char* role_action(zub_spec::MenuBarRole role);
// Adds the roles' actions to the application, once.
void ensure_role_actions(Gtk::State& st);

} // namespace zub_toolkit_gtk::bar
