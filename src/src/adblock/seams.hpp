#pragma once

// What the blocker hands to parts that are not built here yet.

#include <velto_adblock/adblock.hpp>

namespace zubapp::adblock::seams {

// FIXME: the web-process extension of the WebKitGTK renderer is not built
// yet: the decision module's configuration and the files it reads
// (`decider_config`, `decider_files`) are not handed to web processes, so
// only the in-process filter decides.
void hand_to_web_processes(const velto_adblock::AdBlock& blocker);

} // namespace zubapp::adblock::seams
