#include <zub_spec/resource.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zub_base/env.hpp>
#include <zub_base/fd.hpp>
#include <zub_base/files.hpp>
#include <zub_base/process_info.hpp>

#include "resource_lookup.hpp"

namespace zub_spec::resource {

namespace fs = std::filesystem;

namespace {

// A root from the environment (its value, possibly empty) or beside the executable.
std::vector<fs::path> roots(std::initializer_list<const char*> variables, const detail::ExeDir& exe,
                            std::initializer_list<const char*> beside_exe)
{
    std::vector<fs::path> out;
    for (const char* variable : variables) {
        if (auto value = zub_base::env::get_unicode(variable))
            out.emplace_back(*value);
    }
    if (exe) {
        for (const char* relative : beside_exe)
            out.push_back(*exe / relative);
    }
    return out;
}

// A name must stay below its root: relative, without ".." components.
bool is_contained_name(std::string_view name)
{
    fs::path path(name);
    if (path.has_root_name() || path.has_root_directory())
        return false;
    return std::none_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

// An empty root stands for the working directory.
fs::path join(const fs::path& root, std::string_view name)
{
    if (name.empty())
        return root.empty() ? fs::path(".") : root;
    return root / name;
}

// The file behind an open descriptor, with every link resolved, as the
// kernel names it; none without /proc, which leaves the file unopened.
std::optional<fs::path> real_path_of(int fd)
{
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::error_code error;
    fs::path real = fs::read_symlink(link, error);
    if (error || !real.is_absolute())
        return std::nullopt;
    return real;
}

bool lies_within(const fs::path& real_root, const fs::path& real)
{
    auto [root_end, _] = std::mismatch(real_root.begin(), real_root.end(), real.begin(), real.end());
    return root_end == real_root.end();
}

enum class Want { Any, File, Folder };

// Takes over an O_PATH descriptor and opens what it holds again, through the
// descriptor rather than a name: for reading when a file, as a folder when
// one. A FIFO or a device is never opened for reading. None when it is not
// the kind wanted.
std::optional<Found> hold(zub_base::Fd held, fs::path shown, Want want)
{
    struct stat info {};
    if (::fstat(held.get(), &info) != 0)
        return std::nullopt;
    const bool file = S_ISREG(info.st_mode);
    const bool folder = S_ISDIR(info.st_mode);
    if ((want == Want::File && !file) || (want == Want::Folder && !folder))
        return std::nullopt;
    if (!file && !folder)
        return Found { std::move(shown), std::move(held), Found::Kind::Other };
    std::string again = "/proc/self/fd/" + std::to_string(held.get());
    zub_base::Fd fd(::open(again.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0)));
    if (fd.get() < 0)
        return std::nullopt;
    return Found { std::move(shown), std::move(fd), file ? Found::Kind::File : Found::Kind::Folder };
}

// Opens the candidate once (links followed) and judges the opened entry, not
// the name: a link swapped in after any check on the name cannot lead out of
// the root, as the descriptor already holds what was found. None when there
// is nothing there, it lies elsewhere, or it is not the kind wanted.
std::optional<Found> open_within(const fs::path& root, const fs::path& candidate, Want want)
{
    std::error_code error;
    fs::path real_root = fs::canonical(root.empty() ? fs::path(".") : root, error);
    if (error)
        return std::nullopt;
    // O_PATH: neither a FIFO nor a device is opened before it is known to be a file here.
    zub_base::Fd fd(::open(candidate.c_str(), O_PATH | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    auto real = real_path_of(fd.get());
    if (!real || !lies_within(real_root, *real))
        return std::nullopt;
    // A folder answers its canonical path, anything else the path as joined.
    return hold(std::move(fd), want == Want::Folder ? *real : candidate, want);
}

// Up to `length` bytes from the start of the file into `out`; answers the
// count (less when the file has shrunk since), or none on a read error.
std::optional<std::size_t> read_up_to(int fd, std::uint8_t* out, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd, out + done, length - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// No dot in the last component other than a leading one.
bool has_extension(std::string_view name)
{
    auto slash = name.rfind('/');
    std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    return last.size() > 1 && last.find('.', 1) != std::string_view::npos;
}

constexpr std::array<std::string_view, 8> IMAGE_EXTENSIONS { "png", "jpg", "jpeg", "gif", "bmp", "webp", "pdf", "svg" };

// NAME + suffix in each root, then the weight alias + suffix in each root.
std::optional<Found> find_with_alias(std::string_view name, const std::vector<fs::path>& roots,
                                     std::string_view suffix)
{
    if (!is_contained_name(name))
        return std::nullopt;
    auto in_roots = [&](std::string_view base) -> std::optional<Found> {
        std::string file = std::string(base) + std::string(suffix);
        for (const fs::path& root : roots) {
            if (auto found = open_within(root, root / file, Want::File))
                return found;
        }
        return std::nullopt;
    };
    if (auto found = in_roots(name))
        return found;
    if (auto alias = weight_alias(name))
        return in_roots(*alias);
    return std::nullopt;
}

} // namespace

namespace detail {

namespace {
std::vector<fs::path> asset_roots(const ExeDir& exe)
{
    return roots({ "ZUB_ASSET_ROOT", "ZUB_PIECE_ASSET_ROOT" }, exe,
                 { "../Resources/assets", "Resources/assets", "assets" });
}
} // namespace

std::optional<Found> resolve_resource_path(std::string_view name, const ExeDir& exe)
{
    if (!is_contained_name(name))
        return std::nullopt;
    for (const fs::path& root : asset_roots(exe)) {
        if (auto found = open_within(root, join(root, name), Want::Any))
            return found;
    }
    return std::nullopt;
}

std::optional<Found> resolve_asset_dir(std::string_view name, const ExeDir& exe)
{
    if (!is_contained_name(name))
        return std::nullopt;
    for (const fs::path& root : asset_roots(exe)) {
        if (auto found = open_within(root, join(root, name), Want::Folder))
            return found;
    }
    return std::nullopt;
}

std::optional<Found> resolve_image_file(std::string_view name, const ExeDir& exe)
{
    if (!is_contained_name(name))
        return std::nullopt;
    const auto image_roots = roots({ "ZUB_IMAGE_ROOT", "ZUB_VECTOR_RASTER_ROOT", "ZUB_ASSET_ROOT" }, exe,
                                   { "../Resources/images", "../Resources/vectors/raster", "../Resources/assets",
                                     "images", "vectors/raster", "assets" });
    const bool try_extensions = !has_extension(name);
    std::vector<std::string> names { std::string(name) };
    if (auto alias = weight_alias(name))
        names.push_back(*alias);
    for (const std::string& base : names) {
        for (const fs::path& root : image_roots) {
            if (auto exact = open_within(root, root / base, Want::File))
                return exact;
            if (!try_extensions)
                continue;
            for (std::string_view extension : IMAGE_EXTENSIONS) {
                if (auto found = open_within(root, root / (base + "." + std::string(extension)), Want::File))
                    return found;
            }
        }
    }
    return std::nullopt;
}

std::optional<Found> resolve_vector_svg(std::string_view name, const ExeDir& exe)
{
    // Installed on Linux the program is in lib/<name>/ and its images, the
    // same on every architecture, in share/<name>/.
    std::string shared = exe ? "../../share/" + exe->filename().string() + "/vectors/svg" : std::string();
    return find_with_alias(
        name, roots({ "ZUB_VECTOR_SVG_ROOT" }, exe, { "../Resources/vectors/svg", "vectors/svg", shared.c_str() }),
        ".svg");
}

std::optional<Found> resolve_vector_xaml(std::string_view name, const ExeDir& exe)
{
    return find_with_alias(name, roots({ "ZUB_VECTOR_XAML_ROOT" }, exe, { "vectors/xaml" }), ".xamlgeom");
}

} // namespace detail

std::string AssetDir::join(std::string_view relative) const
{
    auto first = relative.find_first_not_of('/');
    return name + "/" + std::string(first == std::string_view::npos ? std::string_view {} : relative.substr(first));
}

std::optional<Found> resolve_resource_path(std::string_view name)
{
    return detail::resolve_resource_path(name, zub_base::executable_dir());
}

std::optional<Found> resolve_asset_file(std::string_view name) { return resolve_resource_path(name); }

std::optional<Found> resolve_asset_dir(std::string_view name)
{
    return detail::resolve_asset_dir(name, zub_base::executable_dir());
}

std::optional<Found> resolve_image_file(std::string_view name)
{
    return detail::resolve_image_file(name, zub_base::executable_dir());
}

std::optional<Found> resolve_vector_svg(std::string_view name)
{
    return detail::resolve_vector_svg(name, zub_base::executable_dir());
}

std::optional<Found> resolve_vector_xaml(std::string_view name)
{
    return detail::resolve_vector_xaml(name, zub_base::executable_dir());
}

std::optional<std::string> weight_alias(std::string_view name)
{
    for (std::string_view suffix : { std::string_view("__light"), std::string_view("__bold") }) {
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
            return std::string(name.substr(0, name.size() - suffix.size()));
    }
    return std::nullopt;
}

std::optional<fs::path> stage_symbol_svg(Symbol symbol)
{
    auto document = outline_svg(symbol);
    if (!document)
        return std::nullopt;
    // In the process's own 0700 folder: a shared folder would let another
    // user plant a file under the predictable name first.
    auto temp = zub_base::private_temp_dir();
    if (temp.is_error())
        return std::nullopt;
    fs::path folder = temp.value() / "zub-symbols";
    fs::path file = folder / (std::string(symbol_name(symbol)) + ".svg");
    std::error_code error;
    if (fs::is_regular_file(file, error))
        return file; // never rewritten
    fs::create_directories(folder, error);
    if (error)
        return std::nullopt;
    if (zub_base::write_file_atomically(file, *document).is_error())
        return std::nullopt;
    return file;
}

// Resource storage --------------------------------------------------------

struct Resource::Storage {
    virtual ~Storage() = default;
};

namespace {

struct OwnedBytes final : Resource::Storage {
    explicit OwnedBytes(std::vector<std::uint8_t> b) : bytes(std::move(b)) {}
    std::vector<std::uint8_t> bytes;
};

} // namespace

Resource::Resource(std::unique_ptr<Storage> storage, const std::uint8_t* data, std::size_t size)
    : m_storage(std::move(storage))
    , m_data(data)
    , m_size(size)
{
}

Resource::Resource(Resource&&) noexcept = default;
Resource& Resource::operator=(Resource&&) noexcept = default;
Resource::~Resource() = default;

Resource Resource::from_vec(std::vector<std::uint8_t> bytes)
{
    bytes.shrink_to_fit();
    auto owned = std::make_unique<OwnedBytes>(std::move(bytes));
    const std::uint8_t* data = owned->bytes.data();
    std::size_t size = owned->bytes.size();
    return Resource(std::move(owned), data, size);
}

std::vector<std::uint8_t> Resource::to_vec() const { return { m_data, m_data + m_size }; }

std::size_t Resource::read_at(std::size_t offset, std::span<std::uint8_t> destination) const
{
    if (offset >= m_size)
        return 0;
    std::size_t count = std::min(m_size - offset, destination.size());
    if (count > 0)
        std::memcpy(destination.data(), m_data + offset, count);
    return count;
}

// Found files -----------------------------------------------------------------

// The bytes are read, whatever the size, not mapped: a mapping of the file,
// shared or private, faults (SIGBUS) on the pages past the end once someone
// truncates the file, and an asset folder may be writable by others. A
// buffer also costs less than the forms that keep a mapping, such as a
// sealed memory file filled by sendfile or a fresh anonymous mapping.
std::optional<std::vector<std::uint8_t>> Found::read() const
{
    struct stat info {};
    if (kind != Kind::File || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    auto length = static_cast<std::size_t>(info.st_size);
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(length);
    } catch (const std::bad_alloc&) {
        return std::nullopt; // a file larger than the memory there is to hold it
    } catch (const std::length_error&) {
        return std::nullopt;
    }
    auto count = read_up_to(fd.get(), bytes.data(), length);
    if (!count)
        return std::nullopt;
    bytes.resize(*count);
    return bytes;
}

zub_base::Result<Found, BeneathError> open_beneath(const Found& folder, std::string_view relative)
{
    if (folder.kind != Found::Kind::Folder || relative.find('\0') != std::string_view::npos)
        return zub_base::Err { BeneathError::Missing };
    std::string name = relative.empty() ? std::string(".") : std::string(relative);
    // The kernel walks the name below the held folder and refuses any step,
    // ".." or a link, that would leave it.
    open_how how {};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    zub_base::Fd fd(static_cast<int>(::syscall(SYS_openat2, folder.fd.get(), name.c_str(), &how, sizeof how)));
    if (fd.get() < 0)
        return zub_base::Err { errno == EXDEV || errno == ELOOP ? BeneathError::Outside : BeneathError::Missing };
    auto found = hold(std::move(fd), relative.empty() ? folder.path : folder.path / relative, Want::Any);
    if (!found)
        return zub_base::Err { BeneathError::Missing };
    return std::move(*found);
}

std::optional<Resource> default_open(std::string_view name)
{
    auto found = detail::resolve_resource_path(name, zub_base::executable_dir());
    if (!found)
        return std::nullopt;
    auto bytes = found->read();
    if (!bytes)
        return std::nullopt;
    return Resource::from_vec(std::move(*bytes));
}

// The opener hook -----------------------------------------------------------

namespace {
// Leaked once set: it may be read from any thread until the process ends.
std::atomic<Opener*> g_opener { nullptr };
} // namespace

bool set_resource_opener(Opener opener)
{
    auto* candidate = new Opener(std::move(opener));
    Opener* expected = nullptr;
    if (g_opener.compare_exchange_strong(expected, candidate, std::memory_order_acq_rel))
        return true;
    delete candidate;
    return false;
}

std::optional<Resource> open_resource(std::string_view name)
{
    if (Opener* opener = g_opener.load(std::memory_order_acquire))
        return (*opener)(name);
    return default_open(name);
}

} // namespace zub_spec::resource
