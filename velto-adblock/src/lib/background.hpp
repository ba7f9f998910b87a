#pragma once

// Work nobody waits on right away, on a thread of its own at the lowest
// priority: a start or a page load in progress keeps the cores it needs.

#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace velto_adblock::detail {

// The nice value of the thread that calls.
inline int thread_nice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

// The scheduling policy of the thread that calls.
inline int thread_policy() { return ::sched_getscheduler(0); }

// Runs `work` at the lowest priority and answers what it answered. Its own
// thread, because an unprivileged thread cannot take its priority back: a
// pool thread lowered once would stay low for every job after.
template <class F>
auto in_background(F&& work) -> std::invoke_result_t<F&>
{
    using R = std::invoke_result_t<F&>;
    std::optional<R> out;
    std::exception_ptr failed;
    std::thread worker([&] {
        // Lowering cannot fail for lack of rights; should it fail, the work runs as it would have.
        static_cast<void>(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19));
        // The idle class besides: a thread of the page or the window that wakes
        // takes the core at once, where a nice thread keeps it for its slice.
        sched_param idle {};
        static_cast<void>(::sched_setscheduler(0, SCHED_IDLE, &idle));
        try {
            out.emplace(work());
        } catch (...) {
            failed = std::current_exception();
        }
    });
    worker.join();
    if (failed)
        std::rethrow_exception(failed);
    return std::move(*out);
}

} // namespace velto_adblock::detail
