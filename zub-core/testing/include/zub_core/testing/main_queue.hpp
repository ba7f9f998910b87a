#pragma once

// The main queue of the engine's tests: each job runs as the main loop runs
// it, deferred while the tree is borrowed.

#include <zub_core/tree/pump.hpp>
#include <zub_reactive/testing/main_queue.hpp>

namespace zub_core::testing {

using zub_reactive::testing::MainQueue;

inline MainQueue& main_queue()
{
    static MainQueue& queue = []() -> MainQueue& {
        MainQueue& created = zub_reactive::testing::main_queue();
        created.set_entry(&zub_core::tree::run_posted_or_defer);
        return created;
    }();
    return queue;
}

} // namespace zub_core::testing
