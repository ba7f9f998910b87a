#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zub_base/files.hpp>
#include <zub_core/logging.hpp>

using zub_base::log::Level;
using zub_base::log::LevelFilter;

namespace {

// Runs `body` in a child process whose standard error goes to a file, and answers the file.
template <class Body>
std::string stderr_of_child(Body body)
{
    auto dir = zub_base::private_temp_dir();
    EXPECT_TRUE(dir.is_ok());
    std::string path = (dir.value() / ("stderr-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()))).string();
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return zub_base::read_file(path).value().value_or("");
}

} // namespace

TEST(Logging, ZubLogChoosesTheLevel)
{
    struct Case {
        const char* value; // nullptr: unset
        bool set_earlier;  // set_log_level(Debug) before init
        LevelFilter expected;
    };
    const Case cases[] = {
        { "DEBUG", false, LevelFilter::Debug },
        { "debug", false, LevelFilter::Debug },
        { "Off", false, LevelFilter::Off },
        { "trace", true, LevelFilter::Trace },
        { "3", false, LevelFilter::Info },
        { "verbose", false, LevelFilter::Info },
        { "verbose", true, LevelFilter::Debug },
        { "", false, LevelFilter::Info },
        { "\xff", false, LevelFilter::Info },
        { nullptr, false, LevelFilter::Info },
        { nullptr, true, LevelFilter::Debug },
    };
    for (const auto& c : cases) {
        zub_core::LOG_LEVEL_SET = false;
        zub_base::log::set_max_level(LevelFilter::Off);
        if (c.set_earlier)
            zub_core::set_log_level(LevelFilter::Debug);
        if (c.value)
            ::setenv("ZUB_LOG", c.value, 1);
        else
            ::unsetenv("ZUB_LOG");
        zub_core::init_logging();
        EXPECT_EQ(zub_base::log::max_level(), c.expected) << (c.value ? c.value : "(unset)") << " earlier=" << c.set_earlier;
        EXPECT_TRUE(zub_core::LOG_LEVEL_SET);
    }
    ::unsetenv("ZUB_LOG");
}

TEST(Logging, LineFormat)
{
    EXPECT_EQ(zub_core::format_log_line(Level::Warn, "zub_core", "x"), "WARN  zub_core: x");
    EXPECT_EQ(zub_core::format_log_line(Level::Info, "zub_core::lifecycle", "hi"), "INFO  zub_core::lifecycle: hi");
    EXPECT_EQ(zub_core::format_log_line(Level::Error, "t", ""), "ERROR t: ");
}

TEST(Logging, OffLevelDisablesEveryRecord)
{
    zub_core::ZubLogger logger;
    zub_core::set_log_level(LevelFilter::Off);
    for (Level l : { Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace })
        EXPECT_FALSE(logger.enabled({ l, "t" }));
    zub_core::set_log_level(LevelFilter::Warn);
    EXPECT_TRUE(logger.enabled({ Level::Error, "t" }));
    EXPECT_FALSE(logger.enabled({ Level::Info, "t" }));
}

TEST(Logging, RedirectedStderrHoldsPlainWholeLines)
{
    std::string out = stderr_of_child([] {
        ::unsetenv("CLICOLOR_FORCE");
        ::setenv("ZUB_LOG", "debug", 1);
        zub_core::init_logging();
        ZUB_WARN("zub_core", "x");
        ZUB_DEBUG("zub_core::tree", "value {}", 3);
        ZUB_TRACE("zub_core", "dropped");
    });
    EXPECT_EQ(out, "WARN  zub_core: x\nDEBUG zub_core::tree: value 3\n");
}

TEST(Logging, ColourWrapsOnlyThePaddedLevelName)
{
    std::string out = stderr_of_child([] {
        ::setenv("CLICOLOR_FORCE", "1", 1);
        ::unsetenv("ZUB_LOG");
        zub_core::init_logging();
        ZUB_WARN("zub_core", "x");
        ZUB_ERROR("a", "b");
    });
    EXPECT_EQ(out, "\x1b[33mWARN \x1b[0m zub_core: x\n\x1b[31mERROR\x1b[0m a: b\n");
}

namespace {
std::string g_sunk;
void test_sink(Level level, std::string_view line)
{
    g_sunk += std::string(zub_base::log::level_name(level)) + "|" + std::string(line) + "\n";
}
void other_sink(Level, std::string_view) {}
} // namespace

TEST(Logging, SinkTakesLinesAndStderrGetsNothing)
{
    std::string out = stderr_of_child([] {
        ::setenv("CLICOLOR_FORCE", "1", 1);
        zub_core::init_logging();
        if (!zub_core::set_log_sink(&test_sink) || zub_core::set_log_sink(&other_sink))
            ::_exit(3);
        ZUB_WARN("zub_core", "x");
        if (g_sunk != "WARN|WARN  zub_core: x\n")
            ::_exit(4);
    });
    EXPECT_EQ(out, "");
}
