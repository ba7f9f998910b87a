#pragma once

// Stand-ins for the launch sequence: the main queue that tests drain by hand,
// a scheduler that posts one flush, and a runner that gives each test body a
// thread, and so a runtime, of its own.

#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>
#include <zub_base/testing/fresh_thread.hpp>
#include <zub_reactive/reactive.hpp>
#include <zub_reactive/testing/main_queue.hpp>

namespace test_support {

// Each test body gets a thread, and so a runtime, of its own.
using zub_base::testing::on_fresh_thread;

// The process's main queue: posted jobs wait here until a test runs them.
using zub_reactive::testing::main_queue;
using zub_reactive::testing::MainQueue;

// Counts its calls and posts one flush per call, as the launch sequence's scheduler does.
struct CountingScheduler {
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    void install(bool post_flush = true)
    {
        auto counter = calls;
        MainQueue* queue = post_flush ? &main_queue() : nullptr;
        zub_reactive::install_scheduler([counter, queue] {
            ++*counter;
            if (queue)
                queue->push([] { zub_reactive::flush_sync(); });
        });
    }
};

// Collects warnings of the runtime while it lives.
class Warnings {
public:
    Warnings()
        : m_observer([this](const zub_base::log::Record& r) {
            if (r.level == zub_base::log::Level::Warn && r.target == "zub_reactive") {
                std::lock_guard lock(m_mutex);
                m_lines.emplace_back(r.message);
            }
        })
    {
    }
    std::vector<std::string> lines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    zub_base::log::Observer m_observer;
};

// The text of the panic that `f` raises, or "" when it raises none.
template <class F>
std::string panic_text_of(F&& f)
{
    try {
        f();
    } catch (const zub_base::Panic& p) {
        return p.text();
    }
    return {};
}

} // namespace test_support
