// Saving 100,000 rows through the container beside the same work done with
// plain prepared statements in one transaction, on the same table with the
// same pragmas: in batches with the rows read back, and as one save of new
// rows without reading back. The *_first benchmarks time a single save and
// run before the others: run each in a fresh process
// (--benchmark_filter=^container_save_first/, then ^plain_sqlite_insert_first/,
// alternately) for the first save of a process.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stdlib.h>

#include <sqlite3.h>

#include "../tests/support/records.hpp"
#include "../tests/support/stand_ins.hpp"

#include <zub_base/testing/temp_dir.hpp>
#include <zub_persistence/container.hpp>
#include <zub_persistence/statement.hpp>

using namespace zub_persistence;
using namespace test_support;

namespace {

constexpr std::uint64_t ROWS = 100000;
constexpr std::uint64_t BATCH = 10000;

Track page(std::uint64_t id) { return library_track(id); }

struct TempFile {
    zub_base::testing::TempDir dir { "zub-bench" };
    std::string path() const { return (dir.path() / "bench.db").string(); }
};

void container_save_and_read(benchmark::State& state)
{
    auto hub = std::make_shared<TestHub>();
    hub->record = false;
    set_thread_change_hub(hub);
    for (auto _ : state) {
        state.PauseTiming();
        TempFile file;
        auto c = ModelContainer::open_with(Sqlite::file(file.path()), Schema().with<Track>(test_store<Track>()),
                                           MigrationPlan {})
                     .value();
        c.set_cache_limit(ROWS);
        state.ResumeTiming();

        for (std::uint64_t id = 1; id <= ROWS; ++id) {
            c.insert(page(id));
            if (id % BATCH == 0 && c.save().is_error())
                state.SkipWithError("save failed");
        }
        auto store = c.cache<Track>();
        store->dispose_contents();
        std::vector<std::uint64_t> keys;
        keys.reserve(ROWS);
        for (std::uint64_t id = 1; id <= ROWS; ++id)
            keys.push_back(id);
        if (c.fault_into(store->number(), keys).is_error() || store->len() != ROWS)
            state.SkipWithError("read back failed");
        benchmark::DoNotOptimize(store->len());
    }
    set_thread_change_hub(nullptr);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ROWS));
}

sqlite3* open_plain(const TempFile& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.path().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE tracks (id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, title TEXT NOT NULL, plays "
                 "INTEGER NOT NULL, skips INTEGER NOT NULL,"
                 " last_played INTEGER NOT NULL, first_played INTEGER NOT NULL) STRICT; CREATE INDEX h_last ON "
                 "tracks(last_played);",
                 nullptr, nullptr, nullptr);
    return db;
}

bool plain_insert(sqlite3* db)
{
    auto prepared = zub_persistence::PreparedStatement::prepare(db, "INSERT INTO tracks VALUES (?, ?, ?, ?, ?, ?, ?)");
    if (prepared.is_error())
        return false;
    sqlite3_stmt* insert = prepared->get();
    bool ok = true;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (std::uint64_t id = 1; id <= ROWS; ++id) {
        Track p = page(id);
        sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(p.id));
        sqlite3_bind_text(insert, 2, p.path.c_str(), static_cast<int>(p.path.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, p.title.c_str(), static_cast<int>(p.title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 4, p.plays);
        sqlite3_bind_int64(insert, 5, p.skips);
        sqlite3_bind_int64(insert, 6, p.last_played);
        sqlite3_bind_int64(insert, 7, p.first_played);
        ok = sqlite3_step(insert) == SQLITE_DONE && ok;
        sqlite3_reset(insert);
    }
    return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
}

void plain_sqlite_floor(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TempFile file;
        sqlite3* db = open_plain(file);
        state.ResumeTiming();

        if (!plain_insert(db))
            state.SkipWithError("insert failed");

        std::vector<Track> read;
        read.reserve(ROWS);
        {
            auto prepared = zub_persistence::PreparedStatement::prepare(
                db, "SELECT id, path, title, plays, skips, last_played, first_played FROM tracks");
            sqlite3_stmt* select = prepared.is_ok() ? prepared->get() : nullptr;
            while (select && sqlite3_step(select) == SQLITE_ROW) {
                Track p;
                p.id = static_cast<std::uint64_t>(sqlite3_column_int64(select, 0));
                p.path = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
                p.title = reinterpret_cast<const char*>(sqlite3_column_text(select, 2));
                p.plays = sqlite3_column_int64(select, 3);
                p.skips = sqlite3_column_int64(select, 4);
                p.last_played = sqlite3_column_int64(select, 5);
                p.first_played = sqlite3_column_int64(select, 6);
                read.push_back(std::move(p));
            }
        }
        if (read.size() != ROWS)
            state.SkipWithError("read back failed");
        benchmark::DoNotOptimize(read.data());
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ROWS));
}

// One save of 100,000 new rows: the inserts and the save that writes them.
void container_save(benchmark::State& state)
{
    double save_ms = 0;
    auto hub = std::make_shared<TestHub>();
    hub->record = false;
    set_thread_change_hub(hub);
    for (auto _ : state) {
        state.PauseTiming();
        {
            TempFile file;
            auto c = ModelContainer::open_with(Sqlite::file(file.path()), Schema().with<Track>(test_store<Track>()),
                                               MigrationPlan {})
                         .value();
            c.set_cache_limit(ROWS);
            state.ResumeTiming();

            for (std::uint64_t id = 1; id <= ROWS; ++id)
                c.insert(page(id));
            auto start = std::chrono::steady_clock::now();
            if (c.save().is_error())
                state.SkipWithError("save failed");
            save_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    // The save alone, without the inserts that noted the rows.
    state.counters["save_ms"] = save_ms / static_cast<double>(state.iterations());
    set_thread_change_hub(nullptr);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ROWS));
}

void plain_sqlite_insert(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        {
            TempFile file;
            sqlite3* db = open_plain(file);
            state.ResumeTiming();
            if (!plain_insert(db))
                state.SkipWithError("insert failed");
            state.PauseTiming();
            sqlite3_close(db);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ROWS));
}

} // namespace

// The single saves first: in a process that runs one of them with others, its save is still the first.
BENCHMARK(plain_sqlite_insert)->Name("plain_sqlite_insert_first")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(container_save)->Name("container_save_first")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(plain_sqlite_floor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(container_save_and_read)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(plain_sqlite_insert)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(container_save)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
