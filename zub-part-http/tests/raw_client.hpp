#pragma once

// A blocking HTTP/1.1 client over one loopback connection, for testing the
// test server on the wire: it writes raw bytes and reads responses with the
// package's own readers. Every read has a time-out, so no test can hang.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include "wire.hpp"

namespace zub_part_http::testing {

struct RawResponse {
    ResponseHead head;
    std::string body;
    std::optional<std::string> header(std::string_view name) const { return find_header(head.headers, name); }
    std::vector<std::string> headers_named(std::string_view name) const
    {
        std::vector<std::string> out;
        for (const auto& [n, v] : head.headers)
            if (header_name_eq(n, name))
                out.push_back(v);
        return out;
    }
};

class RawClient {
public:
    explicit RawClient(std::uint16_t port, int timeout_seconds = 10)
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), m_source(m_fd), m_reader(m_source)
    {
        timeval limit { timeout_seconds, 0 };
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    RawClient(const RawClient&) = delete;
    ~RawClient() { ::close(m_fd); }

    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }
    BufferedReader& reader() { return m_reader; }

    void send(std::string_view bytes) { (void)write_all(m_fd, bytes); }

    zub_base::Result<ResponseHead, std::string> head() { return read_response_head(m_reader); }

    // The next response, its body read by its framing (for `method`).
    zub_base::Result<RawResponse, std::string> response(std::string_view method = "GET")
    {
        auto head = read_response_head(m_reader);
        if (head.is_error())
            return zub_base::Err { head.error() };
        RawResponse out { std::move(head).value(), {} };
        BodySink sink = [&out](const std::uint8_t* data, std::size_t size) -> WireResult {
            out.body.append(reinterpret_cast<const char*>(data), size);
            return {};
        };
        if (auto body = read_response_body(m_reader, out.head, method, sink); body.is_error())
            return zub_base::Err { body.error() };
        return out;
    }

    // One request with the given extra header lines ("Name: value\r\n" each).
    zub_base::Result<RawResponse, std::string> get(std::string_view target, std::string_view extra = {},
                                                   std::string_view method = "GET")
    {
        send(std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: test\r\n" + std::string(extra) + "\r\n");
        return response(method);
    }

    // Whether the server has closed its side: the next read sees the end of input.
    bool closed_by_peer()
    {
        std::uint8_t byte;
        auto n = m_reader.read_some(&byte, 1);
        return n.is_ok() && n.value() == 0;
    }

private:
    int m_fd;
    bool m_connected = false;
    FdSource m_source;
    BufferedReader m_reader;
};

} // namespace zub_part_http::testing
