#pragma once

// The pool of painting threads on which toolkits render drawings off screen.
// A job delivers its own result back to the main thread.

#include <cstddef>
#include <optional>

#include <zub_base/unique_function.hpp>

namespace zub_spec::offscreen {

using Job = zub_base::UniqueFunction<void()>;

// Hands the job to the pool (started on first use) and returns at once. The
// job runs exactly once, inside the panic guard: on a painting thread, or
// right here when no painting thread could be started.
void spawn(Job job);

// One fewer than the processors, within 1 … 4; two processors when unknown.
std::size_t paint_thread_count(std::optional<std::size_t> parallelism);

} // namespace zub_spec::offscreen
