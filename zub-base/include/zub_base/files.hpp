#pragma once

// Files the system owns are replaced whole: written to a unique temporary
// file in the same directory, flushed, and renamed over the old one, so a
// crash leaves either the old or the new content. A file that fails to parse
// is moved aside, never silently replaced.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <zub_base/result.hpp>

namespace zub_base {

struct IoError {
    std::string operation; // "open", "write", "rename", ...
    std::string path;
    int code = 0;          // errno

    // "could not <operation> <path>: <strerror>"
    std::string message() const;
};

enum class FileMode { Shared, Private }; // 0644 or 0600 (files that hold secrets)

// Whether a replace waits for the disk. Later leaves the file whole for every
// reader at once and durable once flush_file has run: a crash before that may
// leave it short or empty, which suits a file that is made again when unreadable.
enum class Sync { Now, Later };

Result<void, IoError> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                            FileMode mode = FileMode::Shared, Sync sync = Sync::Now);

// Puts the file's bytes and its name in its folder on the disk.
Result<void, IoError> flush_file(const std::filesystem::path& path);

// Creates the folder and its missing parents with mode 0700; folders that
// exist are left as they are.
Result<void, IoError> create_private_directories(const std::filesystem::path& path);

// Takes group and other access from the folder and everything under it
// (links are not followed), so that another user of the machine can read
// nothing kept there. Missing folders are no error; answers how many entries
// were changed.
std::size_t make_private(const std::filesystem::path& folder);

// Removes what saves of `path` killed before their rename left behind: its
// temporary files that no live writer holds (each writer locks its own until
// the rename). A store calls it when it opens. Answers how many were removed.
std::size_t remove_stale_temporaries(const std::filesystem::path& path);

// The whole file; none when it does not exist.
Result<std::optional<std::string>, IoError> read_file(const std::filesystem::path& path);

// Renames a damaged file to "<name>.corrupt", or, when that is taken by an
// earlier copy, to the first free "<name>.corrupt.N" (N from 2), and logs a
// warning under `target`; answers the new path, or none when the rename failed.
std::optional<std::filesystem::path> move_aside_corrupt(const std::filesystem::path& path, std::string_view target,
                                                        std::string_view reason);

// The process's private directory for temporary and staging files: created
// once with mkdtemp (mode 0700) under $TMPDIR or /tmp, removed at exit. Its
// process holds a lock on the ".owner" file inside for as long as it runs;
// creating it first removes the directories of processes that no longer do.
Result<std::filesystem::path, IoError> private_temp_dir();

// Removes this user's "zub-*" directories in `base` whose ".owner" lock no
// process holds: those of processes that were killed. One without the file,
// or made within the last minute, is left alone (its process may be starting).
// Answers how many were removed.
std::size_t remove_abandoned_temp_dirs(const std::filesystem::path& base);

// Removes this user's files in `dir` named `prefix`... that were last changed
// longer ago than `older_than` and that no process has open: temporary files
// another library leaves behind when its process is killed mid-write.
// Answers how many were removed.
std::size_t remove_abandoned_files(const std::filesystem::path& dir, std::string_view prefix,
                                   std::chrono::seconds older_than);

} // namespace zub_base
