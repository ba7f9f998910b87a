#pragma once

// Files the system owns are replaced whole: written to a unique temporary
// file in the same directory, flushed, and renamed over the old one, so a
// crash leaves either the old or the new content. A file that fails to parse
// is moved aside, never silently replaced.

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

Result<void, IoError> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                            FileMode mode = FileMode::Shared);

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
// once with mkdtemp (mode 0700) under $TMPDIR or /tmp, removed at exit.
Result<std::filesystem::path, IoError> private_temp_dir();

} // namespace zub_base
