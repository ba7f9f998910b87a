// The process-wide posters, the delayed-job queue and the task spawner.

#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/runtime.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include <zub_base/panic.hpp>

#include "runtime_impl.hpp"

namespace zub_reactive {

namespace {

// Set once and never freed: threads may call them until the process ends.
std::atomic<MainPoster*> g_main_poster { nullptr };
std::atomic<DelayedPoster*> g_delayed_poster { nullptr };

template <class Poster>
void install_once(std::atomic<Poster*>& slot, Poster poster)
{
    auto* candidate = new Poster(std::move(poster));
    Poster* expected = nullptr;
    if (!slot.compare_exchange_strong(expected, candidate, std::memory_order_acq_rel))
        delete candidate;
}

using Clock = std::chrono::steady_clock;

struct DelayedEntry {
    Job job;
    std::uint64_t seq;
    Clock::time_point deadline;
};

// Earliest deadline first, then arming order.
struct Later {
    bool operator()(const DelayedEntry& a, const DelayedEntry& b) const noexcept
    {
        return a.deadline > b.deadline || (a.deadline == b.deadline && a.seq > b.seq);
    }
};

struct DelayedQueue {
    std::mutex mutex;
    std::vector<DelayedEntry> heap;
    std::uint64_t next_seq = 0;
};

DelayedQueue& delayed_queue()
{
    static DelayedQueue* queue = new DelayedQueue;
    return *queue;
}

void drain_until(Clock::time_point deadline)
{
    auto limit = std::max(Clock::now(), deadline);
    auto& queue = delayed_queue();
    for (;;) {
        Job job;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.heap.empty() || queue.heap.front().deadline > limit)
                return;
            std::pop_heap(queue.heap.begin(), queue.heap.end(), Later {});
            job = std::move(queue.heap.back().job);
            queue.heap.pop_back();
        }
        job();
    }
}

} // namespace

bool has_main_poster() { return g_main_poster.load(std::memory_order_acquire) != nullptr; }

void install_main_poster(MainPoster poster) { install_once(g_main_poster, std::move(poster)); }
void install_delayed_poster(DelayedPoster poster) { install_once(g_delayed_poster, std::move(poster)); }

void on_main(Job f)
{
    MainPoster* poster = g_main_poster.load(std::memory_order_acquire);
    if (!poster)
        zub_base::panic("zub-reactive: no main poster installed (backend not started)");
    (*poster)(std::move(f));
}

void on_main_delayed(std::uint32_t delay_ms, Job f)
{
    DelayedPoster* poster = g_delayed_poster.load(std::memory_order_acquire);
    if (!poster)
        zub_base::panic("zub-reactive: no delayed poster installed (backend not started)");
    (*poster)(delay_ms, delayed::arm(delay_ms, std::move(f)));
}

Job delayed::arm(std::uint32_t delay_ms, Job job)
{
    auto deadline = Clock::now() + std::chrono::seconds(delay_ms / 1000)
        + std::chrono::nanoseconds(std::uint64_t { delay_ms % 1000 } * 1'000'000);
    auto& queue = delayed_queue();
    {
        std::lock_guard lock(queue.mutex);
        queue.heap.push_back({ std::move(job), queue.next_seq++, deadline });
        std::push_heap(queue.heap.begin(), queue.heap.end(), Later {});
    }
    return Job([deadline] { drain_until(deadline); });
}

void install_spawner(Spawner spawner)
{
    detail::SpawnerFn installed(std::move(spawner));
    detail::RtStep step;
    std::swap(step->spawner, installed);
}

Job spawn_local(zub_async::LocalFuture future)
{
    detail::SpawnerFn spawner;
    {
        detail::RtStep step;
        spawner = step->spawner;
    }
    if (!spawner)
        zub_base::panic("zub-reactive: no spawner installed (backend not started)");
    return spawner(std::move(future));
}

} // namespace zub_reactive
