// A writing process killed at random points leaves a file that opens cleanly
// with every committed save in it.

#include <gtest/gtest.h>

#include <random>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/container_fixture.hpp"

using namespace zub_persistence;
using namespace test_support;

namespace {

constexpr std::uint64_t ROWS_PER_SAVE = 50;

// The writer runs as a fresh process: a fork of this one could inherit a lock
// that another thread held at the moment of the fork.
pid_t start_writer(const std::string& file, int report)
{
    pid_t child = fork();
    if (child == 0) {
        std::string fd = std::to_string(report);
        execl(ZUB_PERSISTENCE_WRITER, ZUB_PERSISTENCE_WRITER, file.c_str(), fd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// Waits at most ten seconds for the writer's first committed save.
bool first_report(int fd, std::uint64_t& done)
{
    pollfd p { fd, POLLIN, 0 };
    if (poll(&p, 1, 10000) <= 0)
        return false;
    return read(fd, &done, sizeof done) == sizeof done;
}

} // namespace

TEST(Durability, KilledWritersLoseNoCommittedSave)
{
    TempDir dir;
    std::string file = file_in(dir, "library.db");
    std::mt19937 random(20261216);
    std::uint64_t committed = 0;
    for (int round = 0; round < 12; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = start_writer(file, fds[1]);
        ASSERT_GE(child, 0);
        close(fds[1]);
        // Once the writer has committed its first save, kill it at a random moment.
        std::uint64_t done = 0;
        if (first_report(fds[0], done))
            committed = std::max(committed, done);
        std::uniform_int_distribution<int> delay(0, 40000);
        usleep(static_cast<useconds_t>(delay(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        while (read(fds[0], &done, sizeof done) == sizeof done)
            committed = std::max(committed, done);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own with status " << status;

        ScopedHub hub;
        auto reopened = ModelContainer::open_with(Sqlite::file(file), Schema().with<Track>(test_store<Track>()),
                                                  MigrationPlan {});
        ASSERT_TRUE(reopened.is_ok()) << reopened.error().display();
        auto& c = reopened.value();
        EXPECT_TRUE(c.integrity_check().value().empty());
        auto loan = c.conn();
        // Every reported save is there in full, and no save is there in part.
        auto per_save = rows_of(*loan, "SELECT id / 50, count(*) FROM tracks GROUP BY id / 50 ORDER BY 1");
        std::uint64_t expected = 1;
        for (const auto& row : per_save) {
            EXPECT_EQ(static_cast<std::uint64_t>(row[0].int_unchecked()), expected) << "round " << round;
            EXPECT_EQ(row[1], Value::integer(static_cast<std::int64_t>(ROWS_PER_SAVE))) << "round " << round << ", save " << expected;
            ++expected;
        }
        EXPECT_GE(per_save.size(), committed) << "round " << round;
    }
    EXPECT_GT(committed, 0u) << "the writers committed something";
}
