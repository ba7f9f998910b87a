#pragma once

// The moment the browser's start is over: work that would take the cores
// from the first window and its page waits for it.

#include <cstdint>
#include <functional>

namespace zubapp::start {

// A first page that never finishes holds nothing back for longer.
inline constexpr std::uint32_t LATEST_MS = 10'000;

// The first page is up, or failed, or the first window opened without one.
// Runs what waited for it. Main thread; later calls do nothing.
void settled();

// Runs `then` on the main thread once the start has settled, at once when it
// has, and LATEST_MS after the first wait began at the latest.
void after_settled(std::function<void()> then);

namespace detail {
// The start begins again, with nothing waiting (tests).
void reset();
} // namespace detail

} // namespace zubapp::start
