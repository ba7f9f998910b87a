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

namespace {

// Set as the program loads, while it has one thread: setenv may move the
// environment's array and free it under another thread's getenv, which is
// how a thread-pool thread crashed when this was set once GTK was running.
// This process's own malloc has read its settings already; only the
// processes it starts follow it.
[[gnu::constructor]] void share_malloc_arenas() { ::setenv("MALLOC_ARENA_MAX", "2", 0); }

} // namespace

} // namespace zub_piece_webview::memory_webkitgtk
