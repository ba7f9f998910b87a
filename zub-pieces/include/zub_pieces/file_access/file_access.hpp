#pragma once

// Reaching a chosen file again. Linux has no security-scoped access: files
// are reached by path, so an access value only keeps the path, starting and
// ending nothing, and bookmarks cannot be made or resolved.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <zub_base/result.hpp>

namespace zub_pieces::file_access {

// An I/O error: a kind and, for some, a message; the operating system's
// errors pass through with their errno.
struct FileError {
    enum class Kind : std::uint8_t { Unsupported, InvalidInput, InvalidData, Other, Os };
    Kind kind = Kind::Other;
    int os_error = 0;
    std::optional<std::string> message;

    static FileError os(int error) { return { Kind::Os, error, std::nullopt }; }
    std::string text() const;
    friend bool operator==(const FileError&, const FileError&) = default;
};

inline constexpr std::size_t MAX_BOOKMARK_BYTES = 1'048'576;

// Holds access to a file while it lives.
class Access {
public:
    Access(std::filesystem::path path, bool started) : m_path(std::move(path)), m_started(started) {}
    const std::filesystem::path& path() const { return m_path; }
    bool started() const { return m_started; }

private:
    std::filesystem::path m_path;
    bool m_started;
};

// Guards one bounded read.
using ScopedRead = Access;

struct ResolvedBookmark {
    std::filesystem::path path;
    Access access;
    bool stale = false;
};

zub_base::Result<std::vector<std::uint8_t>, FileError> bookmark(const std::optional<std::filesystem::path>& path, bool read_only);
zub_base::Result<ResolvedBookmark, FileError> resolve(const std::vector<std::uint8_t>& bytes);

} // namespace zub_pieces::file_access
