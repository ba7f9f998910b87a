#pragma once

// The timer table and its thread, instantiable on its own for checks.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <queue>
#include <unordered_map>
#include <vector>

#include <zub_async/timer.hpp>

namespace zub_async::timer_thread {

using Clock = std::chrono::steady_clock;

class Timers;
// Starts a detached thread running `timers.run()`; false when it could not start.
using ThreadStarter = bool (*)(Timers& timers);
bool start_named_thread(Timers& timers);

class Timers {
public:
    explicit Timers(ThreadStarter starter = &start_named_thread) : m_starter(starter) {}

    TimerId schedule(std::chrono::nanoseconds delay, TimerCallback callback);
    void unschedule(TimerId id);
    [[noreturn]] void run();

    bool started();
    std::size_t pending();

private:
    struct Entry {
        Clock::time_point deadline;
        TimerId id;
        // Earliest deadline on top, then the smaller id.
        bool operator>(const Entry& other) const noexcept
        {
            return deadline > other.deadline || (deadline == other.deadline && id > other.id);
        }
    };

    std::mutex m_mutex;
    std::condition_variable m_wakeup;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> m_heap;
    std::unordered_map<TimerId, TimerCallback> m_callbacks;
    TimerId m_next_id = 0;
    bool m_started = false;
    const ThreadStarter m_starter;
};

// The process-wide table, created on first use and never destroyed.
Timers& timers();

} // namespace zub_async::timer_thread
