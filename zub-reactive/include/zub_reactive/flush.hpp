#pragma once

// Turns. A write only marks and schedules; flush_sync runs the queued
// reactions in passes (sorted by class, scope depth and creation order), at
// most 8 rounds each ending with the turn-end callbacks. Batches hold the
// flush back until the outermost batch ends.

#include <type_traits>
#include <utility>

#include <zub_base/unique_function.hpp>
#include <zub_reactive/detail/entry.hpp>

namespace zub_reactive {

using Job = zub_base::UniqueFunction<void()>;

// Runs one flush on this thread; returns at once when a flush is already running.
void flush_sync();

// Flushes even inside a batch (for frame-clock and animation code); the batch depth is restored afterwards.
void flush_now();

// Runs `f` with flushes held back; the outermost batch end flushes when work is queued.
template <class F>
decltype(auto) batch(F&& f)
{
    detail::batch_enter();
    struct Leave {
        bool done = false;
        ~Leave()
        {
            if (!done)
                detail::batch_leave_unwinding();
        }
    } leave;
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
        std::forward<F>(f)();
        leave.done = true;
        detail::batch_leave();
    } else {
        auto result = std::forward<F>(f)();
        leave.done = true;
        detail::batch_leave();
        return result;
    }
}

// Runs `f` once at the end of the current turn when a batch is open or a
// flush is running; otherwise runs it now.
void at_turn_end(Job f);

// Runs `f` at the end of every round of every flush, for the life of this thread's runtime.
void on_turn_end(zub_base::UniqueFunction<void()> f);

// The thread's flush scheduler: asked once per burst of writes for a later flush_sync.
void install_scheduler(zub_base::UniqueFunction<void()> scheduler);

} // namespace zub_reactive
