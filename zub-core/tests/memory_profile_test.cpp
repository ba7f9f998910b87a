#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/memory_profile.hpp>

using namespace zub_core;

namespace {

std::vector<MemoryFigure> g_figures;
std::size_t g_next = 0;
MemoryFigure scripted_figure()
{
    return g_next < g_figures.size() ? g_figures[g_next++] : MemoryFigure { true, 1 };
}

class MemoryProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_profile::detail::reset_for_tests();
        memory_profile::detail::set_figure_source(&scripted_figure);
        g_next = 0;
    }
    void TearDown() override
    {
        ::unsetenv("ZUB_MEMORY_PROFILE");
        memory_profile::detail::reset_for_tests();
        memory_profile::detail::set_figure_source(nullptr);
    }
};

} // namespace

TEST_F(MemoryProfileTest, StartsOnlyForExactlyOne)
{
    for (const char* value : { "true", "01", "", " 1" }) {
        ::setenv("ZUB_MEMORY_PROFILE", value, 1);
        memory_profile::start();
        EXPECT_FALSE(memory_profile::finish(true, 5).has_value()) << "value '" << value << "'";
    }
    ::unsetenv("ZUB_MEMORY_PROFILE");
    memory_profile::start();
    EXPECT_FALSE(memory_profile::finish(true, 5).has_value());
}

TEST_F(MemoryProfileTest, ShortRunHasStartAndFinalSamples)
{
    g_figures = { { true, 100'000'000 } };
    ::setenv("ZUB_MEMORY_PROFILE", "1", 1);
    memory_profile::start();
    auto summary = memory_profile::finish(true, 300'000'000);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(*summary, "Memory profile: min 100.00 MB, max 300.00 MB, avg 200.00 MB, end 300.00 MB (2 samples; 1s interval)");
    // A second finish reports the same values without adding a sample.
    EXPECT_EQ(memory_profile::finish(true, 999'000'000), summary);
}

TEST_F(MemoryProfileTest, FailedFiguresChangeOnlyTheLast)
{
    g_figures = { { false, 0 } };
    ::setenv("ZUB_MEMORY_PROFILE", "1", 1);
    memory_profile::start();
    auto summary = memory_profile::finish(false, 0);
    EXPECT_EQ(*summary, "Memory profile: min unknown MB, max unknown MB, avg unknown MB, end unknown MB (0 samples; 1s interval)");
}

TEST(MemoryFigure, ProcStatusFootprintFallsBackToResidentSize)
{
    EXPECT_EQ(footprint_from_proc_status("VmRSS:\t 2000 kB\nRssAnon:\t 1000 kB\nRssShmem:\t 24 kB\nVmSwap:\t 1 kB\n"),
              1025u * 1024);
    EXPECT_EQ(footprint_from_proc_status("VmRSS:\t 2000 kB\nRssAnon:\t 0 kB\nRssShmem:\t 0 kB\n"), 2000u * 1024);
    EXPECT_EQ(footprint_from_proc_status("Name:\tx\n"), std::nullopt);
    auto live = lifecycle::resident_memory();
    EXPECT_TRUE(live.ok);
    EXPECT_GT(live.bytes, 0u);
}
