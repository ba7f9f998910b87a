// The assertions on for this file alone, whatever the build's type.
#undef ZUB_ASSERTIONS
#define ZUB_ASSERTIONS 1
#include <zub_base/assert.hpp>

#include <gtest/gtest.h>

namespace {

int g_evaluated = 0;
bool counted(bool value)
{
    ++g_evaluated;
    return value;
}

void broken_invariant(int parents) { ZUB_ASSERT(parents == 1); }

TEST(AssertOnDeathTest, ABrokenInvariantAbortsNamingItsConditionAndPlace)
{
    // The file as the compiler was given it: relative to the build folder.
    EXPECT_DEATH(broken_invariant(2),
                 "assertion `parents == 1` failed at [./]*zub-base/tests/assert_test.cpp:[0-9]+ in broken_invariant");
}

TEST(AssertOnTest, AKeptInvariantIsEvaluatedOnceAndGoesOn)
{
    g_evaluated = 0;
    ZUB_ASSERT(counted(true));
    EXPECT_EQ(g_evaluated, 1);
}

} // namespace
