// Saves handed to the store's thread: written in order, superseded only
// while not yet begun, and finished before the process ends.

#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zub_part_preferences/file_store.hpp>
#include <zub_part_preferences/store.hpp>
#include <zub_part_preferences/typed.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/main_thread.hpp>

#include <zub_base/testing/temp_dir.hpp>

using zub_base::testing::TempDir;
using zub_part_preferences::FileStore;
namespace fs = std::filesystem;

namespace {

constexpr const char* CHILD = "ZUB_PREFS_TEST_CHILD";

// Large enough that the file is still being written when the process exits.
std::string last_words() { return "last:" + std::string(4 << 20, 'w'); }

std::optional<long> number(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    return std::stol(*text);
}

// The main queue of a child run: what the store's thread posts back waits
// here until the child runs it.
std::mutex g_posted_mutex;
std::deque<zub_reactive::Job> g_posted;

void run_posted()
{
    for (;;) {
        zub_reactive::Job job;
        {
            std::lock_guard guard(g_posted_mutex);
            if (g_posted.empty())
                return;
            job = std::move(g_posted.front());
            g_posted.pop_front();
        }
        job();
    }
}

std::string default_empty() { return ""; }

// A child run of this binary, as a browser with a main loop runs: turn-end
// saves go to the store's thread. "exit" makes the change a session makes
// in the last turn before the process quits; "refuse" has its save refused
// and answers whether the refusal reached the main thread's list.
int run_child(std::string_view mode, const char* home)
{
    ::setenv("ZUB_DATA_DIR", home, 1);
    zub_reactive::install_main_poster([](zub_reactive::Job job) {
        std::lock_guard guard(g_posted_mutex);
        g_posted.push_back(std::move(job));
    });
    namespace typed = zub_part_preferences::typed;
    if (mode == "exit") {
        zub_reactive::batch([] { (void)typed::NativeStore().set("test.exit.last", last_words()); });
        return 0;
    }
    if (mode == "refuse") {
        const fs::path file = *FileStore::native().path();
        (void)FileStore::native().get("anything");
        fs::create_directories(file / "blocker"); // a folder where the file goes
        static constexpr typed::Pref<std::string> home_page { "test.refused.home", default_empty };
        home_page.signal();
        zub_reactive::batch([] { home_page.set("https://example.org/"); });
        FileStore::native().wait_for_saves();
        bool listed_early = !typed::persistence_failures().get_untracked().empty();
        run_posted();
        auto listed = typed::persistence_failures().get_untracked();
        if (listed_early)
            return 3; // the refusal is the main thread's to note, from its queue
        return listed == std::vector<std::string> { "test.refused.home" } ? 0 : 4;
    }
    return 2;
}

int run_in_child(const char* mode, const fs::path& home)
{
    pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::setenv(CHILD, (std::string(mode) + ":" + home.string()).c_str(), 1);
        char name[] = "prefs-child";
        char* argv[] = { name, nullptr };
        ::execv("/proc/self/exe", argv);
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// Called by main() when this binary runs as a child of one of these tests.
int run_test_child()
{
    std::string_view given = std::getenv(CHILD);
    auto colon = given.find(':');
    if (colon == std::string_view::npos)
        return 2;
    std::string home(given.substr(colon + 1));
    return run_child(given.substr(0, colon), home.c_str());
}

TEST(BackgroundSaves, AChangeMadeJustBeforeExitIsOnDisk)
{
    TempDir home { "zub-prefs-exit" };
    ASSERT_EQ(run_in_child("exit", home.path()), 0);
    FileStore reader(home.path() / "config" / "preferences.json");
    auto stored = reader.get("test.exit.last");
    ASSERT_TRUE(stored) << "the save handed over just before exit was never written";
    EXPECT_EQ(*stored, last_words());
}

TEST(BackgroundSaves, ARefusedTurnEndSaveIsListedOnTheMainThread)
{
    TempDir home { "zub-prefs-refuse" };
    int answer = run_in_child("refuse", home.path());
    EXPECT_NE(answer, 3) << "the refusal was noted off the main thread";
    EXPECT_EQ(answer, 0) << "the refused key never reached persistence_failures";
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
