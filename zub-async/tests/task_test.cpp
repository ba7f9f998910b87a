#include <gtest/gtest.h>

#include <zub_async/task.hpp>

using namespace zub_async;

namespace {
Task<int> answer() { co_return 42; }
Task<int> twice()
{
    int a = co_await answer();
    co_return a * 2;
}
} // namespace

TEST(Smoke, BlockOnTask) { EXPECT_EQ(block_on(twice()), 84); }
