#pragma once

// Callbacks at deadlines, for any thread, run one at a time on the process's
// one "zub-timers" thread. A timer can be cancelled until its callback has
// been taken to run. A callback that must touch the user interface posts to
// the main thread itself.

#include <chrono>
#include <cstdint>

#include <zub_base/unique_function.hpp>

namespace zub_async {

using TimerId = std::uint64_t;
using TimerCallback = zub_base::UniqueFunction<void()>;

// Ids count up from 1; the first call starts the timer thread.
TimerId schedule(std::chrono::nanoseconds delay, TimerCallback callback);

// Cancels a pending timer, destroying its callback uncalled; nothing for an
// id that already ran, was cancelled or was never handed out.
void unschedule(TimerId id);

} // namespace zub_async
