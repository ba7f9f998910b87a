#include <chrono>
#include <thread>

#include "support.hpp"

#include <zub_async/oneshot.hpp>

using namespace zub_reactive;
using test_support::main_queue;
using test_support::on_fresh_thread;
using test_support::panic_text_of;

namespace {

// Exits 0 when `f` panics with exactly `expected`: run in a death-test child,
// which starts with nothing installed.
template <class F>
[[noreturn]] void exit_with_panic_match(F&& f, const std::string& expected)
{
    std::string text = panic_text_of(f);
    std::_Exit(text == expected ? 0 : 1);
}

} // namespace

TEST(MainThreadDeathTest, PostingAndSpawningBeforeLaunchFail)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit_with_panic_match([] { on_main([] {}); },
                                      "zub-reactive: no main poster installed (backend not started)"),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(exit_with_panic_match([] { on_main_delayed(5, [] {}); },
                                      "zub-reactive: no delayed poster installed (backend not started)"),
                ::testing::ExitedWithCode(0), "");
    EXPECT_DEATH(executor::raw_waker(1).wake_by_ref(), "no main poster installed \\(backend not started\\)");
    on_fresh_thread([] {
        EXPECT_EQ(panic_text_of([] { spawn_local(zub_async::LocalFuture()); }),
                  "zub-reactive: no spawner installed (backend not started)");
    });
}

TEST(MainThread, OnMainHandsTheJobToTheFirstPosterFromAnyThread)
{
    auto& queue = main_queue();
    EXPECT_TRUE(has_main_poster());
    install_main_poster([](Job) { ADD_FAILURE() << "a second poster is dropped"; });
    int ran = 0;
    std::thread other([&] { on_main([&] { ++ran; }); });
    other.join();
    EXPECT_EQ(ran, 0) << "posted, not run";
    EXPECT_EQ(queue.run_all(), 1u);
    EXPECT_EQ(ran, 1);
}

TEST(MainThread, DelayedJobsRunByDeadlineThenArmingOrder)
{
    auto& queue = main_queue().hold_delayed();
    std::vector<std::string> order;
    on_main_delayed(50, [&] { order.push_back("long"); });
    on_main_delayed(10, [&] { order.push_back("short"); });
    on_main_delayed(10, [&] { order.push_back("short, armed later"); });
    std::vector<std::pair<std::uint32_t, Job>> taken = queue.take_delayed();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].first, 50u);
    // The platform fires the 10 ms post; its drain runs everything due by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(12));
    taken[1].second();
    EXPECT_EQ(order, (std::vector<std::string> { "short", "short, armed later" }));
    taken[2].second();
    EXPECT_EQ(order.size(), 2u) << "its own drain finds nothing left";
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    taken[0].second();
    EXPECT_EQ(order.back(), "long");
}

TEST(MainThread, ADrainFiredEarlyStillRunsItsOwnJob)
{
    std::vector<int> order;
    Job drain_late = delayed::arm(60'000, [&] { order.push_back(2); });
    Job drain = delayed::arm(0, [&] { order.push_back(1); });
    drain();
    EXPECT_EQ(order, (std::vector<int> { 1 }));
    drain_late(); // fired a minute early: its deadline is still the limit
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
}

namespace {

zub_async::Task<void> await_value(zub_async::Oneshot<int> rx, int* out)
{
    auto r = co_await rx;
    *out = r.is_ok() ? r.value() : -1;
}

struct DestroyFlag {
    bool* destroyed;
    explicit DestroyFlag(bool* d) : destroyed(d) {}
    DestroyFlag(DestroyFlag&& o) noexcept : destroyed(std::exchange(o.destroyed, nullptr)) {}
    ~DestroyFlag()
    {
        if (destroyed)
            *destroyed = true;
    }
};

zub_async::Task<void> hold_until(zub_async::Oneshot<int> rx, DestroyFlag flag)
{
    (void)co_await rx;
    (void)flag;
}

} // namespace

TEST(Executor, ATaskIsPolledAtOnceAndAgainWhenWokenFromAnyThread)
{
    auto& queue = main_queue();
    on_fresh_thread([&] {
        auto [tx, rx] = zub_async::oneshot<int>();
        int got = 0;
        executor::TaskId id = executor::task(await_value(std::move(rx), &got));
        EXPECT_EQ(id, 1u) << "numbers count from 1 per thread";
        EXPECT_EQ(executor::task_count(), 1u);
        std::thread sender([tx = std::move(tx)]() mutable { std::move(tx).send(42); });
        sender.join();
        EXPECT_EQ(got, 0);
        queue.run_all();
        EXPECT_EQ(got, 42);
        EXPECT_EQ(executor::task_count(), 0u);

        int ready = 0;
        auto immediate = [](int* out) -> zub_async::Task<void> {
            *out = 1;
            co_return;
        };
        executor::task(immediate(&ready));
        EXPECT_EQ(ready, 1) << "completed in its first poll";
        EXPECT_EQ(executor::task_count(), 0u);
    });
}

TEST(Executor, AbortDestroysTheFrameWithoutPollingAgain)
{
    auto& queue = main_queue();
    on_fresh_thread([&] {
        bool destroyed = false;
        auto [tx, rx] = zub_async::oneshot<int>();
        executor::TaskId id = executor::task(hold_until(std::move(rx), DestroyFlag(&destroyed)));
        executor::abort(id);
        EXPECT_TRUE(destroyed);
        std::move(tx).send(1); // wakes nothing: the receiver went with the frame
        queue.run_all();
        executor::abort(id);
        executor::abort(12345);
        EXPECT_EQ(executor::task_count(), 0u);
    });
}

TEST(Executor, SpawnerStartsTasksAndItsResultCancelsThem)
{
    main_queue();
    on_fresh_thread([] {
        install_spawner(executor::spawner());
        bool destroyed = false;
        auto [tx, rx] = zub_async::oneshot<int>();
        Job cancel = spawn_local(hold_until(std::move(rx), DestroyFlag(&destroyed)));
        EXPECT_EQ(executor::task_count(), 1u);
        cancel();
        EXPECT_TRUE(destroyed);
        executor::close();
        bool refused = false;
        executor::task(hold_until(zub_async::oneshot<int>().second, DestroyFlag(&refused)));
        EXPECT_TRUE(refused) << "a closed executor destroys the awaitable unpolled";
    });
}
