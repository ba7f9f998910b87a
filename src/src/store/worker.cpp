#include <zubapp/store.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <sys/stat.h>

#include <fmt/core.h>

#include <zub_base/env.hpp>
#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>
#include <zub_persistence/model_binding.hpp>
#include <zub_process/storage.hpp>

#include "store/open.hpp"
#include "store/search.hpp"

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

DbResult<zub_persistence::DatabaseWorker> open_in_memory()
{
    return zub_persistence::DatabaseWorker::open([]() -> DbResult<ModelContainer> {
        return open(configured(Sqlite::in_memory()));
    }).wait();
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

} // namespace

DbResult<ModelContainer> open(Sqlite driver)
{
    auto schema = zub_persistence::Schema()
                      .with<HistoryPage>(zub_persistence::model_store<HistoryPage>())
                      .with<Bookmark>(zub_persistence::model_store<Bookmark>());
    auto container = ZUB_TRY(ModelContainer::open_with(std::move(driver), std::move(schema), detail::library_migrations()));
    ZUB_TRY(detail::ensure_search(container));
    {
        auto loan = container.conn();
        ZUB_TRY(loan->execute_batch(PAGE_CACHE));
    }
    container.set_cache_limit(CACHE_LIMIT);
    return container;
}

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

zub_persistence::DatabaseWorker open_library(bool memory_mode, const std::optional<std::filesystem::path>& data_dir)
{
    if (!memory_mode && data_dir) {
        std::filesystem::path dir = *data_dir;
        auto open_file = [dir] {
            return zub_persistence::DatabaseWorker::open([dir]() -> DbResult<ModelContainer> {
                ZUB_TRY(create_data_dir(dir));
                return open(configured(Sqlite::file((dir / "library.db").string())));
            }).wait();
        };
        auto on_disk = open_file();
        // Another program holding the file: wait for it a while rather than
        // forget this session's visits in memory.
        for (std::uint32_t attempt = 0; on_disk.is_error() && is_locked(on_disk.error()) && attempt < LOCKED_OPEN_ATTEMPTS; ++attempt) {
            if (attempt == 0)
                zub_base::log::write(zub_base::log::Level::Warn, TARGET, "library.db is locked by another program; waiting for it");
            std::this_thread::sleep_for(std::chrono::milliseconds(LOCK_RETRY_MS));
            on_disk = open_file();
        }
        if (on_disk.is_ok())
            return std::move(on_disk).value();
        log_open_failure(on_disk.error());
        auto fallback = open_in_memory();
        if (fallback.is_error())
            no_library(fallback.error());
        return std::move(fallback).value();
    }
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

} // namespace detail

bool is_locked(const DbError& error)
{
    return error.kind == zub_persistence::DbErrorKind::Driver
           && (error.message.find("database is locked") != std::string::npos || error.message.find("database table is locked") != std::string::npos);
}

const zub_persistence::DatabaseWorker& worker()
{
    // Initialised once; callers that arrive meanwhile wait for it. Leaked, so
    // that no static destructor races the threads that still submit jobs.
    static const zub_persistence::DatabaseWorker* slot = new zub_persistence::DatabaseWorker(
        detail::open_library(detail::memory_mode_requested(), zub_process::storage::data_dir()));
    return *slot;
}

} // namespace zubapp::store
