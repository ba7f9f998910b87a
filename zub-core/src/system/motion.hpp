#pragma once

namespace zub_core::detail {

// Stores the platform's reduce-motion report and updates the signal.
void store_reduce_motion(bool reduce);

} // namespace zub_core::detail
