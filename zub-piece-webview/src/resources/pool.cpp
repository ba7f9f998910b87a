#include <zub_piece_webview/resources.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <zub_base/panic.hpp>

namespace zub_piece_webview::resources {

namespace {

constexpr int WORKERS = 4;

// One queue shared by the workers; it lives until the process ends.
struct Pool {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<zub_base::UniqueFunction<void()>> jobs;

    void run()
    {
        for (;;) {
            zub_base::UniqueFunction<void()> job;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return !jobs.empty(); });
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            try {
                job();
            } catch (...) {
                // A job answers its own failures; one that throws must not end the worker.
            }
        }
    }
};

Pool& pool()
{
    static Pool* p = [] {
        auto* created = new Pool;
        for (int i = 0; i < WORKERS; ++i) {
            try {
                std::thread([created] { created->run(); }).detach();
            } catch (const std::system_error&) {
                zub_base::fatal(LOG_TARGET, "failed to spawn thread");
            }
        }
        return created;
    }();
    return *p;
}

} // namespace

void background(zub_base::UniqueFunction<void()> job)
{
    Pool& p = pool();
    {
        std::lock_guard lock(p.mutex);
        p.jobs.push_back(std::move(job));
    }
    p.ready.notify_one();
}

} // namespace zub_piece_webview::resources
