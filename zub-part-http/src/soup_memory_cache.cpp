#include "soup_memory_cache.hpp"

#include <algorithm>

#include <zub_base/ascii.hpp>
#include <zub_base/parse.hpp>

namespace zub_part_http {

namespace {

// The directives of every Cache-Control header, lower-cased, values unquoted.
std::map<std::string, std::string> cache_control(const Headers& headers)
{
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : headers) {
        if (!header_name_eq(name, "cache-control"))
            continue;
        std::string_view rest = value;
        while (!rest.empty()) {
            auto comma = rest.find(',');
            std::string_view item = zub_base::ascii::trim(rest.substr(0, comma));
            rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
            auto equals = item.find('=');
            std::string key(zub_base::ascii::trim(item.substr(0, equals)));
            for (char& c : key)
                c = static_cast<char>(zub_base::ascii::to_lower(c));
            std::string argument;
            if (equals != std::string_view::npos) {
                std::string_view v = zub_base::ascii::trim(item.substr(equals + 1));
                if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                    v = v.substr(1, v.size() - 2);
                argument = v;
            }
            if (!key.empty())
                out.emplace(std::move(key), std::move(argument));
        }
    }
    return out;
}

std::chrono::seconds lifetime_of(const Headers& headers, Time now)
{
    auto directives = cache_control(headers);
    if (directives.contains("no-cache"))
        return std::chrono::seconds(0);
    if (auto it = directives.find("max-age"); it != directives.end()) {
        auto seconds = zub_base::parse::decimal<std::uint32_t>(it->second);
        return std::chrono::seconds(seconds.value_or(0));
    }
    auto expires = find_header(headers, "expires");
    if (!expires)
        return std::chrono::seconds(0);
    auto when = parse_http_date(*expires);
    if (!when)
        return std::chrono::seconds(0);
    auto date = find_header(headers, "date");
    Time from = date ? parse_http_date(*date).value_or(now) : now;
    return *when > from ? std::chrono::duration_cast<std::chrono::seconds>(*when - from) : std::chrono::seconds(0);
}

} // namespace

CachePolicy cache_policy_of(std::uint8_t number)
{
    switch (number) {
    case 1:
    case 4: return CachePolicy::Reload;
    case 2: return CachePolicy::CacheElseLoad;
    case 3: return CachePolicy::CacheOnly;
    default: return CachePolicy::Protocol;
    }
}

bool MemoryCache::keepable(std::uint16_t status, const Headers& headers)
{
    if (status != 200)
        return false;
    auto directives = cache_control(headers);
    if (directives.contains("no-store"))
        return false;
    for (const auto& [name, value] : headers)
        if (header_name_eq(name, "vary")) {
            // The body is kept decoded, so a coding it varies by is no difference.
            std::string_view rest = value;
            while (!rest.empty()) {
                auto comma = rest.find(',');
                std::string_view field = zub_base::ascii::trim(rest.substr(0, comma));
                rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
                if (!field.empty() && !zub_base::ascii::equals_ignoring_case(field, "accept-encoding"))
                    return false;
            }
        }
    return true;
}

void MemoryCache::store(const std::string& url, std::uint16_t status, const Headers& headers, std::string final_url,
                        Bytes body, Time now)
{
    evict(url);
    if (body.size() > largest() || !keepable(status, headers))
        return;
    KeptResponse kept;
    kept.status = status;
    for (const auto& header : headers)
        if (!header_name_eq(header.first, "content-encoding") && !header_name_eq(header.first, "content-length")
            && !header_name_eq(header.first, "transfer-encoding"))
            kept.headers.push_back(header);
    kept.url = std::move(final_url);
    kept.stored = now;
    kept.lifetime = lifetime_of(headers, now);
    m_size += body.size();
    kept.body = std::make_shared<const Bytes>(std::move(body));
    m_order.push_front(url);
    m_entries.emplace(url, std::make_pair(std::move(kept), m_order.begin()));
    while (m_size > m_capacity && !m_order.empty())
        evict(m_order.back());
}

std::optional<KeptResponse> MemoryCache::lookup(const std::string& url)
{
    auto it = m_entries.find(url);
    if (it == m_entries.end())
        return std::nullopt;
    m_order.splice(m_order.begin(), m_order, it->second.second);
    return it->second.first;
}

void MemoryCache::evict(const std::string& url)
{
    auto it = m_entries.find(url);
    if (it == m_entries.end())
        return;
    m_size -= it->second.first.body->size();
    m_order.erase(it->second.second);
    m_entries.erase(it);
}

void MemoryCache::clear()
{
    m_entries.clear();
    m_order.clear();
    m_size = 0;
}

} // namespace zub_part_http
