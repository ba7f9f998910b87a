// The library's file on disk, the memory mode and the fallback to memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <zub_base/log.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_persistence/statement.hpp>
#include <zubapp/store.hpp>

#include "store/open.hpp"

using namespace zubapp::store;
using zub_base::testing::ScopedEnv;
using zub_base::testing::TempDir;

namespace {

struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
    zub_base::log::Observer observer { [this](const zub_base::log::Record& r) {
        if (r.target != "zubapp::store")
            return;
        std::lock_guard lock(mutex);
        lines.push_back(std::string(zub_base::log::level_name(r.level)) + " " + std::string(r.message));
    } };
    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(lines, {});
    }
};

// Runs one statement against a file and answers the first column of every row.
std::vector<std::string> column(const std::filesystem::path& file, const char* sql)
{
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file;
        sqlite3_close(db);
        return out;
    }
    if (auto stmt = zub_persistence::PreparedStatement::prepare(db, sql); stmt.is_ok()) {
        while (stmt->step().value_or(false)) {
            auto* text = sqlite3_column_text(stmt->get(), 0);
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
    } else {
        ADD_FAILURE() << stmt.error().message;
    }
    sqlite3_close(db);
    return out;
}

// Records one visit and reads it back through the worker.
std::string round_trip(const zub_persistence::DatabaseWorker& w)
{
    auto wrote = w.write<std::uint64_t>([](ModelContainer& c) { return record_visit(c, "https://a.test/", std::string("A"), true, 42); }).wait();
    if (wrote.is_error())
        return wrote.error().display();
    auto read = w.read<std::vector<HistoryPage>>([](ModelContainer& c) { return history(c, "", 10); }).wait();
    if (read.is_error())
        return read.error().display();
    return read.value().empty() ? "empty" : read.value().front().title;
}

} // namespace

TEST(LibraryDatabase, FileLayout)
{
    TempDir tmp("zubapp-lib");
    auto dir = tmp.path() / "nested" / "data";
    Lines log;
    {
        auto w = detail::open_library(false, dir);
        EXPECT_EQ(round_trip(w), "A");
        ASSERT_TRUE(w.close_blocking().is_ok());
    }
    EXPECT_TRUE(log.take().empty()) << "a library that opens logs nothing";

    for (const auto& made : { tmp.path() / "nested", dir }) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made << " is private";
    }

    auto file = dir / "library.db";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(column(file, "PRAGMA journal_mode"), (std::vector<std::string> { "wal" }));
    EXPECT_EQ(column(file, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name IN ('history', 'bookmarks') ORDER BY name"),
        (std::vector<std::string> {
            R"(CREATE TABLE "bookmarks" ("id" INTEGER PRIMARY KEY, "url" TEXT NOT NULL, "title" TEXT NOT NULL, "position" INTEGER NOT NULL, "added" INTEGER NOT NULL) STRICT)",
            R"(CREATE TABLE "history" ("id" INTEGER PRIMARY KEY, "url" TEXT NOT NULL UNIQUE, "title" TEXT NOT NULL, "visits" INTEGER NOT NULL, "typed" INTEGER NOT NULL, "last_visit" INTEGER NOT NULL, "first_visit" INTEGER NOT NULL) STRICT)",
        }));
    EXPECT_EQ(column(file, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'zub_idx_%' ORDER BY name"),
        (std::vector<std::string> { "zub_idx_bookmarks_position", "zub_idx_bookmarks_url", "zub_idx_history_last_visit" }));
    EXPECT_EQ(column(file, "SELECT table_name || '=' || fingerprint FROM _zub_schema WHERE table_name IN ('history', 'bookmarks') ORDER BY table_name"),
        (std::vector<std::string> { "bookmarks=968010635285b6ac", "history=3dc2be5d67409070" }));
    EXPECT_EQ(column(file, "SELECT url || ' ' || visits || ' ' || typed FROM history"), (std::vector<std::string> { "https://a.test/ 1 1" }));

    // Opening the same file again finds what was written.
    auto again = detail::open_library(false, dir);
    auto read = again.read<std::vector<HistoryPage>>([](ModelContainer& c) { return history(c, "", 10); }).wait();
    ASSERT_TRUE(read.is_ok());
    EXPECT_EQ(read.value().size(), 1u);
    ASSERT_TRUE(again.close_blocking().is_ok());
}

TEST(LibraryDatabase, MemoryModeOnlyForExactlyOne)
{
    struct Case {
        const char* value;
        bool memory;
    };
    const Case cases[] = { { "1", true }, { "true", false }, { "yes", false }, { "01", false }, { "", false }, { nullptr, false } };
    for (const auto& c : cases) {
        ScopedEnv env("VELTO_MEMORY_LIBRARY", c.value);
        EXPECT_EQ(detail::memory_mode_requested(), c.memory) << (c.value ? c.value : "unset");
    }
}

TEST(LibraryDatabase, MemoryModeWritesNoFile)
{
    TempDir tmp("zubapp-lib");
    Lines log;
    auto w = detail::open_library(true, tmp.path() / "data");
    EXPECT_EQ(round_trip(w), "A");
    ASSERT_TRUE(w.close_blocking().is_ok());
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "data")) << "neither the folder nor library.db";
    EXPECT_TRUE(log.take().empty());

    auto none = detail::open_library(false, std::nullopt);
    EXPECT_EQ(round_trip(none), "A") << "no data directory: in memory, silently";
    ASSERT_TRUE(none.close_blocking().is_ok());
    EXPECT_TRUE(log.take().empty());
}

TEST(LibraryDatabase, ABlockedFolderFallsBackToMemoryAndAFileThatIsNoDatabaseIsSetAside)
{
    TempDir tmp("zubapp-lib");
    zub_base::testing::write_text(tmp.path() / "blocked", "a file where the folder should be");
    auto blocked = tmp.path() / "blocked" / "data";
    Lines log;
    {
        auto w = detail::open_library(false, blocked);
        EXPECT_EQ(round_trip(w), "A") << "the session still has a library";
        ASSERT_TRUE(w.close_blocking().is_ok());
    }
    EXPECT_EQ(log.take(), (std::vector<std::string> { "ERROR the library could not open (Driver: creating " + blocked.string()
                                                      + ": File exists); this session keeps it in memory" }));

    // A file that is no database at all is set aside whole, and a new library takes its place.
    auto damaged = tmp.path() / "damaged";
    std::filesystem::create_directories(damaged);
    zub_base::testing::write_text(damaged / "library.db", std::string(4096, 'x'));
    {
        auto w = detail::open_library(false, damaged);
        EXPECT_EQ(round_trip(w), "A");
        ASSERT_TRUE(w.close_blocking().is_ok());
    }
    auto lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "WARN the library was damaged (file is not a database); it is set aside as library.db.corrupt, and a "
                        "new library keeps the 0 pages and 0 bookmarks that could be read");
    EXPECT_EQ(zub_base::testing::read_text(damaged / "library.db.corrupt"), std::string(4096, 'x')) << "the damaged file is kept";
    EXPECT_EQ(column(damaged / "library.db", "SELECT url FROM history"), (std::vector<std::string> { "https://a.test/" }));
}

// One page of the history's table overwritten, as a failing disk would.
TEST(LibraryDatabase, ADamagedLibraryIsSetAsideAndWhatCanBeReadIsKept)
{
    TempDir tmp("zubapp-lib");
    auto dir = tmp.path() / "data";
    constexpr int PAGES = 400;
    {
        auto w = detail::open_library(false, dir);
        auto wrote = w.write<bool>([](ModelContainer& c) -> DbResult<bool> {
            for (int i = 0; i < PAGES; ++i)
                ZUB_TRY(record_visit(c, "https://p" + std::to_string(i) + ".test/", std::string(300, 'a' + i % 26), false, 1000 + i));
            for (int i = 0; i < 5; ++i)
                ZUB_TRY(add_bookmark(c, "https://b" + std::to_string(i) + ".test/", "B", 2000 + i));
            return true;
        }).wait();
        ASSERT_TRUE(wrote.is_ok()) << wrote.error().display();
        ASSERT_TRUE(w.close_blocking().is_ok());
    }
    auto file = dir / "library.db";
    ASSERT_FALSE(std::filesystem::exists(dir / "library.db-wal")) << "all of it is in the file";
    auto root = column(file, "SELECT rootpage FROM sqlite_master WHERE name = 'history'");
    ASSERT_EQ(root.size(), 1u);
    auto bytes = zub_base::testing::read_text(file).value();
    constexpr std::size_t PAGE = 4096;
    std::size_t root_at = (std::stoul(root[0]) - 1) * PAGE;
    ASSERT_EQ(static_cast<unsigned char>(bytes[root_at]), 0x05) << "the table spans pages under an interior one";
    // Its right-most child: the leaf of the newest pages.
    auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])); };
    std::uint32_t leaf = byte(root_at + 8) << 24 | byte(root_at + 9) << 16 | byte(root_at + 10) << 8 | byte(root_at + 11);
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>((leaf - 1) * PAGE), PAGE, '\xA5');
    zub_base::testing::write_text(file, bytes);

    Lines log;
    {
        auto w = detail::open_library(false, dir);
        auto visit = w.write<std::uint64_t>([](ModelContainer& c) { return record_visit(c, "https://a.test/", std::string("A"), true, 42); }).wait();
        EXPECT_TRUE(visit.is_ok()) << "the session's visits are recorded: " << visit.error().display();
        auto kept = w.read<std::vector<HistoryPage>>([](ModelContainer& c) { return history(c, "", 1000); }).wait();
        ASSERT_TRUE(kept.is_ok());
        EXPECT_GT(kept.value().size(), PAGES / 2u);
        EXPECT_LT(kept.value().size(), PAGES + 1u) << "the pages of the damaged leaf are gone";
        auto marks = w.read<std::vector<Bookmark>>([](ModelContainer& c) { return bookmarks(c); }).wait();
        ASSERT_TRUE(marks.is_ok());
        EXPECT_EQ(marks.value().size(), 5u);
        ASSERT_TRUE(w.close_blocking().is_ok());
    }
    auto lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("WARN the library was damaged (")) << lines[0];
    EXPECT_NE(lines[0].find("set aside as library.db.corrupt, and a new library keeps the "), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" pages and 5 bookmarks that could be read")) << lines[0];
    EXPECT_EQ(zub_base::testing::read_text(dir / "library.db.corrupt"), bytes) << "set aside as it was found";
    EXPECT_EQ(column(file, "PRAGMA quick_check"), (std::vector<std::string> { "ok" }));
    auto found = column(file, "SELECT count(*) FROM history WHERE url = 'https://a.test/'");
    EXPECT_EQ(found, (std::vector<std::string> { "1" })) << "the new visit is on disk";
    EXPECT_FALSE(std::filesystem::exists(dir / "library.db.salvage"));
}

// Files of this process cannot grow past `limit` bytes while it lives, as
// on a full disk; a write past it fails instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_before;
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before {};
    void (*m_signal)(int) = SIG_DFL;
};

TEST(LibraryDatabase, AWriteErrorLaterInTheSessionMovesTheLibraryToMemory)
{
    TempDir tmp("zubapp-lib");
    auto dir = tmp.path() / "data";
    Lines log;
    auto w = detail::open_library(false, dir);
    auto first = w.write<bool>([](ModelContainer& c) -> DbResult<bool> {
        ZUB_TRY(record_visit(c, "https://before.test/", std::string("Before"), false, 10));
        ZUB_TRY(add_bookmark(c, "https://mark.test/", "Mark", 11));
        return true;
    }).wait();
    ASSERT_TRUE(first.is_ok()) << first.error().display();
    ASSERT_TRUE(log.take().empty());

    std::vector<std::string> failures;
    {
        // Nothing on disk can grow: every later write to the file fails.
        std::error_code error;
        auto wal = std::filesystem::file_size(dir / "library.db-wal", error);
        FileSizeLimit full(std::max<rlim_t>(std::filesystem::file_size(dir / "library.db"), error ? 0 : wal));
        for (int i = 0; i < 3; ++i) {
            auto visit = w.write<std::uint64_t>([i](ModelContainer& c) {
                return record_visit(c, "https://during" + std::to_string(i) + ".test/", std::string(200000, 'x'), false, 20 + i);
            }).wait();
            if (visit.is_error())
                failures.push_back(visit.error().display());
        }
    }
    EXPECT_TRUE(failures.empty()) << "the session's visits are recorded; first failure: " << failures.front();
    auto pages = w.read<std::vector<HistoryPage>>([](ModelContainer& c) { return history(c, "", 10); }).wait();
    ASSERT_TRUE(pages.is_ok()) << pages.error().display();
    std::vector<std::string> urls;
    for (const auto& page : pages.value())
        urls.push_back(page.url);
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, (std::vector<std::string> { "https://before.test/", "https://during0.test/", "https://during1.test/",
                                                "https://during2.test/" }))
        << "what was on disk is kept beside the visits made since";
    auto marks = w.read<std::vector<Bookmark>>([](ModelContainer& c) { return bookmarks(c); }).wait();
    ASSERT_TRUE(marks.is_ok());
    EXPECT_EQ(marks.value().size(), 1u);

    auto lines = log.take();
    ASSERT_EQ(lines.size(), 1u) << "it says so once";
    EXPECT_TRUE(lines[0].starts_with("ERROR the library could not be written (")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("); this session keeps it in memory from now on, with the 1 pages and 1 bookmarks read from it"))
        << lines[0];
    ASSERT_TRUE(w.close_blocking().is_ok());
    EXPECT_EQ(column(dir / "library.db", "SELECT url FROM history"), (std::vector<std::string> { "https://before.test/" }))
        << "the file keeps what it had";
}

TEST(LibraryDatabase, AFileLockedByAnotherProgramIsWaitedFor)
{
    TempDir tmp("zubapp-lib");
    auto dir = tmp.path() / "data";
    {
        auto w = detail::open_library(false, dir);
        ASSERT_TRUE(w.close_blocking().is_ok());
    }
    // Another program takes the file and keeps it for a while.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "library.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM history;", nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(other);
    std::thread holder([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(6500));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    });
    Lines log;
    auto w = detail::open_library(false, dir);
    holder.join();
    EXPECT_EQ(round_trip(w), "A");
    ASSERT_TRUE(w.close_blocking().is_ok());
    EXPECT_EQ(log.take(), (std::vector<std::string> { "WARN library.db is locked by another program; waiting for it" }))
        << "said in the log, and no fallback to memory";
    EXPECT_EQ(column(dir / "library.db", "SELECT title FROM history"), (std::vector<std::string> { "A" })) << "the visit is on disk";
}

// The worker is there before its file is open: what is sent meanwhile waits
// in its queue and lands on disk in the order it was sent.
TEST(LibraryDatabase, WritesSentBeforeTheFileOpensLandOnItInOrder)
{
    TempDir tmp("zubapp-lib");
    auto dir = tmp.path() / "data";
    {
        auto w = detail::open_library(false, dir);
        ASSERT_TRUE(w.close_blocking().is_ok());
    }
    // Held by this thread until the writes are sent: an open that waited
    // for the file before answering would never let them be.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "library.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM history;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(other);
    Lines log;
    auto w = detail::open_library(false, dir);
    std::vector<zub_persistence::WorkerRequest<std::uint64_t>> sent;
    for (int i = 0; i < 5; ++i)
        sent.push_back(w.write<std::uint64_t>([i](ModelContainer& c) {
            return record_visit(c, "https://p" + std::to_string(i) + ".test/", "P" + std::to_string(i), false, 100 + i);
        }));
    auto renamed = w.write<bool>([](ModelContainer& c) -> DbResult<bool> {
        ZUB_TRY(set_title(c, "https://p1.test/", "Renamed"));
        return true;
    });
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    std::vector<std::uint64_t> ids;
    for (auto& request : sent) {
        auto id = request.wait();
        ASSERT_TRUE(id.is_ok()) << id.error().display();
        ids.push_back(id.value());
    }
    ASSERT_TRUE(renamed.wait().is_ok());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << "in the order sent";
    ASSERT_TRUE(w.close_blocking().is_ok());
    for (const auto& line : log.take()) {
        EXPECT_EQ(line, "WARN library.db is locked by another program; waiting for it") << "no fallback to memory";
    }
    EXPECT_EQ(column(dir / "library.db", "SELECT title FROM history ORDER BY id"),
              (std::vector<std::string> { "P0", "Renamed", "P2", "P3", "P4" }));
}

// A page of the oldest visits overwritten in a file that looks as the last
// session left it: only a session that did not close cleanly has the whole
// file read through on the next open, and the damage found.
TEST(LibraryDatabase, OnlyAnUncleanExitHasTheFileCheckedOnTheNextOpen)
{
    struct Case {
        const char* name;
        bool closed_cleanly;
    };
    for (const auto& k : { Case { "unclean", false }, Case { "clean", true } }) {
        SCOPED_TRACE(k.name);
        TempDir tmp("zubapp-lib");
        auto dir = tmp.path() / "data";
        auto file = dir / "library.db";
        {
            auto w = detail::open_library(false, dir);
            auto wrote = w.write<bool>([](ModelContainer& c) -> DbResult<bool> {
                              for (int i = 0; i < 400; ++i)
                                  ZUB_TRY(record_visit(c, "https://p" + std::to_string(i) + ".test/",
                                                       std::string(300, 'a' + i % 26), false, 1000 + i));
                              return true;
                          }).wait();
            ASSERT_TRUE(wrote.is_ok()) << wrote.error().display();
            if (k.closed_cleanly) {
                EXPECT_EQ(detail::close_cleanly(w).wait().value_or(false), true);
            }
            ASSERT_TRUE(w.close_blocking().is_ok());
        }
        auto root = column(file, "SELECT rootpage FROM sqlite_master WHERE name = 'history'");
        ASSERT_EQ(root.size(), 1u);
        const auto written = std::filesystem::last_write_time(file);
        auto bytes = zub_base::testing::read_text(file).value();
        constexpr std::size_t PAGE = 4096;
        std::size_t root_at = (std::stoul(root[0]) - 1) * PAGE;
        ASSERT_EQ(static_cast<unsigned char>(bytes[root_at]), 0x05);
        auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])); };
        // The first cell's child: the leaf of the oldest visits.
        std::size_t cell = root_at + (byte(root_at + 12) << 8 | byte(root_at + 13));
        std::uint32_t leaf = byte(cell) << 24 | byte(cell + 1) << 16 | byte(cell + 2) << 8 | byte(cell + 3);
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>((leaf - 1) * PAGE), PAGE, '\xA5');
        zub_base::testing::write_text(file, bytes);
        std::filesystem::last_write_time(file, written);

        Lines log;
        {
            auto w = detail::open_library(false, dir);
            // The check, when there is one, is the upkeep's.
            detail::keep_up(w);
            auto visit = w.write<std::uint64_t>([](ModelContainer& c) {
                              return record_visit(c, "https://a.test/", std::string("A"), true, 5000);
                          }).wait();
            EXPECT_TRUE(visit.is_ok()) << visit.error().display();
            auto newest = w.read<std::vector<HistoryPage>>([](ModelContainer& c) { return history(c, "", 10); }).wait();
            ASSERT_TRUE(newest.is_ok()) << newest.error().display();
            ASSERT_FALSE(newest.value().empty());
            EXPECT_EQ(newest.value().front().title, "A");
            ASSERT_TRUE(w.close_blocking().is_ok());
        }
        auto lines = log.take();
        if (k.closed_cleanly) {
            EXPECT_TRUE(lines.empty()) << lines.front();
            EXPECT_FALSE(std::filesystem::exists(dir / "library.db.corrupt"));
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(lines[0].starts_with("WARN the library was damaged (")) << lines[0];
            EXPECT_TRUE(std::filesystem::exists(dir / "library.db.corrupt"));
        }
    }
}

TEST(LibraryDatabase, OnlyAnotherConnectionsLockCountsAsLocked)
{
    using zub_persistence::DbErrorKind;
    struct Case {
        DbError error;
        bool locked;
    };
    for (const auto& c : { Case { DbError(DbErrorKind::Driver, "database is locked"), true },
                           Case { DbError(DbErrorKind::Driver, "step: database table is locked"), true },
                           Case { DbError(DbErrorKind::Driver, "disk I/O error"), false },
                           Case { DbError(DbErrorKind::Busy, "the queue is full"), false } })
        EXPECT_EQ(is_locked(c.error), c.locked) << c.error.display();
}

// The open tells, once, whether it left anything for the upkeep: only a
// library it cannot trust as the last session left it has work left.
TEST(LibraryDatabase, TheOpenTellsWhetherItLeftWorkForLater)
{
    TempDir tmp("zubapp-lib");
    auto dir = tmp.path() / "data";
    struct Told {
        std::mutex mutex;
        std::vector<bool> said;
    };
    auto opened = [&](bool memory) {
        auto told = std::make_shared<Told>();
        auto w = std::make_unique<zub_persistence::DatabaseWorker>(detail::open_library(memory, dir, [told](bool left) {
            std::lock_guard lock(told->mutex);
            told->said.push_back(left);
        }));
        // A job after the open's: it has told by then.
        EXPECT_EQ(round_trip(*w), "A");
        std::lock_guard lock(told->mutex);
        return std::pair { std::move(w), told->said };
    };
    struct Step {
        const char* name;
        bool memory;
        std::vector<bool> said;
        bool close_cleanly;
    };
    const Step steps[] = {
        { "in memory", true, { false }, false },
        { "a new library", false, { false }, false },
        { "after a session that did not close cleanly", false, { true }, true },
        { "after a clean close", false, { false }, true },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        auto [w, said] = opened(step.memory);
        EXPECT_EQ(said, step.said);
        if (step.close_cleanly) {
            detail::keep_up(*w);
            EXPECT_EQ(detail::close_cleanly(*w).wait().value_or(false), true);
        }
        ASSERT_TRUE(w->close_blocking().is_ok());
    }
    // Written by another program after the clean close.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "library.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "INSERT INTO history VALUES (900, 'https://shell.test/', 'Shell', 1, 0, 1, 1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(other);
    sqlite3_close(other);
    auto [w, said] = opened(false);
    EXPECT_EQ(said, (std::vector<bool> { true })) << "written since the clean close";
    ASSERT_TRUE(w->close_blocking().is_ok());
}
