#include <zubapp/store.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <zub_base/env.hpp>
#include <zub_base/files.hpp>
#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>
#include <zub_persistence/container.hpp>
#include <zub_persistence/model_binding.hpp>
#include <zub_persistence/schema.hpp>
#include <zub_process/storage.hpp>
#include <zubapp/start.hpp>

#include "store/open.hpp"
#include "store/search_schema.hpp"

namespace zubapp::store {

namespace {

constexpr std::string_view TARGET = "zubapp::store";
constexpr std::uint64_t CACHE_LIMIT = 2048;
constexpr std::uint32_t BUSY_TIMEOUT_MS = 5000;
// With the busy timeout, about a minute of waiting for a locked file.
constexpr std::uint32_t LOCKED_OPEN_ATTEMPTS = 10;
// Completion walks a stretch of the history on every keystroke; SQLite's
// default 2 MiB page cache would read most of it from the file each time.
constexpr std::string_view PAGE_CACHE = "PRAGMA cache_size = -16384";

Sqlite configured(Sqlite driver)
{
    return std::move(driver).busy_timeout(BUSY_TIMEOUT_MS).wal(true).foreign_keys(true);
}

// The whole library, in memory: memory mode, or a file that cannot be opened.
DbResult<ModelContainer> library_in_memory() { return open(configured(Sqlite::in_memory())); }

DbResult<zub_persistence::DatabaseWorker> open_in_memory()
{
    return zub_persistence::DatabaseWorker::open([] { return library_in_memory(); }).wait();
}

// Holds the worker's place until its first job opens the library and takes
// it: no job runs on it, so it is made without the library's tables.
DbResult<zub_persistence::DatabaseWorker> open_placeholder()
{
    return zub_persistence::DatabaseWorker::open([]() -> DbResult<ModelContainer> {
               return ModelContainer::open_with(Sqlite::in_memory(), zub_persistence::Schema {},
                                                zub_persistence::MigrationPlan {});
           })
        .wait();
}

void log_open_failure(const DbError& error)
{
    zub_base::log::write(zub_base::log::Level::Error, TARGET,
        fmt::format("the library could not open ({}); this session keeps it in memory", error.display()));
}

[[noreturn]] void no_library(const DbError& error)
{
    zub_base::fatal(TARGET, fmt::format("in-memory library: {}", error.display()));
}

// SQLite's words for a file whose pages cannot be trusted.
bool is_damage(const DbError& error)
{
    return error.message.find("database disk image is malformed") != std::string::npos
        || error.message.find("file is not a database") != std::string::npos;
}

// What is wrong with the library file by SQLite's quick check, or none when
// it is sound, absent, or cannot be looked at now (busy, unreadable: the open
// that follows says so).
std::optional<std::string> damage_of(const std::filesystem::path& file)
{
    std::error_code missing;
    if (!std::filesystem::exists(file, missing))
        return std::nullopt;
    // No waiting here: a file another program holds is the open's to wait for, and to say so.
    auto connection = Sqlite::file(file.string()).busy_timeout(0).open();
    if (connection.is_error())
        return is_damage(connection.error()) ? std::optional(connection.error().message) : std::nullopt;
    std::vector<std::string> problems;
    auto checked = connection.value()->query("PRAGMA quick_check", {}, [&](const zub_persistence::Row& row) {
        const zub_persistence::Value value = row.get(0);
        auto text = zub_persistence::as_text(value);
        if (text.is_ok() && text.value() != "ok")
            problems.emplace_back(text.value());
    });
    if (checked.is_error())
        return is_damage(checked.error()) ? std::optional(checked.error().message) : std::nullopt;
    if (problems.empty())
        return std::nullopt;
    return problems.front();
}

// Renames, or removes when `to` is empty; true when `from` is gone.
bool move_file(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    if (!std::filesystem::exists(from, error))
        return true;
    if (to.empty())
        std::filesystem::remove(from, error);
    else
        std::filesystem::rename(from, to, error);
    return !error;
}

// "library.db.corrupt", then ".corrupt.2", ...: an earlier copy is never replaced.
std::filesystem::path aside_name(const std::filesystem::path& file)
{
    for (int n = 1;; ++n) {
        std::filesystem::path aside = file;
        aside += n == 1 ? std::string(".corrupt") : ".corrupt." + std::to_string(n);
        std::error_code error;
        if (!std::filesystem::exists(aside, error) && !error)
            return aside;
    }
}

std::filesystem::path with_suffix(std::filesystem::path path, std::string_view suffix)
{
    path += suffix;
    return path;
}

// Copies every row of `table` that can still be read from the attached
// "damaged" into the fresh library; rows past a page that cannot be read are
// sought beyond it. Answers how many were kept.
std::size_t copy_readable(zub_persistence::SqliteConnection& c, std::string_view table)
{
    constexpr std::size_t BATCH = 512;
    constexpr int MAX_SKIPS = 64;
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    std::int64_t skip = 1;
    std::size_t kept = 0;
    for (int skips = 0; skips <= MAX_SKIPS;) {
        std::vector<std::vector<zub_persistence::Value>> rows;
        std::vector<zub_persistence::Value> from { zub_persistence::Value::integer(after) };
        auto read = c.query(fmt::format("SELECT rowid, * FROM damaged.\"{}\" WHERE rowid > ? ORDER BY rowid LIMIT {}", table, BATCH),
                            from, [&](const zub_persistence::Row& row) {
                                std::vector<zub_persistence::Value> values;
                                for (std::size_t i = 0; i < row.len(); ++i)
                                    values.push_back(row.get(i));
                                rows.push_back(std::move(values));
                            });
        for (const auto& row : rows) {
            after = zub_persistence::as_int(row.front()).value_or(after);
            std::string marks;
            for (std::size_t i = 1; i < row.size(); ++i)
                marks += i == 1 ? "?" : ", ?";
            auto inserted = c.execute(fmt::format("INSERT OR IGNORE INTO main.\"{}\" VALUES ({})", table, marks),
                                      std::span(row).subspan(1));
            if (inserted.is_ok())
                kept += inserted.value() > 0 ? 1 : 0;
        }
        if (read.is_ok() && rows.size() < BATCH)
            break;
        if (read.is_error()) {
            // Past what could not be read, further each time.
            if (after > std::numeric_limits<std::int64_t>::max() - skip)
                break;
            after += skip;
            skip = skip > std::numeric_limits<std::int64_t>::max() / 2 ? skip : skip * 2;
            ++skips;
        }
    }
    return kept;
}

// A damaged library goes aside with its log, and a fresh one takes in what
// can be read of it. The copy read from is a scratch one, so that the set-aside
// files stay as they were found.
DbResult<ModelContainer> open_salvaging(const std::filesystem::path& file, const std::string& damage)
{
    const auto aside = aside_name(file);
    const auto scratch = with_suffix(file, ".salvage");
    if (!move_file(file, aside) || !move_file(with_suffix(file, "-wal"), with_suffix(aside, "-wal"))
        || !move_file(with_suffix(file, "-shm"), {}))
        return zub_persistence::db_err(zub_persistence::DbErrorKind::Driver,
                                       fmt::format("the damaged library could not be moved aside ({})", damage));
    std::error_code copied;
    move_file(scratch, {});
    move_file(with_suffix(scratch, "-wal"), {});
    std::filesystem::copy_file(aside, scratch, copied);
    if (!copied && std::filesystem::exists(with_suffix(aside, "-wal")))
        std::filesystem::copy_file(with_suffix(aside, "-wal"), with_suffix(scratch, "-wal"), copied);

    auto container = ZUB_TRY(open(configured(Sqlite::file(file.string()))));
    std::size_t pages = 0, bookmarks = 0;
    if (!copied) {
        auto c = container.conn();
        std::vector<zub_persistence::Value> path { zub_persistence::Value::text(scratch.string()) };
        if (c->execute("ATTACH DATABASE ? AS damaged", path).is_ok()) {
            pages = copy_readable(*c, "history");
            bookmarks = copy_readable(*c, "bookmarks");
            (void)c->execute("DETACH DATABASE damaged");
        }
    }
    for (const char* suffix : { "", "-wal", "-shm" })
        move_file(with_suffix(scratch, suffix), {});
    zub_base::log::write(zub_base::log::Level::Warn, TARGET,
        fmt::format("the library was damaged ({}); it is set aside as {}, and a new library keeps the {} pages and {} "
                    "bookmarks that could be read",
                    damage, aside.filename().string(), pages, bookmarks));
    return container;
}

// SQLite's words for a library file that can no longer be written: full,
// failing, read-only or damaged under us. A busy or locked file, or a job's
// own error, is none of these.
bool is_storage_failure(const DbError& error)
{
    if (error.kind != zub_persistence::DbErrorKind::Driver)
        return false;
    for (std::string_view words : { "disk I/O error", "database or disk is full", "attempt to write a readonly database",
                                    "database disk image is malformed", "file is not a database" })
        if (error.message.find(words) != std::string::npos)
            return true;
    return false;
}

// The library in memory for the rest of the session, with what can still be
// read of the file that failed, so that the session's visits are recorded
// instead of each one failing.
std::optional<ModelContainer> to_memory_after(ModelContainer& failed, const DbError& error, const std::filesystem::path& file)
{
    if (!is_storage_failure(error))
        return std::nullopt;
    auto memory = library_in_memory();
    if (memory.is_error()) {
        zub_base::log::write(zub_base::log::Level::Error, TARGET,
            fmt::format("the library could not be written ({}), nor kept in memory ({})", error.display(),
                        memory.error().display()));
        return std::nullopt;
    }
    (void)failed;
    std::size_t pages = 0, bookmarks = 0;
    {
        auto c = memory.value().conn();
        std::vector<zub_persistence::Value> path { zub_persistence::Value::text(file.string()) };
        if (c->execute("ATTACH DATABASE ? AS damaged", path).is_ok()) {
            pages = copy_readable(*c, "history");
            bookmarks = copy_readable(*c, "bookmarks");
            (void)c->execute("DETACH DATABASE damaged");
        }
    }
    zub_base::log::write(zub_base::log::Level::Error, TARGET,
        fmt::format("the library could not be written ({}); this session keeps it in memory from now on, with the {} "
                    "pages and {} bookmarks read from it",
                    error.display(), pages, bookmarks));
    return std::move(memory).value();
}

// The container over `driver`: with the search tables made whole at once, or
// with `checked` telling whether they are known to be whole (the upkeep
// checks them otherwise).
DbResult<ModelContainer> open_library_container(Sqlite driver, std::optional<detail::Checked> checked)
{
    auto schema = zub_persistence::Schema()
                      .with<HistoryPage>(zub_persistence::model_store<HistoryPage>())
                      .with<Bookmark>(zub_persistence::model_store<Bookmark>());
    auto container = ZUB_TRY(ModelContainer::open_with(std::move(driver), std::move(schema), detail::library_migrations()));
    if (checked)
        ZUB_TRY(detail::prepare_search(container, *checked));
    else
        ZUB_TRY(detail::ensure_search(container));
    {
        auto loan = container.conn();
        ZUB_TRY(loan->execute_batch(PAGE_CACHE));
    }
    container.set_cache_limit(CACHE_LIMIT);
    return container;
}

// What the last session left of the library.
enum class Left : std::uint8_t {
    // No library yet.
    Fresh,
    // Closed cleanly, and the file is as it was then.
    Clean,
    // Closed cleanly, and another program wrote the file since.
    Touched,
    // Not closed cleanly, or by a build that did not say.
    Unclean,
    // Found damaged, and still in use: it is set aside before anything else.
    Damaged,
};

// Beside the library: "open" while a session has it, "closed" and the
// file's fingerprint once it closed cleanly.
std::filesystem::path state_of(const std::filesystem::path& file) { return with_suffix(file, ".state"); }

// The file's and its log's sizes and times; an empty log counts as none.
std::string fingerprint(const std::filesystem::path& file)
{
    std::string out;
    for (const char* suffix : { "", "-wal" }) {
        struct stat st { };
        if (::stat(with_suffix(file, suffix).c_str(), &st) != 0 || (st.st_size == 0 && *suffix))
            out += " -";
        else
            out += fmt::format(" {}:{}.{:09}", st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    }
    return out;
}

Left left_by_last_session(const std::filesystem::path& file)
{
    struct stat db { };
    struct stat wal { };
    const bool no_log = ::stat(with_suffix(file, "-wal").c_str(), &wal) != 0 || wal.st_size == 0;
    if (::stat(file.c_str(), &db) == 0 && db.st_size == 0 && no_log)
        return Left::Fresh;
    auto state = zub_base::read_file(state_of(file));
    if (state.is_ok() && state.value() && state.value()->starts_with("damaged"))
        return Left::Damaged;
    if (state.is_error() || !state.value() || !state.value()->starts_with("closed "))
        return Left::Unclean;
    return *state.value() == "closed" + fingerprint(file) + "\n" ? Left::Clean : Left::Touched;
}

// The files of the libraries opened on disk, by container, and whether
// each is still to be read through.
struct OnDiskFile {
    std::filesystem::path file;
    enum class Check : std::uint8_t { None, Pending, Running } check = Check::None;
};

struct OnDisk {
    std::mutex mutex;
    std::map<std::weak_ptr<zub_persistence::ContainerInner>, OnDiskFile, std::owner_less<>> files;
};

OnDisk& on_disk()
{
    static auto* d = new OnDisk; // leaked: the worker may outlive static destruction
    return *d;
}

void register_on_disk(const ModelContainer& c, const std::filesystem::path& file, bool to_check)
{
    auto& d = on_disk();
    std::lock_guard lock(d.mutex);
    std::erase_if(d.files, [](const auto& entry) { return entry.first.expired(); });
    d.files.insert_or_assign(c.weak(),
                             OnDiskFile { file, to_check ? OnDiskFile::Check::Pending : OnDiskFile::Check::None });
}

std::optional<std::filesystem::path> file_of(const ModelContainer& c)
{
    auto& d = on_disk();
    std::lock_guard lock(d.mutex);
    if (auto it = d.files.find(c.weak()); it != d.files.end())
        return it->second.file;
    return std::nullopt;
}

// The file still to be read through, once.
std::optional<std::filesystem::path> take_check(const ModelContainer& c)
{
    auto& d = on_disk();
    std::lock_guard lock(d.mutex);
    if (auto it = d.files.find(c.weak()); it != d.files.end() && it->second.check == OnDiskFile::Check::Pending) {
        it->second.check = OnDiskFile::Check::Running;
        return it->second.file;
    }
    return std::nullopt;
}

void checked(const std::filesystem::path& file)
{
    auto& d = on_disk();
    std::lock_guard lock(d.mutex);
    for (auto& entry : d.files)
        if (entry.second.file == file)
            entry.second.check = OnDiskFile::Check::None;
}

// Whether the file is still to be read through, or being read.
bool check_left(const ModelContainer& c)
{
    auto& d = on_disk();
    std::lock_guard lock(d.mutex);
    auto it = d.files.find(c.weak());
    return it != d.files.end() && it->second.check != OnDiskFile::Check::None;
}

void write_state(const std::filesystem::path& file, std::string_view text)
{
    auto written = zub_base::write_file_atomically(state_of(file), text, zub_base::FileMode::Private);
    if (written.is_error())
        zub_base::log::write(
            zub_base::log::Level::Warn, TARGET,
            fmt::format("{} could not be written ({})", state_of(file).filename().string(), written.error().message()));
}

DbResult<ModelContainer> open_on_disk(const std::filesystem::path& dir)
{
    ZUB_TRY(detail::create_data_dir(dir));
    const auto file = dir / "library.db";
    // SQLite makes its files readable by everyone and gives the
    // WAL the database's mode: the database is made first, private.
    if (int made = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600); made >= 0)
        ::close(made);
    const Left left = left_by_last_session(file);
    auto opened = [&]() -> DbResult<ModelContainer> {
        // Damage found in use is set aside now; what an unclean exit may
        // have left is looked for with the library in use (keep_up).
        if (left == Left::Damaged)
            if (auto damage = damage_of(file))
                return open_salvaging(file, *damage);
        const auto checked
            = left == Left::Fresh || left == Left::Clean ? detail::Checked::Whole : detail::Checked::Unknown;
        auto quick = open_library_container(configured(Sqlite::file(file.string())), checked);
        if (quick.is_error() && is_damage(quick.error()))
            return open_salvaging(file, quick.error().message);
        return quick;
    }();
    // A salvaged library is made anew; what an older run left open is closed too.
    for (const char* suffix : { "", "-wal", "-shm" })
        zub_base::make_private(dir / ("library.db" + std::string(suffix)));
    if (opened.is_ok()) {
        write_state(file, "open\n");
        register_on_disk(opened.value(), file, left == Left::Unclean);
    }
    return opened;
}

// The damaged library in `current` set aside, and what could be read of it
// opened in its place. Its connection is closed first: closing it later would
// write into the set-aside copy and remove the new library's log. None when
// something else still holds it, or the new library cannot be opened.
std::optional<ModelContainer> salvage_in_place(ModelContainer& current, const std::filesystem::path& file,
                                               const std::string& damage)
{
    current.worker_dispose_caches();
    if (current.weak().use_count() > 1)
        return std::nullopt;
    auto empty = library_in_memory();
    if (empty.is_error())
        return std::nullopt;
    current = std::move(empty).value();
    auto salvaged = open_salvaging(file, damage);
    for (const char* suffix : { "", "-wal", "-shm" })
        zub_base::make_private(with_suffix(file, suffix));
    if (salvaged.is_error()) {
        log_open_failure(salvaged.error());
        return std::nullopt;
    }
    write_state(file, "open\n");
    register_on_disk(salvaged.value(), file, false);
    return std::move(salvaged).value();
}

// A write that met damage sets the library aside as an open would; a file
// that can no longer be written moves the session to memory.
std::optional<ModelContainer> after_failed_write(ModelContainer& failed, const DbError& error,
                                                 const std::filesystem::path& file)
{
    if (is_damage(error) && file_of(failed) == file) {
        if (auto salvaged = salvage_in_place(failed, file, error.message))
            return salvaged;
        // Set aside on the next open, before anything else.
        write_state(file, "damaged\n");
    }
    return to_memory_after(failed, error, file);
}

} // namespace

DbResult<ModelContainer> open(Sqlite driver) { return open_library_container(std::move(driver), std::nullopt); }

namespace detail {

bool memory_mode_requested()
{
    auto value = zub_base::env::get_unicode("VELTO_MEMORY_LIBRARY");
    return value && *value == "1";
}

DbStatus create_data_dir(const std::filesystem::path& dir)
{
    // Each missing component is made private: history is nobody else's business.
    std::filesystem::path partial;
    for (const auto& part : dir) {
        partial /= part;
        if (part.empty() || part == partial.root_path())
            continue;
        if (::mkdir(partial.c_str(), 0700) == 0)
            continue;
        int err = errno;
        struct stat st {};
        if (err == EEXIST && ::stat(partial.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        return zub_persistence::db_err(zub_persistence::DbErrorKind::Driver,
                                       fmt::format("creating {}: {}", dir.string(), std::strerror(err)));
    }
    return {};
}

zub_persistence::DatabaseWorker open_library(bool memory_mode, const std::optional<std::filesystem::path>& data_dir,
                                             std::function<void(bool)> opened_with_work)
{
    if (!memory_mode && data_dir) {
        // The worker starts at once over a placeholder, and its first job
        // opens the file (or, failing that, a library in memory) in its
        // place: nobody waits for the file, and the jobs sent meanwhile wait
        // in the queue, in order.
        auto started = open_placeholder();
        if (started.is_error())
            no_library(started.error());
        auto w = std::move(started).value();
        (void)w.submit<bool>(
            zub_persistence::OnDrop::Run,
            [dir = *data_dir,
             tell = std::move(opened_with_work)](zub_persistence::worker::Session& s) -> DbResult<bool> {
                auto opened = open_on_disk(dir);
                // Another program holding the file: wait for it a while rather than
                // forget this session's visits in memory.
                for (std::uint32_t attempt = 0;
                     opened.is_error() && is_locked(opened.error()) && attempt < LOCKED_OPEN_ATTEMPTS; ++attempt) {
                    if (attempt == 0)
                        zub_base::log::write(zub_base::log::Level::Warn, TARGET,
                                             "library.db is locked by another program; waiting for it");
                    std::this_thread::sleep_for(std::chrono::milliseconds(LOCK_RETRY_MS));
                    opened = open_on_disk(dir);
                }
                if (opened.is_error()) {
                    log_open_failure(opened.error());
                    auto memory = library_in_memory();
                    if (memory.is_error())
                        no_library(memory.error());
                    s.container.worker_dispose_caches();
                    s.container = std::move(memory).value();
                    if (tell)
                        tell(false);
                    return false;
                }
                s.container.worker_dispose_caches();
                s.container = std::move(opened).value();
                if (tell)
                    tell(check_left(s.container) || upkeep_pending(s.container));
                s.replace_after_failed_write
                    = [file = dir / "library.db"](ModelContainer& failed, const DbError& error) {
                          return after_failed_write(failed, error, file);
                      };
                return true;
            });
        return w;
    }
    if (opened_with_work)
        opened_with_work(false);
    auto first = open_in_memory();
    if (first.is_ok())
        return std::move(first).value();
    if (!memory_mode)
        no_library(first.error());
    log_open_failure(first.error());
    auto second = open_in_memory();
    if (second.is_error())
        no_library(second.error());
    return std::move(second).value();
}

void keep_up(const zub_persistence::DatabaseWorker& w)
{
    using zub_persistence::OnDrop;
    using zub_persistence::worker::Session;
    // After a session that did not close cleanly the whole file is read
    // through, on a connection of this thread's own: the library serves its
    // jobs meanwhile.
    auto to_check
        = w.submit<std::optional<std::filesystem::path>>(
               OnDrop::Run,
               [](Session& s) -> DbResult<std::optional<std::filesystem::path>> { return take_check(s.container); })
              .wait();
    std::optional<std::string> damage;
    std::filesystem::path file;
    if (to_check.is_ok() && to_check.value()) {
        file = *to_check.value();
        damage = damage_of(file);
        checked(file);
    }
    if (damage)
        (void)
            w.submit<bool>(OnDrop::Run, [file, damage = *damage](Session& s) -> DbResult<bool> {
                 if (file_of(s.container) != file)
                     return false;
                 auto salvaged = salvage_in_place(s.container, file, damage);
                 if (!salvaged) {
                     write_state(file, "damaged\n");
                     return false;
                 }
                 // The undo history belongs to the library set aside.
                 s.undo.reset();
                 s.container.worker_dispose_caches();
                 s.container = std::move(*salvaged);
                 return true;
             }).wait();
    // The upkeep's counts read the whole library: they are made on a reader
    // of this thread's own, so that the worker stays free for the session's
    // jobs and the counts go at this thread's pace. Without a reader the
    // worker counts.
    auto on_disk_file
        = w.submit<std::optional<std::filesystem::path>>(
               OnDrop::Run,
               [](Session& s) -> DbResult<std::optional<std::filesystem::path>> { return file_of(s.container); })
              .wait();
    std::unique_ptr<zub_persistence::SqliteConnection> reader;
    if (on_disk_file.is_ok() && on_disk_file.value()) {
        auto opened = Sqlite::file(on_disk_file.value()->string()).busy_timeout(BUSY_TIMEOUT_MS).open();
        if (opened.is_ok() && opened.value()->execute_batch("PRAGMA query_only = ON").is_ok())
            reader = std::move(opened).value();
    }
    for (;;) {
        auto question = w.submit<UpkeepQuestion>(OnDrop::Run, [](Session& s) -> DbResult<UpkeepQuestion> {
                             return upkeep_question(s.container);
                         }).wait();
        std::optional<bool> agreed;
        if (question.is_ok() && question.value() != UpkeepQuestion::None && reader)
            if (auto answer = answer_upkeep_question(*reader, question.value()); answer.is_ok())
                agreed = answer.value();
        auto step = w.submit<bool>(OnDrop::Run, [agreed, question](Session& s) -> DbResult<bool> {
                         // The answer is for the question asked; a library put in its place meanwhile counts for
                         // itself.
                         const bool same = question.is_ok() && upkeep_question(s.container) == question.value();
                         return upkeep_step(s.container, same ? agreed : std::nullopt);
                     }).wait();
        if (step.is_error()) {
            zub_base::log::write(zub_base::log::Level::Warn, TARGET,
                                 fmt::format("the library's search tables could not be brought up to date ({})",
                                             step.error().display()));
            return;
        }
        if (step.value())
            return;
    }
}

zub_persistence::WorkerRequest<bool> close_cleanly(const zub_persistence::DatabaseWorker& w)
{
    return w.submit<bool>(zub_persistence::OnDrop::Run, [](zub_persistence::worker::Session& s) -> DbResult<bool> {
        auto file = file_of(s.container);
        // A check or an upkeep cut short is made again next time.
        if (!file || check_left(s.container) || upkeep_pending(s.container))
            return false;
        // Damage found in use is still to be set aside next time.
        if (auto state = zub_base::read_file(state_of(*file));
            state.is_ok() && state.value() && state.value()->starts_with("damaged"))
            return false;
        // The log is emptied into the file first, so that closing the
        // connection later changes neither.
        {
            auto loan = s.container.conn();
            ZUB_TRY(loan->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        write_state(*file, "closed" + fingerprint(*file) + "\n");
        return true;
    });
}

} // namespace detail

bool is_locked(const DbError& error)
{
    return error.kind == zub_persistence::DbErrorKind::Driver
           && (error.message.find("database is locked") != std::string::npos || error.message.find("database table is locked") != std::string::npos);
}

namespace {

// Opened once the start has settled; the upkeep waits for it.
struct StartGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

StartGate& start_gate()
{
    static auto* g = new StartGate; // leaked, as the worker is
    return *g;
}

constexpr auto UPKEEP_LATEST_START = std::chrono::milliseconds(start::LATEST_MS);
// A page is on screen a few frames after its load ends, later on a loaded machine.
constexpr auto UPKEEP_AFTER_SETTLED = std::chrono::seconds(1);

} // namespace

void start_settled()
{
    auto& g = start_gate();
    {
        std::lock_guard lock(g.mutex);
        if (std::exchange(g.open, true))
            return;
    }
    g.opened.notify_all();
}

namespace {

std::atomic<bool> STARTED { false };

} // namespace

bool detail::worker_started() { return STARTED.load(); }

namespace {

std::atomic<std::uint32_t> WAITING { 0 };

} // namespace

detail::Waiting::Waiting() { WAITING.fetch_add(1, std::memory_order_relaxed); }

void detail::Waiting::begun()
{
    if (std::exchange(m_counted, false))
        WAITING.fetch_sub(1, std::memory_order_relaxed);
}

bool detail::jobs_waiting() { return WAITING.load(std::memory_order_relaxed) > 0; }

const zub_persistence::DatabaseWorker& worker()
{
    // Initialised once; callers that arrive meanwhile wait for it. Leaked, so
    // that no static destructor races the threads that still submit jobs.
    static const zub_persistence::DatabaseWorker* slot = [] {
        STARTED = true;
        // What the open leaves for later is done a batch at a time between
        // the jobs, on a thread that sends none when there is nothing.
        auto work = std::make_shared<std::promise<bool>>();
        auto told = work->get_future();
        auto* w = new zub_persistence::DatabaseWorker(
            detail::open_library(detail::memory_mode_requested(), zub_process::storage::data_dir(),
                                 [work](bool left) { work->set_value(left); }));
        std::thread([w, told = std::move(told)]() mutable {
            // An open dropped unrun (the process ending first) left nothing to do.
            bool left = false;
            try {
                left = told.get();
            } catch (const std::future_error&) {
            }
            // At the lowest priority: its reads and the pace of its batches
            // give way to the window and the first page coming up. Should
            // lowering fail, the upkeep runs as it would have.
            static_cast<void>(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19));
            if (!left)
                return;
            // Not before the start has settled: reading a large library
            // through competes with the first page for the cores.
            {
                auto& g = start_gate();
                std::unique_lock lock(g.mutex);
                if (g.opened.wait_for(lock, UPKEEP_LATEST_START, [&] { return g.open; })) {
                    lock.unlock();
                    std::this_thread::sleep_for(UPKEEP_AFTER_SETTLED);
                }
            }
            detail::keep_up(*w);
        }).detach();
        return w;
    }();
    return *slot;
}

} // namespace zubapp::store
