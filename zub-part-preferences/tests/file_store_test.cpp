#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <unistd.h>

#include <zub_base/log.hpp>
#include <zub_part_preferences/file_store.hpp>

#include <zub_base/testing/temp_dir.hpp>

using zub_base::testing::read_text;
using zub_base::testing::TempDir;
using zub_base::testing::write_text;

using zub_part_preferences::FileStore;
namespace fs = std::filesystem;

namespace {

// Warnings logged while it lives.
struct Warnings {
    std::vector<std::string> lines;
    zub_base::log::Observer observer { [this](const zub_base::log::Record& r) {
        if (r.level == zub_base::log::Level::Warn)
            lines.emplace_back(r.message);
    } };
};

nlohmann::json on_disk(const fs::path& path) { return nlohmann::json::parse(read_text(path).value_or("null")); }

} // namespace

TEST(FileStore, ValuesSurviveIntoANewStoreAsAnObjectOfStrings)
{
    TempDir dir;
    fs::path file = dir.path() / "nested" / "preferences.json";
    {
        FileStore store(file);
        EXPECT_EQ(store.get("a"), std::nullopt);
        ASSERT_TRUE(store.stage_set("a", "1"));
        ASSERT_TRUE(store.stage_set("doc", "{\"tabs\":[1,2]}\n\u00E9"));
        ASSERT_TRUE(store.stage_set("gone", "x"));
        EXPECT_TRUE(store.stage_remove("gone"));
        // Staged values read back before they are saved.
        EXPECT_EQ(store.get("a"), "1");
        EXPECT_FALSE(store.contains("gone"));
        ASSERT_TRUE(store.save());
    }
    EXPECT_EQ(on_disk(file), (nlohmann::json { { "a", "1" }, { "doc", "{\"tabs\":[1,2]}\n\u00E9" } }));

    FileStore again(file);
    EXPECT_EQ(again.get("a"), "1");
    EXPECT_EQ(again.get("doc"), "{\"tabs\":[1,2]}\n\u00E9");
    EXPECT_TRUE(again.contains("a"));
    EXPECT_FALSE(again.contains("gone"));
}

// The preferences hold the session's addresses: no other user of the
// machine may read them, nor list the folder they are kept in.
TEST(FileStore, TheFileItsLockAndItsFolderAreTheOwnersAlone)
{
    TempDir dir;
    fs::path file = dir.path() / "nested" / "preferences.json";
    FileStore store(file);
    ASSERT_TRUE(store.stage_set("velto.session", "https://visited.example/"));
    ASSERT_TRUE(store.save());
    const std::pair<fs::path, fs::perms> modes[] = {
        { file, fs::perms::owner_read | fs::perms::owner_write },
        { fs::path(file.string() + ".lock"), fs::perms::owner_read | fs::perms::owner_write },
        { file.parent_path(), fs::perms::owner_all },
    };
    for (const auto& [path, mode] : modes)
        EXPECT_EQ(fs::status(path).permissions(), mode) << path;
}

TEST(FileStore, ReadOnceThenMergesWithWhatIsOnDiskWhenSaving)
{
    TempDir dir;
    fs::path file = dir.path() / "preferences.json";
    write_text(file, R"({"mine":"old","theirs":"1","shared":"x"})");
    FileStore store(file);
    EXPECT_EQ(store.get("theirs"), "1");

    // Another process changes the file after this store has read it.
    write_text(file, R"({"mine":"old","theirs":"2","shared":"x","new":"n"})");
    EXPECT_EQ(store.get("theirs"), "1") << "the file is read once";

    ASSERT_TRUE(store.stage_set("mine", "new"));
    store.stage_remove("shared");
    EXPECT_FALSE(store.stage_remove("unseen")); // not known here, but removed from disk too
    write_text(file, R"({"mine":"old","theirs":"2","shared":"x","new":"n","unseen":"u"})");
    ASSERT_TRUE(store.save());

    EXPECT_EQ(on_disk(file), (nlohmann::json { { "mine", "new" }, { "theirs", "2" }, { "new", "n" } }));
    // After saving, the store reads what the merge produced.
    EXPECT_EQ(store.get("theirs"), "2");
    EXPECT_EQ(store.get("new"), "n");
}

TEST(FileStore, SavingNothingLeavesTheDiskAlone)
{
    TempDir dir;
    fs::path file = dir.path() / "preferences.json";
    FileStore store(file);
    EXPECT_FALSE(store.has_staged());
    EXPECT_TRUE(store.save());
    EXPECT_FALSE(fs::exists(file));
}

TEST(FileStore, DamagedFilesAreMovedAsideAndNeverLost)
{
    struct Case {
        const char* why;
        std::string bytes;
    };
    const Case cases[] = {
        { "not JSON", "{\"a\": \"1\"" },
        { "an empty file", "" },
        { "an array", "[\"a\"]" },
        { "bytes that are not UTF-8", "{\"a\":\"\xFF\"}" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TempDir dir;
        fs::path file = dir.path() / "preferences.json";
        write_text(file, c.bytes);
        Warnings warnings;

        FileStore store(file);
        EXPECT_EQ(store.get("a"), std::nullopt);
        fs::path aside = file;
        aside += ".corrupt";
        EXPECT_EQ(read_text(aside), c.bytes);
        EXPECT_FALSE(fs::exists(file));
        ASSERT_EQ(warnings.lines.size(), 1u);
        EXPECT_NE(warnings.lines[0].find("moved it aside"), std::string::npos) << warnings.lines[0];

        ASSERT_TRUE(store.stage_set("fresh", "yes"));
        ASSERT_TRUE(store.save());
        EXPECT_EQ(on_disk(file), (nlohmann::json { { "fresh", "yes" } }));
        EXPECT_EQ(read_text(aside), c.bytes);
    }
}

TEST(FileStore, AValueThatIsNotTextIsSetAsideAloneAndTheRestStands)
{
    struct Case {
        const char* why;
        std::string bytes;
        std::vector<std::string> wrong;
    };
    const Case cases[] = {
        { "a number where the session is text", R"({"a":"1","session":2,"c":"3"})", { "session" } },
        { "a nested object", R"({"a":"1","session":{"b":"c"},"c":"3"})", { "session" } },
        { "several", R"({"a":"1","session":null,"c":"3","d":[1],"e":true})", { "d", "e", "session" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TempDir dir;
        fs::path file = dir.path() / "preferences.json";
        write_text(file, c.bytes);
        Warnings warnings;

        FileStore store(file);
        EXPECT_EQ(store.get("a"), "1");
        EXPECT_EQ(store.get("c"), "3");
        EXPECT_FALSE(store.contains("session"));
        // The file as it was is kept; the one in place holds the rest.
        fs::path aside = file;
        aside += ".corrupt";
        EXPECT_EQ(read_text(aside), c.bytes);
        EXPECT_EQ(on_disk(file), (nlohmann::json { { "a", "1" }, { "c", "3" } }));
        for (const auto& key : c.wrong) {
            auto named = std::count_if(warnings.lines.begin(), warnings.lines.end(), [&](const std::string& line) {
                return line.find("\"" + key + "\"") != std::string::npos && line.find("not text") != std::string::npos;
            });
            EXPECT_GE(named, 1) << key;
        }

        ASSERT_TRUE(store.stage_set("session", "restored"));
        ASSERT_TRUE(store.save());
        EXPECT_EQ(on_disk(file), (nlohmann::json { { "a", "1" }, { "c", "3" }, { "session", "restored" } }));
        EXPECT_FALSE(fs::exists(dir.path() / "preferences.json.corrupt.2")) << "set aside once, not at each save";
    }
}

TEST(FileStore, ASecondDamagedFileKeepsTheFirstCopy)
{
    TempDir dir;
    fs::path file = dir.path() / "preferences.json";
    Warnings warnings;
    for (const char* damage : { "first damage", "second damage" }) {
        write_text(file, damage);
        FileStore store(file);
        EXPECT_EQ(store.get("a"), std::nullopt);
    }
    EXPECT_EQ(read_text(dir.path() / "preferences.json.corrupt"), "first damage");
    EXPECT_EQ(read_text(dir.path() / "preferences.json.corrupt.2"), "second damage");
    EXPECT_EQ(warnings.lines.size(), 2u);
}

TEST(FileStore, OpeningRemovesWhatKilledSavesLeftBehind)
{
    TempDir dir;
    fs::path file = dir.path() / "preferences.json";
    write_text(file, R"({"a":"1"})");
    write_text(dir.path() / ".preferences.json.k1lled", "half a save");
    write_text(dir.path() / ".preferences.json.w0rk1n", "a save in progress");
    write_text(dir.path() / ".other.json.k1lled", "another store's");
    // A live writer holds the lock on its temporary file until the rename.
    int writer = ::open((dir.path() / ".preferences.json.w0rk1n").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    FileStore store(file);
    EXPECT_EQ(store.get("a"), "1");
    EXPECT_FALSE(fs::exists(dir.path() / ".preferences.json.k1lled"));
    EXPECT_TRUE(fs::exists(dir.path() / ".preferences.json.w0rk1n"));
    EXPECT_TRUE(fs::exists(dir.path() / ".other.json.k1lled"));
    ::close(writer);
}

TEST(FileStore, DamageAppearingBeforeASaveIsMovedAsideToo)
{
    TempDir dir;
    fs::path file = dir.path() / "preferences.json";
    FileStore store(file);
    ASSERT_TRUE(store.stage_set("a", "1"));
    write_text(file, "garbage");
    Warnings warnings;
    ASSERT_TRUE(store.save());
    fs::path aside = file;
    aside += ".corrupt";
    EXPECT_EQ(read_text(aside), "garbage");
    EXPECT_EQ(on_disk(file), (nlohmann::json { { "a", "1" } }));
    EXPECT_EQ(warnings.lines.size(), 1u);
}

TEST(FileStore, RefusedSavesReportFailureAndReadsFallBackToTheDisk)
{
    TempDir dir;
    // The file's place is taken by a directory: it can be neither read nor replaced.
    fs::path blocked = dir.path() / "preferences.json";
    fs::create_directories(blocked / "keep");
    Warnings warnings;
    FileStore store(blocked);
    ASSERT_TRUE(store.stage_set("a", "1"));
    EXPECT_EQ(store.get("a"), "1");
    EXPECT_FALSE(store.save());
    EXPECT_FALSE(store.saved("a"));
    EXPECT_EQ(store.get("a"), std::nullopt) << "a value that did not survive is not reported";
    EXPECT_TRUE(fs::is_directory(blocked / "keep"));
    EXPECT_FALSE(warnings.lines.empty());

    FileStore nowhere(std::nullopt);
    ASSERT_TRUE(nowhere.stage_set("a", "1"));
    EXPECT_FALSE(nowhere.save());
    EXPECT_FALSE(nowhere.saved("a"));
    EXPECT_TRUE(nowhere.saved("never-staged"));
}

TEST(FileStore, ALaterSuccessClearsTheFailure)
{
    TempDir dir;
    fs::path file = dir.path() / "sub" / "preferences.json";
    fs::create_directories(dir.path());
    write_text(dir.path() / "sub", "a file where the folder should be");
    FileStore store(file);
    ASSERT_TRUE(store.stage_set("a", "1"));
    EXPECT_FALSE(store.save());
    EXPECT_FALSE(store.saved("a"));

    fs::remove(dir.path() / "sub");
    ASSERT_TRUE(store.stage_set("a", "2"));
    EXPECT_TRUE(store.save());
    EXPECT_TRUE(store.saved("a"));
    EXPECT_EQ(on_disk(file), (nlohmann::json { { "a", "2" } }));
}

TEST(FileStore, TextThatIsNotUtf8IsRefused)
{
    TempDir dir;
    FileStore store(dir.path() / "preferences.json");
    EXPECT_FALSE(store.stage_set("k", "\xC3("));
    EXPECT_FALSE(store.stage_set("\xFF", "v"));
    EXPECT_FALSE(store.has_staged());
    EXPECT_EQ(store.get("k"), std::nullopt);
}
