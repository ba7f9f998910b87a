#pragma once

// The two clock readings the browser's own code uses for times.

#include <cstdint>

namespace zubapp::clock {

// Milliseconds since the Unix epoch; 0 when the clock reads earlier than the epoch.
std::int64_t now_ms();

// The local offset from UTC in seconds, east positive; 0 when the local-time
// conversion fails. Taken afresh on each call, so it follows daylight saving.
std::int64_t utc_offset_secs();

} // namespace zubapp::clock
