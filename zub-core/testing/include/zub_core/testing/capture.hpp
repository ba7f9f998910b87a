#pragma once

// A future wrapped so that a test can poll it to the end and read its output.

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <zub_async/task.hpp>

namespace zub_core::testing {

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

} // namespace zub_core::testing
