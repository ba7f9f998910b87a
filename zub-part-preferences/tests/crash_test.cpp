// Stores shared by processes, and processes killed in the middle of saving.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zub_part_preferences/file_store.hpp>

#include <zub_base/testing/temp_dir.hpp>

using zub_base::testing::read_text;
using zub_base::testing::TempDir;
using zub_base::testing::write_text;

using zub_part_preferences::FileStore;
namespace fs = std::filesystem;

namespace {

constexpr int KEYS = 200;
constexpr std::size_t PADDING = 2000; // ~400 KB a file, so a save takes a while

std::string key(int i) { return "k" + std::to_string(1000 + i); }

std::string value(std::uint32_t generation) { return "g" + std::to_string(generation) + ":" + std::string(PADDING, 'x'); }

std::optional<std::uint32_t> generation_of(const std::string& text)
{
    auto colon = text.find(':');
    if (text.empty() || text[0] != 'g' || colon == std::string::npos || text.size() != colon + 1 + PADDING)
        return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(text.substr(1, colon - 1)));
}

// Saves every key with one generation after another, reporting each
// generation that save() confirmed, until it is killed.
[[noreturn]] void save_forever(const fs::path& file, int report_fd)
{
    FileStore store(file);
    auto first = store.get(key(0));
    std::uint32_t generation = first ? generation_of(*first).value_or(0) : 0;
    for (;;) {
        ++generation;
        for (int i = 0; i < KEYS; ++i)
            store.stage_set(key(i), value(generation));
        if (!store.save())
            ::_exit(3);
        if (::write(report_fd, &generation, sizeof generation) != sizeof generation)
            ::_exit(4);
    }
}

// The single generation every key holds, or none when they disagree or a key is missing.
std::optional<std::uint32_t> consistent_generation(const fs::path& file)
{
    FileStore store(file);
    std::optional<std::uint32_t> seen;
    for (int i = 0; i < KEYS; ++i) {
        auto text = store.get(key(i));
        if (!text)
            return std::nullopt;
        auto generation = generation_of(*text);
        if (!generation || (seen && *seen != *generation))
            return std::nullopt;
        seen = generation;
    }
    return seen;
}

// Temporary files of saves of "preferences.json" in the folder.
int temporary_files(const fs::path& dir)
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind(".preferences.json.", 0) == 0)
            ++count;
    return count;
}

} // namespace

TEST(CrashSafety, KillDuringSaveLeavesOldOrNewValues)
{
    TempDir dir;
    fs::path file = dir.path() / "preferences.json";
    {
        FileStore store(file);
        for (int i = 0; i < KEYS; ++i)
            store.stage_set(key(i), value(0));
        ASSERT_TRUE(store.save());
    }

    std::mt19937 random(20261216);
    std::uint32_t confirmed = 0;
    int left_temporary_files = 0;
    for (int round = 0; round < 25; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            save_forever(file, fds[1]);
        }
        ::close(fds[1]);
        std::uint32_t generation;
        // Every other round waits for one finished save first, so the store
        // moves on however slow the machine is; then the kill lands at a
        // random point of the saves that follow.
        if (round % 2 == 1) {
            ASSERT_EQ(::read(fds[0], &generation, sizeof generation), static_cast<ssize_t>(sizeof generation));
            confirmed = generation;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with " << status;

        while (::read(fds[0], &generation, sizeof generation) == sizeof generation)
            confirmed = generation;
        ::close(fds[0]);

        left_temporary_files += temporary_files(dir.path());
        // Opening the store (as the check below does) clears what the killed save left.
        auto found = consistent_generation(file);
        EXPECT_EQ(temporary_files(dir.path()), 0) << "round " << round << ": a dead save's temporary file outlived the next open";
        ASSERT_TRUE(found) << "round " << round << ": the store mixes generations or lost keys";
        // The last confirmed save, or the one in progress when the kill came.
        EXPECT_TRUE(*found == confirmed || *found == confirmed + 1)
            << "round " << round << ": found " << *found << ", last confirmed " << confirmed;
        confirmed = *found;
        fs::path aside = file;
        aside += ".corrupt";
        ASSERT_FALSE(fs::exists(aside)) << "the store was found damaged in round " << round;
    }
    // How often the kill landed while a new file was being written.
    RecordProperty("kills_during_write", left_temporary_files);
    EXPECT_GE(confirmed, 12u) << "too few saves finished for the test to mean much";
}

TEST(CrashSafety, TwoProcessesWritingOneStoreKeepEachOthersKeys)
{
    TempDir dir;
    fs::path file = dir.path() / "preferences.json";
    constexpr int WRITES = 60;

    auto writer = [&](char name) {
        // Each process reads the store once, before the other has written.
        FileStore store(file);
        (void)store.get("anything");
        for (int i = 0; i < WRITES; ++i) {
            store.stage_set(std::string(1, name) + std::to_string(i), "v");
            store.stage_set("shared", std::string(1, name));
            if (!store.save())
                ::_exit(3);
        }
        ::_exit(0);
    };
    pid_t a = ::fork();
    ASSERT_GE(a, 0);
    if (a == 0)
        writer('a');
    pid_t b = ::fork();
    ASSERT_GE(b, 0);
    if (b == 0)
        writer('b');
    for (pid_t child : { a, b }) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    FileStore store(file);
    for (char name : { 'a', 'b' })
        for (int i = 0; i < WRITES; ++i)
            EXPECT_EQ(store.get(std::string(1, name) + std::to_string(i)), "v") << name << i;
    auto shared = store.get("shared");
    EXPECT_TRUE(shared == "a" || shared == "b");
}
