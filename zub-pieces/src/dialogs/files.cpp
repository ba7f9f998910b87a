#include <zub_pieces/dialogs/files.hpp>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>
#include <unicode/uchar.h>

#include <zub_base/fd.hpp>
#include <zub_base/log.hpp>
#include <zub_base/utf8.hpp>
#include <zub_pieces/dialogs/dialogs.hpp>
#include <zub_spec/transfer.hpp>

namespace zub_pieces::dialogs {

namespace {

constexpr std::string_view LOG_TARGET = "zub_pieces::dialogs";

using Kind = FileError::Kind;

FileError error(Kind kind, std::optional<std::string> message = std::nullopt) { return { kind, 0, std::move(message) }; }

// Reads at most `limit` bytes (no limit when none) from an open descriptor.
zub_base::Result<std::vector<std::uint8_t>, FileError> read_all(int fd, std::optional<std::uint64_t> limit)
{
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[65536];
    for (;;) {
        std::size_t want = sizeof buffer;
        if (limit) {
            if (out.size() >= *limit)
                break;
            want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *limit - out.size()));
        }
        ssize_t n = ::read(fd, buffer, want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return zub_base::Err { FileError::os(errno) };
        }
        if (n == 0)
            break;
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

zub_async::Task<std::optional<FileUrl>> run_single(zub_spec::PresentSpec spec, bool folder)
{
    auto result = co_await present_spec(std::move(spec));
    co_return folder ? OpenFolder::map(result) : OpenFile::map(result);
}

zub_async::Task<std::vector<FileUrl>> run_multiple(zub_spec::PresentSpec spec)
{
    auto result = co_await present_spec(std::move(spec));
    co_return OpenFiles::map(result);
}

const std::vector<std::string>* files_of(const zub_spec::PresentResult& result)
{
    const auto* files = std::get_if<zub_spec::PresentResult::Files>(&result.value);
    return files ? &files->paths : nullptr;
}

} // namespace

// ---- FileUrl

std::optional<std::filesystem::path> FileUrl::local_path() const
{
    if (m_text.starts_with("file://")) {
        auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(m_text.data()), m_text.size());
        auto paths = zub_spec::transfer::file_paths(bytes);
        if (!paths || paths->empty())
            return std::nullopt;
        return std::filesystem::path((*paths)[0]);
    }
    if (m_text.find("://") != std::string::npos)
        return std::nullopt;
    return std::filesystem::path(m_text);
}

std::optional<std::string> FileUrl::file_name() const
{
    std::string_view text = m_text;
    while (!text.empty() && (text.back() == '/' || text.back() == '\\'))
        text.remove_suffix(1);
    if (auto sep = text.find_last_of("/\\"); sep != std::string_view::npos)
        text.remove_prefix(sep + 1);
    if (text.empty())
        return std::nullopt;
    return std::string(text);
}

zub_base::Result<std::vector<std::uint8_t>, FileError> FileUrl::read() const
{
    auto path = local_path();
    if (!path)
        return zub_base::Err { error(Kind::Unsupported, std::string("content:// URIs are not directly readable")) };
    zub_base::Fd fd(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return zub_base::Err { FileError::os(errno) };
    return read_all(fd.get(), std::nullopt);
}

zub_base::Result<std::string, FileError> FileUrl::read_to_string() const
{
    auto bytes = read();
    if (!bytes)
        return zub_base::Err { bytes.error() };
    std::string text(bytes->begin(), bytes->end());
    if (!zub_base::utf8::is_valid(text))
        return zub_base::Err { error(Kind::InvalidData, std::string("stream did not contain valid UTF-8")) };
    return text;
}

zub_base::Result<std::vector<std::uint8_t>, FileError> FileUrl::read_bounded(std::uint64_t max) const
{
    auto path = local_path();
    if (!path)
        return zub_base::Err { error(Kind::Unsupported) };
    if (!zub_base::utf8::is_valid(path->native()))
        return zub_base::Err { error(Kind::InvalidInput) };
    file_access::ScopedRead access(*path, false);
    zub_base::Fd fd(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return zub_base::Err { FileError::os(errno) };
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return zub_base::Err { FileError::os(errno) };
    if (static_cast<std::uint64_t>(st.st_size) > max)
        return zub_base::Err { error(Kind::InvalidData, fmt::format("the file is larger than {} bytes", max)) };
    std::optional<std::uint64_t> limit;
    if (max != UINT64_MAX)
        limit = max + 1;
    auto bytes = read_all(fd.get(), limit);
    if (!bytes)
        return bytes;
    if (bytes->size() > max)
        return zub_base::Err { error(Kind::InvalidData, fmt::format("the file is larger than {} bytes", max)) };
    return bytes;
}

zub_base::Result<std::vector<std::uint8_t>, FileError> FileUrl::bookmark(bool read_only) const
{
    return file_access::bookmark(local_path(), read_only);
}

zub_base::Result<file_access::ResolvedBookmark, FileError> FileUrl::resolve_bookmark(const std::vector<std::uint8_t>& bytes)
{
    return file_access::resolve(bytes);
}

// ---- Panels

OpenFile::OpenFile() : m_title(framework_text("zub_open")) {}

OpenFile open_file() { return OpenFile(); }

OpenFile OpenFile::add_filter(std::string name, std::vector<std::string> extensions) &&
{
    for (auto& ext : extensions) {
        std::size_t dots = 0;
        while (dots < ext.size() && ext[dots] == '.')
            ++dots;
        ext.erase(0, dots);
    }
    m_filters.push_back(FileFilter { std::move(name), std::move(extensions) });
    return std::move(*this);
}

OpenFiles OpenFile::multiple() && { return OpenFiles(std::move(m_title), std::move(m_filters)); }

zub_spec::PresentSpec OpenFile::spec() const { return { zub_spec::present::OpenFile { m_title, m_filters, false } }; }

std::optional<FileUrl> OpenFile::map(const zub_spec::PresentResult& result)
{
    const auto* files = files_of(result);
    if (!files || files->empty())
        return std::nullopt;
    return FileUrl((*files)[0]);
}

zub_async::Task<std::optional<FileUrl>> OpenFile::present() && { return run_single(spec(), false); }

zub_spec::PresentSpec OpenFiles::spec() const { return { zub_spec::present::OpenFile { m_title, m_filters, true } }; }

std::vector<FileUrl> OpenFiles::map(const zub_spec::PresentResult& result)
{
    std::vector<FileUrl> out;
    if (const auto* files = files_of(result))
        for (const auto& f : *files)
            out.emplace_back(f);
    return out;
}

zub_async::Task<std::vector<FileUrl>> OpenFiles::present() && { return run_multiple(spec()); }

OpenFolder::OpenFolder() : m_title(framework_text("zub_open_folder")) {}

OpenFolder open_folder() { return OpenFolder(); }

zub_spec::PresentSpec OpenFolder::spec() const { return { zub_spec::present::OpenFolder { m_title } }; }

std::optional<FileUrl> OpenFolder::map(const zub_spec::PresentResult& result) { return OpenFile::map(result); }

zub_async::Task<std::optional<FileUrl>> OpenFolder::present() && { return run_single(spec(), true); }

// ---- Saving

namespace {

// Letters and digits of any script: alphabetic characters and numbers.
bool is_alnum(char32_t c)
{
    auto cp = static_cast<UChar32>(c);
    return u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(cp) & U_GC_N_MASK) != 0;
}

zub_async::Task<std::optional<FileUrl>> run_save(SaveFile save)
{
    std::filesystem::path staged = staged_path(save.suggested_name);
    if (staged.empty() || !fs_write(staged, save.contents))
        co_return std::nullopt;
    zub_spec::present::SaveFile form;
    form.message = save.title;
    form.name = save.suggested_name;
    form.directory = zub_base::utf8::make_valid(staged.native());
    form.filters = save.filters;
    // Named first: g++ 12 destroys braced temporaries inside co_await twice.
    zub_spec::PresentSpec spec { std::move(form) };
    auto result = co_await present_spec(std::move(spec));
    const auto* files = files_of(result);
    if (!files || files->empty()) {
        fs_remove(staged);
        co_return std::nullopt;
    }
    FileUrl chosen((*files)[0]);
    auto target = chosen.local_path();
    if (!target) {
        fs_remove(staged);
        co_return chosen;
    }
    if (*target == staged)
        co_return chosen;
    if (!fs_copy(staged, *target)) {
        // The staged file is the only copy of the contents: keep it.
        ZUB_WARN(LOG_TARGET, "zub-pieces: saving to {} failed; the contents stay in {}", target->string(), staged.string());
        co_return std::nullopt;
    }
    fs_remove(staged);
    co_return chosen;
}

} // namespace

zub_async::Task<std::optional<FileUrl>> SaveFile::present() && { return run_save(std::move(*this)); }

std::string sanitize_name(std::string_view name)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < name.size()) {
        auto cp = zub_base::utf8::decode(name, pos);
        if (!cp) {
            ++pos;
            out += '_';
            continue;
        }
        if (*cp == '-' || *cp == '.' || *cp == '_' || is_alnum(*cp))
            zub_base::utf8::append(out, *cp);
        else
            out += '_';
    }
    return out.empty() ? std::string("untitled") : out;
}

std::uint32_t stage_tag() { return static_cast<std::uint32_t>(::getpid()); }

std::filesystem::path staged_path(std::string_view suggested_name)
{
    std::filesystem::path dir = zub_spec::present::app_temp_dir();
    if (dir.empty())
        return {};
    return dir / fmt::format("zub-save-{}-{}", stage_tag(), sanitize_name(suggested_name));
}

bool fs_write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    // Exclusive: never write through a file or link someone else put there.
    zub_base::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd.release());
            ::unlink(path.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) {
        ::close(fd.release());
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

bool fs_copy(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

void fs_remove(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

} // namespace zub_pieces::dialogs
