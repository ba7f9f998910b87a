#include <zub_spec/sidetable.hpp>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace zub_spec::sidetable;

namespace {

// Each test runs on its own thread so its tables and sweepers start empty.
template <class F>
void on_fresh_thread(F f) {
    std::thread t(std::move(f));
    t.join();
}

TEST(SideTable, SweepForgetsEveryTable) {
    on_fresh_thread([] {
        auto names = SideTable<std::string>::build();
        auto flags = SideTable<bool>::build();
        names.insert(1, "one");
        names.insert(2, "two");
        flags.insert(1, true);
        sweep(1);
        EXPECT_FALSE(names.contains(1));
        EXPECT_FALSE(names.get(1).has_value());
        EXPECT_FALSE(flags.contains(1));
        EXPECT_EQ(names.get(2), "two");
        sweep(99); // unknown: nothing happens
        EXPECT_TRUE(names.contains(2));
    });
}

TEST(SideTable, TeardownRunsOnRemoveAndSweepOnly) {
    on_fresh_thread([] {
        std::vector<std::string> torn;
        auto table = SideTable<std::string>::with_teardown([&](std::string v) { torn.push_back(std::move(v)); });
        EXPECT_FALSE(table.insert(1, "a").has_value());
        EXPECT_EQ(table.insert(1, "b"), "a"); // replaced value comes back, no teardown
        EXPECT_TRUE(torn.empty());
        sweep(1);
        EXPECT_EQ(torn, (std::vector<std::string> { "b" }));
        EXPECT_FALSE(table.remove(1).has_value());
        EXPECT_EQ(torn.size(), 1u);

        table.insert(2, "c");
        EXPECT_FALSE(table.remove(2).has_value());
        table.insert(3, "d");
        EXPECT_EQ(table.take(3), "d");
        EXPECT_EQ(torn, (std::vector<std::string> { "b", "c" }));

        auto plain = SideTable<int>::build();
        plain.insert(4, 7);
        EXPECT_EQ(plain.remove(4), 7);
        EXPECT_FALSE(plain.take(4).has_value());
    });
}

TEST(SideTable, TeardownMayUseItsOwnTableAndNewTablesWaitForTheNextSweep) {
    on_fresh_thread([] {
        std::optional<SideTable<int>> later;
        std::optional<SideTable<int>> self;
        self = SideTable<int>::with_teardown([&](int v) {
            self->insert(100, v); // the map is not borrowed while the teardown runs
            if (!later) {
                later = SideTable<int>::build();
                later->insert(5, 1);
            }
        });
        self->insert(5, 42);
        sweep(5);
        EXPECT_EQ(self->get(100), 42);
        ASSERT_TRUE(later.has_value());
        EXPECT_TRUE(later->contains(5)); // built during that sweep: not visited by it
        sweep(5);
        EXPECT_FALSE(later->contains(5));
    });
}

TEST(SideTable, WithGivesMutableAccess) {
    on_fresh_thread([] {
        auto table = SideTable<int>::build();
        int calls = 0;
        EXPECT_FALSE(table.with(1, [&](int& v) { return ++calls + v; }).has_value());
        EXPECT_EQ(calls, 0);
        table.insert(1, 10);
        EXPECT_EQ(table.with(1, [](int& v) { return v += 5; }), 15);
        EXPECT_EQ(table.get(1), 15);
    });
}

TEST(SideTableDeathTest, UsingATableInsideItsOwnWithStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto table = SideTable<int>::build();
            table.insert(1, 1);
            table.with(1, [&](int&) { return table.contains(1); });
        },
        "borrowed");
}

} // namespace
