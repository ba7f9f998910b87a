#pragma once

// The process's memory figure and the optional profile of it over a run
// (ZUB_MEMORY_PROFILE=1), summarised in the exit line.

#include <cstdint>
#include <optional>
#include <string>

namespace zub_core {

struct MemoryFigure {
    bool ok = false;
    std::uint64_t bytes = 0; // not meaningful when !ok
};

namespace lifecycle {

// The physical footprint (private resident and swapped memory), or the
// resident size when the footprint reads 0.
MemoryFigure resident_memory();

} // namespace lifecycle

namespace memory_profile {

// Starts the once-a-second sampler when ZUB_MEMORY_PROFILE is exactly "1";
// one profile per process.
void start();

// Adds the final figure and ends the profile; answers the summary, or none
// when no profile was started.
std::optional<std::string> finish(bool ok, std::uint64_t bytes);

// Bytes as megabytes (10^6) with two decimals: "123.46".
std::string megabytes(std::uint64_t bytes);

namespace detail {
// The figure source, replaceable so tests can feed known samples.
using FigureSource = MemoryFigure (*)();
void set_figure_source(FigureSource source);
void reset_for_tests();
} // namespace detail

} // namespace memory_profile

// The footprint read from /proc/self/status text: RssAnon + RssShmem + VmSwap,
// or VmRSS when that sum is 0. None when the text has none of them.
std::optional<std::uint64_t> footprint_from_proc_status(std::string_view status);

} // namespace zub_core
