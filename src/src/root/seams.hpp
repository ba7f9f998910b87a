#pragma once

// What the root sets up that is not built here yet.

#include <zubapp/browser.hpp>

namespace zubapp::root_seams {

// FIXME: the browser's own settings groups are not built yet; the settings
// hold the General group and the About record.
void install_settings();

} // namespace zubapp::root_seams
