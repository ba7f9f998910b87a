#pragma once

// The automation layer's entry point that the launch sequence calls; it
// answers neutrally until that layer is wired.

#include <string_view>

namespace zub_core::app_seams {

// The launch-time drive given by ZUB_AUTODRIVE: logs one warning until the
// automation layer is wired.
void autodrive(std::string_view script);

} // namespace zub_core::app_seams
