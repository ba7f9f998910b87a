// A writing process killed at random points leaves a file that opens cleanly
// with every committed save in it.

#include <gtest/gtest.h>

#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/container_fixture.hpp"

using namespace zub_persistence;
using namespace test_support;

namespace {

constexpr std::uint64_t ROWS_PER_SAVE = 50;

[[noreturn]] void writer(const std::string& file, int report)
{
    set_thread_change_hub(std::make_shared<TestHub>());
    auto c = ModelContainer::open_with(Sqlite::file(file), Schema().with<HistoryPage>(test_store<HistoryPage>()), MigrationPlan {});
    if (c.is_error())
        _exit(3);
    auto& container = c.value();
    // Carries on from what earlier rounds committed.
    std::uint64_t save = 0;
    {
        auto loan = container.conn();
        Value max = scalar(*loan, "SELECT coalesce(max(id), 0) FROM history");
        save = static_cast<std::uint64_t>(max.int_unchecked()) / ROWS_PER_SAVE + 1;
    }
    for (;; ++save) {
        for (std::uint64_t i = 0; i < ROWS_PER_SAVE; ++i)
            container.insert(ContainerFixture::page(save * ROWS_PER_SAVE + i));
        // Also rewrite earlier rows, so saves mix updates with inserts.
        auto store = container.cache<HistoryPage>();
        for (auto key : store->keys())
            if (key % 7 == save % 7)
                test_store_of(store).edit(key, "visits", [](HistoryPage& p) { ++p.visits; });
        if (container.save().is_error())
            _exit(4);
        std::uint64_t done = save;
        if (write(report, &done, sizeof done) != sizeof done)
            _exit(5);
        store->dispose_contents();
    }
}

} // namespace

TEST(Durability, KilledWritersLoseNoCommittedSave)
{
    TempDir dir;
    std::string file = dir.file("library.db");
    std::mt19937 random(20261216);
    std::uint64_t committed = 0;
    for (int round = 0; round < 12; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            writer(file, fds[1]);
        }
        close(fds[1]);
        // Once the writer has committed its first save, kill it at a random moment.
        std::uint64_t done = 0;
        if (read(fds[0], &done, sizeof done) == sizeof done)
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
        auto reopened = ModelContainer::open_with(Sqlite::file(file), Schema().with<HistoryPage>(test_store<HistoryPage>()), MigrationPlan {});
        ASSERT_TRUE(reopened.is_ok()) << reopened.error().display();
        auto& c = reopened.value();
        EXPECT_TRUE(c.integrity_check().value().empty());
        auto loan = c.conn();
        // Every reported save is there in full, and no save is there in part.
        auto per_save = rows_of(*loan, "SELECT id / 50, count(*) FROM history GROUP BY id / 50 ORDER BY 1");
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
