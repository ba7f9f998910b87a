#include "timer_thread.hpp"

#include <thread>

#include <pthread.h>

#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>

namespace zub_async::timer_thread {

bool start_named_thread(Timers& timers)
{
    try {
        std::thread([&timers] {
            pthread_setname_np(pthread_self(), "zub-timers");
            timers.run();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

TimerId Timers::schedule(std::chrono::nanoseconds delay, TimerCallback callback)
{
    auto now = Clock::now();
    // A deadline past the clock's range is kept at its end.
    auto room = Clock::time_point::max() - now;
    auto wait = std::max(delay, std::chrono::nanoseconds::zero());
    auto deadline = wait >= room ? Clock::time_point::max() : now + std::chrono::duration_cast<Clock::duration>(wait);

    std::lock_guard lock(m_mutex);
    TimerId id = ++m_next_id;
    m_heap.push({ deadline, id });
    m_callbacks.emplace(id, std::move(callback));
    if (!m_started)
        m_started = m_starter(*this);
    m_wakeup.notify_one();
    return id;
}

void Timers::unschedule(TimerId id)
{
    // Destroyed after the lock is released: a callback's destructor may itself schedule or cancel.
    TimerCallback cancelled;
    std::lock_guard lock(m_mutex);
    auto found = m_callbacks.find(id);
    if (found == m_callbacks.end())
        return;
    cancelled = std::move(found->second);
    m_callbacks.erase(found);
}

void Timers::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_heap.empty()) {
            m_wakeup.wait(lock);
            continue;
        }
        Entry earliest = m_heap.top();
        if (earliest.deadline > Clock::now()) {
            m_wakeup.wait_until(lock, earliest.deadline);
            continue;
        }
        m_heap.pop();
        auto found = m_callbacks.find(earliest.id);
        if (found == m_callbacks.end())
            continue; // cancelled
        TimerCallback callback = std::move(found->second);
        m_callbacks.erase(found);
        lock.unlock();
        try {
            callback();
        } catch (...) {
            ZUB_ERROR("zub_async", "zub-async: a timer callback panicked: {}",
                      zub_base::panic_text(std::current_exception(), "unknown panic"));
        }
        callback = nullptr;
        lock.lock();
    }
}

bool Timers::started()
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

std::size_t Timers::pending()
{
    std::lock_guard lock(m_mutex);
    return m_callbacks.size();
}

Timers& timers()
{
    static Timers* instance = new Timers;
    return *instance;
}

} // namespace zub_async::timer_thread

namespace zub_async {

TimerId schedule(std::chrono::nanoseconds delay, TimerCallback callback)
{
    return timer_thread::timers().schedule(delay, std::move(callback));
}

void unschedule(TimerId id) { timer_thread::timers().unschedule(id); }

} // namespace zub_async
