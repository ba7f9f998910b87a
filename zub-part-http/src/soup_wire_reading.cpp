// What an exchange reads off the wire besides its body: its head and
// metrics, and whether the body's framing held.

#include "soup_wire_reading.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include <zub_base/ascii.hpp>
#include <zub_base/g_owned.hpp>

namespace zub_part_http::soup_exchange {

namespace {

std::optional<std::chrono::microseconds> span(guint64 start, guint64 end)
{
    if (start == 0 || end == 0)
        return std::nullopt;
    return std::chrono::microseconds(end > start ? end - start : 0);
}

} // namespace

Metrics metrics_of(SoupMessage* message, bool from_cache)
{
    Metrics m;
    switch (soup_message_get_http_version(message)) {
    case SOUP_HTTP_1_0: m.protocol = "http/1.0"; break;
    case SOUP_HTTP_1_1: m.protocol = "http/1.1"; break;
    case SOUP_HTTP_2_0: m.protocol = "h2"; break;
    }
    if (GSocketAddress* remote = soup_message_get_remote_address(message); remote && G_IS_INET_SOCKET_ADDRESS(remote)) {
        zub_base::OwnedString text(
            g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote))));
        m.remote_address = text.get();
    }
    switch (soup_message_get_tls_protocol_version(message)) {
    case G_TLS_PROTOCOL_VERSION_TLS_1_0: m.tls_version = "TLS 1.0"; break;
    case G_TLS_PROTOCOL_VERSION_TLS_1_1: m.tls_version = "TLS 1.1"; break;
    case G_TLS_PROTOCOL_VERSION_TLS_1_2: m.tls_version = "TLS 1.2"; break;
    case G_TLS_PROTOCOL_VERSION_TLS_1_3: m.tls_version = "TLS 1.3"; break;
    default: break;
    }
    if (SoupMessageMetrics* raw = soup_message_get_metrics(message)) {
        m.dns = span(soup_message_metrics_get_dns_start(raw), soup_message_metrics_get_dns_end(raw));
        m.connect = span(soup_message_metrics_get_connect_start(raw), soup_message_metrics_get_connect_end(raw));
        m.tls = span(soup_message_metrics_get_tls_start(raw), soup_message_metrics_get_connect_end(raw));
        m.first_byte = span(soup_message_metrics_get_fetch_start(raw), soup_message_metrics_get_response_start(raw));
        m.total = span(soup_message_metrics_get_fetch_start(raw), soup_message_metrics_get_response_end(raw));
        m.bytes_sent = soup_message_metrics_get_request_header_bytes_sent(raw)
            + soup_message_metrics_get_request_body_bytes_sent(raw);
        m.bytes_received = soup_message_metrics_get_response_header_bytes_received(raw)
            + soup_message_metrics_get_response_body_bytes_received(raw);
        // A reused connection has no connect phase of its own.
        m.reused_connection = !from_cache && soup_message_metrics_get_connect_start(raw) == 0;
    }
    m.from_cache = from_cache;
    return m;
}

// The buffered connection stream under libsoup's HTTP/1 body framing, or
// none (HTTP/2, or a body out of the cache): only then do libsoup's byte
// counts describe the wire.
GInputStream* wire_under(SoupMessage* message, GInputStream* stream)
{
    if (soup_message_get_http_version(message) == SOUP_HTTP_2_0)
        return nullptr;
    static const GType body_stream = g_type_from_name("SoupBodyInputStream");
    for (GInputStream* s = stream; s && G_IS_FILTER_INPUT_STREAM(s);
         s = g_filter_input_stream_get_base_stream(G_FILTER_INPUT_STREAM(s)))
        if (body_stream && G_OBJECT_TYPE(s) == body_stream) {
            GInputStream* wire = g_filter_input_stream_get_base_stream(G_FILTER_INPUT_STREAM(s));
            return G_IS_POLLABLE_INPUT_STREAM(wire) ? wire : nullptr;
        }
    return nullptr;
}

// `stream`: the body's, from which the length's source shows.
event::Head head_of(SoupMessage* message, GInputStream* stream)
{
    event::Head head;
    head.status = static_cast<std::uint16_t>(std::clamp<unsigned>(soup_message_get_status(message), 0, 65535));
    zub_base::OwnedString url(g_uri_to_string(soup_message_get_uri(message)));
    head.url = url ? url.get() : "";
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
            static_cast<Headers*>(data)->emplace_back(name, value);
        },
        &head.headers);
    bool encoded = false;
    for (const auto& [name, value] : head.headers)
        if (header_name_eq(name, "content-encoding") && !zub_base::ascii::equals_ignoring_case(value, "identity"))
            encoded = true;
    // A body out of the cache was not framed by these headers: once
    // revalidated they carry what the 304 said, its length among them.
    bool from_wire = soup_message_get_http_version(message) == SOUP_HTTP_2_0 || wire_under(message, stream);
    if (!encoded && from_wire && soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
        head.expected_length
            = static_cast<std::uint64_t>(std::max<goffset>(soup_message_headers_get_content_length(headers), 0));
    return head;
}

namespace {

// What the connection holds past the end libsoup found, without waiting
// for more. The connection is still this exchange's: libsoup hands it on
// only once the body stream is closed.
// Adds what has come so far to `out`.
void read_left_on_wire(GInputStream* wire, LeftOnWire& out)
{
    char buffer[4096];
    while (!out.closed && out.bytes.size() < 65536) {
        zub_base::OwnedError error;
        gssize n = g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(wire), buffer, sizeof buffer,
                                                            nullptr, zub_base::out(error));
        if (error) {
            // Anything but "nothing yet" ends the connection (a TLS close without its notice among them).
            out.closed = !g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            return;
        }
        if (n <= 0) {
            out.closed = n == 0;
            return;
        }
        out.bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

enum class Trailers { Whole, Unfinished, Broken };

// libsoup reads one line past the last chunk, so the rest of a trailer
// section (header lines, then the empty line) may follow; nothing else may.
// What has come of it so far may stop anywhere, in a line or before the
// empty line, while the rest is on its way.
Trailers rest_of_trailers(std::string_view rest)
{
    while (!rest.empty()) {
        auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        bool ended = end != std::string_view::npos;
        rest.remove_prefix(ended ? end + 1 : rest.size());
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            return !ended ? Trailers::Unfinished : rest.empty() ? Trailers::Whole : Trailers::Broken;
        if (line.front() == ':' || line.find('\r') != std::string_view::npos)
            return Trailers::Broken;
        if (ended && line.find(':') == std::string_view::npos)
            return Trailers::Broken;
    }
    return Trailers::Unfinished;
}

int hex_digits(std::uint64_t n)
{
    int digits = 1;
    while (n >>= 4)
        ++digits;
    return digits;
}

} // namespace

// A chunk of `size` bytes on the wire as libsoup reads it in one go: its size
// line, its data and its line end.
std::uint64_t as_chunk(std::uint64_t size) { return static_cast<std::uint64_t>(hex_digits(size)) + 2 + size + 2; }

// The longest last-chunk line a whole body ends with here ("0", or a few
// zeros, or a short extension, and the line end). libsoup takes a size of
// 2^63 or more, at least 16 hex digits, for the last chunk: its line is longer.
constexpr std::uint64_t LAST_CHUNK_LINE_MOST = 13;

// libsoup ends a body quietly where its framing breaks: a Content-Length
// body at a connection closed early; a chunked one at a connection closed
// where a chunk size should be, or at a size line that does not read as a
// positive number ("zz", "-5", 2^63 and up, which it takes for the last
// chunk and reads one more line after). Its counts of the bytes read off the
// wire for the body (before decoding, so compressed for an encoded body), and
// what is left on the connection past the end it found, tell these apart
// from a whole body. `delivered`: the bytes read off the connection, before decoding.
// `as_chunks`: what those bytes take as chunks of one read each, at least
// as much as their own chunks took unless those carry extensions (a read
// never spans two chunks). `rest`: what came past that end so far, kept
// across calls. `more`: the rest of a trailer section is still on its way;
// ask again once more came.
std::optional<HttpError> broken_framing(SoupMessage* message, GInputStream* stream, std::uint64_t delivered,
                                        std::uint64_t as_chunks, LeftOnWire& rest, bool& more)
{
    more = false;
    guint status = soup_message_get_status(message);
    if (status == 204 || status == 304 || std::string_view(soup_message_get_method(message)) == "HEAD")
        return std::nullopt;
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    SoupMessageMetrics* metrics = soup_message_get_metrics(message);
    GInputStream* wire = wire_under(message, stream);
    if (!metrics || !wire)
        return std::nullopt;
    guint64 arrived = soup_message_metrics_get_response_body_bytes_received(metrics);
    switch (soup_message_headers_get_encoding(headers)) {
    case SOUP_ENCODING_CONTENT_LENGTH: {
        auto announced = static_cast<guint64>(std::max<goffset>(soup_message_headers_get_content_length(headers), 0));
        if (arrived < announced)
            return HttpError::incomplete_body(std::to_string(arrived) + " of " + std::to_string(announced)
                                              + " bytes arrived");
        return std::nullopt;
    }
    case SOUP_ENCODING_CHUNKED: {
        // The least a whole chunked body takes: one chunk with the data, the
        // last chunk and the empty line, each line ended by a bare LF.
        std::uint64_t least = delivered == 0 ? 3 : delivered + static_cast<std::uint64_t>(hex_digits(delivered)) + 5;
        if (arrived < least)
            return HttpError::incomplete_body("the connection closed before the last chunk");
        read_left_on_wire(wire, rest);
        if (rest.bytes.empty()) {
            // Nothing past it, so the line libsoup read after the last chunk
            // was the empty line: all else is the last chunk's line.
            if (arrived <= as_chunks + LAST_CHUNK_LINE_MOST + 2)
                return std::nullopt;
            return HttpError::incomplete_body("its chunked framing is broken");
        }
        switch (rest_of_trailers(rest.bytes)) {
        case Trailers::Whole: return std::nullopt;
        case Trailers::Unfinished:
            // A section the close cut, or one longer than any trailer, is no trailer section.
            if (!rest.closed && rest.bytes.size() < 65536) {
                more = true;
                return std::nullopt;
            }
            [[fallthrough]];
        case Trailers::Broken: break;
        }
        return HttpError::incomplete_body("its chunked framing is broken");
    }
    default: return std::nullopt;
    }
}

} // namespace zub_part_http::soup_exchange
