#pragma once

// Why an exchange failed. A non-success status is a response, never an error.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace zub_part_http {

class HttpError {
public:
    enum class Kind : std::uint8_t {
        BadUrl,
        TimedOut,
        NameResolution,
        Connection,
        Tls,
        Message,
        Cancelled,
        Unsupported,
        TooManyRedirects,
        Status,
        TooLarge,
    };

    static HttpError bad_url(std::string url) { return { Kind::BadUrl, std::move(url) }; }
    static HttpError timed_out() { return { Kind::TimedOut, {} }; }
    static HttpError name_resolution() { return { Kind::NameResolution, {} }; }
    static HttpError connection() { return { Kind::Connection, {} }; }
    static HttpError tls(std::string text) { return { Kind::Tls, std::move(text) }; }
    static HttpError message(std::string text) { return { Kind::Message, std::move(text) }; }
    static HttpError cancelled() { return { Kind::Cancelled, {} }; }
    static HttpError unsupported() { return { Kind::Unsupported, {} }; }
    static HttpError too_many_redirects() { return { Kind::TooManyRedirects, {} }; }
    static HttpError status(std::uint16_t code) { return { Kind::Status, std::to_string(code) }; }
    static HttpError too_large(std::size_t limit) { return { Kind::TooLarge, std::to_string(limit) }; }
    // A body whose framing was broken or that ended before its announced
    // length: never a complete response.
    static HttpError incomplete_body(std::string why) { return message("the response body is incomplete: " + why); }

    Kind kind() const { return m_kind; }
    // The payload text (URL, TLS text, message, status or limit digits).
    const std::string& detail() const { return m_detail; }

    // "bad url: …", "request timed out", … (fixed English texts).
    std::string to_string() const;

    bool operator==(const HttpError&) const = default;

private:
    HttpError(Kind kind, std::string detail) : m_kind(kind), m_detail(std::move(detail)) {}
    Kind m_kind;
    std::string m_detail;
};

} // namespace zub_part_http
