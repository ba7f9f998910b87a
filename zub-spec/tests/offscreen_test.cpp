#include "offscreen_pool.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>
#include <zub_base/process_info.hpp>

using namespace zub_spec::offscreen;

namespace {

// A generous bound, only so that a broken pool fails instead of hanging.
constexpr auto SAFETY_NET = std::chrono::seconds(60);

std::string this_thread_name()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// What the jobs saw, in the order they ran.
struct Journal {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> order;
    std::vector<std::string> threads;

    void note(int job)
    {
        std::lock_guard lock(mutex);
        order.push_back(job);
        threads.push_back(this_thread_name());
        changed.notify_all();
    }
    bool wait_for(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, SAFETY_NET, [&] { return order.size() >= count; });
    }
};

// Collects what is logged under a target while it lives.
struct LogCapture {
    std::mutex mutex;
    std::vector<std::string> messages;
    zub_base::log::Observer observer;

    explicit LogCapture(std::string target)
        : observer([this, target](const zub_base::log::Record& r) {
            if (r.target != target)
                return;
            std::lock_guard lock(mutex);
            messages.emplace_back(r.message);
        })
    {
    }
    std::vector<std::string> taken()
    {
        std::lock_guard lock(mutex);
        return messages;
    }
};

TEST(OffscreenPoolTest, ThreadCountFollowsTheProcessors)
{
    const struct {
        std::optional<std::size_t> parallelism;
        std::size_t threads;
    } cases[] = {
        { std::nullopt, 1 }, { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 2 }, { 4, 3 }, { 5, 4 }, { 8, 4 }, { 256, 4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(paint_thread_count(c.parallelism), c.threads) << c.parallelism.value_or(0);
}

TEST(OffscreenPoolTest, OneThreadRunsJobsInSubmissionOrder)
{
    Pool pool(1);
    ASSERT_EQ(pool.workers(), 1u);
    Journal journal;
    for (int i = 0; i < 5; ++i)
        pool.spawn([&journal, i] { journal.note(i); });
    ASSERT_TRUE(journal.wait_for(5));
    EXPECT_EQ(journal.order, (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_EQ(journal.threads, std::vector<std::string>(5, "zub-paint-0"));
}

TEST(OffscreenPoolTest, ThreadsAreNumberedAndRunJobsInParallel)
{
    Pool pool(4);
    ASSERT_EQ(pool.workers(), 4u);
    // Each job holds its thread until all four run at once, so the four must
    // be on four threads.
    std::mutex mutex;
    std::condition_variable all_in;
    int running = 0;
    Journal journal;
    for (int i = 0; i < 4; ++i) {
        pool.spawn([&, i] {
            std::unique_lock lock(mutex);
            ++running;
            all_in.notify_all();
            bool together = all_in.wait_for(lock, SAFETY_NET, [&] { return running == 4; });
            lock.unlock();
            journal.note(together ? i : -1);
        });
    }
    ASSERT_TRUE(journal.wait_for(4));
    EXPECT_EQ(std::set<int>(journal.order.begin(), journal.order.end()), (std::set<int> { 0, 1, 2, 3 }));
    EXPECT_EQ(std::set<std::string>(journal.threads.begin(), journal.threads.end()),
              (std::set<std::string> { "zub-paint-0", "zub-paint-1", "zub-paint-2", "zub-paint-3" }));
}

TEST(OffscreenPoolTest, APanickingJobDoesNotStopLaterJobs)
{
    LogCapture guard_log("zub_process::ffi_guard");
    Pool pool(1);
    Journal journal;
    pool.spawn([] { zub_base::panic("paint failed"); });
    pool.spawn([&] { journal.note(1); });
    ASSERT_TRUE(journal.wait_for(1));
    EXPECT_EQ(journal.threads, std::vector<std::string> { "zub-paint-0" });
    auto logged = guard_log.taken();
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.front().find("paint failed"), std::string::npos) << logged.front();
}

TEST(OffscreenPoolTest, FailedStartsAreLoggedAndJobsStillRun)
{
    const struct {
        const char* why;
        std::size_t threads;
        std::set<std::size_t> failing;
        std::size_t workers;
    } cases[] = {
        { "no thread starts", 3, { 0, 1, 2 }, 0 },
        { "the first thread fails", 3, { 0 }, 2 },
        { "every thread starts", 2, {}, 2 },
    };
    for (const auto& c : cases) {
        LogCapture log("zub_spec::offscreen");
        std::size_t index = 0;
        Pool pool(c.threads, [&](const std::string& name, Job body) -> std::optional<std::string> {
            if (c.failing.count(index++))
                return "Resource temporarily unavailable";
            return start_detached_thread(name, std::move(body));
        });
        EXPECT_EQ(pool.workers(), c.workers) << c.why;
        EXPECT_EQ(log.taken(), std::vector<std::string>(c.failing.size(),
                                                        "zub-spec: could not start a painting thread: "
                                                        "Resource temporarily unavailable"))
            << c.why;

        const auto caller = std::this_thread::get_id();
        Journal journal;
        std::thread::id ran_on;
        pool.spawn([&] {
            ran_on = std::this_thread::get_id();
            journal.note(0);
        });
        ASSERT_TRUE(journal.wait_for(1)) << c.why;
        EXPECT_EQ(ran_on == caller, c.workers == 0) << c.why;
    }
}

TEST(OffscreenPoolTest, LongThreadNamesAreCutForTheKernel)
{
    Journal journal;
    ASSERT_EQ(start_detached_thread("zub-paint-1234567", [&] { journal.note(0); }), std::nullopt);
    ASSERT_TRUE(journal.wait_for(1));
    EXPECT_EQ(journal.threads, std::vector<std::string> { "zub-paint-12345" });
}

TEST(OffscreenPoolTest, WithoutThreadsAPanicStaysContainedOnTheCaller)
{
    Pool pool(1, [](const std::string&, Job) -> std::optional<std::string> { return "no threads"; });
    ASSERT_EQ(pool.workers(), 0u);
    bool later = false;
    EXPECT_NO_THROW(pool.spawn([] { zub_base::panic("inline paint failed"); }));
    pool.spawn([&] { later = true; }); // synchronous: done when spawn returns
    EXPECT_TRUE(later);
}

TEST(OffscreenPoolTest, TheProcessPoolPaintsOffTheCallingThread)
{
    Journal journal;
    std::thread::id ran_on;
    zub_spec::offscreen::spawn([&] {
        ran_on = std::this_thread::get_id();
        journal.note(0);
    });
    ASSERT_TRUE(journal.wait_for(1));
    EXPECT_NE(ran_on, std::this_thread::get_id());
    EXPECT_EQ(journal.threads.front().rfind("zub-paint-", 0), 0u) << journal.threads.front();
    EXPECT_EQ(pool().workers(), paint_thread_count(zub_base::available_parallelism()));
}

} // namespace
