#pragma once

// The process's main queue as tests hold it: what is posted to the main
// thread, from any thread, waits here until a test runs it on its own thread.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include <zub_reactive/main_thread.hpp>

namespace zub_reactive::testing {

class MainQueue {
public:
    // How a job is run: the engine's tests run each as its main loop does.
    using Entry = void (*)(Job);

    void set_entry(Entry entry)
    {
        std::lock_guard lock(m_mutex);
        m_entry = entry;
    }
    // Takes the delayed jobs too, from the first call on.
    MainQueue& hold_delayed()
    {
        static const bool installed = [this] {
            install_delayed_poster([this](std::uint32_t ms, Job job) {
                std::lock_guard lock(m_mutex);
                m_delayed.emplace_back(ms, std::move(job));
            });
            return true;
        }();
        (void)installed;
        return *this;
    }

    void push(Job job)
    {
        std::lock_guard lock(m_mutex);
        m_main.push_back(std::move(job));
    }
    std::size_t size()
    {
        std::lock_guard lock(m_mutex);
        return m_main.size();
    }
    // Runs queued jobs, and the jobs they post, on the calling thread.
    std::size_t run_all()
    {
        std::size_t ran = 0;
        for (;;) {
            Job job;
            Entry entry;
            {
                std::lock_guard lock(m_mutex);
                if (m_main.empty())
                    return ran;
                job = std::move(m_main.front());
                m_main.pop_front();
                entry = m_entry;
            }
            if (entry)
                entry(std::move(job));
            else
                job();
            ++ran;
        }
    }

    // The delays of the waiting delayed jobs, in posting order.
    std::vector<std::uint32_t> delays()
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::uint32_t> out;
        for (const auto& [ms, job] : m_delayed)
            out.push_back(ms);
        return out;
    }
    std::vector<std::pair<std::uint32_t, Job>> take_delayed()
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::pair<std::uint32_t, Job>> out;
        for (auto& entry : m_delayed)
            out.push_back(std::move(entry));
        m_delayed.clear();
        return out;
    }
    // Runs the delayed jobs as if their time had come.
    std::size_t run_delayed()
    {
        auto due = take_delayed();
        for (auto& [ms, job] : due)
            job();
        return due.size();
    }

    // Drops what earlier tests left behind.
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_main.clear();
        m_delayed.clear();
    }

private:
    std::mutex m_mutex;
    std::deque<Job> m_main;
    std::deque<std::pair<std::uint32_t, Job>> m_delayed;
    Entry m_entry = nullptr;
};

// The queue, installed as the main poster on first use.
inline MainQueue& main_queue()
{
    static MainQueue* queue = [] {
        auto* created = new MainQueue;
        install_main_poster([created](Job job) { created->push(std::move(job)); });
        return created;
    }();
    return *queue;
}

} // namespace zub_reactive::testing
