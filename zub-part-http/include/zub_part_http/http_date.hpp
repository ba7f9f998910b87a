#pragma once

// HTTP dates (IMF-fixdate, the obsolete RFC 850 form and asctime).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zub_part_http {

// Time points of the HTTP client: microseconds since the Unix epoch, which
// covers every date a header can carry.
using Time = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

inline Time now_time() { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); }

std::optional<Time> parse_http_date(std::string_view text);

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::string format_http_date(Time time);

} // namespace zub_part_http
