#pragma once

// Stand-ins for what the launch sequence installs, for tests that run on the
// test's main thread: a main queue drained by hand, delayed jobs on a clock
// the test advances, the flush scheduler and the task spawner, and a store of
// preferences in memory. A fixture gives each test a scope of its own.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_core/present/present.hpp>
#include <zub_part_preferences/store.hpp>
#include <zub_reactive/executor.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/scope.hpp>

#include "lib/stored.hpp"

namespace test_loop {

using zub_reactive::Job;

class Loop {
public:
    static Loop& get()
    {
        static Loop* loop = [] {
            auto* l = new Loop;
            zub_reactive::install_main_poster([l](Job job) { l->post(std::move(job)); });
            zub_reactive::install_delayed_poster([l](std::uint32_t ms, Job job) { l->post_delayed(ms, std::move(job)); });
            return l;
        }();
        return *loop;
    }

    // Per thread: what the launch sequence installs beside the posters.
    void install_on_this_thread()
    {
        zub_reactive::install_scheduler([] { zub_reactive::on_main([] { zub_reactive::flush_sync(); }); });
        zub_reactive::install_spawner([](zub_async::LocalFuture future) {
            auto id = zub_reactive::executor::task(std::move(future));
            return Job([id] { zub_reactive::executor::abort(id); });
        });
    }

    // Runs the queued main jobs, and those they post, until none is left.
    std::size_t run_ready()
    {
        std::size_t ran = 0;
        for (;;) {
            Job job;
            {
                std::lock_guard lock(m_mutex);
                if (m_main.empty())
                    return ran;
                job = std::move(m_main.front());
                m_main.pop_front();
            }
            job();
            ++ran;
        }
    }

    // Moves the clock on by `ms`, running each delayed job when its time comes.
    void advance(std::int64_t ms)
    {
        run_ready();
        std::int64_t until = m_now + ms;
        for (;;) {
            Job job;
            {
                std::lock_guard lock(m_mutex);
                auto due = std::min_element(m_timers.begin(), m_timers.end(), [](const Timer& a, const Timer& b) {
                    return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
                });
                if (due == m_timers.end() || due->due > until)
                    break;
                m_now = std::max(m_now, due->due);
                job = std::move(due->job);
                m_timers.erase(due);
            }
            job();
            run_ready();
        }
        m_now = until;
        run_ready();
    }

    // Runs main jobs until `done` holds, waiting for other threads (the
    // library worker) in between; false after a generous real-time limit.
    template <class Done>
    bool run_until(Done&& done, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            run_ready();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::size_t pending_timers()
    {
        std::lock_guard lock(m_mutex);
        return m_timers.size();
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_main.clear();
        m_timers.clear();
    }

private:
    struct Timer {
        std::int64_t due;
        std::uint64_t sequence;
        Job job;
    };

    void post(Job job)
    {
        std::lock_guard lock(m_mutex);
        m_main.push_back(std::move(job));
    }
    void post_delayed(std::uint32_t ms, Job job)
    {
        std::lock_guard lock(m_mutex);
        m_timers.push_back(Timer { m_now + ms, m_next++, std::move(job) });
    }

    std::mutex m_mutex;
    std::deque<Job> m_main;
    std::vector<Timer> m_timers;
    std::int64_t m_now = 0;
    std::uint64_t m_next = 0;
};

// A test on the main-thread stand-ins: fresh preferences and session in memory and a
// scope of its own, disposed (with everything it owns) when the test ends.
class LoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Loop::get().install_on_this_thread();
        Loop::get().clear();
        zub_part_preferences::typed::install_store(std::make_shared<zub_part_preferences::typed::MemoryStore>());
        zubapp::stored::install_session_store(std::make_shared<zub_part_preferences::typed::MemoryStore>());
        scope = zub_reactive::Scope::root().create_child();
    }
    void TearDown() override
    {
        scope.dispose();
        Loop::get().run_ready();
        Loop::get().clear();
    }

    template <class F>
    decltype(auto) in_scope(F&& f)
    {
        return scope.enter(std::forward<F>(f));
    }
    static Loop& loop() { return Loop::get(); }
    template <class Done>
    bool settle(Done&& done)
    {
        return Loop::get().run_until(std::forward<Done>(done));
    }

    zub_reactive::Scope scope;
};

// Collects the log lines of some targets as "LEVEL target: message".
class LogLines {
public:
    explicit LogLines(std::vector<std::string> targets) : m_targets(std::move(targets)) {}
    std::vector<std::string> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_lines, {});
    }

private:
    std::vector<std::string> m_targets;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    zub_base::log::Observer m_observer { [this](const zub_base::log::Record& r) {
        if (std::find(m_targets.begin(), m_targets.end(), r.target) == m_targets.end())
            return;
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::string(zub_base::log::level_name(r.level)) + " " + std::string(r.target) + ": " + std::string(r.message));
    } };
};

} // namespace test_loop
