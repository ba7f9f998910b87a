#pragma once

// The launch record and the one line that reports a clean exit.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <zub_core/memory_profile.hpp>

namespace zub_core::lifecycle {

struct LaunchRecord {
    std::string name;
    std::optional<std::string> version;
    std::chrono::steady_clock::time_point started;
};

// Starts the memory profile, then records the launch (replacing an earlier record).
void note_launch(std::string name, std::optional<std::string> version);

struct ExitFacts {
    std::string name;                   // "the app" when unknown
    std::optional<std::string> version; // shown as " v<version>"
    std::optional<std::uint64_t> seconds;
    MemoryFigure memory;
};

// "Clean exit for <name>[ v<version>] (release) after HH:MM:SS. Memory usage: N.NN MB"
std::string format_exit_line(const ExitFacts& facts);

// Gathers the facts from the launch record (falling back to ZUB_APP_VERSION),
// the memory figure and the profile summary, and answers the whole line.
std::string exit_line();

// Logs exit_line() at info with target zub_core::lifecycle when info passes.
void log_exit_line();

} // namespace zub_core::lifecycle
