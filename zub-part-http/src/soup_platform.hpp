#pragma once

// What the libsoup transport keeps for the platform: the process's cookie
// store and a response cache per transport.

#include <cstdint>
#include <optional>
#include <vector>

#include <libsoup/soup.h>

#include <zub_part_http/client.hpp>

namespace zub_part_http {

// One store for every transport of the process that keeps platform cookies.
SoupCookieJar* platform_cookie_jar();
std::vector<Cookie> cookies_of(SoupCookieJar* jar);
void clear_cookies_of(SoupCookieJar* jar);

// A disk cache of at most `disk_bytes` in a directory of its own under the
// process's private temporary directory; none when that cannot be made.
SoupCache* make_platform_cache(std::uint64_t disk_bytes);

} // namespace zub_part_http
