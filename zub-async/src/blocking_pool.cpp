#include "blocking_pool.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

#include <pthread.h>

#include <zub_base/process_info.hpp>

namespace zub_async::blocking_pool {

namespace {

std::atomic<bool> g_inline { false };

} // namespace

std::size_t limit_for(std::optional<std::size_t> parallelism)
{
    return std::clamp<std::size_t>(parallelism.value_or(4), 4, 32);
}

bool start_named_thread(Pool& pool)
{
    try {
        std::thread([&pool] {
            pthread_setname_np(pthread_self(), "zub-blocking");
            pool.worker();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

Pool::Pool(std::size_t limit, std::chrono::milliseconds idle_time, ThreadStarter starter)
    : m_limit(limit)
    , m_idle_time(idle_time)
    , m_starter(starter)
{
}

void Pool::submit(Job job)
{
    Job unrun;
    std::unique_lock lock(m_mutex);
    m_queue.push_back(std::move(job));
    if (m_queue.size() > m_idle && m_threads < m_limit) {
        // The new thread's first lock waits until this submit is done.
        if (m_starter(*this)) {
            ++m_threads;
            m_wakeup.notify_one();
        } else if (m_threads > 0) {
            m_wakeup.notify_one();
        } else {
            // Destroyed here, under the lock: its completion ends empty and the
            // awaiting task is woken from this thread.
            unrun = std::move(m_queue.back());
            m_queue.pop_back();
            unrun = nullptr;
        }
    } else {
        m_wakeup.notify_one();
    }
}

void Pool::worker()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (m_queue.empty()) {
            ++m_idle;
            auto woken = m_wakeup.wait_for(lock, m_idle_time);
            --m_idle;
            if (m_queue.empty() && woken == std::cv_status::timeout) {
                --m_threads;
                return;
            }
        }
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
}

std::size_t Pool::threads()
{
    std::lock_guard lock(m_mutex);
    return m_threads;
}

std::size_t Pool::idle()
{
    std::lock_guard lock(m_mutex);
    return m_idle;
}

std::size_t Pool::queued()
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

Pool& pool()
{
    static Pool* instance = new Pool(limit_for(zub_base::available_parallelism()), std::chrono::seconds(2));
    return *instance;
}

} // namespace zub_async::blocking_pool

namespace zub_async {

std::size_t blocking_limit() { return blocking_pool::pool().limit(); }
std::size_t blocking_threads() { return blocking_pool::pool().threads(); }
bool blocking_inline() { return blocking_pool::g_inline.load(std::memory_order_acquire); }
void set_blocking_inline(bool on) { blocking_pool::g_inline.store(on, std::memory_order_release); }

void detail::submit_blocking(PoolJob job) { blocking_pool::pool().submit(std::move(job)); }

} // namespace zub_async
