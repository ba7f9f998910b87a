#include <zub_base/process_info.hpp>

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

void name_current_thread(std::string_view name)
{
    std::string cut(name.substr(0, 15));
    pthread_setname_np(pthread_self(), cut.c_str());
}

} // namespace zub_base
