#pragma once

// The client's own cookie jar: a reduced cookie model (no limits, no
// eviction but expiry, no SameSite), optionally bound to a file of
// TAB-separated lines that holds secrets and is therefore owner-only.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_part_http/http_date.hpp>

namespace zub_url {
class Url;
}

namespace zub_part_http {

struct Cookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path;
    std::optional<Time> expires; // none: kept in memory only
    bool secure = false;
    bool http_only = false;
    bool host_only = true;

    bool operator==(const Cookie&) const = default;
};

std::optional<Cookie> parse_set_cookie(const zub_url::Url& url, std::string_view header_value, Time now);

// One line of the cookie file, without its LF; none for cookies that are not written.
std::optional<std::string> encode_cookie_line(const Cookie& cookie);
std::optional<Cookie> decode_cookie_line(std::string_view line);

class CookieJar {
public:
    // In memory only.
    CookieJar() = default;
    // Bound to a file: reads the cookies already there (skipping lines that do not
    // decode and cookies that have expired) and rewrites it after every change.
    explicit CookieJar(std::filesystem::path path);

    void store_all(const zub_url::Url& url, const std::vector<std::string>& header_values, Time now);
    std::optional<std::string> header_for(const zub_url::Url& url) const;
    std::optional<std::string> header(std::string_view url_text) const;
    std::vector<Cookie> cookies() const;
    void clear();
    void save() const;

    const std::optional<std::filesystem::path>& path() const { return m_path; }

private:
    struct Entry {
        Cookie cookie;
        std::uint64_t sequence;
    };
    std::optional<std::filesystem::path> m_path;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::atomic<std::uint64_t> m_next { 0 };
    // Serialises file writes, so two saves never interleave into one file.
    mutable std::mutex m_save_mutex;
};

} // namespace zub_part_http
