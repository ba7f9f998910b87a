#pragma once

// What the root sets up that is not built here yet.

#include <zubapp/browser.hpp>

namespace zubapp::root_seams {

// FIXME: the settings window content is not built yet.
void install_settings();

} // namespace zubapp::root_seams
