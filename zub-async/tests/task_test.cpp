#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <zub_async/oneshot.hpp>
#include <zub_async/task.hpp>

#include "support.hpp"

using namespace zub_async;
using test_support::counting_waker;
using test_support::WakeCounter;

namespace {

// Pending until released; counts its polls and whether it was destroyed.
struct Gate {
    struct State {
        bool open = false;
        int polls = 0;
        bool destroyed = false;
        std::optional<Waker> waker;
    };
    std::shared_ptr<State> state;
    Gate(std::shared_ptr<State> s) : state(std::move(s)) {}
    Gate(Gate&&) = default;
    ~Gate()
    {
        if (state)
            state->destroyed = true;
    }
    Poll<int> poll(Context& cx)
    {
        ++state->polls;
        if (state->open)
            return 7;
        state->waker.emplace(cx.waker());
        return pending;
    }
};

Task<int> add_one(std::shared_ptr<Gate::State> gate)
{
    int v = co_await Gate(gate);
    co_return v + 1;
}

Task<std::string> nested(std::shared_ptr<Gate::State> gate)
{
    int a = co_await add_one(gate);
    int b = co_await add_one(gate);
    co_return std::to_string(a) + "," + std::to_string(b);
}

Task<void> throws_after(std::shared_ptr<Gate::State> gate)
{
    co_await Gate(gate);
    throw std::runtime_error("inside");
}

Task<std::string> catches(std::shared_ptr<Gate::State> gate)
{
    try {
        co_await throws_after(gate);
    } catch (const std::runtime_error& e) {
        co_return std::string("caught ") + e.what();
    }
    co_return "not thrown";
}

} // namespace

TEST(Tasks, NothingRunsBeforeTheFirstPollAndPendingPollsKeepTheWaker)
{
    auto gate = std::make_shared<Gate::State>();
    WakeCounter counter;
    Waker waker = counting_waker(counter);
    Context cx(waker);
    auto task = nested(gate);
    EXPECT_EQ(gate->polls, 0) << "lazy";
    EXPECT_TRUE(task.poll(cx).is_pending());
    EXPECT_EQ(gate->polls, 1);
    ASSERT_TRUE(gate->waker.has_value());
    EXPECT_TRUE(gate->waker->will_wake(waker));
    EXPECT_TRUE(task.poll(cx).is_pending()) << "a poll while still closed stays pending";
    EXPECT_EQ(gate->polls, 2) << "the parked awaitable is polled again, nothing else resumes";
    gate->open = true;
    auto done = task.poll(cx);
    ASSERT_TRUE(done.is_ready());
    EXPECT_EQ(done.take(), "8,8");
}

TEST(Tasks, ExceptionsReachTheAwaitingCoroutine)
{
    auto gate = std::make_shared<Gate::State>();
    gate->open = true;
    EXPECT_EQ(block_on(catches(gate)), "caught inside");
    EXPECT_THROW(block_on(throws_after(gate)), std::runtime_error);
}

TEST(Tasks, DestroyingATaskDestroysWhatItAwaits)
{
    auto gate = std::make_shared<Gate::State>();
    WakeCounter counter;
    Waker waker = counting_waker(counter);
    Context cx(waker);
    {
        auto task = add_one(gate);
        EXPECT_TRUE(task.poll(cx).is_pending());
        EXPECT_FALSE(gate->destroyed);
    }
    EXPECT_TRUE(gate->destroyed) << "the frame and its awaited gate are gone";
}

TEST(Tasks, LocalFutureErasesAnAwaitableWithoutOutput)
{
    auto [tx, rx] = oneshot<int>();
    int got = 0;
    auto body = [](Oneshot<int> rx, int& got) -> Task<void> {
        auto r = co_await rx;
        got = r.is_ok() ? r.value() : -1;
    };
    LocalFuture erased(body(std::move(rx), got));
    WakeCounter counter;
    Waker waker = counting_waker(counter);
    Context cx(waker);
    EXPECT_TRUE(erased.poll(cx).is_pending());
    std::move(tx).send(3);
    EXPECT_EQ(counter.wakes, 1);
    EXPECT_TRUE(erased.poll(cx).is_ready());
    EXPECT_EQ(got, 3);
}

TEST(Tasks, BlockOnSleepsUntilAnotherThreadWakes)
{
    auto [tx, rx] = oneshot<std::string>();
    std::thread sender([tx = std::move(tx)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::move(tx).send("from afar");
    });
    auto r = block_on(rx);
    sender.join();
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.value(), "from afar");
}

TEST(Tasks, PollingACompletedTaskPanics)
{
    auto gate = std::make_shared<Gate::State>();
    gate->open = true;
    auto task = add_one(gate);
    WakeCounter counter;
    Waker waker = counting_waker(counter);
    Context cx(waker);
    EXPECT_TRUE(task.poll(cx).is_ready());
    EXPECT_THROW((void)task.poll(cx), zub_base::Panic);
}
