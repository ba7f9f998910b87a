#include <zub_base/process_info.hpp>

#include <zub_base/files.hpp>

#include <string>
#include <thread>

#include <pthread.h>
#include <sched.h>

namespace zub_base {

std::optional<std::size_t> available_parallelism()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<std::size_t>(count);
    }
    if (unsigned n = std::thread::hardware_concurrency(); n > 0)
        return n;
    return std::nullopt;
}

std::optional<std::filesystem::path> executable_dir()
{
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || exe.empty())
        return std::nullopt;
    return exe.parent_path();
}

std::filesystem::path beside_executable(const std::filesystem::path& relative, const std::filesystem::path& fallback)
{
    std::error_code error;
    if (auto dir = executable_dir(); dir && std::filesystem::exists(*dir / relative, error))
        return *dir / relative;
    return fallback;
}

std::vector<std::string> process_arguments()
{
    auto read = read_file("/proc/self/cmdline");
    std::vector<std::string> args;
    if (read.is_error() || !read.value())
        return args;
    const std::string& bytes = *read.value();
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        args.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

void name_current_thread(std::string_view name)
{
    std::string cut(name.substr(0, 15));
    pthread_setname_np(pthread_self(), cut.c_str());
}

} // namespace zub_base
