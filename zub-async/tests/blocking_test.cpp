#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <zub_async/blocking.hpp>

#include "blocking_pool.hpp"
#include "support.hpp"

using namespace zub_async;
using namespace std::chrono_literals;

namespace {

using test_support::eventually;

// Holds jobs until opened.
class Latch {
public:
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_open; });
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};


// Test pools live to the end of the process: their detached workers may
// outlive the test body. The list keeps them reachable.
blocking_pool::Pool& make_pool(std::size_t limit, std::chrono::milliseconds idle = 2s,
                               blocking_pool::ThreadStarter starter = &blocking_pool::start_named_thread)
{
    static auto* pools = new std::vector<std::unique_ptr<blocking_pool::Pool>>;
    return *pools->emplace_back(std::make_unique<blocking_pool::Pool>(limit, idle, starter));
}

template <class F>
auto spawn_on(blocking_pool::Pool& pool, F&& f)
{
    return detail::pooled_blocking(std::forward<F>(f), [&pool](detail::PoolJob job) { pool.submit(std::move(job)); });
}

} // namespace

TEST(BlockingPool, LimitIsTheParallelismKeptWithinFourAndThirtyTwo)
{
    struct Case {
        std::optional<std::size_t> parallelism;
        std::size_t limit;
    } cases[] = { { 1, 4 }, { 2, 4 }, { 8, 8 }, { 12, 12 }, { 48, 32 }, { 64, 32 }, { std::nullopt, 4 } };
    for (const auto& c : cases)
        EXPECT_EQ(blocking_pool::limit_for(c.parallelism), c.limit) << c.parallelism.value_or(0);
    EXPECT_GE(blocking_limit(), 4u);
    EXPECT_LE(blocking_limit(), 32u);
}

TEST(BlockingPool, GrowsWhileJobsOutnumberIdleWorkersUpToTheLimit)
{
    auto& pool = make_pool(4);
    Latch latch;
    std::atomic<int> ran { 0 };
    for (int i = 0; i < 5; ++i)
        pool.submit([&] {
            latch.wait();
            ++ran;
        });
    EXPECT_EQ(pool.threads(), 4u);
    EXPECT_TRUE(eventually([&] { return pool.queued() == 1; })) << "the fifth job waits";
    latch.open();
    EXPECT_TRUE(eventually([&] { return ran == 5; }));
    EXPECT_TRUE(eventually([&] { return pool.idle() == 4; }));
    pool.submit([&] { ++ran; });
    EXPECT_EQ(pool.threads(), 4u) << "an idle worker takes the job, no thread starts";
    EXPECT_TRUE(eventually([&] { return ran == 6; }));
}

TEST(BlockingPool, AJobForAnIdleWorkerStartsNoThread)
{
    auto& pool = make_pool(8);
    std::atomic<int> ran { 0 };
    pool.submit([&] { ++ran; });
    EXPECT_EQ(pool.threads(), 1u) << "the first job starts the first worker";
    ASSERT_TRUE(eventually([&] { return ran == 1 && pool.idle() == 1; }));
    pool.submit([&] { ++ran; });
    EXPECT_EQ(pool.threads(), 1u);
    EXPECT_TRUE(eventually([&] { return ran == 2; }));
}

TEST(BlockingPool, AtTheLimitJobsRunInSubmissionOrder)
{
    auto& pool = make_pool(1);
    std::mutex m;
    std::vector<int> order;
    Latch latch;
    pool.submit([&] { latch.wait(); });
    for (int i = 0; i < 5; ++i)
        pool.submit([&, i] {
            std::lock_guard lock(m);
            order.push_back(i);
        });
    latch.open();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(m);
        return order.size() == 5;
    }));
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 3, 4 }));
}

TEST(BlockingPool, WorkersLeaveAfterAnIdleWait)
{
    auto& pool = make_pool(4, 50ms);
    std::atomic<int> ran { 0 };
    pool.submit([&] { ++ran; });
    EXPECT_EQ(pool.threads(), 1u);
    EXPECT_TRUE(eventually([&] { return pool.threads() == 0; }));
    EXPECT_EQ(ran, 1);
}

TEST(BlockingPool, NoThreadCanStartSoTheJobNeverRuns)
{
    auto& pool = make_pool(4, 2s, [](blocking_pool::Pool&) { return false; });
    bool called = false;
    auto blocking = spawn_on(pool, [&] {
        called = true;
        return 1;
    });
    EXPECT_EQ(pool.threads(), 0u);
    EXPECT_EQ(pool.queued(), 0u);
    auto result = block_on(blocking);
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error(), BlockingError::NeverRan);
    EXPECT_EQ(fmt::format("{}", result.error()), "the blocking job never ran: no pool thread could start");
    EXPECT_FALSE(called);
}

TEST(BlockingPool, ResultsPanicsAndRepeatedPolls)
{
    auto value = spawn_blocking([] { return std::string("done"); });
    auto r = block_on(value);
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.value(), "done");
    auto again = block_on(value);
    ASSERT_TRUE(again.is_error());
    EXPECT_EQ(again.error(), BlockingError::NeverRan) << "polled again after its result";

    auto failing = spawn_blocking([]() -> int { zub_base::panic("in the pool"); });
    auto f = block_on(failing);
    ASSERT_TRUE(f.is_error());
    EXPECT_EQ(f.error(), BlockingError::Panicked);
    EXPECT_EQ(fmt::format("{}", f.error()), "the blocking job panicked");

    bool ran = false;
    auto side_effect = spawn_blocking([&ran] { ran = true; });
    EXPECT_TRUE(block_on(side_effect).is_ok());
    EXPECT_TRUE(ran) << "workers survive a panicking job";
}

TEST(BlockingPool, ABlockingDestroyedBeforeItsTurnNeverRuns)
{
    auto& pool = make_pool(1);
    Latch latch;
    pool.submit([&] { latch.wait(); });
    std::atomic<bool> called { false };
    std::atomic<bool> after { false };
    { auto dropped = spawn_on(pool, [&] { called = true; }); }
    pool.submit([&] { after = true; });
    latch.open();
    ASSERT_TRUE(eventually([&] { return after.load(); }));
    EXPECT_FALSE(called);
}

TEST(BlockingPool, InlineModeRunsInTheFirstPoll)
{
    set_blocking_inline(true);
    std::thread::id ran_on;
    auto never_polled = spawn_blocking([&] { ran_on = std::this_thread::get_id(); });
    { auto dropped = std::move(never_polled); }
    EXPECT_EQ(ran_on, std::thread::id());
    auto polled = spawn_blocking([&] {
        ran_on = std::this_thread::get_id();
        return 4;
    });
    set_blocking_inline(false);
    EXPECT_EQ(block_on(polled).value(), 4);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_EQ(block_on(polled).error(), BlockingError::NeverRan);
}
