#pragma once

// The library database: the history and bookmark record types, the queries
// and edits that jobs run on the library's container, and the access layer to
// the one database worker that owns it. Every function taking a container
// runs on that worker thread, inside a job submitted with `read` or `write`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_base/unique_function.hpp>
#include <zub_model/record.hpp>
#include <zub_persistence/container.hpp>
#include <zub_persistence/model.hpp>
#include <zub_persistence/worker.hpp>

#include <velto_model/complete.hpp>

namespace zubapp::store {

using zub_persistence::DbError;
using zub_persistence::DbResult;
using zub_persistence::DbStatus;
using zub_persistence::ModelContainer;
using zub_persistence::Row;
using zub_persistence::Sqlite;
using zub_persistence::TableDecl;
using zub_persistence::Value;
using Candidate = velto_model::complete::Candidate;

// One visited page (table `history`); `url` is the page's history key.
struct HistoryPage {
    std::uint64_t id = 0;
    std::string url;
    std::string title;
    std::int64_t visits = 0;
    std::int64_t typed = 0;
    std::int64_t last_visit = 0;
    std::int64_t first_visit = 0;

    static const TableDecl& declaration();
    static std::vector<Value> default_row();
    std::vector<Value> to_row() const;
    static DbResult<HistoryPage> from_row(const Row& row);
    std::uint64_t key() const { return id; }
    std::uint64_t handle() const { return id; }

    static constexpr auto fields = zub_model::fields(
        zub_model::field("id", &HistoryPage::id), zub_model::field("url", &HistoryPage::url),
        zub_model::field("title", &HistoryPage::title), zub_model::field("visits", &HistoryPage::visits),
        zub_model::field("typed", &HistoryPage::typed), zub_model::field("last_visit", &HistoryPage::last_visit),
        zub_model::field("first_visit", &HistoryPage::first_visit));

    bool operator==(const HistoryPage&) const = default;
};

// One bookmark (table `bookmarks`), ordered by `position`.
struct Bookmark {
    std::uint64_t id = 0;
    std::string url;
    std::string title;
    std::int64_t position = 0;
    std::int64_t added = 0;

    static const TableDecl& declaration();
    static std::vector<Value> default_row();
    std::vector<Value> to_row() const;
    static DbResult<Bookmark> from_row(const Row& row);
    std::uint64_t key() const { return id; }
    std::uint64_t handle() const { return id; }

    static constexpr auto fields = zub_model::fields(
        zub_model::field("id", &Bookmark::id), zub_model::field("url", &Bookmark::url),
        zub_model::field("title", &Bookmark::title), zub_model::field("position", &Bookmark::position),
        zub_model::field("added", &Bookmark::added));

    bool operator==(const Bookmark&) const = default;
};

// ---- Opening and worker access

// Opens the library's container over `driver` with both record types and a
// resident-row limit of 2048. Runs on the worker thread.
DbResult<ModelContainer> open(Sqlite driver);

// The process's library worker, opened on first use (on disk as library.db in
// the data directory, in memory with VELTO_MEMORY_LIBRARY "1" or when the file
// cannot be opened). Valid until the process ends.
const zub_persistence::DatabaseWorker& worker();

// Whether the error is another connection's lock outlasting the busy timeout.
bool is_locked(const DbError& error);
// How long a write or an open that met a lock waits before it tries again.
inline constexpr std::uint32_t LOCK_RETRY_MS = 1000;

template <class T>
using Job = zub_base::UniqueFunction<DbResult<T>(ModelContainer&)>;

// Asks the worker whether another program changed library.db since it last
// looked (one cheap query when nothing did); when one did, the worker drops
// what it holds and the library's readers are told. Main thread.
void check_external();

// The start has settled (start::settled): the library's upkeep, left by an
// open that could not trust the file, may take its share of the cores from
// now on. Any thread; later calls do nothing.
void start_settled();

namespace detail {

// A job of the session counts as waiting for the library worker from its
// submission until it begins, or is dropped unrun: the library's upkeep
// gives way to such jobs between its small steps.
class Waiting {
public:
    Waiting();
    Waiting(Waiting&& other) noexcept : m_counted(std::exchange(other.m_counted, false)) { }
    Waiting& operator=(Waiting&&) = delete;
    ~Waiting() { begun(); }
    void begun();

private:
    bool m_counted = true;
};

// Whether a job of the session is waiting now.
bool jobs_waiting();

template <class T>
Job<T> counted(Job<T> job)
{
    return [waiting = Waiting(), job = std::move(job)](ModelContainer& c) mutable {
        waiting.begun();
        return job(c);
    };
}

} // namespace detail

// Submits a read job (a read-only transaction) to the library worker, after
// a look for changes made outside.
template <class T>
zub_persistence::WorkerRequest<T> read(Job<T> job)
{
    check_external();
    return worker().read<T>(detail::counted<T>(std::move(job)));
}

// Submits a write job (one transaction, rolled back when the job fails).
template <class T>
zub_persistence::WorkerRequest<T> write(Job<T> job)
{
    return worker().write_with_origin<T>(0, detail::counted<T>(std::move(job)));
}

// ---- Queries and edits (on the worker thread)

// History candidates matching the first word of `text` (at most `limit`) and
// bookmark candidates (at most 100), merged.
DbResult<std::vector<Candidate>> candidates(ModelContainer& c, std::string_view text, std::uint64_t limit);
// The `limit` most recently visited pages and every bookmark, merged.
DbResult<std::vector<Candidate>> recent_candidates(ModelContainer& c, std::uint64_t limit);
std::vector<Candidate> merge(const std::vector<HistoryPage>& history, const std::vector<Bookmark>& bookmarks);
// The search needle of `candidates`; none when nothing is left to search for.
std::optional<std::string> completion_needle(std::string_view text);

DbResult<std::vector<HistoryPage>> history(ModelContainer& c, std::string_view search, std::uint64_t limit);
DbResult<std::optional<HistoryPage>> page_by_url(ModelContainer& c, std::string_view address);
// Answers the id of the visited page.
DbResult<std::uint64_t> record_visit(ModelContainer& c, std::string_view address, std::optional<std::string> title,
                                     bool typed, std::int64_t now);
DbStatus set_title(ModelContainer& c, std::string_view address, std::string_view title);
DbStatus delete_pages(ModelContainer& c, const std::vector<std::uint64_t>& ids);
// Deletes the pages visited at or after `since` (all without it); answers how many.
DbResult<std::uint64_t> clear_history(ModelContainer& c, std::optional<std::int64_t> since);

DbResult<std::vector<Bookmark>> bookmarks(ModelContainer& c);
DbResult<std::optional<Bookmark>> bookmark_for(ModelContainer& c, std::string_view address);
DbResult<std::uint64_t> add_bookmark(ModelContainer& c, std::string_view address, std::string_view title,
                                     std::int64_t added);
DbStatus remove_bookmark(ModelContainer& c, std::uint64_t id);
DbStatus move_bookmark(ModelContainer& c, std::uint64_t id, std::size_t index);

} // namespace zubapp::store
