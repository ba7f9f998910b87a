#pragma once

// Stand-ins for what the launch sequence installs, for the service tests: a
// main queue and a delayed queue that tests drain by hand, and a tree on the
// recording toolkit installed for the length of one test body. Bodies run on
// fresh threads, so that every per-thread counter starts over.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include <gtest/gtest.h>

#include <zub_async/task.hpp>
#include <zub_base/testing/fresh_thread.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

namespace services_support {

using zub_base::testing::on_fresh_thread;

// The process's main queue and its delayed jobs, posted from any thread.
struct Queues {
    std::mutex mutex;
    std::deque<zub_reactive::Job> main;
    std::deque<std::pair<std::uint32_t, zub_reactive::Job>> delayed;

    std::size_t main_size()
    {
        std::lock_guard lock(mutex);
        return main.size();
    }
    std::vector<std::uint32_t> delays()
    {
        std::lock_guard lock(mutex);
        std::vector<std::uint32_t> out;
        for (const auto& [ms, job] : delayed)
            out.push_back(ms);
        return out;
    }
    // Runs queued jobs, and the jobs they post, on the calling thread.
    std::size_t run_main()
    {
        std::size_t ran = 0;
        for (;;) {
            zub_reactive::Job job;
            {
                std::lock_guard lock(mutex);
                if (main.empty())
                    return ran;
                job = std::move(main.front());
                main.pop_front();
            }
            zub_core::tree::run_posted_or_defer(std::move(job));
            ++ran;
        }
    }
    // Runs the delayed jobs as if their time had come.
    std::size_t run_delayed()
    {
        std::deque<std::pair<std::uint32_t, zub_reactive::Job>> due;
        {
            std::lock_guard lock(mutex);
            due.swap(delayed);
        }
        for (auto& [ms, job] : due)
            job();
        return due.size();
    }
    // Drops what earlier tests left behind.
    void clear()
    {
        std::lock_guard lock(mutex);
        main.clear();
        delayed.clear();
    }
};

inline Queues& queues()
{
    static Queues* q = [] {
        auto* created = new Queues;
        zub_reactive::install_main_poster([created](zub_reactive::Job job) {
            std::lock_guard lock(created->mutex);
            created->main.push_back(std::move(job));
        });
        zub_reactive::install_delayed_poster([created](std::uint32_t ms, zub_reactive::Job job) {
            std::lock_guard lock(created->mutex);
            created->delayed.emplace_back(ms, std::move(job));
        });
        return created;
    }();
    return *q;
}

// A tree on the recording toolkit, installed as this thread's tree while it lives.
class MockTree {
public:
    MockTree()
    {
        auto toolkit = std::make_unique<zub_spec::testing::MockToolkit>();
        kit = toolkit.get();
        zub_spec::Handle root_view = kit->adopt(&m_window);
        zub_core::tree::install_tree(std::make_unique<zub_core::tree::Tree>(std::move(toolkit), root_view, 800, 600));
        kit->set_event_sink(zub_spec::EventSink(&zub_core::tree::enqueue_native_event));
        kit->clear_calls();
    }
    ~MockTree()
    {
        if (installed)
            zub_core::tree::uninstall_tree();
    }
    MockTree(const MockTree&) = delete;
    MockTree& operator=(const MockTree&) = delete;

    void uninstall()
    {
        zub_core::tree::uninstall_tree();
        installed = false;
        kit = nullptr;
    }
    // Gives the toolkit a key window, so that dialogs are shown instead of cancelled.
    void open_key_window() { kit->open_window(zub_spec::NodeId::from_parts(1, 0), zub_spec::WindowOptions {}, false); }

    zub_spec::testing::MockToolkit* kit = nullptr;
    bool installed = true;

private:
    int m_window = 0;
};

// Awaits `future` and stores its output (true for an awaitable without one).
template <class F, class T>
struct Capture {
    F future;
    std::shared_ptr<std::optional<T>> out;
    zub_async::Poll<void> poll(zub_async::Context& cx)
    {
        auto answer = future.poll(cx);
        if (answer.is_pending())
            return zub_async::pending;
        if constexpr (std::is_void_v<zub_async::FutureOutput<F>>)
            out->emplace(true);
        else
            out->emplace(answer.take());
        return zub_async::Poll<void>::ready();
    }
};

template <class F>
auto capture(F future)
{
    using Output = zub_async::FutureOutput<F>;
    using T = std::conditional_t<std::is_void_v<Output>, bool, Output>;
    auto out = std::make_shared<std::optional<T>>();
    return std::pair { Capture<F, T> { std::move(future), out }, out };
}

// Counts its polls and its destruction; pending until `ready` is set.
struct Probe {
    std::shared_ptr<int> polls = std::make_shared<int>(0);
    std::shared_ptr<bool> ready = std::make_shared<bool>(false);
    std::shared_ptr<bool> destroyed = std::make_shared<bool>(false);
};

struct ProbeFuture {
    Probe probe;
    explicit ProbeFuture(Probe p) : probe(std::move(p)) {}
    ProbeFuture(ProbeFuture&& other) noexcept = default;
    ~ProbeFuture()
    {
        if (probe.destroyed) // a moved-from shell holds nothing
            *probe.destroyed = true;
    }
    zub_async::Poll<void> poll(zub_async::Context&)
    {
        ++*probe.polls;
        if (*probe.ready)
            return zub_async::Poll<void>::ready();
        return zub_async::pending;
    }
};

} // namespace services_support
