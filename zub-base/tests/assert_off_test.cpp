// The assertions off for this file alone, as in the default build.
#undef ZUB_ASSERTIONS
#define ZUB_ASSERTIONS 0
#include <zub_base/assert.hpp>

#include <gtest/gtest.h>

namespace {

int g_evaluated = 0;
bool counted(bool value)
{
    ++g_evaluated;
    return value;
}

TEST(AssertOffTest, TheConditionIsCompiledButNeverEvaluated)
{
    g_evaluated = 0;
    ZUB_ASSERT(counted(false));
    EXPECT_EQ(g_evaluated, 0);
}

} // namespace
