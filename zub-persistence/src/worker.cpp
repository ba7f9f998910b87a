#include <zub_persistence/worker.hpp>

#include <zub_persistence/model_binding.hpp>

#include <zub_base/assert.hpp>
#include <zub_base/log.hpp>
#include <zub_base/process_info.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/scope.hpp>

namespace zub_persistence {

DbError closed() { return DbError(DbErrorKind::Closed, "database worker is closed"); }

namespace detail {

DbError panicked_job() { return DbError(DbErrorKind::Panicked, "database operation panicked"); }
bool stops_worker(const DbError& e) { return e.kind == DbErrorKind::Closed || e.kind == DbErrorKind::Panicked; }

Enqueue enqueue(Channel& channel, Job job)
{
    {
        std::lock_guard lock(channel.mutex);
        // The close is the last in the queue's order: the sending end goes
        // with it, so nothing can be queued behind it.
        ZUB_ASSERT(!channel.sender_gone);
        if (channel.receiver_gone)
            return Enqueue::Closed;
        if (channel.jobs.size() >= channel.capacity)
            return Enqueue::Full;
        channel.jobs.push_back(std::move(job));
    }
    channel.ready.notify_one();
    return Enqueue::Queued;
}

void close_sender(Control& control)
{
    if (auto sender = std::exchange(control.sender, nullptr)) {
        {
            std::lock_guard lock(sender->mutex);
            sender->sender_gone = true;
        }
        sender->ready.notify_all();
    }
}

namespace {
DbStatus run(ModelContainer& c, std::string_view sql)
{
    auto loan = c.conn();
    auto r = loan->execute(sql, {});
    if (r.is_error())
        return zub_base::Err { r.release_error() };
    return {};
}

bool in_transaction(ModelContainer& c)
{
    auto loan = c.conn();
    return loan->in_transaction();
}

// A read may not write. The driver's connection refuses writes itself:
// `PRAGMA query_only` would throw away every prepared statement twice a read.
DbStatus reads_only(ModelContainer& c, bool on)
{
    {
        auto loan = c.conn();
        if (detail::set_reads_only(*loan, on))
            return {};
    }
    return run(c, on ? "PRAGMA query_only = ON" : "PRAGMA query_only = OFF");
}
} // namespace

DbStatus read_begin(ModelContainer& c)
{
    ZUB_TRY(reads_only(c, true));
    if (auto r = run(c, "BEGIN"); r.is_error()) {
        // The writes that follow must not find the connection still reading.
        (void)reads_only(c, false);
        return db_err(DbErrorKind::Closed, "could not begin read snapshot: " + r.error().display());
    }
    return {};
}

void run_as_reader(ModelContainer& c, zub_base::UniqueFunction<void()> body)
{
    zub_reactive::batch([&] {
        if (auto* hub = c.hub())
            hub->with_author("worker-read", std::move(body));
        else
            body();
    });
}

std::optional<DbError> read_end(ModelContainer& c, bool had_edits, bool autosave)
{
    std::optional<DbError> replaced;
    auto ended = run(c, "ROLLBACK");
    auto restored = reads_only(c, false);
    if (ended.is_error())
        return DbError(DbErrorKind::Closed, "could not end read snapshot: " + ended.error().display());
    if (restored.is_error())
        return DbError(DbErrorKind::Closed, "could not restore write mode: " + restored.error().display());
    if (had_edits) {
        if (auto d = c.worker_discard_changes(); d.is_error())
            replaced = d.release_error();
        else
            replaced = DbError::driver("a worker read attempted to mutate model state");
    }
    c.set_live(autosave);
    return replaced;
}

DbStatus write_begin(ModelContainer& c, std::uint8_t origin)
{
    ZUB_TRY(c.save());
    ZUB_TRY(run(c, "BEGIN"));
    DbStatus begun;
    {
        auto loan = c.conn();
        begun = c.participant_begin(*loan, origin);
    }
    if (begun.is_error()) {
        if (auto rb = run(c, "ROLLBACK"); rb.is_error())
            return db_err(DbErrorKind::Closed, "transaction admission rollback failed: " + rb.error().display());
        return begun;
    }
    c.set_in_transaction(true);
    return {};
}

DbStatus write_commit(ModelContainer& c, std::uint8_t origin)
{
    ZUB_TRY(c.save());
    {
        auto loan = c.conn();
        ZUB_TRY(c.participant_commit(*loan, origin));
    }
    return run(c, "COMMIT");
}

DbError write_fail(ModelContainer& c, DbError job_error)
{
    c.participant_rollback();
    // SQLite ends the transaction itself on a full disk or an I/O error, and
    // then has nothing to roll back: the write failed, the worker goes on.
    // That ROLLBACK fails with a generic error, so SQLite is asked instead.
    if (auto rb = run(c, "ROLLBACK"); rb.is_error() && in_transaction(c))
        return DbError(DbErrorKind::Closed, "transaction rollback failed: " + rb.error().display());
    if (auto d = c.worker_discard_changes(); d.is_error())
        return d.release_error();
    return job_error;
}

void run_batched(zub_base::UniqueFunction<void()> body)
{
    zub_reactive::batch([&] { body(); });
}

} // namespace detail

DbStatus worker::Session::publish()
{
    if (!std::exchange(changed, false))
        return {};
    std::optional<DbError> error;
    for (auto it = observations.begin(); it != observations.end();) {
        if (error) {
            ++it;
            continue;
        }
        auto kept = (*it)->observe(container, generation);
        if (kept.is_error()) {
            error = kept.release_error();
            ++it;
        } else if (!kept.value()) {
            it = observations.erase(it);
        } else {
            ++it;
        }
    }
    if (error)
        return zub_base::Err { std::move(*error) };
    return {};
}

namespace {

// The jobs run between two publications of the observations.
constexpr std::size_t JOBS_PER_PUBLICATION = 32;

struct UndoFactories {
    std::mutex mutex;
    std::vector<std::pair<std::weak_ptr<ContainerInner>, UndoFactory>> entries;
};
UndoFactories& undo_factories()
{
    static auto* f = new UndoFactories;
    return *f;
}

void end_bookkeeping(const std::weak_ptr<detail::Control>& weak, const DbStatus& end)
{
    auto control = weak.lock();
    if (!control)
        return;
    std::vector<zub_async::Deliver<DbStatus>> waiters;
    {
        std::lock_guard lock(control->mutex);
        detail::close_sender(*control);
        control->ended = true;
        if (end.is_error())
            control->close_error = end.error();
        else
            control->close_error.reset();
        waiters = std::move(control->close_waiters);
        control->close_waiters.clear();
    }
    for (auto& w : waiters) {
        if (end.is_error())
            std::move(w).send(zub_base::Err { end.error() });
        else
            std::move(w).send(DbStatus());
    }
}

enum class Take { Job, Closed, Empty };

Take take(detail::Channel& channel, detail::Job& out, bool wait)
{
    std::unique_lock lock(channel.mutex);
    if (wait)
        channel.ready.wait(lock, [&] { return !channel.jobs.empty() || channel.sender_gone; });
    ZUB_ASSERT(channel.jobs.size() <= channel.capacity);
    if (!channel.jobs.empty()) {
        out = std::move(channel.jobs.front());
        channel.jobs.pop_front();
        return Take::Job;
    }
    return channel.sender_gone ? Take::Closed : Take::Empty;
}

DbStatus run_loop(detail::Channel& channel, worker::Session& session)
{
    try {
        for (;;) {
            detail::Job job;
            if (take(channel, job, true) == Take::Closed)
                return session.container.save();
            if (auto stop = job(session); stop.is_error())
                return stop;
            for (std::size_t ran = 1; ran < JOBS_PER_PUBLICATION; ++ran) {
                detail::Job next;
                if (take(channel, next, false) != Take::Job)
                    break;
                if (auto stop = next(session); stop.is_error())
                    return stop;
            }
            ZUB_TRY(session.publish());
        }
    } catch (...) {
        return db_err(DbErrorKind::Panicked, "database worker panicked");
    }
}

void worker_thread(std::string name, std::shared_ptr<detail::Channel> channel, zub_async::Deliver<DbStatus> opened, std::weak_ptr<detail::Control> weak,
    std::shared_ptr<OpenFn> open, worker::Replacement replacement)
{
    zub_base::name_current_thread(name);
    if (auto control = weak.lock()) {
        std::lock_guard lock(control->mutex);
        control->worker_thread = std::this_thread::get_id();
    }
    DbStatus end;
    auto scope = zub_reactive::Scope::detached();
    scope.enter([&] {
        std::optional<DbResult<ModelContainer>> container;
        try {
            container.emplace((*open)());
        } catch (...) {
            // The open result is dropped unsent: the opener learns that the worker failed.
            auto dropped = std::move(opened);
            (void)dropped;
            end = db_err(DbErrorKind::Panicked, "database worker failed during open");
            return;
        }
        if (container->is_error()) {
            end = zub_base::Err { container->error() };
            std::move(opened).send(zub_base::Err { container->error() });
            return;
        }
        worker::Session session { {}, container->release_value(), 0, nullptr, false, std::move(replacement) };
        std::move(opened).send(DbStatus());
        end = run_loop(*channel, session);
        session.observations.clear();
        session.undo.reset();
        session.container.worker_dispose_caches();
    });
    scope.dispose();
    end_bookkeeping(weak, end);
    std::deque<detail::Job> unrun;
    {
        std::lock_guard lock(channel->mutex);
        channel->receiver_gone = true;
        unrun = std::move(channel->jobs);
        channel->jobs.clear();
    }
    // Destroying the jobs unrun completes their requests with "closed".
    unrun.clear();
}

} // namespace

void set_undo_factory(ModelContainer& container, UndoFactory factory)
{
    auto& f = undo_factories();
    std::lock_guard lock(f.mutex);
    f.entries.emplace_back(container.weak(), std::move(factory));
}

DbResult<std::unique_ptr<worker::UndoHistory>> make_undo(ModelContainer& container, std::uint32_t limit)
{
    UndoFactory factory;
    {
        auto& f = undo_factories();
        std::lock_guard lock(f.mutex);
        auto self = container.weak().lock();
        for (auto it = f.entries.begin(); it != f.entries.end();) {
            auto owner = it->first.lock();
            if (!owner) {
                it = f.entries.erase(it);
                continue;
            }
            if (owner == self)
                factory = it->second;
            ++it;
        }
    }
    if (!factory)
        return model_undo_history(container.undo(std::max<std::uint32_t>(limit, 1)));
    return factory(container, std::max<std::uint32_t>(limit, 1));
}

zub_async::Poll<DbResult<DatabaseWorker>> WorkerOpen::poll(zub_async::Context& cx)
{
    using Out = zub_async::Poll<DbResult<DatabaseWorker>>;
    if (m_failed)
        return Out(std::in_place, zub_base::Err { *m_failed });
    if (!m_control) {
        if (m_options.capacity == 0) {
            m_failed = DbError(DbErrorKind::Busy, "worker capacity must be positive");
            return Out(std::in_place, zub_base::Err { *m_failed });
        }
        auto channel = std::make_shared<detail::Channel>();
        channel->capacity = m_options.capacity;
        m_control = std::make_shared<detail::Control>();
        m_control->sender = channel;
        auto [deliver, oneshot] = zub_async::oneshot<DbStatus>();
        m_result.emplace(std::move(oneshot));
        auto open = std::make_shared<OpenFn>(std::move(m_open));
        try {
            std::thread(worker_thread, m_options.name, channel, std::move(deliver), std::weak_ptr<detail::Control>(m_control), open,
                        m_options.replace_after_failed_write)
                .detach();
        } catch (const std::system_error& e) {
            m_failed = DbError::driver(e.what());
            m_control.reset();
            return Out(std::in_place, zub_base::Err { *m_failed });
        }
    }
    auto answer = m_result->poll(cx);
    if (answer.is_pending())
        return zub_async::pending;
    auto value = answer.take();
    if (value.is_error()) {
        m_failed = DbError(DbErrorKind::Panicked, "database worker failed during open");
        m_control.reset();
        return Out(std::in_place, zub_base::Err { *m_failed });
    }
    if (value.value().is_error()) {
        m_failed = value.value().error();
        m_control.reset();
        return Out(std::in_place, zub_base::Err { *m_failed });
    }
    return Out(std::in_place, DatabaseWorker(std::move(m_control)));
}

DbResult<DatabaseWorker> WorkerOpen::wait() { return zub_async::block_on(*this); }

zub_async::Poll<DbStatus> WorkerClose::poll(zub_async::Context& cx)
{
    if (m_ready)
        return zub_async::Poll<DbStatus>(std::in_place, *m_ready);
    if (!m_started) {
        m_started = true;
        if (!m_control) {
            m_ready = DbStatus(zub_base::Err { closed() });
            return zub_async::Poll<DbStatus>(std::in_place, *m_ready);
        }
        std::lock_guard lock(m_control->mutex);
        if (m_control->worker_thread == std::this_thread::get_id()) {
            m_ready = DbStatus(zub_base::Err { DbError::driver("a database worker cannot wait for its own close") });
            return zub_async::Poll<DbStatus>(std::in_place, *m_ready);
        }
        detail::close_sender(*m_control);
        if (m_control->ended) {
            m_ready = m_control->close_error ? DbStatus(zub_base::Err { *m_control->close_error }) : DbStatus();
            return zub_async::Poll<DbStatus>(std::in_place, *m_ready);
        }
        auto [deliver, oneshot] = zub_async::oneshot<DbStatus>();
        m_control->close_waiters.push_back(std::move(deliver));
        m_waiting.emplace(std::move(oneshot));
    }
    auto answer = m_waiting->poll(cx);
    if (answer.is_pending())
        return zub_async::pending;
    auto value = answer.take();
    m_ready = value.is_error() ? DbStatus(zub_base::Err { closed() }) : value.release_value();
    return zub_async::Poll<DbStatus>(std::in_place, *m_ready);
}

DatabaseWorker::~DatabaseWorker()
{
    if (m_control) {
        std::lock_guard lock(m_control->mutex);
        detail::close_sender(*m_control);
    }
}

WorkerRequest<Checkpoint> DatabaseWorker::checkpoint() const
{
    return submit<Checkpoint>(OnDrop::Cancel, [](worker::Session& s) { return s.container.checkpoint(); });
}

WorkerRequest<bool> DatabaseWorker::enable_undo(std::uint32_t limit) const
{
    return submit<bool>(OnDrop::Run, [limit](worker::Session& s) -> DbResult<bool> {
        if (s.undo)
            return db_err(DbErrorKind::Driver, "worker undo already installed");
        s.undo = ZUB_TRY(make_undo(s.container, limit));
        return true;
    });
}

WorkerRequest<bool> DatabaseWorker::undo(UndoStep step) const
{
    return submit<bool>(OnDrop::Run, [step](worker::Session& s) -> DbResult<bool> {
        if (!s.undo)
            return false;
        auto checkpoint = s.undo->checkpoint();
        worker::UndoHistory* undo = s.undo.get();
        auto result = worker_write_origin<bool>(s.container, 0, [undo, step](ModelContainer&) -> DbResult<bool> {
            return step == UndoStep::Redo ? undo->redo() : undo->undo();
        });
        if (result.is_ok() || result.error().kind == DbErrorKind::CommittedRefreshFailed) {
            s.generation += 1;
            s.changed = true;
        } else {
            s.undo->restore_checkpoint(*checkpoint);
        }
        return result;
    });
}

WorkerRequest<std::pair<bool, bool>> DatabaseWorker::undo_status() const
{
    return submit<std::pair<bool, bool>>(OnDrop::Cancel, [](worker::Session& s) -> DbResult<std::pair<bool, bool>> {
        if (!s.undo)
            return std::pair<bool, bool>(false, false);
        return std::pair<bool, bool>(s.undo->can_undo(), s.undo->can_redo());
    });
}

WorkerRequest<bool> DatabaseWorker::check_external() const
{
    return submit<bool>(OnDrop::Cancel, [](worker::Session& s) -> DbResult<bool> {
        bool changed = ZUB_TRY(s.container.check_external());
        if (changed) {
            s.generation += 1;
            s.changed = true;
        }
        return changed;
    });
}

} // namespace zub_persistence
