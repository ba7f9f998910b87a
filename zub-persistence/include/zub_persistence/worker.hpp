#pragma once

// The database worker: one thread that owns one container and runs submitted
// read and write jobs on it one at a time, in queue order.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <zub_async/oneshot.hpp>
#include <zub_async/task.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_persistence/container.hpp>

namespace zub_persistence {

namespace worker {

class Observation {
public:
    virtual ~Observation() = default;
    // False removes the observation.
    virtual DbResult<bool> observe(ModelContainer& container, std::uint64_t generation) = 0;
};

// An undo history as the worker drives it.
class UndoHistory {
public:
    virtual ~UndoHistory() = default;
    struct Checkpoint {
        virtual ~Checkpoint() = default;
    };
    virtual std::unique_ptr<Checkpoint> checkpoint() = 0;
    virtual void restore_checkpoint(const Checkpoint& checkpoint) = 0;
    virtual void begin_group(std::string_view title) = 0;
    virtual void end_group() = 0;
    virtual bool undo() = 0;
    virtual bool redo() = 0;
    virtual bool can_undo() const = 0;
    virtual bool can_redo() const = 0;
};

// Asked with the error of a failed write: a container to go on with in
// place of the one that failed (the write then runs again on it), or none to
// keep the old one and report the error.
using Replacement = std::function<std::optional<ModelContainer>(ModelContainer& failed, const DbError& error)>;

// What every job of a worker gets.
struct Session {
    std::vector<std::unique_ptr<Observation>> observations;
    ModelContainer container;
    std::uint64_t generation = 0;
    std::unique_ptr<UndoHistory> undo;
    bool changed = false;
    Replacement replace_after_failed_write;

    // Runs the observations when something changed since the last publication.
    DbStatus publish();
};

} // namespace worker

// Makes the undo history of a container in place of the model store's undo
// stack (which is used when no factory is installed).
using UndoFactory = std::function<DbResult<std::unique_ptr<worker::UndoHistory>>(ModelContainer&, std::uint32_t limit)>;
void set_undo_factory(ModelContainer& container, UndoFactory factory);
DbResult<std::unique_ptr<worker::UndoHistory>> make_undo(ModelContainer& container, std::uint32_t limit);

// What dropping a job's request does to a job that has not started: reads
// nobody waits for are skipped, writes run regardless.
enum class OnDrop : std::uint8_t { Run, Cancel };

enum class UndoStep : std::uint8_t { Undo, Redo };

struct WorkerOptions {
    std::string name = "zub-persistence";
    std::size_t capacity = 256;
    // When set, a write whose container fails may move to another one.
    worker::Replacement replace_after_failed_write;
};

DbError closed();

namespace detail {

using Job = zub_base::UniqueFunction<DbStatus(worker::Session&)>;

// The bounded job queue.
struct Channel {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Job> jobs;
    std::size_t capacity = 0;
    bool sender_gone = false;
    bool receiver_gone = false;
};

struct Control {
    std::mutex mutex;
    std::shared_ptr<Channel> sender;
    std::vector<zub_async::Deliver<DbStatus>> close_waiters;
    std::optional<DbError> close_error;
    std::thread::id worker_thread;
    bool ended = false;
};

enum class Enqueue { Queued, Full, Closed };
Enqueue enqueue(Channel& channel, Job job);
// Takes the sending end: the queue closes once it is drained.
void close_sender(Control& control);
DbStatus job_outcome_stop(const DbResult<bool>&);

template <class T>
struct Holder {
    std::mutex mutex;
    std::optional<zub_async::Deliver<DbResult<T>>> deliver;
    std::optional<zub_async::Deliver<DbResult<T>>> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(deliver, std::nullopt);
    }
};

// The outcome of a job body that panicked.
DbError panicked_job();
bool stops_worker(const DbError& e);

} // namespace detail

// The future of one submitted job.
template <class T>
class WorkerRequest {
public:
    WorkerRequest(zub_async::Oneshot<DbResult<T>> result, std::shared_ptr<std::atomic<bool>> cancelled, OnDrop on_drop)
        : m_result(std::move(result)), m_cancelled(std::move(cancelled)), m_on_drop(on_drop)
    {
    }
    WorkerRequest(WorkerRequest&&) noexcept = default;
    WorkerRequest& operator=(WorkerRequest&&) noexcept = default;
    ~WorkerRequest()
    {
        if (m_on_drop == OnDrop::Cancel && m_cancelled)
            m_cancelled->store(true, std::memory_order_seq_cst);
    }

    zub_async::Poll<DbResult<T>> poll(zub_async::Context& cx)
    {
        auto answer = m_result.poll(cx);
        if (answer.is_pending())
            return zub_async::pending;
        auto value = answer.take();
        if (value.is_error())
            return zub_async::Poll<DbResult<T>>(std::in_place, zub_base::Err { closed() });
        return zub_async::Poll<DbResult<T>>(std::in_place, value.release_value());
    }

    // Waits on the calling thread.
    DbResult<T> wait() { return zub_async::block_on(*this); }

private:
    zub_async::Oneshot<DbResult<T>> m_result;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    OnDrop m_on_drop = OnDrop::Run;
};

using OpenFn = zub_base::UniqueFunction<DbResult<ModelContainer>()>;

class DatabaseWorker;

// The future of opening a worker; the thread starts at the first poll.
class WorkerOpen {
public:
    WorkerOpen(WorkerOptions options, OpenFn open) : m_options(std::move(options)), m_open(std::move(open)) {}
    zub_async::Poll<DbResult<DatabaseWorker>> poll(zub_async::Context& cx);
    DbResult<DatabaseWorker> wait();

private:
    WorkerOptions m_options;
    OpenFn m_open;
    std::shared_ptr<detail::Control> m_control;
    std::optional<zub_async::Oneshot<DbStatus>> m_result;
    std::optional<DbError> m_failed;
};

class WorkerClose {
public:
    explicit WorkerClose(std::shared_ptr<detail::Control> control) : m_control(std::move(control)) {}
    zub_async::Poll<DbStatus> poll(zub_async::Context& cx);
    DbStatus wait() { return zub_async::block_on(*this); }

private:
    std::shared_ptr<detail::Control> m_control;
    bool m_started = false;
    std::optional<DbStatus> m_ready;
    std::optional<zub_async::Oneshot<DbStatus>> m_waiting;
};

class DatabaseWorker {
public:
    static WorkerOpen open(OpenFn open) { return open_with(WorkerOptions {}, std::move(open)); }
    static WorkerOpen open_with(WorkerOptions options, OpenFn open) { return WorkerOpen(std::move(options), std::move(open)); }

    template <class T>
    WorkerRequest<T> submit(OnDrop on_drop, zub_base::UniqueFunction<DbResult<T>(worker::Session&)> job) const;

    template <class T>
    WorkerRequest<T> read(zub_base::UniqueFunction<DbResult<T>(ModelContainer&)> closure) const
    {
        return submit<T>(OnDrop::Cancel, [c = std::move(closure)](worker::Session& s) mutable {
            return worker_read<T>(s.container, std::move(c));
        });
    }

    template <class T>
    WorkerRequest<T> write_with_origin(std::uint8_t origin, zub_base::UniqueFunction<DbResult<T>(ModelContainer&)> closure) const
    {
        return submit<T>(OnDrop::Run, [origin, c = std::move(closure)](worker::Session& s) mutable {
            return write_job<T>(s, origin, std::move(c));
        });
    }

    template <class T>
    WorkerRequest<T> write(zub_base::UniqueFunction<DbResult<T>(ModelContainer&)> closure) const { return write_with_origin<T>(0, std::move(closure)); }

    WorkerRequest<Checkpoint> checkpoint() const;
    WorkerRequest<bool> enable_undo(std::uint32_t limit) const;
    WorkerRequest<bool> undo(UndoStep step) const;
    WorkerRequest<std::pair<bool, bool>> undo_status() const;
    WorkerRequest<bool> check_external() const;

    WorkerClose close() const { return WorkerClose(m_control); }
    DbStatus close_blocking() const { return close().wait(); }

    // The read and write procedures, on the worker thread.
    template <class T>
    static DbResult<T> worker_read(ModelContainer& c, zub_base::UniqueFunction<DbResult<T>(ModelContainer&)> closure);
    template <class T>
    static DbResult<T> worker_write_origin(ModelContainer& c, std::uint8_t origin, zub_base::UniqueFunction<DbResult<T>(ModelContainer&)> closure);

    explicit DatabaseWorker(std::shared_ptr<detail::Control> control) : m_control(std::move(control)) {}
    DatabaseWorker(DatabaseWorker&&) noexcept = default;
    DatabaseWorker& operator=(DatabaseWorker&&) noexcept = default;
    ~DatabaseWorker();

private:
    template <class T>
    static DbResult<T> write_job(worker::Session& s, std::uint8_t origin, zub_base::UniqueFunction<DbResult<T>(ModelContainer&)> closure);

    std::shared_ptr<detail::Control> m_control;
};

// The steps of the procedures that do not depend on the result type.
namespace detail {
DbStatus read_begin(ModelContainer& c);
// Ends the snapshot; answers the error that replaces the closure's result, if any.
std::optional<DbError> read_end(ModelContainer& c, bool had_edits, bool autosave);
void run_as_reader(ModelContainer& c, zub_base::UniqueFunction<void()> body);
DbStatus write_begin(ModelContainer& c, std::uint8_t origin);
DbStatus write_commit(ModelContainer& c, std::uint8_t origin);
// Rolls back after a failed write; answers the error to report.
DbError write_fail(ModelContainer& c, DbError job_error);
void run_batched(zub_base::UniqueFunction<void()> body);
} // namespace detail

template <class T>
WorkerRequest<T> DatabaseWorker::submit(OnDrop on_drop,
                                        zub_base::UniqueFunction<DbResult<T>(worker::Session&)> body) const
{
    auto [deliver, oneshot] = zub_async::oneshot<DbResult<T>>();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto holder = std::make_shared<detail::Holder<T>>();
    holder->deliver.emplace(std::move(deliver));
    detail::Job job
        = [body = std::move(body), cancelled, on_drop, holder](worker::Session& session) mutable -> DbStatus {
        std::optional<DbResult<T>> outcome;
        if (on_drop == OnDrop::Cancel && cancelled->load(std::memory_order_acquire)) {
            outcome.emplace(zub_base::Err { DbError(DbErrorKind::Cancelled, "database read cancelled before execution") });
        } else {
            try {
                outcome.emplace(body(session));
            } catch (...) {
                outcome.emplace(zub_base::Err { detail::panicked_job() });
            }
        }
        DbStatus stop;
        if (outcome->is_error() && detail::stops_worker(outcome->error()))
            stop = zub_base::Err { outcome->error() };
        if (auto d = holder->take())
            std::move(*d).send(std::move(*outcome));
        return stop;
    };
    std::optional<DbError> refusal;
    {
        std::lock_guard lock(m_control->mutex);
        if (m_control->worker_thread == std::this_thread::get_id())
            refusal = DbError::driver("a database worker cannot submit work to its own queue");
        else if (!m_control->sender)
            refusal = m_control->close_error ? *m_control->close_error : closed();
        else
            switch (detail::enqueue(*m_control->sender, std::move(job))) {
            case detail::Enqueue::Queued: break;
            case detail::Enqueue::Full: refusal = DbError(DbErrorKind::Busy, "database worker queue is full"); break;
            case detail::Enqueue::Closed: refusal = closed(); break;
            }
    }
    if (refusal)
        if (auto d = holder->take())
            std::move(*d).send(zub_base::Err { *refusal });
    return WorkerRequest<T>(std::move(oneshot), std::move(cancelled), on_drop);
}

template <class T>
DbResult<T> DatabaseWorker::worker_read(ModelContainer& c, zub_base::UniqueFunction<DbResult<T>(ModelContainer&)> closure)
{
    ZUB_TRY(c.save());
    ZUB_TRY(detail::read_begin(c));
    bool autosave = c.live();
    c.set_live(false);
    std::optional<DbResult<T>> result;
    detail::run_as_reader(c, [&] { result.emplace(closure(c)); });
    bool had_edits = c.has_unsaved_edits();
    if (auto replaced = detail::read_end(c, had_edits, autosave))
        return zub_base::Err { std::move(*replaced) };
    return std::move(*result);
}

template <class T>
DbResult<T> DatabaseWorker::worker_write_origin(ModelContainer& c, std::uint8_t origin, zub_base::UniqueFunction<DbResult<T>(ModelContainer&)> closure)
{
    ZUB_TRY(detail::write_begin(c, origin));
    std::optional<DbResult<T>> result;
    detail::run_batched([&] {
        result.emplace(closure(c));
        if (result->is_ok())
            if (auto saved = c.save(); saved.is_error())
                result.emplace(zub_base::Err { saved.release_error() });
    });
    if (result->is_ok())
        if (auto committed = detail::write_commit(c, origin); committed.is_error())
            result.emplace(zub_base::Err { committed.release_error() });
    c.set_in_transaction(false);
    if (result->is_error())
        return zub_base::Err { detail::write_fail(c, result->release_error()) };
    if (auto refreshed = c.participant_refresh(); refreshed.is_error())
        return zub_base::Err { refreshed.release_error() };
    return std::move(*result);
}

template <class T>
DbResult<T> DatabaseWorker::write_job(worker::Session& s, std::uint8_t origin, zub_base::UniqueFunction<DbResult<T>(ModelContainer&)> closure)
{
    std::unique_ptr<worker::UndoHistory::Checkpoint> checkpoint;
    if (s.undo) {
        checkpoint = s.undo->checkpoint();
        s.undo->begin_group("edit");
    }
    auto run = [&closure](ModelContainer& c) { return closure(c); };
    auto result = worker_write_origin<T>(s.container, origin, run);
    if (s.undo)
        s.undo->end_group();
    if (result.is_error() && result.error().kind != DbErrorKind::CommittedRefreshFailed && s.replace_after_failed_write) {
        if (auto replacement = s.replace_after_failed_write(s.container, result.error())) {
            // The undo history belongs to the container that failed.
            s.undo.reset();
            checkpoint.reset();
            s.container.worker_dispose_caches();
            s.container = std::move(*replacement);
            result = worker_write_origin<T>(s.container, origin, run);
        }
    }
    if (result.is_ok() || result.error().kind == DbErrorKind::CommittedRefreshFailed) {
        s.generation += 1;
        s.changed = true;
    } else if (s.undo && checkpoint) {
        s.undo->restore_checkpoint(*checkpoint);
    }
    return result;
}

} // namespace zub_persistence
