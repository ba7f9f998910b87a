// Saves handed to the store's thread: written in order, superseded only
// while not yet begun, and finished before the process ends.

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zub_part_preferences/file_store.hpp>
#include <zub_part_preferences/store.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/main_thread.hpp>

#include <zub_base/testing/temp_dir.hpp>

using zub_base::testing::TempDir;
using zub_part_preferences::FileStore;
namespace fs = std::filesystem;

namespace {

constexpr const char* EXIT_CHILD = "ZUB_PREFS_TEST_EXIT_CHILD";

// Large enough that the file is still being written when the process exits.
std::string last_words() { return "last:" + std::string(4 << 20, 'w'); }

std::optional<long> number(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    return std::stol(*text);
}

} // namespace

// The child run of this binary: the change a session makes in the last turn
// before the process quits, saved as the main loop saves it.
int run_exit_child()
{
    ::setenv("ZUB_DATA_DIR", std::getenv(EXIT_CHILD), 1);
    // A main loop is running: the turn-end save goes to the store's thread.
    zub_reactive::install_main_poster([](zub_reactive::Job) {});
    zub_reactive::batch([] { (void)zub_part_preferences::typed::NativeStore().set("test.exit.last", last_words()); });
    return 0;
}

TEST(BackgroundSaves, AChangeMadeJustBeforeExitIsOnDisk)
{
    TempDir home { "zub-prefs-exit" };
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv(EXIT_CHILD, home.path().c_str(), 1);
        char name[] = "prefs-exit-child";
        char* argv[] = { name, nullptr };
        ::execv("/proc/self/exe", argv);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    FileStore reader(home.path() / "config" / "preferences.json");
    auto stored = reader.get("test.exit.last");
    ASSERT_TRUE(stored) << "the save handed over just before exit was never written";
    EXPECT_EQ(*stored, last_words());
}

TEST(BackgroundSaves, QuickChangesAreWrittenInOrderAndEndWithTheLast)
{
    TempDir dir { "zub-prefs-order" };
    const fs::path file = dir.path() / "preferences.json";
    constexpr long CHANGES = 300;

    std::mutex mutex;
    std::vector<long> on_disk; // the generation on disk as each save reported
    int failures = 0;
    {
        FileStore store(file);
        for (long generation = 1; generation <= CHANGES; ++generation) {
            ASSERT_TRUE(store.stage_set("generation", std::to_string(generation)));
            // A key of each change's own: superseding a snapshot must not drop it.
            ASSERT_TRUE(store.stage_set("seen." + std::to_string(generation), "1"));
            store.save_in_background([&, generation](bool ok) {
                auto now = number(FileStore(file).get("generation")).value_or(0);
                EXPECT_GE(now, generation) << "reported before it was on disk";
                std::lock_guard guard(mutex);
                failures += ok ? 0 : 1;
                on_disk.push_back(now);
            });
            EXPECT_EQ(number(store.get("generation")), generation) << "reads see a change before it is written";
        }
        // A save made now waits only for those handed over before it, and is on disk when it returns.
        ASSERT_TRUE(store.stage_set("generation", std::to_string(CHANGES + 1)));
        ASSERT_TRUE(store.save());
        EXPECT_EQ(number(FileStore(file).get("generation")), CHANGES + 1);

        ASSERT_TRUE(store.stage_set("generation", std::to_string(CHANGES + 2)));
        store.save_in_background();
        // Leaving the scope finishes it.
    }
    FileStore reader(file);
    EXPECT_EQ(number(reader.get("generation")), CHANGES + 2);
    for (long generation = 1; generation <= CHANGES; ++generation)
        EXPECT_EQ(reader.get("seen." + std::to_string(generation)), "1") << generation;

    std::lock_guard guard(mutex);
    EXPECT_EQ(failures, 0);
    ASSERT_EQ(on_disk.size(), static_cast<std::size_t>(CHANGES)) << "every save reports once";
    for (std::size_t i = 1; i < on_disk.size(); ++i)
        EXPECT_LE(on_disk[i - 1], on_disk[i]) << "the file went back from one save to the next at " << i;
}
