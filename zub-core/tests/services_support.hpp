#pragma once

// Stand-ins for what the launch sequence installs, for the service tests: a
// main queue and a delayed queue that tests drain by hand, and a tree on the
// recording toolkit installed for the length of one test body. Bodies run on
// fresh threads, so that every per-thread counter starts over.

#include <cstdint>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include <zub_async/task.hpp>
#include <zub_base/testing/fresh_thread.hpp>
#include <zub_core/testing/capture.hpp>
#include <zub_core/testing/main_queue.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

namespace services_support {

using zub_base::testing::on_fresh_thread;

// The process's main queue and its delayed jobs, posted from any thread.
inline zub_core::testing::MainQueue& queues() { return zub_core::testing::main_queue().hold_delayed(); }

using zub_core::testing::capture;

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
