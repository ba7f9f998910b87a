#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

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

TEST_F(FilesTest, PrivateFilesAreOwnerOnly)
{
    fs::path file = dir / "cookies";
    ASSERT_TRUE(write_file_atomically(file, "secret", FileMode::Private).is_ok());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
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
