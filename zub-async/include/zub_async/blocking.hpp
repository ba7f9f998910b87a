#pragma once

// Blocking work on the process's pool of "zub-blocking" worker threads. The
// pool grows while queued jobs outnumber idle workers (up to its limit) and
// a worker leaves after 2 seconds without a job. Each job's result comes
// back through a one-shot completion; destroying the Blocking before the job
// starts keeps it from running.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/core.h>

#include <zub_async/oneshot.hpp>
#include <zub_async/task.hpp>
#include <zub_base/result.hpp>
#include <zub_base/unique_function.hpp>

namespace zub_async {

enum class BlockingError : std::uint8_t { Panicked = 0, NeverRan = 1 };

constexpr std::string_view text(BlockingError error) noexcept
{
    return error == BlockingError::Panicked ? "the blocking job panicked"
                                            : "the blocking job never ran: no pool thread could start";
}

// The pool's most workers at once: the available parallelism kept within 4..32.
std::size_t blocking_limit();
// The number of live workers.
std::size_t blocking_threads();
// Inline mode keeps the callable and runs it in the awaiting task's first poll. Off at start.
bool blocking_inline();
void set_blocking_inline(bool on);

template <class T>
class Blocking;

namespace detail {
using PoolJob = zub_base::UniqueFunction<void()>;
void submit_blocking(PoolJob job);
template <class F, class Submit>
auto pooled_blocking(F&& f, Submit&& submit) -> Blocking<std::invoke_result_t<std::decay_t<F>&>>;
} // namespace detail

template <class T>
class [[nodiscard]] Blocking {
public:
    using Output = zub_base::Result<T, BlockingError>;

    Blocking(Blocking&&) noexcept = default;
    Blocking& operator=(Blocking&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_inner = std::move(other.m_inner);
        }
        return *this;
    }
    ~Blocking() { cancel(); }

    Poll<Output> poll(Context& cx)
    {
        if (auto* inline_form = std::get_if<InlineForm>(&m_inner)) {
            if (!inline_form->job)
                return Poll<Output>(std::in_place, zub_base::Err { BlockingError::NeverRan });
            auto job = std::move(inline_form->job);
            inline_form->job = nullptr;
            if constexpr (std::is_void_v<T>) {
                job();
                return Poll<Output>(std::in_place);
            } else {
                return Poll<Output>(std::in_place, job());
            }
        }
        auto& pooled = std::get<PooledForm>(m_inner);
        auto answer = pooled.completion.poll(cx);
        if (answer.is_pending())
            return pending;
        auto delivered = answer.take();
        if (delivered.is_error())
            return Poll<Output>(std::in_place, zub_base::Err { BlockingError::NeverRan });
        return Poll<Output>(std::in_place, std::move(delivered).value());
    }

private:
    template <class F>
    friend auto spawn_blocking(F&& f) -> Blocking<std::invoke_result_t<std::decay_t<F>&>>;
    template <class F, class Submit>
    friend auto detail::pooled_blocking(F&& f, Submit&& submit) -> Blocking<std::invoke_result_t<std::decay_t<F>&>>;

    struct PooledForm {
        Oneshot<Output> completion;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    struct InlineForm {
        zub_base::UniqueFunction<T()> job;
    };

    explicit Blocking(PooledForm pooled) : m_inner(std::move(pooled)) {}
    explicit Blocking(InlineForm form) : m_inner(std::move(form)) {}

    void cancel() noexcept
    {
        if (auto* pooled = std::get_if<PooledForm>(&m_inner); pooled && pooled->cancelled)
            pooled->cancelled->store(true, std::memory_order_release);
    }

    std::variant<PooledForm, InlineForm> m_inner;
};

namespace detail {
// Builds the pool job for `f` and hands it to `submit`; answers the awaitable of its result.
template <class F, class Submit>
auto pooled_blocking(F&& f, Submit&& submit) -> Blocking<std::invoke_result_t<std::decay_t<F>&>>
{
    using T = std::invoke_result_t<std::decay_t<F>&>;
    using Out = typename Blocking<T>::Output;
    auto [deliver, completion] = oneshot<Out>();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    submit(PoolJob([f = std::decay_t<F>(std::forward<F>(f)), deliver = std::move(deliver), cancelled]() mutable {
        if (cancelled->load(std::memory_order_acquire))
            return; // the callable and the sender go unused: the receiver sees NeverRan
        std::optional<Out> result;
        try {
            if constexpr (std::is_void_v<T>) {
                f();
                result.emplace();
            } else {
                result.emplace(f());
            }
        } catch (...) {
            result.emplace(zub_base::Err { BlockingError::Panicked });
        }
        std::move(deliver).send(std::move(*result));
    }));
    return Blocking<T>(typename Blocking<T>::PooledForm { std::move(completion), std::move(cancelled) });
}
} // namespace detail

// Runs `f` on the pool and answers an awaitable of its result. Any thread.
template <class F>
auto spawn_blocking(F&& f) -> Blocking<std::invoke_result_t<std::decay_t<F>&>>
{
    using T = std::invoke_result_t<std::decay_t<F>&>;
    if (blocking_inline())
        return Blocking<T>(typename Blocking<T>::InlineForm { zub_base::UniqueFunction<T()>(std::forward<F>(f)) });
    return detail::pooled_blocking(std::forward<F>(f), [](detail::PoolJob job) { detail::submit_blocking(std::move(job)); });
}

} // namespace zub_async

template <>
struct fmt::formatter<zub_async::BlockingError> : fmt::formatter<std::string_view> {
    template <class Ctx>
    auto format(zub_async::BlockingError e, Ctx& ctx) const
    {
        return fmt::formatter<std::string_view>::format(zub_async::text(e), ctx);
    }
};
