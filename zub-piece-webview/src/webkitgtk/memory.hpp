#pragma once

// The memory of web processes: how much one may hold before the engine ends
// it (a page that grows without bound then ends in its own view's crashed
// state, said to be for its memory, instead of taking the machine, and the
// view loads its next page in a fresh process), and how their threads share
// malloc.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace zub_piece_webview::memory_webkitgtk {

// An eighth of the memory the browser may use, so that a few runaway pages
// together still leave the rest of the system room; never below LEAST_MIB.
inline constexpr std::uint64_t MACHINE_SHARE = 8;
inline constexpr std::uint32_t LEAST_MIB = 512;

// The engine ends a web process whose footprint it finds at KILL_AT of the
// limit or more (it frees its caches from a third of it on), checking every
// POLL_SECONDS between the page's tasks. What the process holds beyond the
// line is what its page took since the last check: every 5 s that let a page
// past it by over a gigabyte. The engine reads the footprint afresh only once
// a second has passed since its last reading ended, so a poll of 1 s read it
// every 2 s, of 0.5 s every 1.5 s; one a little longer than a second and a
// reading reads it at every poll. A reading walks the process's maps, some
// 25 ms of its main thread on a loaded machine, paid by every live process
// whether its page does anything or not: about 2% of a core each, where
// every 5 s it was 0.5%.
inline constexpr double KILL_AT = 0.9;
inline constexpr double POLL_SECONDS = 1.25;

// The limit in MiB for `usable` bytes of memory; none when the size is
// unknown (0), which leaves the engine's own default.
std::optional<std::uint32_t> web_process_limit_mib(std::uint64_t usable);

// The limit for this machine: LIMIT_VARIABLE's whole number of MiB where the
// environment sets one, else the share of the memory the browser may use.
inline constexpr const char* LIMIT_VARIABLE = "ZUB_WEB_PROCESS_MEMORY_MIB";
std::optional<std::uint32_t> web_process_limit_mib();

// The lowest memory limit, in bytes, on the memory cgroup the process is in
// (its /proc/self/cgroup text) or any above it, as the cgroup file system at
// `root` keeps them: cgroup v2's memory.max, v1's memory.limit_in_bytes.
// None where no level sets one, or none is readable.
std::optional<std::uint64_t> cgroup_memory_limit(std::string_view self_cgroup, const std::filesystem::path& root);

// The memory the browser may use, in bytes: the machine's, or less where its
// cgroup holds it to less (a systemd scope's MemoryMax, a container's
// limit); 0 when the machine's is unknown.
std::uint64_t usable_memory();

// Web processes inherit the environment: MALLOC_ARENA_MAX=2, set as the
// program loads unless the environment already says, caps the number of
// malloc arenas their threads spread over. Each painting thread of a web
// process otherwise keeps an arena of its own, about 10 MiB of each process
// that has shown its page, while the engine keeps most of its own objects out
// of malloc. Programs the browser starts inherit it too.

} // namespace zub_piece_webview::memory_webkitgtk
