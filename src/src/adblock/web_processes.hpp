#pragma once

// What the blocker hands to the web processes of the WebKitGTK renderer.

#include <velto_adblock/adblock.hpp>

namespace zubapp::adblock {

// Sets the blocker's decision module, its configuration and the files it
// reads for the web processes started from now on.
void hand_to_web_processes(const velto_adblock::AdBlock& blocker);

} // namespace zubapp::adblock
