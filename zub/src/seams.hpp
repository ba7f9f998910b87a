#pragma once

// Entry points of the navigation service that the facade calls; each answers
// neutrally until its owner wires it.

namespace zub::seams {

bool has_nav_store();
void set_nav_store();

} // namespace zub::seams
