#pragma once

// The main-thread task executor. Tasks are owned by number in a per-thread
// table; a waker names its task by number and may be woken or destroyed on
// any thread: waking posts one more poll through the main poster.

#include <cstdint>

#include <zub_async/task.hpp>
#include <zub_reactive/main_thread.hpp>

namespace zub_reactive::executor {

using TaskId = std::uint64_t;

// Stores the awaitable under the next number and polls it once at once.
// When the executor is closed the awaitable is destroyed unpolled and 0 is answered.
TaskId task(zub_async::LocalFuture future);

// Removes the task and destroys its awaitable without polling it again;
// nothing for a number that completed or was already removed.
void abort(TaskId id);

// The waker the executor passes with each poll of the task.
zub_async::Waker raw_waker(TaskId id);

// Destroys every task and refuses new ones on this thread.
void close();

// The number of tasks this thread's executor holds.
std::size_t task_count();

// A spawner (for install_spawner) that starts tasks on this executor and cancels them with abort.
Spawner spawner();

} // namespace zub_reactive::executor
