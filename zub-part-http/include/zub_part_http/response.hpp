#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <zub_part_http/request.hpp>

namespace zub_part_http {

// Timing and size figures a transport may report once per attempt.
struct Metrics {
    std::optional<std::uint64_t> bytes_sent;
    std::optional<std::uint64_t> bytes_received;
    std::optional<std::string> protocol;
    std::optional<std::string> remote_address;
    std::optional<std::string> tls_version;
    std::optional<std::chrono::microseconds> dns;
    std::optional<std::chrono::microseconds> connect;
    std::optional<std::chrono::microseconds> tls;
    std::optional<std::chrono::microseconds> first_byte;
    std::optional<std::chrono::microseconds> total;
    std::uint32_t redirects = 0;
    bool from_cache = false;
    std::optional<bool> reused_connection;
    std::optional<bool> proxy;
};

// A response head, before its body.
struct Head {
    std::optional<std::uint64_t> expected_length;
    Headers headers;
    std::string url;
    std::uint16_t status = 0;

    std::optional<std::string> header(std::string_view name) const { return find_header(headers, name); }
    std::vector<std::string> headers_named(std::string_view name) const;
};

// A whole response with its body collected in memory.
struct Response {
    std::uint16_t status = 0;
    std::string url;
    Headers headers;
    Bytes body;
    std::optional<Metrics> metrics;

    // The body as UTF-8, each invalid sequence replaced by U+FFFD.
    std::string text() const;
    std::optional<std::string> header(std::string_view name) const { return find_header(headers, name); }
};

// Validators kept for one resource between runs.
struct CacheValidators {
    std::optional<std::string> etag;
    std::optional<std::string> last_modified;

    bool is_empty() const;
    static CacheValidators updated(const CacheValidators& previous, const Response& response);
};

// The usable form of a validator text: trimmed, 1 to 8192 bytes, no control bytes.
std::optional<std::string> valid_validator(std::string_view text);

} // namespace zub_part_http
