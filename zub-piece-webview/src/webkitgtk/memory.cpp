#include "memory.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

namespace zub_piece_webview::memory_webkitgtk {

std::optional<std::uint32_t> web_process_limit_mib(std::uint64_t physical)
{
    if (physical == 0)
        return std::nullopt;
    std::uint64_t mib = physical / MACHINE_SHARE / (std::uint64_t { 1 } << 20);
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(mib, LEAST_MIB, UINT32_MAX));
}

std::optional<std::uint32_t> web_process_limit_mib()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0)
        return std::nullopt;
    return web_process_limit_mib(static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size));
}

void share_malloc_arenas() { ::setenv("MALLOC_ARENA_MAX", "2", 0); }

} // namespace zub_piece_webview::memory_webkitgtk
