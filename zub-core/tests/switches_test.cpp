#include <cstdlib>

#include <gtest/gtest.h>

#include <zub_base/testing/temp_dir.hpp>
#include <zub_core/testing/switches.hpp>

#include "testing/switch_value.hpp"

using zub_base::testing::ScopedEnv;

TEST(TestSwitches, OnlyTheExactTextOneTurnsASwitchOn)
{
    struct Case {
        const char* fast;
        const char* reduce;
        bool want;
    };
    const Case cases[] = {
        { "1", nullptr, true },     { "1", "0", true },          { nullptr, "1", true },
        { "true", "1", true },      { "true", nullptr, false },  { "01", nullptr, false },
        { " 1", nullptr, false },   { "1 ", nullptr, false },    { "", nullptr, false },
        { "\xff", nullptr, false }, { nullptr, nullptr, false }, { nullptr, "yes", false },
    };
    for (const Case& c : cases) {
        ScopedEnv fast("ZUB_TEST_FAST", c.fast);
        ScopedEnv reduce("ZUB_REDUCE_MOTION", c.reduce);
        EXPECT_EQ(zub_core::testing::detail::read_forced(), c.want)
            << "ZUB_TEST_FAST=" << (c.fast ? c.fast : "(unset)") << " ZUB_REDUCE_MOTION="
            << (c.reduce ? c.reduce : "(unset)");
    }
}

namespace {

thread_local bool t_platform_reduce_motion = false;
bool platform_reduce_motion() { return t_platform_reduce_motion; }

} // namespace

// Each case runs in a process of its own, since the switch is read once per process.
class TestSwitchesDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TestSwitchesDeathTest, TheSwitchIsReadOncePerProcess)
{
    EXPECT_EXIT(
        {
            ::setenv("ZUB_TEST_FAST", "1", 1);
            bool first = zub_core::testing::forced_reduce_motion();
            ::unsetenv("ZUB_TEST_FAST");
            bool later = zub_core::testing::forced_reduce_motion();
            std::exit(first && later && zub_core::testing::fast_animations() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(TestSwitchesDeathTest, UnforcedFastAnimationsFollowThePlatform)
{
    EXPECT_EXIT(
        {
            ::unsetenv("ZUB_TEST_FAST");
            ::unsetenv("ZUB_REDUCE_MOTION");
            int failures = zub_core::testing::forced_reduce_motion() ? 1 : 0;
            failures += zub_core::testing::fast_animations() ? 2 : 0; // no flag reader yet: false
            zub_core::testing::install_reduce_motion_flag(&platform_reduce_motion);
            t_platform_reduce_motion = true;
            failures += zub_core::testing::fast_animations() ? 0 : 4;
            t_platform_reduce_motion = false;
            failures += zub_core::testing::fast_animations() ? 8 : 0;
            ::setenv("ZUB_REDUCE_MOTION", "1", 1);
            failures += zub_core::testing::fast_animations() ? 16 : 0; // read once already
            std::exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
}
