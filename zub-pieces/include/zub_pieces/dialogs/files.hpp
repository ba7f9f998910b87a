#pragma once

// File panels as plain values, awaited like the message dialogs, and the
// handle of a chosen file. A save is staged: the contents are written first
// to a private file of the process, and put at the chosen place once the
// panel is answered.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_async/task.hpp>
#include <zub_base/result.hpp>
#include <zub_pieces/dialogs/text.hpp>
#include <zub_pieces/file_access/file_access.hpp>
#include <zub_spec/present.hpp>

namespace zub_pieces::dialogs {

using zub_pieces::file_access::FileError;
using zub_spec::present::FileFilter;

// A chosen file as the dialog service delivered it: a local path or a URL.
class FileUrl {
public:
    FileUrl() = default;
    explicit FileUrl(std::string text) : m_text(std::move(text)) {}

    const std::string& text() const { return m_text; }
    // The local path: a file URL's first path, the text itself when it has no
    // "://", none for any other URL.
    std::optional<std::filesystem::path> local_path() const;
    std::optional<std::string> file_name() const;

    zub_base::Result<std::vector<std::uint8_t>, FileError> read() const;
    zub_base::Result<std::string, FileError> read_to_string() const;
    // At most `max` bytes; a larger file is invalid data, not a cut one.
    zub_base::Result<std::vector<std::uint8_t>, FileError> read_bounded(std::uint64_t max) const;

    zub_base::Result<std::vector<std::uint8_t>, FileError> bookmark(bool read_only) const;
    static zub_base::Result<file_access::ResolvedBookmark, FileError> resolve_bookmark(const std::vector<std::uint8_t>& bytes);

    friend bool operator==(const FileUrl&, const FileUrl&) = default;

private:
    std::string m_text;
};

class OpenFiles;

class OpenFile {
public:
    OpenFile();
    OpenFile(std::string title, std::vector<FileFilter> filters) : m_title(std::move(title)), m_filters(std::move(filters)) {}

    // Extensions lose their leading dots.
    template <class S>
    OpenFile filter(S&& name, std::vector<std::string> extensions) &&
    {
        return std::move(*this).add_filter(text_now(std::forward<S>(name)), std::move(extensions));
    }
    // The same panel asking for several files.
    OpenFiles multiple() &&;

    zub_spec::PresentSpec spec() const;
    static std::optional<FileUrl> map(const zub_spec::PresentResult& result);
    zub_async::Task<std::optional<FileUrl>> present() &&;
    zub_async::Task<std::optional<FileUrl>> into_future() && { return std::move(*this).present(); }

    const std::string& title() const { return m_title; }
    const std::vector<FileFilter>& filters() const { return m_filters; }

private:
    OpenFile add_filter(std::string name, std::vector<std::string> extensions) &&;
    std::string m_title;
    std::vector<FileFilter> m_filters;
};

class OpenFiles {
public:
    OpenFiles(std::string title, std::vector<FileFilter> filters) : m_title(std::move(title)), m_filters(std::move(filters)) {}

    zub_spec::PresentSpec spec() const;
    static std::vector<FileUrl> map(const zub_spec::PresentResult& result);
    zub_async::Task<std::vector<FileUrl>> present() &&;
    zub_async::Task<std::vector<FileUrl>> into_future() && { return std::move(*this).present(); }

private:
    std::string m_title;
    std::vector<FileFilter> m_filters;
};

class OpenFolder {
public:
    OpenFolder();
    zub_spec::PresentSpec spec() const;
    static std::optional<FileUrl> map(const zub_spec::PresentResult& result);
    zub_async::Task<std::optional<FileUrl>> present() &&;
    zub_async::Task<std::optional<FileUrl>> into_future() && { return std::move(*this).present(); }

private:
    std::string m_title;
};

struct SaveFile {
    std::string title;
    std::string suggested_name;
    std::vector<FileFilter> filters;
    std::vector<std::uint8_t> contents;

    // Stages the contents, shows the panel and puts the file where the user
    // chose. None when staging fails (nothing shown), when the panel is
    // cancelled, or when the staged file could not be copied: then the staged
    // file is kept, and its path logged, so the contents are not lost.
    zub_async::Task<std::optional<FileUrl>> present() &&;
    zub_async::Task<std::optional<FileUrl>> into_future() && { return std::move(*this).present(); }
};

OpenFile open_file();
OpenFolder open_folder();

// Letters and digits of any script, "-", "." and "_" stay; everything else
// becomes "_"; an empty result is "untitled".
std::string sanitize_name(std::string_view name);

// ---- Staging helpers of SaveFile

std::uint32_t stage_tag();
// The staged path "zub-save-{pid}-{sanitized name}" in the dialogs' directory.
std::filesystem::path staged_path(std::string_view suggested_name);
// Creates the file exclusively with mode 0600 and writes the bytes; false on any failure.
bool fs_write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
bool fs_copy(const std::filesystem::path& from, const std::filesystem::path& to);
void fs_remove(const std::filesystem::path& path);

} // namespace zub_pieces::dialogs
