#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zub_process/routes.hpp>

using namespace zub_process;

namespace {
std::atomic<int> g_notified { 0 };
void count_notification() { ++g_notified; }
void other_notifier() {}
} // namespace

TEST(Routes, NewerRequestReplacesAndTakeConsumes)
{
    routes::take();
    routes::request("/first");
    routes::request("/second");
    routes::request("");
    EXPECT_EQ(routes::requested(), "/second");
    EXPECT_EQ(routes::requested(), "/second") << "requested does not consume";
    EXPECT_EQ(routes::take(), "/second");
    EXPECT_EQ(routes::take(), std::nullopt);
}

TEST(Routes, NotifierIsWriteOnceAndCalledOutsideTheLock)
{
    EXPECT_TRUE(routes::set_notifier(&count_notification));
    EXPECT_FALSE(routes::set_notifier(&other_notifier));
    int before = g_notified;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([] { routes::request("/from-thread"); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(g_notified - before, 8);
    routes::request(""); // ignored: no notification
    EXPECT_EQ(g_notified - before, 8);
    EXPECT_EQ(routes::take(), "/from-thread");
}
