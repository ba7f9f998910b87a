#include <cstdlib>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_core/exit_line.hpp>
#include <zub_core/logging.hpp>
#include <zub_core/memory_profile.hpp>

using namespace zub_core;
using namespace zub_core::lifecycle;

TEST(ExitLine, FormatsNameVersionTimeAndMemory)
{
    struct Case {
        ExitFacts facts;
        const char* expected;
    };
    const Case cases[] = {
        { { "Velto", "2.0.0", 3723, { true, 123'456'789 } },
          "Clean exit for Velto v2.0.0 (release) after 01:02:03. Memory usage: 123.46 MB" },
        { { "the app", std::nullopt, std::nullopt, { false, 0 } },
          "Clean exit for the app (release) after an unknown time. Memory usage: unknown" },
        { { "A", std::nullopt, 100 * 3600 + 5, { true, 0 } },
          "Clean exit for A (release) after 100:00:05. Memory usage: 0.00 MB" },
        { { "A", "1", 59, { true, 5'000 } }, "Clean exit for A v1 (release) after 00:00:59. Memory usage: 0.01 MB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_exit_line(c.facts), c.expected);
}

namespace {
MemoryFigure fixed_figure() { return { true, 200'000'000 }; }
} // namespace

TEST(ExitLine, WithoutLaunchRecordNamesTheAppAndUsesTheVersionVariable)
{
    memory_profile::detail::set_figure_source(&fixed_figure);
    ::setenv("ZUB_APP_VERSION", "9.9", 1);
    EXPECT_EQ(lifecycle::exit_line(), "Clean exit for the app v9.9 (release) after an unknown time. Memory usage: 200.00 MB");
    ::setenv("ZUB_APP_VERSION", "", 1);
    EXPECT_EQ(lifecycle::exit_line(), "Clean exit for the app (release) after an unknown time. Memory usage: 200.00 MB");

    // A recorded version wins over the variable; an empty recorded one does not.
    ::setenv("ZUB_APP_VERSION", "9.9", 1);
    lifecycle::note_launch("Velto", "2.0.0");
    EXPECT_EQ(lifecycle::exit_line(), "Clean exit for Velto v2.0.0 (release) after 00:00:00. Memory usage: 200.00 MB");
    lifecycle::note_launch("", "");
    EXPECT_EQ(lifecycle::exit_line(), "Clean exit for the app v9.9 (release) after 00:00:00. Memory usage: 200.00 MB");
    ::unsetenv("ZUB_APP_VERSION");
    memory_profile::detail::set_figure_source(nullptr);
}

TEST(ExitLine, IsLoggedOnlyWhenInfoPasses)
{
    std::vector<std::string> lines;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        if (r.target == "zub_core::lifecycle")
            lines.emplace_back(r.message);
    });
    set_log_level(zub_base::log::LevelFilter::Warn);
    lifecycle::log_exit_line();
    EXPECT_TRUE(lines.empty());
    set_log_level(zub_base::log::LevelFilter::Info);
    lifecycle::log_exit_line();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Clean exit for ", 0), 0u);
}
