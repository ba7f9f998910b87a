// The automation server: a loopback listener, one connection at a time, one
// JSON request per line, one reply line per request.

#include <zub_script/script.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/core.h>

#include <zub_base/ascii.hpp>
#include <zub_base/env.hpp>
#include <zub_base/fd.hpp>
#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>
#include <zub_base/utf8.hpp>
#include <zub_script/connection.hpp>
#include <zub_script/memory.hpp>
#include <zub_script/record.hpp>
#include <zub_script_protocol/request.hpp>

#include "server.hpp"

namespace zub_script {

namespace detail {

namespace {

constexpr std::string_view TARGET = "zub_script";
using Clock = std::chrono::steady_clock;

std::string system_error_text(int error) { return std::system_category().message(error); }

// The address as /proc/net/tcp prints it: the raw 32-bit value, then the port.
std::string proc_v4(const sockaddr_in& a)
{
    return fmt::format("{:08X}:{:04X}", a.sin_addr.s_addr, ntohs(a.sin_port));
}
// The same address as a v4-mapped IPv6 address in /proc/net/tcp6.
std::string proc_v6_mapped(const sockaddr_in& a)
{
    std::uint32_t mapped = 0;
    const unsigned char prefix[4] = { 0, 0, 0xff, 0xff };
    std::memcpy(&mapped, prefix, 4);
    return fmt::format("0000000000000000{:08X}{:08X}:{:04X}", mapped, a.sin_addr.s_addr, ntohs(a.sin_port));
}

std::optional<uid_t> owner_in(const char* table, const std::string& local, const std::string& remote)
{
    std::ifstream in(table);
    std::string line;
    std::getline(in, line); // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local_address, remote_address, state, queues, timer, retransmits;
        long long uid = -1;
        if (!(fields >> slot >> local_address >> remote_address >> state >> queues >> timer >> retransmits >> uid))
            continue;
        if (local_address == local && remote_address == remote && uid >= 0)
            return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

struct LineRead {
    enum Kind { LINE, CLOSED, TOO_LONG, TIMED_OUT } kind = CLOSED;
    std::string line;
};

// Buffered reads of one line (up to a line feed or the end of the stream).
class LineReader {
public:
    LineReader(int fd, std::size_t max_line) : m_fd(fd), m_max(max_line) {}

    LineRead read_line(std::optional<Clock::time_point> deadline)
    {
        for (;;) {
            if (auto lf = m_buffer.find('\n'); lf != std::string::npos) {
                LineRead r { LineRead::LINE, m_buffer.substr(0, lf + 1) };
                m_buffer.erase(0, lf + 1);
                return r;
            }
            if (m_buffer.size() > m_max)
                return { LineRead::TOO_LONG, {} };
            if (deadline) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
                pollfd p { m_fd, POLLIN, 0 };
                int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000))) : 0;
                if (ready < 0 && errno == EINTR)
                    continue;
                if (ready == 0) {
                    if (Clock::now() >= *deadline)
                        return { LineRead::TIMED_OUT, {} };
                    continue;
                }
            }
            char chunk[8192];
            ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0 && !m_buffer.empty())
                    return { LineRead::LINE, std::exchange(m_buffer, {}) };
                return { LineRead::CLOSED, {} };
            }
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    int m_fd;
    std::size_t m_max;
    std::string m_buffer;
};

bool write_reply_line(Connection& connection, const Reply& reply)
{
    auto written = zub_script_protocol::write_reply(reply);
    std::string line = written.is_ok() ? written.release_value() : std::string(zub_script_protocol::UNWRITABLE_REPLY);
    line += '\n';
    return connection.write_line(line);
}

enum class Served { Ok, EndServer };

Served serve_connection(int fd, const ServerOptions& options)
{
    zub_base::Fd reading(fd);
    auto uid = peer_uid(fd);
    if (!uid || *uid != options.owner) {
        ZUB_WARN(TARGET, "zub-script: refused a connection from {}",
                 uid ? fmt::format("user {}", *uid) : std::string("an unknown user"));
        return Served::Ok;
    }
    int on = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    timeval send_timeout { 15, 0 };
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
    int writing = ::dup(fd);
    if (writing < 0) {
        ZUB_ERROR(TARGET, "zub-script: clone stream: {} — the automation server stops", system_error_text(errno));
        return Served::EndServer;
    }
    auto connection = std::make_shared<Connection>(writing);
    std::unique_ptr<memory_watch::Watch> watch;
    LineReader reader(fd, options.max_line);
    std::optional<Clock::time_point> deadline = Clock::now() + options.first_request_within;

    for (;;) {
        LineRead read = reader.read_line(deadline);
        if (read.kind == LineRead::TIMED_OUT) {
            ZUB_WARN(TARGET, "zub-script: dropped a client that sent no valid request within {} ms",
                     options.first_request_within.count());
            break;
        }
        if (read.kind == LineRead::TOO_LONG) {
            write_reply_line(*connection, Reply::fail(fmt::format("bad request: request line longer than {} bytes",
                                                                  options.max_line),
                                                      false));
            break;
        }
        if (read.kind == LineRead::CLOSED || !zub_base::utf8::is_valid(read.line))
            break;

        Reply reply;
        auto request = zub_script_protocol::read_request(zub_base::ascii::trim(read.line));
        if (request.is_error()) {
            reply = Reply::fail("bad request: " + request.error(), false);
        } else if (!tokens_equal(request->token, options.token)) {
            reply = Reply::fail("bad token", false);
        } else {
            deadline.reset(); // a client that presented the token may stay as long as it likes
            if (const auto* w = request->step.get_if<zub_script_protocol::ops::MemoryWatch>()) {
                if (!memory_watch::valid_interval(w->interval_ms)) {
                    reply = Reply::fail("memory_watch interval must be 0 or 100..60000 ms", false);
                } else {
                    watch.reset();
                    if (w->interval_ms != 0)
                        watch = memory_watch::Watch::start(connection, w->interval_ms);
                    reply = (w->interval_ms != 0 && !watch)
                        ? Reply::fail("memory_watch could not start its thread", false)
                        : Reply::success();
                }
            } else {
                reply = run_step_with_wait(std::move(request->step));
            }
        }
        if (!write_reply_line(*connection, reply))
            break;
    }
    watch.reset();
    return Served::Ok;
}

} // namespace

ServerOptions default_options(std::string token)
{
    ServerOptions o;
    o.token = std::move(token);
    o.owner = ::geteuid();
    return o;
}

std::optional<std::uint16_t> parse_port(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

bool tokens_equal(std::string_view a, std::string_view b)
{
    const std::size_t n = std::max(a.size(), b.size());
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
        auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
        difference |= static_cast<unsigned>(x ^ y);
    }
    // Keep the compiler from turning the loop into an early exit.
    volatile unsigned result = difference;
    return result == 0;
}

std::optional<uid_t> peer_uid(int fd)
{
    // Unix sockets have credentials; TCP sockets answer an unset user.
    ucred cred {};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.pid > 0)
        return cred.uid;
    sockaddr_in local {}, remote {};
    socklen_t local_length = sizeof local, remote_length = sizeof remote;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0
        || ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remote_length) != 0 || local.sin_family != AF_INET
        || remote.sin_family != AF_INET)
        return std::nullopt;
    // The peer's socket has our address as its remote end.
    if (auto uid = owner_in("/proc/net/tcp", proc_v4(remote), proc_v4(local)))
        return uid;
    return owner_in("/proc/net/tcp6", proc_v6_mapped(remote), proc_v6_mapped(local));
}

zub_base::Result<Listener, std::string> bind_loopback(std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return zub_base::Err { system_error_text(errno) };
    zub_base::Fd owned(fd);
    int on = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0)
        return zub_base::Err { system_error_text(errno) };
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return zub_base::Err { system_error_text(errno) };
    return Listener { owned.release(), ntohs(address.sin_port) };
}

bool serve_listener(const Listener& listener, const ServerOptions& options, const std::atomic<bool>* stop)
{
    for (;;) {
        if (stop && stop->load())
            return true;
        pollfd p { listener.fd, POLLIN, 0 };
        int ready = ::poll(&p, 1, stop ? 100 : -1);
        if (ready <= 0)
            continue;
        int client = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        if (serve_connection(client, options) == Served::EndServer)
            return false;
    }
}

} // namespace detail

void serve(std::uint16_t port, std::string token)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    bool warned = false;
    for (;;) {
        auto listener = detail::bind_loopback(port);
        if (listener.is_ok()) {
            ZUB_INFO("zub_script", "zub-script: listening on 127.0.0.1:{}", listener->port);
            detail::serve_listener(listener.value(), detail::default_options(std::move(token)), nullptr);
            return;
        }
        if (!warned) {
            ZUB_WARN("zub_script", "zub-script: 127.0.0.1:{} still busy ({}) — waiting for it", port, listener.error());
            warned = true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ZUB_ERROR("zub_script",
                      "zub-script: bind 127.0.0.1:{} failed after 15s: {} — this app has NO zubscript engine; anything "
                      "driving this port is reaching a DIFFERENT process",
                      port, listener.error());
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

void init()
{
    if (auto record = zub_base::env::get("ZUB_RECORD"); record && !record->empty())
        record::start_to_file(*record);
    if (zub_base::env::get_unicode("ZUB_LOG_ACTIONS") == std::optional<std::string>("1"))
        record::log_actions(true);
    auto port_text = zub_base::env::get_unicode("ZUBSCRIPT_PORT");
    auto token = zub_base::env::get_unicode("ZUBSCRIPT_TOKEN");
    if (!port_text || !token)
        return;
    // Without a secret anyone on the machine could drive the application.
    if (token->empty()) {
        ZUB_WARN("zub_script", "zub-script: ZUBSCRIPT_TOKEN is empty; the automation server stays off");
        return;
    }
    auto port = detail::parse_port(*port_text);
    if (!port)
        return;
    try {
        std::thread(serve, *port, std::move(*token)).detach();
    } catch (const std::system_error&) {
        zub_base::fatal("zub_script", "failed to spawn thread");
    }
}

} // namespace zub_script
