#pragma once

// The memory of web processes: how much one may hold before the engine ends
// it (a page that grows without bound then ends in its own view's crashed
// state instead of taking the machine, and the view loads its next page in a
// fresh process), and how their threads share malloc.

#include <cstdint>
#include <optional>

namespace zub_piece_webview::memory_webkitgtk {

// An eighth of the machine's memory, so that a few runaway pages together
// still leave the rest of the system room; never below LEAST_MIB.
inline constexpr std::uint64_t MACHINE_SHARE = 8;
inline constexpr std::uint32_t LEAST_MIB = 512;

// The limit in MiB for a machine with `physical` bytes of memory; none when
// the size is unknown (0), which leaves the engine's own default.
std::optional<std::uint32_t> web_process_limit_mib(std::uint64_t physical);

// The limit for this machine.
std::optional<std::uint32_t> web_process_limit_mib();

// Web processes inherit the environment: MALLOC_ARENA_MAX=2, set as the
// program loads unless the environment already says, caps the number of
// malloc arenas their threads spread over. Each painting thread of a web
// process otherwise keeps an arena of its own, about 10 MiB of each process
// that has shown its page, while the engine keeps most of its own objects out
// of malloc. Programs the browser starts inherit it too.

} // namespace zub_piece_webview::memory_webkitgtk
