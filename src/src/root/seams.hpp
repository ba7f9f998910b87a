#pragma once

// What the root sets up that is not built here yet.

#include <zubapp/browser.hpp>

namespace zubapp::root_seams {

// FIXME: fixture content is not in this build: VELTO_FIXTURES=1 logs so and
// fixture mode stays off.
void install_fixtures();
// FIXME: the settings window content is not built yet.
void install_settings();
// FIXME: the application menu bar comes with the menu bar of the GTK
// backend; until then the window has no menus.
void install_menus(const browser::Browser& browser);

} // namespace zubapp::root_seams
