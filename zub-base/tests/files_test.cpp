#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zub_base/files.hpp>
#include <zub_base/log.hpp>

using namespace zub_base;
namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto base = private_temp_dir();
        ASSERT_TRUE(base.is_ok());
        dir = base.value() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }

    fs::path dir;
};

} // namespace

TEST_F(FilesTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporary)
{
    fs::path file = dir / "state.json";
    ASSERT_TRUE(write_file_atomically(file, "first").is_ok());
    ASSERT_TRUE(write_file_atomically(file, "second, longer").is_ok());
    auto read = read_file(file);
    ASSERT_TRUE(read.is_ok());
    EXPECT_EQ(read.value().value(), "second, longer");
    EXPECT_EQ(entries(), 1u);
}

// The read is sized from the file's length: around a block's size, and for a
// file whose length says nothing (those of /proc), every byte still comes.
TEST_F(FilesTest, ReadFileGivesEveryByteWhateverTheSize)
{
    for (std::size_t size : { 0u, 1u, 65535u, 65536u, 65537u, 300001u }) {
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            content[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
        fs::path file = dir / ("file-" + std::to_string(size));
        ASSERT_TRUE(write_file_atomically(file, content).is_ok());
        auto read = read_file(file);
        ASSERT_TRUE(read.is_ok());
        ASSERT_TRUE(read.value().has_value());
        EXPECT_EQ(*read.value(), content) << size << " bytes";
    }
    struct stat st { };
    ASSERT_EQ(::stat("/proc/self/status", &st), 0);
    ASSERT_EQ(st.st_size, 0) << "the length of a /proc file says nothing";
    auto status = read_file("/proc/self/status");
    ASSERT_TRUE(status.is_ok());
    ASSERT_TRUE(status.value().has_value());
    EXPECT_TRUE(status.value()->starts_with("Name:")) << *status.value();
    EXPECT_TRUE(status.value()->ends_with("\n")) << *status.value();
}

TEST_F(FilesTest, AWriteFlushedLaterIsWholeAtOnceAndAMissingFileCannotBeFlushed)
{
    fs::path file = dir / "engine.bin";
    ASSERT_TRUE(write_file_atomically(file, "old").is_ok());
    ASSERT_TRUE(write_file_atomically(file, "new and longer", FileMode::Private, Sync::Later).is_ok());
    auto read = read_file(file);
    ASSERT_TRUE(read.is_ok());
    EXPECT_EQ(read.value().value(), "new and longer");
    EXPECT_EQ(entries(), 1u) << "no temporary is left";
    struct stat st { };
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(flush_file(file).is_ok());

    auto gone = flush_file(dir / "absent.bin");
    ASSERT_TRUE(gone.is_error());
    EXPECT_EQ(gone.error().code, ENOENT);
    EXPECT_EQ(gone.error().path, (dir / "absent.bin").string());
}

TEST_F(FilesTest, PrivateFilesAreOwnerOnly)
{
    fs::path file = dir / "cookies";
    ASSERT_TRUE(write_file_atomically(file, "secret", FileMode::Private).is_ok());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FilesTest, PrivateFoldersAreMadeOwnerOnlyAndAnOpenProfileIsClosed)
{
    ASSERT_TRUE(create_private_directories(dir / "a" / "b").is_ok());
    struct stat st { };
    for (const fs::path& made : { dir / "a", dir / "a" / "b" }) {
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    ASSERT_TRUE(create_private_directories(dir / "a" / "b").is_ok()) << "one that exists is no error";
    ASSERT_TRUE(write_file_atomically(dir / "file", "x").is_ok());
    auto under_file = create_private_directories(dir / "file" / "c");
    ASSERT_TRUE(under_file.is_error());
    EXPECT_EQ(under_file.error().code, ENOTDIR);

    // A profile left readable by an earlier run: folders 0755, files 0644,
    // and a link to a file outside that must keep its mode.
    fs::path profile = dir / "profile";
    fs::create_directories(profile / "deep");
    ::chmod(profile.c_str(), 0755);
    ::chmod((profile / "deep").c_str(), 0755);
    ASSERT_TRUE(write_file_atomically(profile / "library.db-wal", "visits").is_ok());
    ASSERT_TRUE(write_file_atomically(profile / "deep" / "prefs.json", "{}").is_ok());
    ASSERT_TRUE(write_file_atomically(dir / "outside", "shared").is_ok());
    fs::create_symlink(dir / "outside", profile / "link");
    EXPECT_EQ(make_private(profile), 4u);
    const std::pair<fs::path, unsigned> modes[] = {
        { profile, 0700u },
        { profile / "deep", 0700u },
        { profile / "library.db-wal", 0600u },
        { profile / "deep" / "prefs.json", 0600u },
        { dir / "outside", 0644u },
    };
    for (const auto& [path, mode] : modes) {
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode) << path;
    }
    EXPECT_EQ(make_private(profile), 0u) << "nothing left to change";
    EXPECT_EQ(make_private(dir / "missing"), 0u);
}

TEST_F(FilesTest, FailuresAreErrorsAndKeepTheOldFile)
{
    auto missing_dir = write_file_atomically(dir / "no" / "such" / "file", "x");
    ASSERT_TRUE(missing_dir.is_error());
    EXPECT_NE(missing_dir.error().message().find("could not create a temporary file for"), std::string::npos);

    // A directory in the target's place: the rename fails and nothing is left behind.
    fs::create_directory(dir / "taken");
    fs::path keep = dir / "taken" / "inner";
    ASSERT_TRUE(write_file_atomically(keep, "old").is_ok());
    auto over_dir = write_file_atomically(dir / "taken", "new");
    EXPECT_TRUE(over_dir.is_error());
    EXPECT_EQ(read_file(keep).value().value(), "old");
    EXPECT_EQ(entries(), 1u);

    auto absent = read_file(dir / "absent");
    ASSERT_TRUE(absent.is_ok());
    EXPECT_FALSE(absent.value().has_value());
}

TEST_F(FilesTest, CorruptFileIsMovedAsideWithAWarning)
{
    fs::path file = dir / "prefs.json";
    ASSERT_TRUE(write_file_atomically(file, "{broken").is_ok());
    std::string warning;
    log::Observer observer([&](const log::Record& r) {
        if (r.level == log::Level::Warn)
            warning = std::string(r.target) + ": " + std::string(r.message);
    });
    auto aside = move_aside_corrupt(file, "test_target", "unexpected end");
    ASSERT_TRUE(aside.has_value());
    EXPECT_EQ(aside->filename(), "prefs.json.corrupt");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(read_file(*aside).value().value(), "{broken");
    EXPECT_NE(warning.find("test_target: "), std::string::npos);
    EXPECT_NE(warning.find("unexpected end"), std::string::npos);
}

TEST_F(FilesTest, EveryDamagedCopyIsKeptUnderItsOwnName)
{
    fs::path file = dir / "prefs.json";
    const std::vector<std::pair<std::string, std::string>> expected {
        { "first damage", "prefs.json.corrupt" },
        { "second damage", "prefs.json.corrupt.2" },
        { "third damage", "prefs.json.corrupt.3" },
    };
    for (const auto& [content, name] : expected) {
        ASSERT_TRUE(write_file_atomically(file, content).is_ok());
        auto aside = move_aside_corrupt(file, "test_target", "damaged");
        ASSERT_TRUE(aside.has_value()) << content;
        EXPECT_EQ(aside->filename(), name) << content;
    }
    for (const auto& [content, name] : expected)
        EXPECT_EQ(read_file(dir / name).value().value_or("<gone>"), content) << "an earlier copy is never replaced";

    // A gap left by a removed copy is filled before the numbers go on.
    fs::remove(dir / "prefs.json.corrupt.2");
    ASSERT_TRUE(write_file_atomically(file, "fourth damage").is_ok());
    EXPECT_EQ(move_aside_corrupt(file, "test_target", "damaged")->filename(), "prefs.json.corrupt.2");
    EXPECT_EQ(entries(), 3u);

    EXPECT_FALSE(move_aside_corrupt(dir / "absent.json", "test_target", "damaged").has_value())
        << "nothing to move is a failure, not an endless search";
}

// Opens `path` and locks it as a writer would, for as long as it lives.
struct HeldLock {
    explicit HeldLock(const fs::path& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    }
    ~HeldLock() { ::close(fd); }
    int fd;
};

TEST_F(FilesTest, StaleTemporariesOfTheFileAreRemovedAndNothingElse)
{
    fs::path file = dir / "state.json";
    ASSERT_TRUE(write_file_atomically(file, "kept").is_ok());
    const char* stale[] = { ".state.json.Ab3xZ9", ".state.json.000000" };
    const char* kept[] = {
        ".state.json.busy01", // locked below, as a live writer holds it
        ".state.json.corrupt", // not six characters
        ".state.json.Ab3xZ", ".state.json.Ab3-Z9", // five characters; a character mkstemp never writes
        ".other.json.Ab3xZ9", "state.json.Ab3xZ9", // another file's save; no leading dot
        "state.json.corrupt",
    };
    for (const char* name : stale)
        ASSERT_TRUE(write_file_atomically(dir / name, "left by a killed save").is_ok());
    for (const char* name : kept)
        ASSERT_TRUE(write_file_atomically(dir / name, "someone's").is_ok());
    fs::create_directory(dir / ".state.json.folder");
    fs::create_symlink(dir / "state.json", dir / ".state.json.linked");

    {
        HeldLock writer(dir / ".state.json.busy01");
        EXPECT_EQ(remove_stale_temporaries(file), 2u);
    }
    for (const char* name : stale)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const char* name : kept)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::is_directory(dir / ".state.json.folder"));
    EXPECT_TRUE(fs::is_symlink(dir / ".state.json.linked"));
    EXPECT_EQ(read_file(file).value().value(), "kept");

    EXPECT_EQ(remove_stale_temporaries(file), 1u) << "the writer has gone: its file is stale now";
    EXPECT_EQ(remove_stale_temporaries(dir / "missing" / "state.json"), 0u);
}

TEST_F(FilesTest, SweepsNeverBreakASaveInProgress)
{
    // A sweep may take a file in the instant between its creation and its
    // lock; the writer sees the name gone and makes another. No save fails.
    fs::path file = dir / "busy.json";
    std::atomic<bool> done { false };
    std::thread sweeper([&] {
        while (!done.load())
            remove_stale_temporaries(file);
    });
    int failures = 0;
    for (int i = 0; i < 300; ++i)
        if (write_file_atomically(file, "generation " + std::to_string(i)).is_error())
            ++failures;
    done = true;
    sweeper.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(read_file(file).value().value(), "generation 299");
    EXPECT_EQ(entries(), 1u) << "nothing is left behind either";
}

TEST(PrivateTempDir, IsOneOwnerOnlyDirectoryPerProcess)
{
    auto a = private_temp_dir();
    auto b = private_temp_dir();
    ASSERT_TRUE(a.is_ok());
    EXPECT_EQ(a.value(), b.value());
    struct stat st {};
    ASSERT_EQ(::stat(a.value().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

namespace {

// A file's change time moved into the past, as the leftovers of an earlier day have.
void age(const fs::path& path, std::chrono::minutes by)
{
    fs::last_write_time(path, fs::last_write_time(path) - by);
}

int locked_owner(const fs::path& folder)
{
    int fd = ::open((folder / ".owner").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::flock(fd, LOCK_EX);
    return fd;
}

} // namespace

TEST_F(FilesTest, TheTemporaryFoldersOfProcessesThatNoLongerRunAreRemoved)
{
    struct Folder {
        const char* name;
        enum { Dead, Running, Unowned, Young } state;
        bool removed;
    } folders[] = {
        { "zub-dead01", Folder::Dead, true },       // its process was killed: nobody holds the lock
        { "zub-alive1", Folder::Running, false },   // its process holds the lock
        { "zub-nolock", Folder::Unowned, false },   // no lock file: it may be being made
        { "zub-young1", Folder::Young, false },     // made a moment ago
        { "other-dead", Folder::Dead, false },      // not one of these folders
    };
    std::vector<int> held;
    for (const auto& f : folders) {
        fs::path folder = dir / f.name;
        fs::create_directories(folder / "engine");
        ASSERT_TRUE(write_file_atomically(folder / "engine" / "staged.bin", std::string(1000, 'x')).is_ok());
        if (f.state == Folder::Running)
            held.push_back(locked_owner(folder));
        else if (f.state != Folder::Unowned)
            ::close(locked_owner(folder)); // closing lets the lock go, as a killed process does
        if (f.state != Folder::Young)
            age(folder, std::chrono::minutes(30));
    }
    EXPECT_EQ(remove_abandoned_temp_dirs(dir), 1u);
    for (const auto& f : folders)
        EXPECT_EQ(fs::exists(dir / f.name), !f.removed) << f.name;
    for (int fd : held)
        ::close(fd);
}

TEST_F(FilesTest, AnotherLibrarysLeftOverFilesGoOnlyWhenOldAndClosed)
{
    for (const char* name : { "ContentRuleList-old", "ContentRuleList-open", "ContentRuleList-new", "Other-old" })
        ASSERT_TRUE(write_file_atomically(dir / name, "rules").is_ok());
    for (const char* name : { "ContentRuleList-old", "ContentRuleList-open", "Other-old" })
        age(dir / name, std::chrono::minutes(30));
    fs::create_directories(dir / "ContentRuleList-folder");
    age(dir / "ContentRuleList-folder", std::chrono::minutes(30));
    int writing = ::open((dir / "ContentRuleList-open").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writing, 0);

    EXPECT_EQ(remove_abandoned_files(dir, "ContentRuleList-", std::chrono::minutes(10)), 1u);
    EXPECT_FALSE(fs::exists(dir / "ContentRuleList-old"));
    EXPECT_TRUE(fs::exists(dir / "ContentRuleList-open")) << "a file a process has open is in use";
    EXPECT_TRUE(fs::exists(dir / "ContentRuleList-new")) << "a file being written now";
    EXPECT_TRUE(fs::exists(dir / "Other-old"));
    EXPECT_TRUE(fs::exists(dir / "ContentRuleList-folder"));
    ::close(writing);
}

TEST(PrivateTempDir, ItsOwnerLockSaysItsProcessRuns)
{
    auto mine = private_temp_dir();
    ASSERT_TRUE(mine.is_ok());
    ASSERT_TRUE(fs::exists(mine.value() / ".owner"));
    int fd = ::open((mine.value() / ".owner").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "held for as long as the process runs";
    ::close(fd);
    age(mine.value(), std::chrono::minutes(30));
    remove_abandoned_temp_dirs(mine.value().parent_path());
    EXPECT_TRUE(fs::exists(mine.value())) << "a sweep of another process leaves it alone";
}
