// A write-ahead log damaged in its middle: opening the database keeps a copy
// of the log and says how many frames SQLite drops. An intact log, or one
// whose last frames a crash cut or spoiled, opens in silence.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>

#include <zub_base/testing/log_capture.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_persistence/sqlite.hpp>

using namespace zub_persistence;
namespace fs = std::filesystem;

namespace {

using FileBytes = std::vector<char>;

FileBytes read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void write_all(const fs::path& path, const FileBytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

constexpr std::size_t FRAME = 24 + 4096;

// The database and log a process killed before any checkpoint leaves: the
// table, then three transactions of one row each. `ends` holds the log's
// size after each of the four commits.
void crashed_database(const fs::path& dir, const fs::path& db, std::vector<std::size_t>& ends)
{
    const fs::path live = dir / "live.db";
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(live.c_str(), &writer), SQLITE_OK);
    exec(writer, "PRAGMA page_size = 4096; PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;");
    exec(writer, "CREATE TABLE t(x TEXT)");
    ends.push_back(fs::file_size(live.string() + "-wal"));
    for (int i = 0; i < 3; ++i) {
        exec(writer, "INSERT INTO t VALUES (printf('%.3000c', 'r'))");
        ends.push_back(fs::file_size(live.string() + "-wal"));
    }
    fs::copy_file(live, db);
    fs::copy_file(live.string() + "-wal", db.string() + "-wal");
    sqlite3_close(writer);
}

// A crashed database whose log has a hundred bytes of the second row's frames
// inverted; answers the damaged log as written.
FileBytes damaged_database(const fs::path& dir, const fs::path& db)
{
    std::vector<std::size_t> ends;
    crashed_database(dir, db, ends);
    const fs::path wal = db.string() + "-wal";
    FileBytes damaged = read_all(wal);
    for (std::size_t i = ends[1] + 100; i < ends[1] + 200; ++i)
        damaged[i] = static_cast<char>(~damaged[i]);
    write_all(wal, damaged);
    return damaged;
}

} // namespace

TEST(WalCheck, ALogDamagedBeforeIntactFramesIsKeptAndItsLossSaid)
{
    struct Case {
        const char* why;
        // What is done to the log, given the ends of its commits.
        std::function<void(FileBytes&, const std::vector<std::size_t>&)> damage;
        // Frames said lost, given the ends; none when the open is silent and no copy is made.
        std::function<std::optional<std::size_t>(const std::vector<std::size_t>&)> lost;
    };
    auto silent = [](const std::vector<std::size_t>&) { return std::optional<std::size_t>(); };
    auto random_bytes = [](FileBytes& wal, std::size_t at, std::size_t n) {
        std::mt19937 random(7);
        for (std::size_t i = at; i < at + n && i < wal.size(); ++i)
            wal[i] = static_cast<char>(random());
    };
    const Case cases[] = {
        { "four KiB of noise in the second row's frames",
          [&](FileBytes& wal, const auto& ends) { random_bytes(wal, ends[1] + 100, 4096); },
          // The second row's frames and the third's.
          [](const auto& ends) { return std::optional((ends[3] - ends[1]) / FRAME); } },
        { "an intact log", [](FileBytes&, const auto&) {}, silent },
        { "the last commit cut short by the crash",
          [](FileBytes& wal, const auto& ends) { wal.resize(ends[3] - FRAME / 2); }, silent },
        { "noise in the last commit's frames only",
          [&](FileBytes& wal, const auto& ends) { random_bytes(wal, ends[3] - FRAME + 30, 200); }, silent },
        { "a header whose checksum is spoiled",
          [](FileBytes& wal, const auto&) { wal[24] = static_cast<char>(wal[24] ^ 0x5A); },
          // SQLite then reads no frame at all.
          [](const auto& ends) { return std::optional((ends[3] - 32) / FRAME); } },
    };
    for (const Case& c : cases) {
        zub_base::testing::TempDir dir("wal-check");
        const fs::path db = dir.path() / "library.db";
        std::vector<std::size_t> ends;
        crashed_database(dir.path(), db, ends);
        ASSERT_EQ(ends.size(), 4u);
        const fs::path wal = db.string() + "-wal";
        FileBytes damaged = read_all(wal);
        c.damage(damaged, ends);
        write_all(wal, damaged);
        std::optional<std::size_t> lost = c.lost(ends);

        zub_base::testing::LogCapture logs;
        auto conn = Sqlite::file(db.string()).wal(true).open();
        ASSERT_TRUE(conn.is_ok()) << c.why;
        const fs::path copy = db.string() + "-wal.corrupt";
        if (!lost) {
            EXPECT_FALSE(fs::exists(copy)) << c.why;
            EXPECT_TRUE(logs.lines().empty()) << c.why << ": " << (logs.lines().empty() ? "" : logs.lines()[0]);
            continue;
        }
        ASSERT_TRUE(fs::exists(copy)) << c.why;
        EXPECT_EQ(read_all(copy), damaged) << c.why;
        auto lines = logs.lines();
        ASSERT_EQ(lines.size(), 1u) << c.why;
        EXPECT_NE(lines[0].find(wal.string() + " is damaged: " + std::to_string(lost.value_or(0)) + " of its "),
                  std::string::npos)
            << c.why << ": " << lines[0];
        EXPECT_NE(lines[0].find("a copy is kept as " + copy.string()), std::string::npos) << lines[0];
        // The database still opens and reads what SQLite kept.
        EXPECT_TRUE(conn.value()->execute_batch("SELECT count(*) FROM sqlite_master").is_ok()) << c.why;
    }
}

TEST(WalCheck, ASecondDamagedLogDoesNotReplaceTheFirstCopy)
{
    zub_base::testing::TempDir dir("wal-check");
    const fs::path db = dir.path() / "library.db";
    FileBytes damaged = damaged_database(dir.path(), db);
    write_all(db.string() + "-wal.corrupt", FileBytes { 'o', 'l', 'd' });
    zub_base::testing::LogCapture logs;
    ASSERT_TRUE(Sqlite::file(db.string()).wal(true).open().is_ok());
    EXPECT_EQ(read_all(db.string() + "-wal.corrupt"), (FileBytes { 'o', 'l', 'd' }));
    EXPECT_EQ(read_all(db.string() + "-wal.corrupt.2"), damaged);
    EXPECT_TRUE(logs.contains("a copy is kept as " + db.string() + "-wal.corrupt.2"));
}

TEST(WalCheck, TheConnectionsOfOneStartSayADamagedLogOnceAndKeepOneCopy)
{
    zub_base::testing::TempDir dir("wal-check");
    const fs::path db = dir.path() / "library.db";
    FileBytes damaged = damaged_database(dir.path(), db);
    zub_base::testing::LogCapture logs;
    // The writer, the reader and the search each open the library; the first writes before the others open.
    auto writer = Sqlite::file(db.string()).wal(true).open();
    ASSERT_TRUE(writer.is_ok());
    ASSERT_TRUE(writer.value()->execute_batch("CREATE TABLE more(y TEXT); INSERT INTO more VALUES ('z')").is_ok());
    auto reader = Sqlite::file(db.string()).wal(true).open();
    auto search = Sqlite::file(db.string()).wal(true).open();
    ASSERT_TRUE(reader.is_ok() && search.is_ok());
    auto lines = logs.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find(" is damaged: ") != std::string::npos; }),
              1);
    EXPECT_EQ(read_all(db.string() + "-wal.corrupt"), damaged);
    EXPECT_FALSE(fs::exists(db.string() + "-wal.corrupt.2")) << "one copy of one damaged log";
}
