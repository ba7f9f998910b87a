#include <string>

#include <gtest/gtest.h>

#include <zub_base/shared_function.hpp>

using zub_base::SharedFunction;

TEST(SharedFunction, CopiesShareOneTargetAndItsState)
{
    int calls = 0;
    SharedFunction<int(int)> add_and_count = [&calls, total = 0](int n) mutable {
        ++calls;
        total += n;
        return total;
    };
    SharedFunction<int(int)> copy = add_and_count;
    EXPECT_TRUE(copy.shares_with(add_and_count));
    EXPECT_EQ(add_and_count.use_count(), 2);
    EXPECT_EQ(add_and_count(2), 2);
    EXPECT_EQ(copy(3), 5); // the copy sees the running total of the original
    EXPECT_EQ(calls, 2);
}

TEST(SharedFunction, EmptyAndMoveOnlyArguments)
{
    SharedFunction<void()> none;
    EXPECT_FALSE(none);
    EXPECT_EQ(none.use_count(), 0);

    SharedFunction<std::size_t(std::string)> length = [](std::string s) { return s.size(); };
    EXPECT_TRUE(length);
    EXPECT_EQ(length(std::string("four")), 4u);
}
