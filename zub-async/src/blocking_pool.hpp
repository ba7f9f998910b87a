#pragma once

// The blocking pool's machinery, instantiable on its own so that its growth
// and idle rules can be checked with a chosen limit, idle time and thread starter.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include <zub_async/blocking.hpp>

namespace zub_async::blocking_pool {

using Job = detail::PoolJob;

class Pool;
// Starts a detached thread running `pool.worker()`; false when it could not start.
using ThreadStarter = bool (*)(Pool& pool);

bool start_named_thread(Pool& pool);

// The available parallelism kept within 4..32; 4 when it is unknown.
std::size_t limit_for(std::optional<std::size_t> parallelism);

class Pool {
public:
    Pool(std::size_t limit, std::chrono::milliseconds idle_time, ThreadStarter starter = &start_named_thread);

    void submit(Job job);
    void worker();

    std::size_t limit() const noexcept { return m_limit; }
    std::size_t threads();
    std::size_t idle();
    std::size_t queued();

private:
    std::mutex m_mutex;
    std::condition_variable m_wakeup;
    std::deque<Job> m_queue;
    std::size_t m_threads = 0;
    std::size_t m_idle = 0;
    const std::size_t m_limit;
    const std::chrono::milliseconds m_idle_time;
    const ThreadStarter m_starter;
};

// The process-wide pool, created on first use and never destroyed.
Pool& pool();

} // namespace zub_async::blocking_pool
