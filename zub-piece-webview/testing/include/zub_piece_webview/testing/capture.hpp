#pragma once

// A future awaited in a main-thread task of its own, its output kept for the test.

#include <memory>
#include <optional>

#include <zub_async/task.hpp>
#include <zub_core/present/present.hpp>

namespace webview_testing {

// Awaits a future in a task of its own and keeps its output.
template <class F>
struct Captured {
    std::shared_ptr<std::optional<zub_async::FutureOutput<F>>> out = std::make_shared<std::optional<zub_async::FutureOutput<F>>>();
    zub_core::present::TaskHandle task;
};

template <class F>
Captured<F> spawn_capture(F future)
{
    Captured<F> captured;
    auto out = captured.out;
    struct Runner {
        F future;
        std::shared_ptr<std::optional<zub_async::FutureOutput<F>>> out;
        zub_async::Poll<void> poll(zub_async::Context& cx)
        {
            auto answer = future.poll(cx);
            if (answer.is_pending())
                return zub_async::pending;
            out->emplace(answer.take());
            return zub_async::Poll<void>::ready();
        }
    };
    captured.task = zub_core::present::task(Runner { std::move(future), out });
    return captured;
}

} // namespace webview_testing
