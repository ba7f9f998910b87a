#pragma once

// Gives a test body a thread, and so per-thread state, of its own.

#include <exception>
#include <functional>
#include <thread>

namespace zub_base::testing {

// Runs `body` on a new thread and rethrows what escaped it.
inline void on_fresh_thread(const std::function<void()>& body)
{
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zub_base::testing
