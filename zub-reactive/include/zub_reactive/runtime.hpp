#pragma once

// The per-thread reactive runtime: entry points that stand on their own.
// Everything else reaches the runtime through the other headers.

#include <optional>

#include <zub_reactive/keys.hpp>

namespace zub_reactive {

// The reaction or memo whose run is in progress on this thread, if any;
// none outside every run and inside an untracked section.
std::optional<RunId> active_run();

// Whether the process-wide main poster has been installed (acquiring read).
bool has_main_poster();

// Resets this thread's flush, batch and observer state after boundary code
// has contained a panic. Reactions that were queued can be queued again.
void recover_from_panic();

} // namespace zub_reactive
