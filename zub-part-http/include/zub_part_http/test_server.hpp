#pragma once

// A small HTTP/1.1 and WebSocket server on 127.0.0.1 for exercising clients
// and transports against real sockets. A test starts one, points requests at
// url() or ws_url(), and reads hits() afterwards. It runs one accept thread
// and one thread per connection; dropping the Server stops accepting, and
// open connections end on their own. Nothing in the browser starts it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <zub_base/result.hpp>

namespace zub_part_http::testing {

struct Shared;
struct TlsSide;
struct TestCertificates;

class Server {
public:
    // Binds 127.0.0.1 at a port the system chooses; an error is the system's text.
    static zub_base::Result<Server, std::string> start();
    // The same server behind TLS with the test server certificate; it asks
    // every client for a certificate, and "/tls/peer" answers the name of
    // one the test authority signed, or "none".
    // With tickets it hands them out, as most servers do, so that a client
    // may resume its TLS session on a new connection.
    enum class Tickets { Off, On };
    static zub_base::Result<Server, std::string> start_tls(const TestCertificates& certificates,
                                                           Tickets tickets = Tickets::Off);

    Server(Server&& other) noexcept = default;
    Server& operator=(Server&& other) noexcept;
    Server(const Server&) = delete;
    ~Server();

    // "http://127.0.0.1:<port>/<path without leading slashes>" ("https" with TLS)
    std::string url(std::string_view path) const;
    // "ws://127.0.0.1:<port>/<path without leading slashes>" ("wss" with TLS)
    std::string ws_url(std::string_view path) const;
    // How many requests arrived for that path (the target before any "?").
    std::uint64_t hits(std::string_view path) const;

    // "127.0.0.1:<port>"
    const std::string& address() const;
    std::uint16_t port() const;
    // "Server { addr: 127.0.0.1:<port>, .. }"
    std::string debug_text() const;

private:
    explicit Server(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    static zub_base::Result<Server, std::string> start_with(std::shared_ptr<TlsSide> tls);
    void stop();
    std::shared_ptr<Shared> m_shared;
};

// A 127.0.0.1 port the system just handed out and nothing now listens on:
// for a peer that must be started on a port of the test's choosing, or an
// address that must refuse connections.
std::uint16_t unused_loopback_port();

// Counts a loopback address ("127.0.0.1:<port>") as one on the public
// internet, for exchanges that may reach no other, while the handle lives:
// a test's server stands in for a public host there.
std::shared_ptr<void> count_as_public(std::string address);

} // namespace zub_part_http::testing
