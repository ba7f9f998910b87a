#include "memory.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include <zub_base/env.hpp>
#include <zub_base/log.hpp>
#include <zub_base/parse.hpp>
#include <zub_piece_webview/webkitgtk.hpp>

namespace zub_piece_webview::memory_webkitgtk {

namespace fs = std::filesystem;

std::optional<std::uint32_t> web_process_limit_mib(std::uint64_t usable)
{
    if (usable == 0)
        return std::nullopt;
    std::uint64_t mib = usable / MACHINE_SHARE / (std::uint64_t { 1 } << 20);
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(mib, LEAST_MIB, UINT32_MAX));
}

std::optional<std::uint32_t> web_process_limit_mib()
{
    if (auto set = zub_base::env::get(LIMIT_VARIABLE)) {
        auto mib = zub_base::parse::decimal<std::uint32_t>(*set);
        if (mib && *mib > 0)
            return *mib;
        ZUB_WARN(webkitgtk::IMPL_LOG_TARGET,
                 "{}=\"{}\" is not a whole number of MiB above 0: web processes keep the "
                 "limit of the memory the browser may use",
                 LIMIT_VARIABLE, *set);
    }
    return web_process_limit_mib(usable_memory());
}

namespace {

// The number a limit file holds; none for "max", an unreadable file or other text.
std::optional<std::uint64_t> limit_in(const fs::path& file)
{
    std::ifstream in(file);
    std::string text;
    if (!std::getline(in, text))
        return std::nullopt;
    return zub_base::parse::decimal<std::uint64_t>(text);
}

// The lowest limit in `name` of the cgroup at `dir` and those above it, up to `top`.
std::optional<std::uint64_t> lowest_limit(fs::path dir, const fs::path& top, const char* name)
{
    std::optional<std::uint64_t> lowest;
    for (;;) {
        if (auto limit = limit_in(dir / name))
            lowest = std::min(lowest.value_or(UINT64_MAX), *limit);
        if (dir == top || !dir.has_relative_path() || dir == dir.parent_path())
            return lowest;
        dir = dir.parent_path();
    }
}

} // namespace

std::optional<std::uint64_t> cgroup_memory_limit(std::string_view self_cgroup, const fs::path& root)
{
    std::optional<std::uint64_t> lowest;
    auto keep = [&](std::optional<std::uint64_t> limit) {
        if (limit)
            lowest = std::min(lowest.value_or(UINT64_MAX), *limit);
    };
    std::istringstream lines { std::string(self_cgroup) };
    for (std::string line; std::getline(lines, line);) {
        // hierarchy:controllers:path
        auto first = line.find(':');
        auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        std::string hierarchy = line.substr(0, first);
        std::string controllers = line.substr(first + 1, second - first - 1);
        fs::path path = fs::path(line.substr(second + 1)).relative_path();
        auto below = [&](const fs::path& top) { return path.empty() ? top : top / path; };
        if (hierarchy == "0" && controllers.empty()) {
            keep(lowest_limit(below(root), root, "memory.max"));
            continue;
        }
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');)
            if (name == "memory")
                keep(lowest_limit(below(root / "memory"), root / "memory", "memory.limit_in_bytes"));
    }
    return lowest;
}

std::uint64_t usable_memory()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0)
        return 0;
    std::uint64_t physical = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
    std::ifstream in("/proc/self/cgroup");
    std::stringstream text;
    text << in.rdbuf();
    auto limit = cgroup_memory_limit(text.str(), "/sys/fs/cgroup");
    return limit ? std::min(physical, *limit) : physical;
}

namespace {

// Set as the program loads, while it has one thread: setenv may move the
// environment's array and free it under another thread's getenv, which is
// how a thread-pool thread crashed when this was set once GTK was running.
// This process's own malloc has read its settings already; only the
// processes it starts follow it.
[[gnu::constructor]] void share_malloc_arenas() { ::setenv("MALLOC_ARENA_MAX", "2", 0); }

} // namespace

} // namespace zub_piece_webview::memory_webkitgtk
