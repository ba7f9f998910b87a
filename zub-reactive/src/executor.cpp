// The main-thread executor: a per-thread table of tasks by number.

#include <zub_reactive/executor.hpp>

#include <unordered_map>
#include <vector>

#include <zub_base/panic.hpp>
#include <zub_reactive/runtime.hpp>

namespace zub_reactive::executor {

namespace {

struct Entry {
    zub_async::LocalFuture future;
    bool running = false;
    bool aborted = false;
};

struct Executor {
    std::unordered_map<TaskId, Entry> tasks;
    TaskId next = 0;
    bool open = true;
};

// 0: not yet created, 1: alive, 2: destroyed at thread exit.
thread_local constinit std::uint8_t t_state = 0;
thread_local constinit Executor* t_executor = nullptr;

struct Storage {
    ~Storage()
    {
        Executor* executor = t_executor;
        t_executor = nullptr;
        t_state = 2;
        if (executor) {
            // Frames are destroyed one by one outside the table, since their
            // destructors may abort other tasks.
            while (!executor->tasks.empty()) {
                auto it = executor->tasks.begin();
                zub_async::LocalFuture future = std::move(it->second.future);
                executor->tasks.erase(it);
            }
            delete executor;
        }
    }
};

Executor* executor_or_null()
{
    if (t_executor || t_state == 2)
        return t_executor;
    static thread_local Storage storage;
    (void)storage;
    t_executor = new Executor;
    t_state = 1;
    return t_executor;
}

void poll_task(TaskId id)
{
    Executor* executor = executor_or_null();
    if (!executor)
        return;
    auto it = executor->tasks.find(id);
    if (it == executor->tasks.end() || it->second.running)
        return;
    it->second.running = true;
    zub_async::LocalFuture future = std::move(it->second.future);
    zub_async::Waker waker = raw_waker(id);
    zub_async::Context cx(waker);
    bool ready;
    try {
        ready = future.poll(cx).is_ready();
    } catch (...) {
        executor->tasks.erase(id);
        throw;
    }
    it = executor->tasks.find(id);
    if (ready || it->second.aborted) {
        executor->tasks.erase(it);
        return; // the frame goes with `future`, after the table is consistent
    }
    it->second.future = std::move(future);
    it->second.running = false;
}

const zub_async::WakerVTable main_waker_vtable = {
    [](std::uintptr_t data) { return data; },
    [](std::uintptr_t data) {
        if (!has_main_poster())
            zub_base::fatal("zub_reactive", "zub-reactive: no main poster installed (backend not started)");
        on_main([id = TaskId { data }] { poll_task(id); });
    },
    [](std::uintptr_t data) {
        if (!has_main_poster())
            zub_base::fatal("zub_reactive", "zub-reactive: no main poster installed (backend not started)");
        on_main([id = TaskId { data }] { poll_task(id); });
    },
    [](std::uintptr_t) noexcept {},
};

} // namespace

zub_async::Waker raw_waker(TaskId id) { return zub_async::Waker(&main_waker_vtable, std::uintptr_t { id }); }

TaskId task(zub_async::LocalFuture future)
{
    Executor* executor = executor_or_null();
    if (!executor || !executor->open)
        return 0; // destroyed unpolled with `future`
    TaskId id = ++executor->next;
    executor->tasks.emplace(id, Entry { std::move(future) });
    poll_task(id);
    return id;
}

void abort(TaskId id)
{
    Executor* executor = executor_or_null();
    if (!executor)
        return;
    auto it = executor->tasks.find(id);
    if (it == executor->tasks.end())
        return;
    if (it->second.running) {
        // Its own poll is on the stack: the frame goes when that poll returns.
        it->second.aborted = true;
        return;
    }
    zub_async::LocalFuture future = std::move(it->second.future);
    executor->tasks.erase(it);
}

void close()
{
    Executor* executor = executor_or_null();
    if (!executor)
        return;
    executor->open = false;
    std::vector<TaskId> ids;
    for (auto& [id, entry] : executor->tasks)
        ids.push_back(id);
    for (TaskId id : ids)
        abort(id);
}

std::size_t task_count()
{
    Executor* executor = executor_or_null();
    return executor ? executor->tasks.size() : 0;
}

Spawner spawner()
{
    return Spawner([](zub_async::LocalFuture future) -> Job {
        TaskId id = task(std::move(future));
        return Job([id] { abort(id); });
    });
}

} // namespace zub_reactive::executor
