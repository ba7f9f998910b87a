#include <zub_spec/offscreen.hpp>

#include "offscreen_pool.hpp"

#include <algorithm>
#include <system_error>
#include <thread>


#include <zub_base/log.hpp>
#include <zub_base/process_info.hpp>
#include <zub_process/ffi_guard.hpp>

namespace zub_spec::offscreen {

namespace {

constexpr std::string_view TARGET = "zub_spec::offscreen";

void run_guarded(Job& job)
{
    zub_process::ffi_guard::contain([&] { job(); });
}

// Idle threads wait on the channel; each job goes to one of them, in the
// order sent. A closed channel ends the thread once it is drained.
void worker_loop(const std::shared_ptr<Channel>& channel)
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(channel->mutex);
            channel->ready.wait(lock, [&] { return !channel->jobs.empty() || channel->closed; });
            if (channel->jobs.empty())
                return;
            job = std::move(channel->jobs.front());
            channel->jobs.pop_front();
        }
        run_guarded(job);
    }
}

} // namespace

std::size_t paint_thread_count(std::optional<std::size_t> parallelism)
{
    std::size_t n = parallelism.value_or(2);
    return std::clamp<std::size_t>(n > 0 ? n - 1 : 0, 1, 4);
}

std::optional<std::string> start_detached_thread(const std::string& name, Job body)
{
    try {
        std::thread([name, body = std::move(body)]() mutable {
            zub_base::name_current_thread(name);
            body();
        }).detach();
        return std::nullopt;
    } catch (const std::system_error& error) {
        return std::string(error.what());
    }
}

Pool::Pool(std::size_t threads, ThreadStarter starter) : m_channel(std::make_shared<Channel>())
{
    for (std::size_t i = 0; i < threads; ++i) {
        auto error = starter("zub-paint-" + std::to_string(i), [channel = m_channel] { worker_loop(channel); });
        if (error)
            ZUB_ERROR(TARGET, "zub-spec: could not start a painting thread: {}", *error);
        else
            ++m_workers;
    }
}

Pool::~Pool()
{
    {
        std::lock_guard lock(m_channel->mutex);
        m_channel->closed = true;
    }
    m_channel->ready.notify_all();
}

void Pool::spawn(Job job)
{
    if (m_workers == 0) {
        run_guarded(job);
        return;
    }
    {
        std::lock_guard lock(m_channel->mutex);
        m_channel->jobs.push_back(std::move(job));
    }
    m_channel->ready.notify_one();
}

Pool& pool()
{
    // Leaked: painting threads may still run while static objects are destroyed.
    static Pool* instance = new Pool(paint_thread_count(zub_base::available_parallelism()));
    return *instance;
}

void spawn(Job job) { pool().spawn(std::move(job)); }

} // namespace zub_spec::offscreen
