#include <zub_base/files.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zub_base/fd.hpp>
#include <zub_base/log.hpp>
#include <zub_base/memory.hpp>

namespace zub_base {

namespace fs = std::filesystem;

std::string IoError::message() const
{
    return "could not " + operation + " " + path + ": " + std::strerror(code);
}

namespace {

IoError io_error(std::string operation, const fs::path& path, int code)
{
    return IoError { std::move(operation), path.string(), code };
}

void sync_directory(const fs::path& dir)
{
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

namespace {

// The temporary name of a save of `file`: "." + its name + "." + the six
// characters mkstemp chose.
std::string temporary_prefix(const fs::path& file) { return "." + file.filename().string() + "."; }

bool is_temporary_name(std::string_view name, std::string_view prefix)
{
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix)
        return false;
    for (char c : name.substr(prefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A new temporary file for a save, locked (flock, exclusive) for as long as
// the descriptor is open, so that a store opening meanwhile sees it is in
// use. The kernel drops the lock when the writer dies, which is what marks a
// leftover as stale. A sweep may take a fresh file in the moment before it
// is locked; then the name no longer leads to it and another is made.
Result<Fd, IoError> create_locked_temporary(const fs::path& path, fs::path& temp)
{
    const std::string pattern = (path.parent_path() / temporary_prefix(path)).string() + "XXXXXX";
    for (int attempt = 0;; ++attempt) {
        std::string name = pattern;
        int raw = ::mkstemp(name.data());
        if (raw < 0)
            return Err { io_error("create a temporary file for", path, errno) };
        Fd fd(raw);
        int locked;
        while ((locked = ::flock(fd.get(), LOCK_EX)) != 0 && errno == EINTR) { }
        // Without lock support (some network file systems) the sweep cannot
        // lock the file either, and so leaves it alone.
        struct stat opened {}, named {};
        if (locked != 0 || (::fstat(fd.get(), &opened) == 0 && ::lstat(name.c_str(), &named) == 0 && same_file(opened, named))) {
            temp = name;
            return fd;
        }
        if (attempt == 8)
            return Err { io_error("create a temporary file for", path, EEXIST) };
    }
}

} // namespace

Result<void, IoError> write_file_atomically(const fs::path& path, std::string_view bytes, FileMode mode, Sync sync)
{
    fs::path dir = path.parent_path();
    fs::path temp;
    auto created = create_locked_temporary(path, temp);
    if (created.is_error())
        return Err { created.error() };
    Fd fd = std::move(created.value());

    auto fail = [&](const char* operation) {
        int code = errno;
        ::unlink(temp.c_str());
        return Err { io_error(operation, path, code) };
    };

    if (::fchmod(fd.get(), mode == FileMode::Private ? 0600 : 0644) != 0)
        return fail("set the mode of");
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd.get(), data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail("write");
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (sync == Sync::Now && ::fsync(fd.get()) != 0)
        return fail("flush");
    // Renamed while still open, so the lock covers the file for as long as it
    // carries the temporary name; the flush above has reported write errors.
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return fail("replace");
    if (sync == Sync::Now)
        sync_directory(dir);
    return {};
}

Result<void, IoError> flush_file(const fs::path& path)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return Err { io_error("open", path, errno) };
    if (::fsync(fd.get()) != 0)
        return Err { io_error("flush", path, errno) };
    sync_directory(path.parent_path());
    return {};
}

Result<void, IoError> create_private_directories(const fs::path& path)
{
    fs::path at;
    for (const fs::path& part : path) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST)
            return Err { io_error("create the folder", at, errno) };
    }
    struct stat made { };
    if (::stat(path.c_str(), &made) != 0)
        return Err { io_error("create the folder", path, errno) };
    if (!S_ISDIR(made.st_mode))
        return Err { io_error("create the folder", path, ENOTDIR) };
    return {};
}

namespace {

thread_local std::size_t tightened = 0;

int tighten(const char* path, const struct stat* st, int type, struct FTW*)
{
    if ((type == FTW_F || type == FTW_D || type == FTW_DP) && st->st_uid == ::geteuid() && (st->st_mode & 077) != 0
        && ::chmod(path, st->st_mode & 07700) == 0)
        ++tightened;
    return 0;
}

} // namespace

std::size_t make_private(const fs::path& folder)
{
    tightened = 0;
    // Physical walk: a link is never followed out of the folder.
    ::nftw(folder.c_str(), tighten, 16, FTW_PHYS | FTW_MOUNT);
    return tightened;
}

std::size_t remove_stale_temporaries(const fs::path& path)
{
    const fs::path dir = path.parent_path();
    Fd dir_fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.get() < 0)
        return 0;
    // The listing gets a descriptor of its own: closedir closes it.
    DIR* listing = ::fdopendir(::dup(dir_fd.get()));
    if (!listing)
        return 0;
    const std::string prefix = temporary_prefix(path);
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(listing))
        if (is_temporary_name(entry->d_name, prefix))
            candidates.emplace_back(entry->d_name);
    ::closedir(listing);

    std::size_t removed = 0;
    for (const std::string& name : candidates) {
        Fd fd(::openat(dir_fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid())
            continue;
        // A writer holds its lock until the file is renamed into place.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Still the same file under that name: not renamed away meanwhile.
        struct stat named {};
        if (::fstatat(dir_fd.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(opened, named))
            continue;
        if (::unlinkat(dir_fd.get(), name.c_str(), 0) == 0)
            ++removed;
    }
    if (removed > 0)
        ZUB_INFO("zub_base::files", "removed {} unfinished save(s) of {}", removed, path.string());
    return removed;
}

Result<std::optional<std::string>, IoError> read_file(const fs::path& path)
{
    int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (raw < 0) {
        if (errno == ENOENT)
            return std::optional<std::string> {};
        return Err { io_error("open", path, errno) };
    }
    zub_base::Fd fd(raw);
    // Read straight into the string, sized from the file's length: megabytes
    // appended a block at a time are copied again at every growth. A byte to
    // spare lets the end be seen without growing; files without a length
    // (such as those of /proc) start from a block and grow.
    constexpr std::size_t BLOCK = 65536;
    struct stat st { };
    bool sized = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    std::string out;
    out.reserve(sized ? static_cast<std::size_t>(st.st_size) + 1 : BLOCK);
    // Fresh memory made present at once: faulting it in a page at a time costs more than the read.
    memory::prefault(out.data(), out.capacity());
    out.resize(out.capacity());
    std::size_t size = 0;
    for (;;) {
        if (size == out.size())
            out.resize(out.size() * 2);
        ssize_t n = ::read(fd.get(), out.data() + size, out.size() - size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Err { io_error("read", path, errno) };
        }
        if (n == 0)
            break;
        size += static_cast<std::size_t>(n);
    }
    out.resize(size);
    if (!sized || out.capacity() > 2 * size + BLOCK)
        out.shrink_to_fit();
    return std::optional<std::string> { std::move(out) };
}

namespace {

// Renames `from` to `to` unless `to` exists: 0, or the errno (EEXIST when taken).
int rename_without_replacing(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link refuses a taken name just as well.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP)
        return errno;
    // No hard links either (FAT and the like): look, then rename.
    struct stat taken {};
    if (::lstat(to.c_str(), &taken) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

std::optional<fs::path> move_aside_corrupt(const fs::path& path, std::string_view target, std::string_view reason)
{
    // "<name>.corrupt" for the first damaged copy, then ".corrupt.2", ".corrupt.3", ...:
    // an earlier copy is evidence too and is never replaced.
    constexpr int MAX_COPIES = 10000;
    int code = EEXIST;
    for (int n = 1; n <= MAX_COPIES && code == EEXIST; ++n) {
        fs::path aside = path;
        aside += n == 1 ? std::string(".corrupt") : ".corrupt." + std::to_string(n);
        code = rename_without_replacing(path, aside);
        if (code == 0) {
            ZUB_WARN(target, "{} is damaged ({}); moved it aside to {}", path.string(), reason, aside.string());
            return aside;
        }
    }
    ZUB_WARN(target, "{} is damaged ({}) and could not be moved aside: {}", path.string(), reason, std::strerror(code));
    return std::nullopt;
}

namespace {

struct TempDirState {
    std::once_flag once;
    std::optional<fs::path> path;
    int error = 0;
};

TempDirState& temp_state()
{
    static auto* state = new TempDirState; // leaked: detached threads may stage files until exit
    return *state;
}

void remove_temp_dir()
{
    auto& state = temp_state();
    if (state.path) {
        std::error_code ignored;
        fs::remove_all(*state.path, ignored);
    }
}

constexpr std::string_view OWNER_FILE = ".owner";

// Every file some process has open, as device and inode, from /proc.
std::vector<std::pair<dev_t, ino_t>> files_open_anywhere()
{
    std::vector<std::pair<dev_t, ino_t>> out;
    std::error_code error;
    for (const auto& process : fs::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code gone;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", gone)) {
            struct stat st {};
            if (::stat(fd.path().c_str(), &st) == 0)
                out.emplace_back(st.st_dev, st.st_ino);
        }
    }
    return out;
}

} // namespace

std::size_t remove_abandoned_temp_dirs(const fs::path& base)
{
    std::size_t removed = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(base, error)) {
        const std::string name = entry.path().filename().string();
        struct stat st {};
        if (!name.starts_with("zub-") || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)
            || st.st_uid != ::geteuid())
            continue;
        // A directory made a moment ago may not hold its lock yet.
        if (std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime) < std::chrono::minutes(1))
            continue;
        int fd = ::open((entry.path() / OWNER_FILE).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        Fd owner(fd);
        // A running owner holds the lock; a lock we get means it is gone.
        if (::flock(owner.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        std::error_code ignored;
        if (fs::remove_all(entry.path(), ignored) > 0)
            ++removed;
    }
    return removed;
}

std::size_t remove_abandoned_files(const fs::path& dir, std::string_view prefix, std::chrono::seconds older_than)
{
    std::vector<fs::path> candidates;
    const auto now = std::chrono::system_clock::now();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        struct stat st {};
        if (!entry.path().filename().string().starts_with(prefix) || ::lstat(entry.path().c_str(), &st) != 0
            || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (now - std::chrono::system_clock::from_time_t(st.st_mtime) > older_than)
            candidates.push_back(entry.path());
    }
    if (candidates.empty())
        return 0;
    const auto open = files_open_anywhere();
    std::size_t removed = 0;
    for (const auto& path : candidates) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (std::find(open.begin(), open.end(), std::pair { st.st_dev, st.st_ino }) != open.end())
            continue;
        std::error_code ignored;
        if (fs::remove(path, ignored))
            ++removed;
    }
    return removed;
}

Result<fs::path, IoError> private_temp_dir()
{
    auto& state = temp_state();
    std::call_once(state.once, [&] {
        const char* base = std::getenv("TMPDIR");
        const std::string root = base && base[0] == '/' ? base : "/tmp";
        remove_abandoned_temp_dirs(root);
        std::string pattern = root + "/zub-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            state.path = fs::path(pattern);
            // Held, never closed: the lock says this process still runs.
            int owner = ::open((*state.path / OWNER_FILE).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (owner >= 0)
                (void)::flock(owner, LOCK_EX);
            std::atexit(remove_temp_dir);
        } else {
            state.error = errno;
        }
    });
    if (!state.path)
        return Err { IoError { "create", "the private temporary directory", state.error } };
    return *state.path;
}

} // namespace zub_base
