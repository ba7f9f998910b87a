#pragma once

// Opening the library: what store::worker runs once per process, exposed so
// that each of its branches (disk, memory, the fallback) can be exercised.

#include <filesystem>
#include <functional>
#include <optional>

#include <zub_persistence/worker.hpp>

namespace zubapp::store::detail {

// Memory mode is on only when VELTO_MEMORY_LIBRARY is exactly "1".
bool memory_mode_requested();

// Creates the directory and its missing parents, each 0700; Driver
// "creating {dir}: {system error}" when that fails.
zub_persistence::DbStatus create_data_dir(const std::filesystem::path& dir);

// Opens library.db in `data_dir`, or in memory when memory mode is on or
// there is no data directory; a failed file open is logged and falls back to
// memory. Stops the process when even the in-memory open fails.
// The worker is there at once: the file is opened by its first job, so jobs
// sent before the open finishes wait in its queue.
// `opened_with_work`, when given, is told once the open is done whether
// `keep_up` has anything to do.
zub_persistence::DatabaseWorker open_library(bool memory_mode, const std::optional<std::filesystem::path>& data_dir,
                                             std::function<void(bool)> opened_with_work = {});

// Brings up to date, a small transaction at a time between the other jobs,
// what the open left unchecked after a session that did not close cleanly or
// a file another program wrote: the search rows, their folded texts, the
// index. Its counts over the whole file are made on a reader of the calling
// thread's own, so they take that thread's priority. Returns once nothing is
// left. store::worker runs it on a thread of its own, at the lowest priority,
// once the start has settled (store::start_settled).
void keep_up(const zub_persistence::DatabaseWorker& w);

// Whether store::worker has been asked for in this process: a program
// that ends without the window's end closes the library with this.
bool worker_started();

// After the writes already asked for: notes beside the library that this
// session closed it cleanly, so that the next open checks nothing. False
// for a library in memory.
zub_persistence::WorkerRequest<bool> close_cleanly(const zub_persistence::DatabaseWorker& w);

} // namespace zubapp::store::detail
