#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <mutex>

#include <sqlite3.h>

#include <zub_persistence/sqlite.hpp>
#include <zub_persistence/worker.hpp>

#include "support/container_fixture.hpp"

using namespace zub_persistence;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

// Opens a worker over an in-memory library (or a file), with a test hub on the worker thread.
DatabaseWorker open_worker(std::optional<std::string> file = std::nullopt, WorkerOptions options = {})
{
    auto r = DatabaseWorker::open_with(options, [file]() -> DbResult<ModelContainer> {
                 set_thread_change_hub(std::make_shared<TestHub>());
                 return ModelContainer::open_with(
                     file ? Sqlite::file(*file) : Sqlite::in_memory(),
                     Schema().with<Track>(test_store<Track>()).with<Cue>(test_store<Cue>()), MigrationPlan {});
             }).wait();
    EXPECT_TRUE(r.is_ok()) << (r.is_error() ? r.error().display() : "");
    return std::move(r).value();
}

Track page(std::uint64_t id) { return ContainerFixture::page(id); }

std::int64_t count_rows(const DatabaseWorker& w)
{
    return w.read<std::int64_t>([](ModelContainer& c) -> DbResult<std::int64_t> {
                auto loan = c.conn();
                return scalar(*loan, "SELECT count(*) FROM tracks").int_unchecked();
            })
        .wait()
        .value();
}

// Holds the worker inside a job until released.
struct Gate {
    std::latch entered { 1 };
    std::latch release { 1 };
};

WorkerRequest<int> hold(const DatabaseWorker& w, std::shared_ptr<Gate> gate)
{
    return w.submit<int>(OnDrop::Run, [gate](worker::Session&) -> DbResult<int> {
        gate->entered.count_down();
        gate->release.wait();
        return 0;
    });
}

struct CountingObservation final : worker::Observation {
    std::shared_ptr<std::atomic<int>> calls;
    DbResult<bool> answer = true;
    CountingObservation(std::shared_ptr<std::atomic<int>> c, DbResult<bool> a) : calls(std::move(c)), answer(std::move(a)) {}
    DbResult<bool> observe(ModelContainer&, std::uint64_t) override
    {
        ++*calls;
        return answer;
    }
};

// Counts publications and lets the test thread wait until one has happened,
// since a job's result is delivered before its cycle publishes.
struct Publications {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    void note()
    {
        {
            std::lock_guard lock(mutex);
            ++count;
            changed.notify_all();
        }
    }
    // The time-out is only a safety net against a hang.
    bool wait_for(int n)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 60s, [&] { return count >= n; });
    }
};

struct WitnessObservation final : worker::Observation {
    std::shared_ptr<Publications> seen;
    explicit WitnessObservation(std::shared_ptr<Publications> s) : seen(std::move(s)) {}
    DbResult<bool> observe(ModelContainer&, std::uint64_t) override
    {
        seen->note();
        return true;
    }
};

} // namespace

TEST(Worker, OpenFailures)
{
    WorkerOptions zero;
    zero.capacity = 0;
    auto z = DatabaseWorker::open_with(zero, []() -> DbResult<ModelContainer> { return db_err(DbErrorKind::Driver, "unused"); }).wait();
    ASSERT_TRUE(z.is_error());
    EXPECT_EQ(z.error().display(), "Busy: worker capacity must be positive");

    auto e = DatabaseWorker::open([]() -> DbResult<ModelContainer> { return db_err(DbErrorKind::Schema, "no"); }).wait();
    ASSERT_TRUE(e.is_error());
    EXPECT_EQ(e.error().display(), "Schema: no");

    auto p = DatabaseWorker::open([]() -> DbResult<ModelContainer> { zub_base::panic("boom"); }).wait();
    ASSERT_TRUE(p.is_error());
    EXPECT_EQ(p.error().display(), "Panicked: database worker failed during open");
}

TEST(Worker, WritesCommitAndReadsSeeThem)
{
    auto w = open_worker();
    auto wrote = w.write<bool>([](ModelContainer& c) -> DbResult<bool> {
        c.insert(page(1));
        c.insert(page(2));
        return true;
    }).wait();
    ASSERT_TRUE(wrote.is_ok()) << wrote.error().display();
    EXPECT_EQ(count_rows(w), 2);
    ASSERT_TRUE(w.close_blocking().is_ok());
    auto after = w.read<int>([](ModelContainer&) -> DbResult<int> { return 1; }).wait();
    ASSERT_TRUE(after.is_error());
    EXPECT_EQ(after.error().display(), "Closed: database worker is closed");
}

TEST(Worker, AFailedWriteLeavesNothingBehind)
{
    auto w = open_worker();
    ASSERT_TRUE(w.write<bool>([](ModelContainer& c) -> DbResult<bool> {
        c.insert(page(1));
        return true;
    }).wait().is_ok());
    auto failed = w.write<bool>([](ModelContainer& c) -> DbResult<bool> {
        c.insert(page(2));
        c.insert(page(3));
        test_store_of(c.cache<Track>()).edit(1, "title", [](Track& p) { p.title = "changed"; });
        return db_err(DbErrorKind::Deny, "changed my mind");
    }).wait();
    ASSERT_TRUE(failed.is_error());
    EXPECT_EQ(failed.error().display(), "Deny: changed my mind");
    auto state = w.read<std::string>([](ModelContainer& c) -> DbResult<std::string> {
                      auto store = c.cache<Track>();
                      auto loan = c.conn();
                      auto n = scalar(*loan, "SELECT count(*) FROM tracks").int_unchecked();
                      return std::to_string(n) + " " + store->get(1)->title + " " + std::to_string(store->len());
                  }).wait();
    EXPECT_EQ(state.value(), "1 t 1") << "file and memory are as before the job";
}

TEST(Worker, AWriteWhoseTransactionSqliteEndedFailsWithItsOwnErrorAndTheWorkerGoesOn)
{
    auto w = open_worker();
    auto insert = [](std::uint64_t id) {
        return [id](ModelContainer& c) -> DbResult<bool> {
            c.insert(page(id));
            return true;
        };
    };
    // As on a full disk: SQLite rolls the transaction back by itself, so the
    // worker's own ROLLBACK finds none.
    auto conflict = [](ModelContainer& c) -> DbResult<bool> {
        auto loan = c.conn();
        ZUB_TRY(
            loan->execute("INSERT OR ROLLBACK INTO visited (id, url, title, visits, typed, last_visit, first_visit) "
                          "VALUES (1, 'u', 't', 1, 0, 0, 0)"));
        return true;
    };
    ASSERT_TRUE(w.write<bool>(insert(1)).wait().is_ok());
    auto failed = w.write<bool>(conflict).wait();
    ASSERT_TRUE(failed.is_error());
    EXPECT_EQ(failed.error().kind, DbErrorKind::Driver) << failed.error().display();
    auto next = w.write<bool>(insert(2)).wait();
    EXPECT_TRUE(next.is_ok()) << next.error().display();
    EXPECT_EQ(count_rows(w), 2);
}

TEST(Worker, AReadThatMutatesFailsAndIsUndone)
{
    auto w = open_worker();
    auto r = w.read<bool>([](ModelContainer& c) -> DbResult<bool> {
        c.insert(page(9));
        return true;
    }).wait();
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().display(), "Driver: a worker read attempted to mutate model state");
    EXPECT_EQ(count_rows(w), 0);
    auto resident = w.read<std::size_t>([](ModelContainer& c) -> DbResult<std::size_t> {
                         return c.cache<Track>()->len();
                     }).wait();
    EXPECT_EQ(resident.value(), 0u);

    auto sql = w.read<bool>([](ModelContainer& c) -> DbResult<bool> {
        auto loan = c.conn();
        auto e = loan->execute("INSERT INTO tracks VALUES (1, 'u', 't', 0, 0, 0, 0)");
        if (e.is_error())
            return zub_base::Err { e.release_error() };
        return true;
    }).wait();
    ASSERT_TRUE(sql.is_error()) << "query-only mode refuses writes";
    EXPECT_NE(sql.error().message.find("readonly"), std::string::npos) << sql.error().message;
    auto live = w.read<bool>([](ModelContainer& c) -> DbResult<bool> { return c.live(); }).wait();
    EXPECT_FALSE(live.value()) << "autosave is off inside a read";
    auto after = w.submit<bool>(OnDrop::Cancel, [](worker::Session& s) -> DbResult<bool> {
                      return s.container.live();
                  }).wait();
    EXPECT_TRUE(after.value()) << "and on again afterwards";
}

TEST(Worker, ReadsKeepTheirPreparedStatementsAndRefuseWritesEveryWay)
{
    auto w = open_worker();
    ASSERT_TRUE(w.write<bool>([](ModelContainer& c) -> DbResult<bool> {
                     c.insert(page(1));
                     return true;
                 })
                    .wait()
                    .is_ok());
    // How often SQLite has prepared the connection's cached statements again.
    auto reprepared = [](ModelContainer& c) {
        auto loan = c.conn();
        sqlite3* db = dynamic_cast<DriverConn&>(*loan).handle();
        int total = 0;
        for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
            total += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_REPREPARE, 0);
        return total;
    };
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        auto r = w.read<int>([&](ModelContainer& c) -> DbResult<int> {
                      std::int64_t n = 0;
                      ZUB_TRY(c.conn()->query("SELECT count(*) FROM tracks", {},
                                              [&](const Row& row) { n = row.get(0).int_unchecked(); }));
                      EXPECT_EQ(n, 1);
                      return reprepared(c);
                  }).wait();
        ASSERT_TRUE(r.is_ok()) << r.error().display();
        seen.push_back(r.value());
    }
    EXPECT_EQ(seen, std::vector<int>(seen.size(), seen.front()))
        << "a read leaves the statements prepared for the next";

    struct Case {
        const char* why;
        std::function<DbStatus(SqliteConnection&)> write;
    };
    const Case cases[] = {
        { "one statement",
          [](SqliteConnection& c) -> DbStatus {
              ZUB_TRY(c.execute("INSERT INTO tracks VALUES (7, 'u', 't', 0, 0, 0, 0)"));
              return {};
          } },
        { "a batch whose second statement writes",
          [](SqliteConnection& c) { return c.execute_batch("SELECT 1; DELETE FROM tracks; SELECT 2;"); } },
        { "a statement whose rows are named",
          [](SqliteConnection& c) {
              return c.query_named("DELETE FROM tracks RETURNING id", {}, [](auto&&, auto&&) {});
          } },
        { "a pragma that writes", [](SqliteConnection& c) { return c.execute_batch("PRAGMA user_version = 5"); } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        auto r = w.read<bool>([&](ModelContainer& c) -> DbResult<bool> {
                      ZUB_TRY(k.write(*c.conn()));
                      return true;
                  }).wait();
        ASSERT_TRUE(r.is_error());
        EXPECT_NE(r.error().message.find("readonly"), std::string::npos) << r.error().message;
        EXPECT_EQ(count_rows(w), 1) << "nothing was written";
    }
    auto version = w.read<std::int64_t>([](ModelContainer& c) -> DbResult<std::int64_t> {
                        std::int64_t v = -1;
                        ZUB_TRY(c.conn()->query("PRAGMA user_version", {},
                                                [&](const Row& row) { v = row.get(0).int_unchecked(); }));
                        return v;
                    }).wait();
    EXPECT_EQ(version.value(), 0);
    auto wrote = w.write<bool>([](ModelContainer& c) -> DbResult<bool> {
                      c.insert(page(2));
                      return true;
                  }).wait();
    EXPECT_TRUE(wrote.is_ok()) << "writes work again after the reads";
    EXPECT_EQ(count_rows(w), 2);
}

TEST(Worker, RefusalsArriveAsResults)
{
    auto w = open_worker();
    auto nested = w.submit<std::string>(OnDrop::Run, [&w](worker::Session&) -> DbResult<std::string> {
                       auto inner = w.read<int>([](ModelContainer&) -> DbResult<int> { return 1; });
                       auto r = zub_async::block_on(inner);
                       auto c = w.close_blocking();
                       return r.error().display() + " / " + c.error().display();
                   }).wait();
    EXPECT_EQ(nested.value(), "Driver: a database worker cannot submit work to its own queue / Driver: a database worker cannot wait for its own close");

    WorkerOptions small;
    small.capacity = 2;
    auto s = open_worker(std::nullopt, small);
    auto gate = std::make_shared<Gate>();
    auto held = hold(s, gate);
    gate->entered.wait();
    auto a = s.submit<int>(OnDrop::Run, [](worker::Session&) -> DbResult<int> { return 1; });
    auto b = s.submit<int>(OnDrop::Run, [](worker::Session&) -> DbResult<int> { return 2; });
    std::atomic<bool> ran { false };
    auto full = s.submit<int>(OnDrop::Run, [&ran](worker::Session&) -> DbResult<int> {
        ran = true;
        return 3;
    });
    auto refused = full.wait();
    ASSERT_TRUE(refused.is_error());
    EXPECT_EQ(refused.error().display(), "Busy: database worker queue is full");
    gate->release.count_down();
    EXPECT_EQ(a.wait().value(), 1);
    EXPECT_EQ(b.wait().value(), 2);
    EXPECT_FALSE(ran);
}

TEST(Worker, CancellableRequestsDroppedBeforeTheyRunNeverRun)
{
    auto w = open_worker();
    auto gate = std::make_shared<Gate>();
    auto held = hold(w, gate);
    gate->entered.wait();
    auto cancelled_ran = std::make_shared<std::atomic<bool>>(false);
    auto kept_ran = std::make_shared<std::atomic<bool>>(false);
    {
        auto dropped = w.submit<int>(OnDrop::Cancel, [cancelled_ran](worker::Session&) -> DbResult<int> {
            *cancelled_ran = true;
            return 1;
        });
        auto kept = w.submit<int>(OnDrop::Run, [kept_ran](worker::Session&) -> DbResult<int> {
            *kept_ran = true;
            return 1;
        });
    }
    gate->release.count_down();
    ASSERT_TRUE(w.close_blocking().is_ok());
    EXPECT_FALSE(*cancelled_ran);
    EXPECT_TRUE(*kept_ran);
}

TEST(Worker, APanickingJobStopsTheWorker)
{
    auto w = open_worker();
    auto gate = std::make_shared<Gate>();
    auto held = hold(w, gate);
    gate->entered.wait();
    auto boom = w.submit<int>(OnDrop::Run, [](worker::Session&) -> DbResult<int> { zub_base::panic("boom"); });
    auto behind = w.submit<int>(OnDrop::Run, [](worker::Session&) -> DbResult<int> { return 1; });
    gate->release.count_down();
    EXPECT_EQ(boom.wait().error().display(), "Panicked: database operation panicked");
    EXPECT_EQ(behind.wait().error().display(), "Closed: database worker is closed");
    EXPECT_EQ(w.read<int>([](ModelContainer&) -> DbResult<int> { return 1; }).wait().error().display(), "Panicked: database operation panicked");
    EXPECT_EQ(w.close_blocking().error().display(), "Panicked: database operation panicked");

    auto v = open_worker();
    auto busy = v.submit<int>(OnDrop::Run, [](worker::Session&) -> DbResult<int> {
                     return db_err(DbErrorKind::Busy, "only mine");
                 }).wait();
    EXPECT_EQ(busy.error().display(), "Busy: only mine");
    EXPECT_EQ(v.submit<int>(OnDrop::Run, [](worker::Session&) -> DbResult<int> { return 5; }).wait().value(), 5)
        << "other kinds do not stop the worker";
}

TEST(Worker, PublishesOncePerCycleOfAtMost32Jobs)
{
    auto w = open_worker();
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto gate = std::make_shared<Gate>();
    auto held = w.submit<int>(OnDrop::Run, [gate, calls](worker::Session& s) -> DbResult<int> {
        s.observations.push_back(std::make_unique<CountingObservation>(calls, true));
        gate->entered.count_down();
        gate->release.wait();
        return 0;
    });
    gate->entered.wait();
    std::vector<WorkerRequest<std::uint64_t>> jobs;
    for (int i = 0; i < 40; ++i)
        jobs.push_back(w.submit<std::uint64_t>(OnDrop::Run, [](worker::Session& s) -> DbResult<std::uint64_t> {
            s.changed = true;
            return s.generation;
        }));
    gate->release.count_down();
    for (auto& j : jobs)
        ASSERT_TRUE(j.wait().is_ok());
    ASSERT_TRUE(w.close_blocking().is_ok());
    // The held job's cycle published nothing (nothing changed); then 32 and 8 jobs: two publications.
    EXPECT_EQ(calls->load(), 2);
}

TEST(Worker, ObservationsThatFailOrDecline)
{
    auto w = open_worker();
    auto first = std::make_shared<std::atomic<int>>(0);
    auto second = std::make_shared<std::atomic<int>>(0);
    auto seen = std::make_shared<Publications>();
    // Observations run in order, so once the witness (added after `first`) has
    // seen publication n, `first` has had its chance in it too.
    ASSERT_TRUE(w.submit<int>(OnDrop::Run,
                              [first, seen](worker::Session& s) -> DbResult<int> {
                                  s.observations.push_back(std::make_unique<CountingObservation>(first, false));
                                  s.observations.push_back(std::make_unique<WitnessObservation>(seen));
                                  s.changed = true;
                                  return 0;
                              })
                    .wait()
                    .is_ok());
    ASSERT_TRUE(seen->wait_for(1));
    for (int n = 2; n <= 3; ++n) {
        // Submitted after the previous publication, so each job starts a cycle of its own.
        ASSERT_TRUE(w.submit<int>(OnDrop::Run,
                                  [](worker::Session& s) -> DbResult<int> {
                                      s.changed = true;
                                      return 0;
                                  })
                        .wait()
                        .is_ok());
        ASSERT_TRUE(seen->wait_for(n));
    }
    EXPECT_EQ(first->load(), 1) << "an observation that answers false is not called again";

    ASSERT_TRUE(w.submit<int>(OnDrop::Run,
                              [second](worker::Session& s) -> DbResult<int> {
                                  s.observations.push_back(std::make_unique<CountingObservation>(
                                      second, DbResult<bool>(zub_base::Err { DbError::driver("observer broke") })));
                                  s.changed = true;
                                  return 0;
                              })
                    .wait()
                    .is_ok());
    EXPECT_EQ(w.close_blocking().error().display(), "Driver: observer broke");
    EXPECT_EQ(second->load(), 1);
}

TEST(Worker, CloseRunsQueuedJobsThenSaves)
{
    TempDir dir;
    auto w = open_worker(file_in(dir, "lib.db"));
    auto gate = std::make_shared<Gate>();
    auto held = hold(w, gate);
    gate->entered.wait();
    auto order = std::make_shared<std::vector<int>>();
    std::vector<WorkerRequest<int>> jobs;
    for (int i = 0; i < 10; ++i)
        jobs.push_back(w.submit<int>(OnDrop::Run, [i, order](worker::Session& s) -> DbResult<int> {
            order->push_back(i);
            // Pending edits made outside a write job are saved when the worker closes.
            s.container.set_live(false);
            s.container.insert(page(static_cast<std::uint64_t>(i + 1)));
            return i;
        }));
    // The first poll of the close closes the queue; jobs already queued still run.
    static const zub_async::WakerVTable noop { [](std::uintptr_t d) { return d; }, [](std::uintptr_t) {}, [](std::uintptr_t) {}, [](std::uintptr_t) noexcept {} };
    zub_async::Waker waker(&noop, 0);
    zub_async::Context cx(waker);
    auto closing = w.close();
    EXPECT_TRUE(closing.poll(cx).is_pending());
    auto late = w.submit<int>(OnDrop::Run, [](worker::Session&) -> DbResult<int> { return 0; });
    gate->release.count_down();
    EXPECT_TRUE(closing.wait().is_ok());
    EXPECT_EQ(late.wait().error().display(), "Closed: database worker is closed");
    EXPECT_EQ(*order, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    auto conn = Sqlite::file(file_in(dir, "lib.db")).open().value();
    EXPECT_EQ(scalar(*conn, "SELECT count(*) FROM tracks"), Value::integer(10));
}

TEST(Worker, GenerationCountsWritesAndUndoNeedsAStack)
{
    auto w = open_worker();
    EXPECT_FALSE(w.undo(UndoStep::Undo).wait().value());
    EXPECT_EQ(w.undo_status().wait().value(), (std::pair<bool, bool>(false, false)));
    EXPECT_TRUE(w.enable_undo(10).wait().is_ok()) << "without a factory the model store's undo stack is installed";
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(w.write<bool>([](ModelContainer&) -> DbResult<bool> { return true; }).wait().is_ok());
    auto generation = w.submit<std::uint64_t>(OnDrop::Run, [](worker::Session& s) -> DbResult<std::uint64_t> {
                           return s.generation;
                       }).wait();
    EXPECT_EQ(generation.value(), 2u) << "an empty write still counts";
    auto cp = w.checkpoint().wait();
    ASSERT_TRUE(cp.is_ok());
    EXPECT_EQ(cp.value(), (Checkpoint { false, -1, -1 }));
}

namespace {
struct FakeUndo final : worker::UndoHistory {
    struct Mark final : Checkpoint {
        int depth;
        explicit Mark(int d) : depth(d) {}
    };
    std::vector<std::string>* log;
    int depth = 0;
    explicit FakeUndo(std::vector<std::string>* l) : log(l) {}
    std::unique_ptr<Checkpoint> checkpoint() override { return std::make_unique<Mark>(depth); }
    void restore_checkpoint(const Checkpoint& c) override
    {
        depth = static_cast<const Mark&>(c).depth;
        log->push_back("restore");
    }
    void begin_group(std::string_view title) override { log->push_back("group " + std::string(title)); }
    void end_group() override { ++depth; }
    bool undo() override { return depth > 0 ? (--depth, true) : false; }
    bool redo() override { return false; }
    bool can_undo() const override { return depth > 0; }
    bool can_redo() const override { return false; }
};
} // namespace

TEST(Worker, WritesFormOneUndoUnitTitledEdit)
{
    auto log = std::make_shared<std::vector<std::string>>();
    auto w = DatabaseWorker::open([log]() -> DbResult<ModelContainer> {
                 auto c = ModelContainer::open_with(Sqlite::in_memory(), Schema(), MigrationPlan {});
                 if (c.is_ok())
                     set_undo_factory(c.value(), [log](ModelContainer&, std::uint32_t) -> DbResult<std::unique_ptr<worker::UndoHistory>> {
                         return std::unique_ptr<worker::UndoHistory>(std::make_unique<FakeUndo>(log.get()));
                     });
                 return c;
             }).wait().value();
    ASSERT_TRUE(w.enable_undo(5).wait().is_ok());
    EXPECT_EQ(w.enable_undo(5).wait().error().display(), "Driver: worker undo already installed");
    ASSERT_TRUE(w.write<bool>([](ModelContainer&) -> DbResult<bool> { return true; }).wait().is_ok());
    EXPECT_EQ(w.undo_status().wait().value(), (std::pair<bool, bool>(true, false)));
    EXPECT_FALSE(w.write<bool>([](ModelContainer&) -> DbResult<bool> { return db_err(DbErrorKind::Deny, "no"); }).wait().is_ok());
    ASSERT_TRUE(w.undo(UndoStep::Undo).wait().value());
    EXPECT_EQ(w.undo_status().wait().value(), (std::pair<bool, bool>(false, false)));
    ASSERT_TRUE(w.close_blocking().is_ok());
    EXPECT_EQ(*log, (std::vector<std::string> { "group edit", "group edit", "restore" }));
}

TEST(Worker, ExternalChangesCountAsChanges)
{
    TempDir dir;
    auto w = open_worker(file_in(dir, "lib.db"));
    ASSERT_TRUE(w.write<bool>([](ModelContainer& c) -> DbResult<bool> {
        c.insert(page(1));
        return true;
    }).wait().is_ok());
    EXPECT_FALSE(w.check_external().wait().value());
    {
        auto other = Sqlite::file(file_in(dir, "lib.db")).open().value();
        exec_ok(*other, "INSERT INTO tracks VALUES (2, 'u2', 't', 0, 0, 0, 0)");
    }
    EXPECT_TRUE(w.check_external().wait().value());
    EXPECT_FALSE(w.check_external().wait().value());
}

TEST(Worker, TwoClosesShareTheEndResult)
{
    auto w = open_worker();
    auto gate = std::make_shared<Gate>();
    auto held = w.submit<int>(OnDrop::Run, [gate](worker::Session&) -> DbResult<int> {
        gate->entered.count_down();
        gate->release.wait();
        return db_err(DbErrorKind::Closed, "gone for good");
    });
    gate->entered.wait();
    auto first = w.close();
    auto second = w.close();
    static const zub_async::WakerVTable noop { [](std::uintptr_t d) { return d; }, [](std::uintptr_t) {}, [](std::uintptr_t) {}, [](std::uintptr_t) noexcept {} };
    zub_async::Waker waker(&noop, 0);
    zub_async::Context cx(waker);
    EXPECT_TRUE(first.poll(cx).is_pending());
    EXPECT_TRUE(second.poll(cx).is_pending());
    gate->release.count_down();
    EXPECT_EQ(held.wait().error().display(), "Closed: gone for good");
    EXPECT_EQ(first.wait().error().display(), "Closed: gone for good");
    EXPECT_EQ(second.wait().error().display(), "Closed: gone for good");
    EXPECT_EQ(w.close_blocking().error().display(), "Closed: gone for good") << "a close after the end answers the same";
}
