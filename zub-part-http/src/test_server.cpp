#include <zub_part_http/test_server.hpp>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zub_base/fd.hpp>
#include <zub_base/parse.hpp>
#include <zub_base/process_info.hpp>
#include <zub_base/utf8.hpp>
#include <zub_part_http/digest.hpp>
#include <zub_part_http/http_date.hpp>

#include "test_server_internal.hpp"

namespace zub_part_http::testing {

namespace {

// How long a connection may sit without the peer sending or taking bytes,
// and how often the accept loop looks at the stop flag without a wake-up.
constexpr int IDLE_SECONDS = 30;
constexpr int ACCEPT_POLL_MS = 500;
// How long a stopped server waits for its threads, which end at once unless
// one is stuck outside its connection.
constexpr std::chrono::seconds STOP_WAIT { 10 };

std::string os_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

using zub_base::Fd;

} // namespace


WireResult serve(int fd, Shared& shared)
{
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval idle { IDLE_SECONDS, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &idle, sizeof idle);
    FdSource source(fd);
    BufferedReader reader(source, 8192);
    for (;;) {
        auto head = read_request_head(reader);
        if (head.is_error())
            return zub_base::Err { head.error() };
        if (!head.value())
            return {};
        const Incoming& incoming = *head.value();
        shared.count(incoming.path);

        if (auto expect = incoming.header("expect"); expect && equals_ignoring_case(*expect, "100-continue"))
            if (auto sent = write_all(fd, "HTTP/1.1 100 Continue\r\n\r\n"); sent.is_error())
                return sent;

        auto upgrade = incoming.header("upgrade");
        if (incoming.path.size() > 3 && incoming.path.starts_with("/ws/") && upgrade && equals_ignoring_case(*upgrade, "websocket")) {
            if (incoming.path == "/ws/echo")
                return echo_websocket(reader, fd, incoming);
            // A peer that sends without being asked: `count` binary messages of `size` bytes first.
            if (incoming.path == "/ws/flood")
                return echo_websocket(reader, fd, incoming, std::min<std::uint64_t>(incoming.query_u64("count", 1000), 100000),
                                      std::min<std::uint64_t>(incoming.query_u64("size", 16), MAX_FRAME));
            // A peer that opens and then reads nothing, until the client goes.
            if (incoming.path == "/ws/deaf")
                return deaf_websocket(fd, incoming, shared.stop);
            return respond(fd, incoming.method, 404, { text() }, "not found", false);
        }

        bool keep_alive = incoming.version != "HTTP/1.0";
        if (keep_alive)
            if (auto connection = incoming.header("connection"); connection && equals_ignoring_case(*connection, "close"))
                keep_alive = false;

        if (auto routed = route(reader, fd, incoming, shared, keep_alive); routed.is_error())
            return routed;
        if (!keep_alive) {
            ::shutdown(fd, SHUT_RDWR);
            return {};
        }
    }
}

namespace {

void accept_loop(int listener, std::shared_ptr<Shared> shared)
{
    zub_base::name_current_thread("zub-http-test-server");
    struct Leave {
        Shared& shared;
        ~Leave() { shared.leave(-1); }
    } leave { *shared };
    Fd owned(listener);
    while (!shared->stop.load()) {
        pollfd waiting { listener, POLLIN, 0 };
        if (::poll(&waiting, 1, ACCEPT_POLL_MS) <= 0)
            continue;
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (shared->stop.load()) {
            if (fd >= 0)
                ::close(fd);
            break;
        }
        if (fd < 0)
            continue;
        if (!shared->enter(fd)) {
            ::close(fd);
            break;
        }
        try {
            std::thread([fd, shared] {
                zub_base::name_current_thread("zub-http-test-connection");
                if (shared->tls)
                    serve_tls(fd, shared);
                else
                    (void)serve(fd, *shared);
                shared->leave(fd);
            }).detach();
        } catch (const std::system_error&) {
            shared->leave(fd);
        }
    }
}

} // namespace

bool Shared::enter(int fd)
{
    std::lock_guard lock(live_mutex);
    if (stop.load())
        return false;
    ++live;
    if (fd >= 0)
        connections.insert(fd);
    return true;
}

void Shared::leave(int fd)
{
    if (fd >= 0) {
        {
            std::lock_guard lock(live_mutex);
            connections.erase(fd);
        }
        // Closed only once stopping can no longer shut it down: the number
        // may be another's the moment it is closed.
        ::close(fd);
    }
    std::lock_guard lock(live_mutex);
    --live;
    live_changed.notify_all();
}

void Shared::nap(std::chrono::milliseconds ms)
{
    std::unique_lock lock(live_mutex);
    live_changed.wait_for(lock, ms, [this] { return stop.load(); });
}

std::uint64_t Shared::count(std::string_view key)
{
    std::lock_guard lock(hits_mutex);
    auto it = hits.find(key);
    if (it == hits.end())
        it = hits.emplace(std::string(key), 0).first;
    return ++it->second;
}

zub_base::Result<Server, std::string> Server::start() { return start_with(nullptr); }

zub_base::Result<Server, std::string> Server::start_with(std::shared_ptr<TlsSide> tls)
{
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return zub_base::Err { os_error("socket") };
    Fd guard(listener);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return zub_base::Err { os_error("bind") };
    if (::listen(listener, SOMAXCONN) != 0)
        return zub_base::Err { os_error("listen") };
    socklen_t length = sizeof address;
    if (::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return zub_base::Err { os_error("getsockname") };

    auto shared = std::make_shared<Shared>();
    shared->tls = std::move(tls);
    shared->port = ntohs(address.sin_port);
    shared->address = "127.0.0.1:" + std::to_string(shared->port);
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    long long nanos = std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
    auto digest = sha256(shared->address + ":" + std::to_string(nanos));
    shared->nonce = hex(digest.data(), 12);

    shared->enter(-1);
    try {
        std::thread(accept_loop, listener, shared).detach();
    } catch (const std::system_error& e) {
        shared->leave(-1);
        return zub_base::Err { std::string("thread: ") + e.what() };
    }
    (void)guard.release();
    return Server(std::move(shared));
}

Server& Server::operator=(Server&& other) noexcept
{
    if (this != &other) {
        stop();
        m_shared = std::move(other.m_shared);
    }
    return *this;
}

Server::~Server() { stop(); }

void Server::stop()
{
    if (!m_shared)
        return;
    {
        std::lock_guard lock(m_shared->live_mutex);
        m_shared->stop.store(true);
        // A connection's thread blocked reading or writing ends now.
        for (int fd : m_shared->connections)
            ::shutdown(fd, SHUT_RDWR);
    }
    m_shared->live_changed.notify_all();
    // Wake the accept loop with a connection of our own; it sees the flag and ends.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0) {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_shared->port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EINPROGRESS) {
            pollfd waiting { fd, POLLOUT, 0 };
            (void)::poll(&waiting, 1, 200);
        }
        ::close(fd);
    }
    // Every thread of the server has ended before it is gone: one still at
    // work when the process exits would meet libraries torn down under it.
    std::unique_lock lock(m_shared->live_mutex);
    if (!m_shared->live_changed.wait_for(lock, STOP_WAIT, [this] { return m_shared->live == 0; }))
        std::fprintf(stderr, "zub-part-http test server: %u threads still running %lld s after it stopped\n",
                     m_shared->live, static_cast<long long>(STOP_WAIT.count()));
    lock.unlock();
    m_shared.reset();
}

namespace {

std::string without_leading_slashes(std::string_view path)
{
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    return std::string(path);
}

} // namespace

std::string Server::url(std::string_view path) const
{
    return (m_shared->tls ? "https://" : "http://") + m_shared->address + "/" + without_leading_slashes(path);
}
std::string Server::ws_url(std::string_view path) const
{
    return (m_shared->tls ? "wss://" : "ws://") + m_shared->address + "/" + without_leading_slashes(path);
}

std::uint64_t Server::hits(std::string_view path) const
{
    std::string key = "/" + without_leading_slashes(path);
    std::lock_guard lock(m_shared->hits_mutex);
    auto it = m_shared->hits.find(key);
    return it == m_shared->hits.end() ? 0 : it->second;
}

const std::string& Server::address() const { return m_shared->address; }
std::uint16_t Server::port() const { return m_shared->port; }
std::string Server::debug_text() const { return "Server { addr: " + m_shared->address + ", .. }"; }

// ---- Writing responses ----

std::string_view reason_phrase(std::uint16_t status)
{
    switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

WireResult write_head(int fd, std::uint16_t status, const Headers& headers, bool known_length, std::uint64_t length,
                      bool keep_alive)
{
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_phrase(status)) + "\r\n";
    out += "Date: " + format_http_date(now_time()) + "\r\n";
    out += "Server: zub-part-http test server\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    if (known_length)
        out += "Content-Length: " + std::to_string(length) + "\r\n";
    else
        out += "Transfer-Encoding: chunked\r\n";
    if (!keep_alive)
        out += "Connection: close\r\n";
    out += "\r\n";
    return write_all(fd, out);
}

WireResult respond(int fd, std::string_view method, std::uint16_t status, const Headers& headers, std::string_view body,
                   bool keep_alive)
{
    if (auto head = write_head(fd, status, headers, true, body.size(), keep_alive); head.is_error())
        return head;
    if (method == "HEAD")
        return {};
    return write_all(fd, body);
}

Header text() { return { "Content-Type", "text/plain; charset=utf-8" }; }

WireResult write_frame(int fd, std::uint8_t opcode, std::string_view payload)
{
    std::string out;
    out.push_back(static_cast<char>(0x80 | opcode));
    std::uint64_t n = payload.size();
    if (n <= 125) {
        out.push_back(static_cast<char>(n));
    } else if (n <= 65535) {
        out.push_back(static_cast<char>(126));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n & 0xFF));
    } else {
        out.push_back(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((n >> shift) & 0xFF));
    }
    out.append(payload);
    return write_all(fd, out);
}

// ---- WebSocket echo ----

namespace {

WireResult accept_websocket(int fd, const Incoming& incoming)
{
    std::string key = incoming.header("sec-websocket-key").value_or("");
    std::string accept = base64_encode([&] {
        auto digest = sha1(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
        return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
    }());
    std::string head = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
        + accept + "\r\n";
    if (auto protocols = incoming.header("sec-websocket-protocol")) {
        std::string_view first = trim(std::string_view(*protocols).substr(0, protocols->find(',')));
        if (!first.empty())
            head += "Sec-WebSocket-Protocol: " + std::string(first) + "\r\n";
    }
    head += "\r\n";
    return write_all(fd, head);
}

} // namespace

WireResult deaf_websocket(int fd, const Incoming& incoming, const std::atomic<bool>& stop)
{
    if (auto sent = accept_websocket(fd, incoming); sent.is_error())
        return sent;
    while (!stop.load()) {
        pollfd gone { fd, POLLRDHUP, 0 };
        if (::poll(&gone, 1, 100) > 0 && (gone.revents & (POLLRDHUP | POLLHUP | POLLERR)))
            break;
    }
    return {};
}

WireResult echo_websocket(BufferedReader& reader, int fd, const Incoming& incoming, std::uint64_t flood, std::uint64_t flood_size)
{
    if (auto sent = accept_websocket(fd, incoming); sent.is_error())
        return sent;
    std::string filler(static_cast<std::size_t>(flood_size), 'f');
    for (std::uint64_t i = 0; i < flood; ++i)
        if (auto sent = write_frame(fd, 2, filler); sent.is_error())
            return sent;

    std::optional<std::pair<std::uint8_t, std::string>> message; // type and bytes of a fragmented message
    for (;;) {
        std::uint8_t start[2];
        if (auto read = reader.read_exact(start, 2); read.is_error())
            return read;
        std::uint64_t length = start[1] & 0x7F;
        if (length == 126 || length == 127) {
            std::uint8_t bytes[8];
            std::size_t count = length == 126 ? 2 : 8;
            if (auto read = reader.read_exact(bytes, count); read.is_error())
                return read;
            length = 0;
            for (std::size_t i = 0; i < count; ++i)
                length = (length << 8) | bytes[i];
            if (count == 8 && length > MAX_FRAME)
                return zub_base::Err { std::string("frame too large") };
        }
        std::uint8_t mask[4] = {};
        bool masked = (start[1] & 0x80) != 0;
        if (masked)
            if (auto read = reader.read_exact(mask, 4); read.is_error())
                return read;
        std::string payload(static_cast<std::size_t>(length), '\0');
        if (auto read = reader.read_exact(reinterpret_cast<std::uint8_t*>(payload.data()), payload.size()); read.is_error())
            return read;
        if (masked)
            for (std::size_t i = 0; i < payload.size(); ++i)
                payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);

        std::uint8_t opcode = start[0] & 0x0F;
        bool fin = (start[0] & 0x80) != 0;
        if (opcode & 0x08) {
            if (opcode == 9) {
                if (auto sent = write_frame(fd, 10, payload); sent.is_error())
                    return sent;
            } else if (opcode == 8) {
                auto sent = write_frame(fd, 8, payload);
                ::shutdown(fd, SHUT_RDWR);
                return sent;
            } else if (opcode != 10) {
                return zub_base::Err { std::string("unknown control frame") };
            }
            continue;
        }
        WireResult sent;
        if ((opcode == 1 || opcode == 2) && !fin) {
            message = std::pair { opcode, std::move(payload) };
        } else if (opcode == 0) {
            if (message) {
                if (message->second.size() + payload.size() > MAX_HELD_BODY)
                    return zub_base::Err { std::string("message too large") };
                message->second += payload;
                if (fin) {
                    sent = write_frame(fd, message->first, message->second);
                    message.reset();
                }
            }
        } else if (opcode == 2) {
            sent = write_frame(fd, 2, payload);
        } else if (opcode == 1) {
            if (zub_base::utf8::is_valid(payload) && payload.starts_with("close:")) {
                std::string_view rest = std::string_view(payload).substr(6);
                auto colon = rest.find(':');
                std::string_view code_text = rest.substr(0, colon);
                std::string_view reason = colon == std::string_view::npos ? std::string_view {} : rest.substr(colon + 1);
                auto code = zub_base::parse::decimal<std::uint64_t>(code_text);
                std::uint16_t value = code && *code <= 65535 ? static_cast<std::uint16_t>(*code) : 1000;
                std::string close_payload { static_cast<char>(value >> 8), static_cast<char>(value & 0xFF) };
                close_payload.append(reason);
                sent = write_frame(fd, 8, close_payload);
            } else {
                sent = write_frame(fd, 1, payload);
            }
        } else {
            return zub_base::Err { std::string("unknown data frame") };
        }
        if (sent.is_error())
            return sent;
    }
}

std::uint16_t unused_loopback_port()
{
    zub_base::Fd fd { ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) };
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd.get() < 0 || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
        || ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::system_error(errno, std::generic_category(), "no free loopback port");
    return ntohs(a.sin_port);
}

} // namespace zub_part_http::testing
