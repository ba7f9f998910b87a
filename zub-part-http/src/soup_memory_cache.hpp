#pragma once

// The transport's memory tier of the platform cache, above libsoup's disk
// cache: whole decoded responses to GET, most recently used first, within
// the configured memory capacity. It serves the request cache policies that
// libsoup's cache cannot: cached data whatever its age, and cached data or
// nothing.

#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <zub_part_http/http_date.hpp>
#include <zub_part_http/request.hpp>

namespace zub_part_http {

// The request cache policy numbers, as the platform's are.
enum class CachePolicy {
    Protocol, // 0, and 5 (reload revalidating), which the platform serves as 0
    Reload, // 1, reload ignoring local data; and 4, which the platform serves as 1
    CacheElseLoad, // 2, cached data whatever its age, else the network
    CacheOnly, // 3, cached data whatever its age, else nothing
};
CachePolicy cache_policy_of(std::uint8_t number);

struct KeptResponse {
    std::uint16_t status = 200;
    // As received, less the codings and length of what came over the wire.
    Headers headers;
    std::string url;
    std::shared_ptr<const Bytes> body;
    Time stored {};
    // How long it stays fresh from `stored`: zero when it must be asked again.
    std::chrono::seconds lifetime { 0 };

    bool fresh(Time now) const { return now >= stored && now - stored < lifetime; }
};

class MemoryCache {
public:
    explicit MemoryCache(std::uint64_t capacity) : m_capacity(capacity) { }

    // Whether a response to GET may be kept: a 200 that does not forbid it
    // and does not vary by what the request asked.
    static bool keepable(std::uint16_t status, const Headers& headers);
    // The largest body kept: a quarter of the capacity.
    std::uint64_t largest() const { return m_capacity / 4; }

    // Keeps a response to `url` as it arrived at `now`, in place of any kept
    // before; one that may not be kept only drops that.
    void store(const std::string& url, std::uint16_t status, const Headers& headers, std::string final_url, Bytes body,
               Time now);
    std::optional<KeptResponse> lookup(const std::string& url);
    // A request that may change what `url` answers makes the kept one stale.
    void forget(const std::string& url) { evict(url); }
    void clear();
    std::uint64_t size() const { return m_size; }

private:
    void evict(const std::string& url);

    std::uint64_t m_capacity;
    std::uint64_t m_size = 0;
    std::list<std::string> m_order; // most recent first
    std::map<std::string, std::pair<KeptResponse, std::list<std::string>::iterator>> m_entries;
};

} // namespace zub_part_http
