#pragma once

// What the test server's connection threads share, and the response writers
// its routes use.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <string_view>

#include <gio/gio.h>

#include "wire.hpp"

namespace zub_part_http::testing {

struct TlsSide;

struct Shared {
    std::string address; // "127.0.0.1:<port>"
    std::uint16_t port = 0;
    std::string nonce;   // 24 hex digits, fixed for the server's life
    std::mutex hits_mutex;
    std::map<std::string, std::uint64_t, std::less<>> hits;
    std::mutex digests_mutex;
    std::map<std::uint64_t, std::string> digests;
    std::atomic<bool> stop { false };
    // Set for a server that speaks TLS; its connections then serve their
    // plain side through a local socket pair.
    std::shared_ptr<TlsSide> tls;
    // The plain side's descriptor → the client certificate's name, for the
    // connections whose client presented one that the authority signed.
    std::mutex peers_mutex;
    std::map<int, std::string> peers;
    // The connections (by descriptor) that were sent an NTLM challenge.
    std::mutex ntlm_mutex;
    std::set<int> ntlm_challenged;

    // Adds one under `key` and answers the new count.
    std::uint64_t count(std::string_view key);

    // The server's threads still running (its accept loop and one for each
    // connection) and the connections' descriptors: a stopped server ends
    // them and waits, so none outlives it (and the process) mid-request.
    std::mutex live_mutex;
    std::condition_variable live_changed;
    unsigned live = 0;
    std::set<int> connections;
    // Counts in a thread about to start for connection `fd` (-1: none);
    // false, counting nothing, once the server is stopping.
    bool enter(int fd);
    // The thread of `enter` ends: its connection is closed here.
    void leave(int fd);
    // Sleeps `ms`, or until the server stops.
    void nap(std::chrono::milliseconds ms);
};

// The largest request body, and fragmented WebSocket message, held in memory.
inline constexpr std::size_t MAX_HELD_BODY = 16 * 1024 * 1024;
inline constexpr std::uint64_t MAX_FRAME = 16 * 1024 * 1024;

std::string_view reason_phrase(std::uint16_t status);
// The head in one write: status line, Date, Server, `headers`, then the
// length (or chunked framing) and "Connection: close" without keep-alive.
WireResult write_head(int fd, std::uint16_t status, const Headers& headers, bool known_length, std::uint64_t length,
                      bool keep_alive);
// The head with the body's length, then the body unless the method is HEAD.
WireResult respond(int fd, std::string_view method, std::uint16_t status, const Headers& headers, std::string_view body,
                   bool keep_alive);
Header text();
WireResult write_frame(int fd, std::uint8_t opcode, std::string_view payload);

// The WebSocket of /ws/deaf: opens, then reads nothing until the client
// closes the connection or the server stops.
WireResult deaf_websocket(int fd, const Incoming& incoming, const std::atomic<bool>& stop);
// The WebSocket handshake and echo loop of /ws/echo; /ws/flood first sends
// `flood` binary messages of `flood_size` bytes unasked.
WireResult echo_websocket(BufferedReader& reader, int fd, const Incoming& incoming, std::uint64_t flood = 0,
                          std::uint64_t flood_size = 0);

// Answers the requests of one connection until it ends.
WireResult serve(int fd, Shared& shared);
// The TLS handshake on `fd`, then its requests through a plain socket pair.
void serve_tls(int fd, const std::shared_ptr<Shared>& shared);

// Answers one request (its body included) by its path.
WireResult route(BufferedReader& reader, int fd, const Incoming& incoming, Shared& shared, bool keep_alive);

// NTLM for /ntlm-auth: the type of a message (1 negotiate, 2 challenge, 3
// authenticate; 0 for none), the challenge message for an 8-byte server
// challenge, and the check of an authenticate message's NTLMv2 response.
int ntlm_message_type(std::string_view message);
std::string ntlm_challenge(std::string_view server_challenge);
bool ntlm_verify(std::string_view message, std::string_view server_challenge, std::string_view user,
                 std::string_view password);

// The byte at `offset` of the endless test pattern.
inline std::uint8_t pattern_byte(std::uint64_t offset)
{
    return static_cast<std::uint8_t>((offset * 0x9E3779B97F4A7C15ULL) >> 56);
}
// SHA-256 of the first n pattern bytes, as 64 hex digits.
std::string pattern_sha256(std::uint64_t n);

// The bytes compressed whole in one of zlib's formats.
std::string zlib_encoded(std::string_view data, GZlibCompressorFormat format);

} // namespace zub_part_http::testing
