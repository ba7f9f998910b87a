#pragma once

// The automation layer's launch preparation, which the facade calls; it
// answers neutrally until that layer is wired.

namespace zub::seams {

// Starts no server.
void script_init();

} // namespace zub::seams
