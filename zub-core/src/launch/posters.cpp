#include "launch/posters.hpp"

#include <deque>
#include <mutex>

#include <zub_core/tree/pump.hpp>
#include <zub_process/ffi_guard.hpp>
#include <zub_reactive/main_thread.hpp>

namespace zub_core::launch_detail {

namespace {

using zub_reactive::Job;

struct MainQueue {
    std::mutex mutex;
    std::deque<Job> jobs;
    bool drain_posted = false;
    zub_spec::Platform* platform = nullptr;
};

// Leaked: threads that outlive the run loop may still post.
MainQueue& queue()
{
    static auto* q = new MainQueue;
    return *q;
}

void run_on_main(Job job)
{
    zub_process::ffi_guard::contain([&] { tree::run_posted_or_defer(std::move(job)); });
}

void drain();

// Called with the queue locked.
void post_drain(MainQueue& q)
{
    q.drain_posted = true;
    try {
        q.platform->post(Job([] { drain(); }));
    } catch (...) {
        q.drain_posted = false;
        throw;
    }
}

// Runs the jobs queued when it started; jobs they post wait for the next
// drain, so that a job that keeps posting never starves the native loop.
void drain()
{
    MainQueue& q = queue();
    std::size_t count;
    {
        std::lock_guard lock(q.mutex);
        count = q.jobs.size();
    }
    for (std::size_t i = 0; i < count; ++i) {
        Job job;
        {
            std::lock_guard lock(q.mutex);
            if (q.jobs.empty())
                break;
            job = std::move(q.jobs.front());
            q.jobs.pop_front();
        }
        run_on_main(std::move(job));
    }
    std::lock_guard lock(q.mutex);
    q.drain_posted = false;
    if (!q.jobs.empty() && q.platform)
        post_drain(q);
}

void post_main(Job job)
{
    MainQueue& q = queue();
    std::lock_guard lock(q.mutex);
    if (!q.platform)
        return;
    q.jobs.push_back(std::move(job));
    if (q.drain_posted)
        return;
    try {
        post_drain(q);
    } catch (...) {
        q.jobs.pop_back();
        throw;
    }
}

void post_delayed(std::uint32_t delay_ms, Job job)
{
    MainQueue& q = queue();
    std::lock_guard lock(q.mutex);
    if (!q.platform)
        return;
    q.platform->post_delayed(delay_ms, Job([job = std::move(job)]() mutable { run_on_main(std::move(job)); }));
}

} // namespace

void attach_platform(zub_spec::Platform* platform)
{
    {
        std::lock_guard lock(queue().mutex);
        queue().platform = platform;
    }
    zub_reactive::install_main_poster(&post_main);
    zub_reactive::install_delayed_poster(&post_delayed);
}

void detach_platform()
{
    std::deque<Job> dropped;
    {
        std::lock_guard lock(queue().mutex);
        queue().platform = nullptr;
        queue().drain_posted = false;
        dropped = std::move(queue().jobs);
        queue().jobs.clear();
    }
}

} // namespace zub_core::launch_detail
