#include <zub_base/files.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zub_base/fd.hpp>
#include <zub_base/log.hpp>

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

Result<void, IoError> write_file_atomically(const fs::path& path, std::string_view bytes, FileMode mode)
{
    fs::path dir = path.parent_path();
    std::string pattern = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    int raw = ::mkstemp(pattern.data());
    if (raw < 0)
        return Err { io_error("create a temporary file for", path, errno) };
    zub_base::Fd fd(raw);
    fs::path temp(pattern);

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
    if (::fsync(fd.get()) != 0)
        return fail("flush");
    if (::close(fd.release()) != 0)
        return fail("close");
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return fail("replace");
    sync_directory(dir);
    return {};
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
    std::string out;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Err { io_error("read", path, errno) };
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return std::optional<std::string> { std::move(out) };
}

std::optional<fs::path> move_aside_corrupt(const fs::path& path, std::string_view target, std::string_view reason)
{
    fs::path aside = path;
    aside += ".corrupt";
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        ZUB_WARN(target, "{} is damaged ({}) and could not be moved aside: {}", path.string(), reason,
                 std::strerror(errno));
        return std::nullopt;
    }
    ZUB_WARN(target, "{} is damaged ({}); moved it aside to {}", path.string(), reason, aside.string());
    return aside;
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

} // namespace

Result<fs::path, IoError> private_temp_dir()
{
    auto& state = temp_state();
    std::call_once(state.once, [&] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/zub-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            state.path = fs::path(pattern);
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
