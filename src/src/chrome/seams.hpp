#pragma once

// What the chrome's menus reach that is not built here yet.

namespace zubapp::chrome::seams {

// FIXME: the settings window content is not built yet: opening it does nothing.
void open_settings();

} // namespace zubapp::chrome::seams
