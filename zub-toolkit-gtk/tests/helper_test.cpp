// A test's helper programs (its display server, its bus) end with the test
// process, however it ends: a crashed test leaves nothing running for ctest
// to wait on.

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zub_toolkit_gtk/testing/display.hpp>

namespace {

// Gone, or a zombie nobody has reaped yet: either way no longer running.
bool ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

} // namespace

TEST(TestHelpers, AHelperEndsWithTheProcessThatStartedItEvenWhenItIsKilled)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        // A stand-in for a test process that crashes with its helper running.
        ::close(fds[0]);
        pid_t helper = zub_toolkit_gtk::testing::spawn_helper({ "sleep", "60" }, -1,
                                                              zub_toolkit_gtk::testing::HelperOutput::Quiet);
        (void)!::write(fds[1], &helper, sizeof helper);
        ::pause();
        ::_exit(0);
    }
    ::close(fds[1]);
    pid_t helper = -1;
    ASSERT_EQ(::read(fds[0], &helper, sizeof helper), static_cast<ssize_t>(sizeof helper));
    ::close(fds[0]);
    ASSERT_GT(helper, 0);
    EXPECT_FALSE(ended(helper)) << "the helper runs while its test does";

    ::kill(test, SIGKILL);
    ::waitpid(test, nullptr, 0);
    bool gone = false;
    for (int i = 0; i < 100 && !(gone = ended(helper)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(gone) << "the helper " << helper << " outlived its test";
    if (!gone)
        ::kill(helper, SIGKILL);
}

TEST(TestHelpers, AProgramThatCannotStartIsAnError)
{
    errno = 0;
    pid_t helper = zub_toolkit_gtk::testing::spawn_helper({ "/nonexistent/helper" }, -1,
                                                          zub_toolkit_gtk::testing::HelperOutput::Quiet);
    EXPECT_EQ(helper, -1);
    EXPECT_EQ(errno, ENOENT);
}
