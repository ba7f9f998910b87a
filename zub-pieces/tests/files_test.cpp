#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <zub_base/testing/temp_dir.hpp>
#include <zub_core/present/present.hpp>
#include <zub_pieces/dialogs/files.hpp>

#include <zub_pieces/testing/pieces_fixture.hpp>

using namespace pieces_support;
namespace dialogs = zub_pieces::dialogs;
using dialogs::FileUrl;
using zub_pieces::file_access::FileError;
using zub_spec::PresentResult;

namespace {

void write(const std::filesystem::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

PresentResult files(std::vector<std::string> p) { return { PresentResult::Files { std::move(p) } }; }

} // namespace

TEST(FileUrl, LocalPathAndFileName)
{
    EXPECT_EQ(FileUrl("/home/a/b.txt").local_path(), std::filesystem::path("/home/a/b.txt"));
    EXPECT_EQ(FileUrl("file:///home/a/my%20file.txt").local_path(), std::filesystem::path("/home/a/my file.txt"));
    EXPECT_EQ(FileUrl("content://media/1").local_path(), std::nullopt);
    EXPECT_EQ(FileUrl("").local_path(), std::filesystem::path(""));
    EXPECT_EQ(FileUrl("/a/dir/").file_name(), "dir");
    EXPECT_EQ(FileUrl("C:\\a\\b.txt").file_name(), "b.txt");
    EXPECT_EQ(FileUrl("/").file_name(), std::nullopt);
    EXPECT_EQ(FileUrl("https://x/a%20b").file_name(), "a%20b");
}

TEST(FileUrl, ReadsAndBounds)
{
    zub_base::testing::TempDir dir;
    write(dir.path() / "ten", "0123456789");
    write(dir.path() / "eleven", "0123456789X");
    write(dir.path() / "latin1", "caf\xE9");
    FileUrl ten((dir.path() / "ten").string());
    EXPECT_EQ(ten.read_bounded(10)->size(), 10u) << "exactly the bound is accepted";
    auto over = FileUrl((dir.path() / "eleven").string()).read_bounded(10);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, FileError::Kind::InvalidData);
    EXPECT_EQ(ten.read_bounded(UINT64_MAX)->size(), 10u);
    EXPECT_EQ(ten.read_to_string().value(), "0123456789");
    EXPECT_EQ(FileUrl((dir.path() / "latin1").string()).read_to_string().error().kind, FileError::Kind::InvalidData);
    auto other = FileUrl("content://x/y").read();
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().kind, FileError::Kind::Unsupported);
    EXPECT_EQ(other.error().message, "content:// URIs are not directly readable");
    EXPECT_EQ(FileUrl("content://x/y").read_bounded(5).error().kind, FileError::Kind::Unsupported);
    auto missing = FileUrl((dir.path() / "missing").string()).read_bounded(5);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), FileError::os(ENOENT));
}

TEST(FileUrl, BookmarksAreRefusedClearly)
{
    EXPECT_EQ(FileUrl("relative/path").bookmark(true).error().kind, FileError::Kind::InvalidInput);
    EXPECT_EQ(FileUrl("/abs/path").bookmark(false).error().kind, FileError::Kind::Unsupported);
    EXPECT_EQ(FileUrl::resolve_bookmark({}).error().kind, FileError::Kind::InvalidData);
    EXPECT_EQ(FileUrl::resolve_bookmark(std::vector<std::uint8_t>(1'048'577, 1)).error().kind, FileError::Kind::InvalidData);
    EXPECT_EQ(FileUrl::resolve_bookmark({ 1 }).error().kind, FileError::Kind::Unsupported);
}

TEST(OpenPanels, FiltersAndResults)
{
    auto open = dialogs::open_file().filter("Images", { "png", ".jpg", "..gif", "..." });
    auto spec = std::get<zub_spec::present::OpenFile>(open.spec().value);
    EXPECT_EQ(spec.message, "Open");
    EXPECT_FALSE(spec.multiple);
    ASSERT_EQ(spec.filters.size(), 1u);
    EXPECT_EQ(spec.filters[0].extensions, (std::vector<std::string> { "png", "jpg", "gif", "" }));
    EXPECT_EQ(dialogs::OpenFile::map(files({ "/a", "/b" })), FileUrl("/a"));
    EXPECT_EQ(dialogs::OpenFile::map(files({})), std::nullopt);
    EXPECT_EQ(dialogs::OpenFile::map(PresentResult::cancelled()), std::nullopt);
    auto several = std::move(open).multiple();
    EXPECT_TRUE(std::get<zub_spec::present::OpenFile>(several.spec().value).multiple);
    EXPECT_EQ(dialogs::OpenFiles::map(files({ "/a", "/b", "/c" })), (std::vector<FileUrl> { FileUrl("/a"), FileUrl("/b"), FileUrl("/c") }));
    EXPECT_TRUE(dialogs::OpenFiles::map(PresentResult::cancelled()).empty());
    EXPECT_EQ(std::get<zub_spec::present::OpenFolder>(dialogs::open_folder().spec().value).message, "Choose Folder");
}

TEST(SanitizeName, Table)
{
    EXPECT_EQ(dialogs::sanitize_name("a b/c:d"), "a_b_c_d");
    EXPECT_EQ(dialogs::sanitize_name("R\xC3\xA9sum\xC3\xA9-2.v1_x"), "R\xC3\xA9sum\xC3\xA9-2.v1_x");
    EXPECT_EQ(dialogs::sanitize_name(""), "untitled");
    EXPECT_EQ(dialogs::sanitize_name("///"), "___");
    EXPECT_EQ(dialogs::sanitize_name("\xE6\x97\xA5\xE6\x9C\xAC\xD9\xA3"), "\xE6\x97\xA5\xE6\x9C\xAC\xD9\xA3") << "any script";
}

class SaveFlow : public PiecesTest {
protected:
    void SetUp() override
    {
        PiecesTest::SetUp();
        kit->open_window(zub_spec::NodeId::from_parts(1, 0), zub_spec::WindowOptions {}, false);
        zub_spec::present::set_app_temp_dir_override(staging.path());
    }
    void TearDown() override
    {
        zub_spec::present::set_app_temp_dir_override(std::nullopt);
        PiecesTest::TearDown();
    }

    // Starts the save and answers its panel with `result`; answers what the future resolved to.
    std::optional<std::optional<FileUrl>> save(std::string name, std::string contents, std::optional<PresentResult> result,
                                               std::filesystem::path* staged = nullptr)
    {
        auto out = std::make_shared<std::optional<std::optional<FileUrl>>>();
        struct Await {
            zub_async::Task<std::optional<FileUrl>> task;
            std::shared_ptr<std::optional<std::optional<FileUrl>>> out;
            zub_async::Poll<void> poll(zub_async::Context& cx)
            {
                auto a = task.poll(cx);
                if (a.is_pending())
                    return zub_async::pending;
                *out = a.take();
                return zub_async::Poll<void>::ready();
            }
        };
        dialogs::SaveFile file { "Save", name, {}, std::vector<std::uint8_t>(contents.begin(), contents.end()) };
        zub_core::present::task(Await { std::move(file).into_future(), out });
        if (result) {
            for (std::uint64_t i = 1; i < 100; ++i)
                if (const auto* spec = kit->showing(i)) {
                    const auto& form = std::get<zub_spec::present::SaveFile>(spec->value);
                    EXPECT_EQ(form.name, name) << "the suggested name unchanged";
                    if (staged)
                        *staged = form.directory;
                    kit->answer(i, *result);
                    break;
                }
            kit->deliver_pending();
            settle();
        }
        return *out;
    }

    zub_base::testing::TempDir staging;
    zub_base::testing::TempDir target;
};

TEST_F(SaveFlow, StagedPrivatelyThenCopiedAndRemoved)
{
    std::filesystem::path staged;
    std::string chosen = (target.path() / "out.txt").string();
    auto result = save("my notes.txt", "hello", files({ chosen }), &staged);
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(**result, FileUrl(chosen));
    EXPECT_EQ(staged, staging.path() / ("zub-save-" + std::to_string(::getpid()) + "-my_notes.txt"));
    EXPECT_FALSE(std::filesystem::exists(staged)) << "removed after the copy";
    EXPECT_EQ(zub_base::testing::read_text(chosen), "hello");
}

TEST_F(SaveFlow, StagedFileIsExclusiveAndPrivate)
{
    std::filesystem::path staged = staging.path() / ("zub-save-" + std::to_string(::getpid()) + "-a.txt");
    // Answered later: look at the staged file while the panel is up.
    save("a.txt", "secret", std::nullopt);
    struct stat st {};
    ASSERT_EQ(::stat(staged.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(dialogs::fs_write(staged, { 1 })) << "an existing file is never written through";

    zub_spec::present::set_app_temp_dir_override(std::nullopt);
    auto dir = zub_spec::present::app_temp_dir();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the default staging directory is the process's private one";
    EXPECT_NE(dir, std::filesystem::temp_directory_path());
}

TEST_F(SaveFlow, CancelledMissingDirectoryAndTheStagedPathItself)
{
    std::filesystem::path staged;
    auto cancelled = save("c.txt", "x", PresentResult::cancelled(), &staged);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(*cancelled, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(staged)) << "a cancelled save leaves nothing behind";

    auto self = save("s.txt", "x", std::nullopt, &staged);
    std::filesystem::path staged_self = staging.path() / ("zub-save-" + std::to_string(::getpid()) + "-s.txt");
    for (std::uint64_t i = 1; i < 100; ++i)
        if (kit->showing(i))
            kit->answer(i, files({ staged_self.string() }));
    kit->deliver_pending();
    settle();
    EXPECT_TRUE(std::filesystem::exists(staged_self)) << "chosen as the destination: kept";

    zub_spec::present::set_app_temp_dir_override(staging.path() / "missing");
    auto unstaged = save("m.txt", "x", std::nullopt);
    ASSERT_TRUE(unstaged) << "resolved at once";
    EXPECT_EQ(*unstaged, std::nullopt);
    EXPECT_EQ(kit->count("present"), 2u) << "no panel without a staged file";
}

TEST_F(SaveFlow, AFailedCopyKeepsTheStagedFileAndSavesNothing)
{
    std::filesystem::path staged;
    std::string unwritable = (target.path() / "no" / "such" / "dir" / "out.txt").string();
    auto result = save("keep.txt", "only copy", files({ unwritable }), &staged);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::nullopt) << "a failed save is not reported as saved";
    EXPECT_TRUE(std::filesystem::exists(staged)) << "the only copy of the contents stays";
}
