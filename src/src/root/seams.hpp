#pragma once

// What the root sets up that is not built here yet.

#include <zubapp/browser.hpp>

namespace zubapp::root_seams {

// FIXME: fixture content is not in this build: VELTO_FIXTURES=1 logs so and
// fixture mode stays off.
void install_fixtures();

} // namespace zubapp::root_seams
