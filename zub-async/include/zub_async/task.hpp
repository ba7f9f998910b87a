#pragma once

// The task model: awaitables are polled with a context that carries the
// task's waker. A leaf awaitable (a completion, a blocking job) answers
// pending and keeps a clone of the waker; waking it, from any thread, makes
// the executor poll the task again. Task<T> is a lazy coroutine built on the
// same protocol, so a coroutine may co_await any awaitable, including another
// Task. Destroying an awaitable cancels its work; destroying a Task destroys
// its frame and everything it was awaiting.

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <zub_base/panic.hpp>
#include <zub_base/unique_function.hpp>

namespace zub_async {

// How an executor's waker behaves. All four may run on any thread.
struct WakerVTable {
    std::uintptr_t (*clone)(std::uintptr_t data);
    void (*wake)(std::uintptr_t data); // consumes the waker
    void (*wake_by_ref)(std::uintptr_t data);
    void (*drop)(std::uintptr_t data) noexcept;
};

// A handle that names a task to its executor (for the main-thread executor:
// the task's number). Copying clones it; destroying it drops it.
class Waker {
public:
    Waker(const WakerVTable* vtable, std::uintptr_t data) noexcept : m_vtable(vtable), m_data(data) {}
    Waker(const Waker& other) : m_vtable(other.m_vtable), m_data(other.m_vtable ? other.m_vtable->clone(other.m_data) : 0) {}
    Waker(Waker&& other) noexcept : m_vtable(std::exchange(other.m_vtable, nullptr)), m_data(other.m_data) {}
    Waker& operator=(const Waker& other)
    {
        if (this != &other) {
            Waker copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    Waker& operator=(Waker&& other) noexcept
    {
        if (this != &other) {
            release();
            m_vtable = std::exchange(other.m_vtable, nullptr);
            m_data = other.m_data;
        }
        return *this;
    }
    ~Waker() { release(); }

    void wake() &&
    {
        if (auto* vtable = std::exchange(m_vtable, nullptr))
            vtable->wake(m_data);
    }
    void wake_by_ref() const
    {
        if (m_vtable)
            m_vtable->wake_by_ref(m_data);
    }
    bool will_wake(const Waker& other) const noexcept { return m_vtable == other.m_vtable && m_data == other.m_data; }

    const WakerVTable* vtable() const noexcept { return m_vtable; }
    std::uintptr_t data() const noexcept { return m_data; }

private:
    void release() noexcept
    {
        if (auto* vtable = std::exchange(m_vtable, nullptr))
            vtable->drop(m_data);
    }

    const WakerVTable* m_vtable;
    std::uintptr_t m_data;
};

// What a poll is given: the waker of the task being polled.
class Context {
public:
    explicit Context(const Waker& waker) noexcept : m_waker(&waker) {}
    const Waker& waker() const noexcept { return *m_waker; }

private:
    const Waker* m_waker;
};

struct Pending {};
inline constexpr Pending pending {};

// The answer of one poll: pending, or ready with the output.
template <class T>
class [[nodiscard]] Poll {
public:
    using value_type = T;
    Poll(Pending) noexcept {}
    template <class U = T, class = std::enable_if_t<std::is_constructible_v<T, U&&>>>
    Poll(U&& value) : m_value(std::in_place, std::forward<U>(value)) {}
    template <class... A>
    explicit Poll(std::in_place_t, A&&... args) : m_value(std::in_place, std::forward<A>(args)...) {}

    bool is_ready() const noexcept { return m_value.has_value(); }
    bool is_pending() const noexcept { return !m_value.has_value(); }
    T& value() & { return *m_value; }
    T take() { return std::move(*m_value); }

private:
    std::optional<T> m_value;
};

template <>
class [[nodiscard]] Poll<void> {
public:
    using value_type = void;
    Poll(Pending) noexcept {}
    static Poll ready() noexcept { return Poll(true); }
    bool is_ready() const noexcept { return m_ready; }
    bool is_pending() const noexcept { return !m_ready; }
    void take() noexcept {}

private:
    explicit Poll(bool ready) noexcept : m_ready(ready) {}
    bool m_ready = false;
};

template <class T>
struct IsPoll : std::false_type {};
template <class T>
struct IsPoll<Poll<T>> : std::true_type {};

// Anything with `poll(Context&) -> Poll<T>` is an awaitable.
template <class F>
concept Future = requires(F& f, Context& cx) {
    { f.poll(cx) };
} && IsPoll<decltype(std::declval<F&>().poll(std::declval<Context&>()))>::value;

template <Future F>
using FutureOutput = typename decltype(std::declval<F&>().poll(std::declval<Context&>()))::value_type;

template <class T>
class Task;

namespace detail {

// The awaiter a suspended task is parked on; the task polls it before resuming.
struct ParkedAwait {
    virtual bool poll_ready(Context& cx) = 0;

protected:
    ~ParkedAwait() = default;
};

struct TaskPromiseBase {
    Context* cx = nullptr;
    ParkedAwait* parked = nullptr;
    std::exception_ptr error;

    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <Future F>
class FutureAwaiter final : public ParkedAwait {
public:
    using Output = FutureOutput<F>;
    FutureAwaiter(F& future, TaskPromiseBase& promise) noexcept : m_future(&future), m_promise(&promise) {}

    bool await_ready() { return poll_ready(*m_promise->cx); }
    void await_suspend(std::coroutine_handle<>) noexcept { m_promise->parked = this; }
    Output await_resume()
    {
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
        if constexpr (std::is_void_v<Output>)
            return;
        else
            return std::move(*m_result);
    }

    bool poll_ready(Context& cx) override
    {
        try {
            auto answer = m_future->poll(cx);
            if (answer.is_pending())
                return false;
            if constexpr (!std::is_void_v<Output>)
                m_result.emplace(answer.take());
        } catch (...) {
            // Raised inside the coroutine at the co_await, where it can be caught.
            m_error = std::current_exception();
        }
        return true;
    }

private:
    struct Nothing {};
    F* m_future;
    TaskPromiseBase* m_promise;
    std::conditional_t<std::is_void_v<Output>, std::optional<Nothing>, std::optional<Output>> m_result;
    std::exception_ptr m_error;
};

template <class T>
struct TaskPromise;

template <class T>
struct TaskPromiseCommon : TaskPromiseBase {
    template <class F>
        requires Future<std::remove_reference_t<F>>
    FutureAwaiter<std::remove_reference_t<F>> await_transform(F&& future) noexcept
    {
        return { future, *this };
    }
};

template <class T>
struct TaskPromise : TaskPromiseCommon<T> {
    std::optional<T> result;
    Task<T> get_return_object() noexcept;
    template <class U = T>
    void return_value(U&& value)
    {
        result.emplace(std::forward<U>(value));
    }
};

template <>
struct TaskPromise<void> : TaskPromiseCommon<void> {
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
};

} // namespace detail

// A lazy coroutine: nothing runs until the first poll.
template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;

    Task() noexcept = default;
    Task(Task&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    explicit operator bool() const noexcept { return static_cast<bool>(m_handle); }
    bool done() const noexcept { return !m_handle || m_handle.done(); }

    Poll<T> poll(Context& cx)
    {
        if (done())
            zub_base::panic("zub-async: a task was polled after it completed");
        auto& promise = m_handle.promise();
        if (promise.parked) {
            if (!promise.parked->poll_ready(cx))
                return pending;
            promise.parked = nullptr;
        }
        promise.cx = &cx;
        m_handle.resume();
        promise.cx = nullptr;
        if (!m_handle.done())
            return pending;
        if (promise.error)
            std::rethrow_exception(std::exchange(promise.error, nullptr));
        if constexpr (std::is_void_v<T>)
            return Poll<void>::ready();
        else
            return Poll<T>(std::move(*promise.result));
    }

private:
    friend struct detail::TaskPromise<T>;
    explicit Task(std::coroutine_handle<promise_type> handle) noexcept : m_handle(handle) {}
    void reset() noexcept
    {
        if (m_handle)
            std::exchange(m_handle, nullptr).destroy();
    }

    std::coroutine_handle<promise_type> m_handle;
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept
{
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept
{
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}
} // namespace detail

// An owned, type-erased awaitable with no output: what executors and the
// reactive runtime's spawner take.
class LocalFuture {
public:
    LocalFuture() noexcept = default;
    template <class F>
        requires(Future<std::decay_t<F>> && std::is_void_v<FutureOutput<std::decay_t<F>>>
                 && !std::is_same_v<std::decay_t<F>, LocalFuture>)
    LocalFuture(F&& future)
        : m_poll([inner = std::decay_t<F>(std::forward<F>(future))](Context& cx) mutable { return inner.poll(cx); })
    {
    }

    explicit operator bool() const noexcept { return static_cast<bool>(m_poll); }
    Poll<void> poll(Context& cx) { return m_poll(cx); }

private:
    zub_base::UniqueFunction<Poll<void>(Context&)> m_poll;
};

namespace detail {
// A waker that unparks the thread blocked in block_on.
class Parker {
public:
    Parker();
    ~Parker();
    Parker(const Parker&) = delete;
    Parker& operator=(const Parker&) = delete;
    const Waker& waker() const noexcept { return m_waker; }
    void park();

    struct Shared;

private:
    Shared* m_shared;
    Waker m_waker;
};
} // namespace detail

// Drives an awaitable on the calling thread, sleeping until its waker is woken.
template <Future F>
FutureOutput<F> block_on(F&& future)
{
    detail::Parker parker;
    Context cx(parker.waker());
    for (;;) {
        auto answer = future.poll(cx);
        if (answer.is_ready())
            return answer.take();
        parker.park();
    }
}

} // namespace zub_async
