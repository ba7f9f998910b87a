#pragma once

// HTTP/1.1 on a byte stream, as the loopback test server and its tests speak
// it: a buffered reader over a socket or over bytes in memory, the request
// and response head readers, and the body framings. Every reader is bounded,
// so hostile input ends in an error text rather than a hang or a huge buffer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_part_http/request.hpp>

namespace zub_part_http::testing {

using WireResult = zub_base::Result<void, std::string>;

inline constexpr std::size_t MAX_HEAD = 65536;
inline constexpr std::size_t BODY_PIECE = 65536;
inline constexpr char UNEXPECTED_END[] = "unexpected end of input";

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes; 0 at the end of input.
    virtual zub_base::Result<std::size_t, std::string> read_some(std::uint8_t* out, std::size_t size) = 0;
};

// A socket (or any descriptor) read with read(2).
class FdSource final : public ByteSource {
public:
    explicit FdSource(int fd) : m_fd(fd) {}
    zub_base::Result<std::size_t, std::string> read_some(std::uint8_t* out, std::size_t size) override;

private:
    int m_fd;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : m_bytes(bytes) {}
    zub_base::Result<std::size_t, std::string> read_some(std::uint8_t* out, std::size_t size) override;

private:
    std::string_view m_bytes;
};

class BufferedReader {
public:
    explicit BufferedReader(ByteSource& source, std::size_t capacity = 8192) : m_source(source), m_buffer(capacity) {}

    // One line with its LF, or what is left before the end of input; the
    // empty text at the end. More than `max` bytes without a LF is an error.
    zub_base::Result<std::string, std::string> read_line(std::size_t max);
    // Exactly `size` bytes, or UNEXPECTED_END.
    WireResult read_exact(std::uint8_t* out, std::size_t size);
    // Up to `size` bytes, from the buffer first; 0 at the end of input.
    zub_base::Result<std::size_t, std::string> read_some(std::uint8_t* out, std::size_t size);

private:
    WireResult fill();
    ByteSource& m_source;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_start = 0;
    std::size_t m_end = 0;
};

using BodySink = zub_base::UniqueFunction<WireResult(const std::uint8_t* data, std::size_t size)>;

std::string_view trim(std::string_view text);
bool equals_ignoring_case(std::string_view a, std::string_view b);
// "name: value" split at the first colon, both trimmed; none without a colon.
std::optional<Header> parse_header_line(std::string_view line);

// One parsed request.
struct Incoming {
    std::string method;
    std::string path; // the target before the first "?", not decoded
    std::string version;
    std::vector<std::pair<std::string, std::string>> query;
    Headers headers;

    std::optional<std::string> query_value(std::string_view name) const;
    std::optional<std::string> header(std::string_view name) const;
    std::uint64_t query_u64(std::string_view name, std::uint64_t fallback) const;
};

// The next request head; none when the input ends quietly before one.
zub_base::Result<std::optional<Incoming>, std::string> read_request_head(BufferedReader& reader);

// A chunked body: each chunk's bytes go to `sink` in pieces of at most BODY_PIECE.
WireResult read_chunked(BufferedReader& reader, BodySink& sink);
// A request body by its framing (chunked, else a Content-Length, else none).
WireResult read_request_body(BufferedReader& reader, const Incoming& incoming, BodySink& sink);

struct ResponseHead {
    std::string version;
    std::uint16_t status = 0;
    std::string reason;
    Headers headers;
};

// "HTTP/1.x NNN reason" and its header lines, up to the empty line; at most MAX_HEAD bytes.
zub_base::Result<ResponseHead, std::string> read_response_head(BufferedReader& reader);
// A response body by its framing: none for HEAD, 1xx, 204 and 304; chunked;
// a Content-Length; else up to the end of input.
WireResult read_response_body(BufferedReader& reader, const ResponseHead& head, std::string_view method, BodySink& sink);

// Writes all of `data` to a socket without raising SIGPIPE.
WireResult write_all(int fd, std::string_view data);

} // namespace zub_part_http::testing
