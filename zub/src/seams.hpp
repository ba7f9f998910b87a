#pragma once

// Entry points of the automation layer and of the navigation service that
// the facade calls; each answers neutrally until its owner wires it.

namespace zub::seams {

// Stands for the automation layer's launch preparation: starts no server.
void script_init();
bool has_nav_store();
void set_nav_store();

} // namespace zub::seams
