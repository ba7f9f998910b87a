#pragma once

// The automation server's parts, reachable from tests: the listener, one
// connection's service, and the checks that keep other local users and idle
// clients from driving or blocking it.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include <zub_base/result.hpp>

namespace zub_script::detail {

struct ServerOptions {
    std::string token;
    // Only this user's processes may connect.
    uid_t owner = 0;
    // A client that sends no request with the right token within this long is dropped.
    std::chrono::milliseconds first_request_within { 5000 };
    // A longer request line is answered with a bad-request reply and the connection is closed.
    std::size_t max_line = 1 << 20;
};

ServerOptions default_options(std::string token);

// Compares in time that depends on the lengths only, not on where the texts differ.
bool tokens_equal(std::string_view a, std::string_view b);

// The other end of a loopback TCP connection as the kernel's socket table
// lists it (TCP sockets carry no peer credentials).
struct PeerSocket {
    uid_t uid = 0;
    unsigned long long inode = 0;
};
std::optional<PeerSocket> peer_socket(int fd);

// One row of /proc/net/tcp or tcp6: the addresses as the table prints them.
struct SocketRow {
    std::string local;
    std::string remote;
    long long uid = -1;
    unsigned long long inode = 0;
};

// Answers the questions below for connections taken together, reading the
// kernel's socket tables and process list once for all of them: a table
// read costs as much as the machine has sockets and processes.
class PeerLook {
public:
    std::optional<PeerSocket> socket(int fd);
    std::optional<uid_t> uid(int fd);
    std::optional<pid_t> started_process_holding(unsigned long long inode);

private:
    struct Tables {
        std::vector<SocketRow> v4, v6;
    };
    std::optional<Tables> m_tables;
    std::optional<std::vector<pid_t>> m_descendants;
};

// The user owning the other end of a loopback TCP connection.
std::optional<uid_t> peer_uid(int fd);

// A process started by this one (directly or further down) that holds the
// socket with this inode.
std::optional<pid_t> started_process_holding(unsigned long long inode);

struct Listener {
    int fd = -1;
    std::uint16_t port = 0; // as bound (the system's pick for 0)
};

// 127.0.0.1 only, address reuse on, backlog 128.
zub_base::Result<Listener, std::string> bind_loopback(std::uint16_t port);

// Accepts and serves connections one at a time until `stop` is set (checked
// between connections and while waiting for one). Answers false when the
// server must end (the connection's writing handle could not be made).
bool serve_listener(const Listener& listener, const ServerOptions& options, const std::atomic<bool>* stop);

} // namespace zub_script::detail
