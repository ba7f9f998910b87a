#pragma once

// Handing work to the main thread (process-wide posters, callable from any
// thread) and starting local tasks (this thread's spawner).

#include <cstdint>

#include <zub_async/task.hpp>
#include <zub_base/unique_function.hpp>

namespace zub_reactive {

using Job = zub_base::UniqueFunction<void()>;
using MainPoster = zub_base::UniqueFunction<void(Job)>;
using DelayedPoster = zub_base::UniqueFunction<void(std::uint32_t delay_ms, Job)>;
using Spawner = zub_base::UniqueFunction<Job(zub_async::LocalFuture)>;

// First installation wins; a later one is dropped. Posters are called from any thread.
void install_main_poster(MainPoster poster);
void install_delayed_poster(DelayedPoster poster);

// Replaces this thread's spawner: it starts the awaitable as a task and answers a callable that cancels it.
void install_spawner(Spawner spawner);

// Runs `f` later on the main thread. Panics before a main poster is installed.
void on_main(Job f);

// Runs `f` on the main thread after `delay_ms`. Jobs armed for the same
// deadline run in arming order. Panics before a delayed poster is installed.
void on_main_delayed(std::uint32_t delay_ms, Job f);

// Starts `future` as a task through this thread's spawner; answers the cancel callable.
// Panics when no spawner is installed.
Job spawn_local(zub_async::LocalFuture future);

namespace delayed {
// Queues `job` for its deadline and answers the drain that runs every job due by then.
Job arm(std::uint32_t delay_ms, Job job);
} // namespace delayed

} // namespace zub_reactive
