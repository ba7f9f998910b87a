#pragma once

// The painting pool's machinery, instantiable on its own so that its
// ordering, naming and start-failure rules can be checked with a chosen
// thread count and thread starter.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <zub_spec/offscreen.hpp>

namespace zub_spec::offscreen {

// Starts a detached thread with the given name running `body`; answers the
// error text when the thread could not be started.
using ThreadStarter = zub_base::UniqueFunction<std::optional<std::string>(const std::string& name, Job body)>;

std::optional<std::string> start_detached_thread(const std::string& name, Job body);

// An unbounded queue of jobs that every painting thread takes from in order.
// It closes when the pool that feeds it goes; the threads drain it and end.
struct Channel {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Job> jobs;
    bool closed = false;
};

class Pool {
public:
    // Starts `threads` painting threads named "zub-paint-0", "zub-paint-1", ...;
    // a thread that cannot be started is logged and the others still start.
    explicit Pool(std::size_t threads, ThreadStarter starter = &start_detached_thread);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void spawn(Job job);
    // The painting threads actually started.
    std::size_t workers() const { return m_workers; }

private:
    std::shared_ptr<Channel> m_channel;
    std::size_t m_workers = 0;
};

// The process-wide pool, started on first use and never stopped.
Pool& pool();

} // namespace zub_spec::offscreen
