// The automation server: a loopback listener, one connection at a time, one
// JSON request per line, one reply line per request.

#include <zub_script/script.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <zub_base/ascii.hpp>
#include <zub_base/env.hpp>
#include <zub_base/fd.hpp>
#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>
#include <zub_base/parse.hpp>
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

// The socket at `local` talking to `remote`: its owner and its inode. A
// socket its process has closed (orphaned, or in its time-wait) has no inode
// and is shown as root's whoever opened it, so it proves nothing.
std::vector<SocketRow> read_socket_table(const char* table)
{
    std::vector<SocketRow> rows;
    std::ifstream in(table);
    std::string line;
    std::getline(in, line); // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, state, queues, timer, retransmits;
        SocketRow row;
        long long timeout = -1;
        if (fields >> slot >> row.local >> row.remote >> state >> queues >> timer >> retransmits >> row.uid >> timeout
            >> row.inode)
            rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<PeerSocket> socket_in(const std::vector<SocketRow>& rows, const std::string& local,
                                    const std::string& remote)
{
    for (const auto& row : rows)
        if (row.local == local && row.remote == remote)
            return row.uid >= 0 && row.inode != 0
                ? std::optional<PeerSocket>(PeerSocket { static_cast<uid_t>(row.uid), row.inode })
                : std::nullopt;
    return std::nullopt;
}

// Every process below `root`, from the parents the kernel lists.
std::vector<pid_t> descendants_of(pid_t root)
{
    std::multimap<pid_t, pid_t> children;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
            if (pid <= 0)
                continue;
            zub_base::Fd stat(::open(fmt::format("/proc/{}/stat", pid).c_str(), O_RDONLY | O_CLOEXEC));
            char buffer[1024];
            const ssize_t n = stat.get() < 0 ? -1 : ::read(stat.get(), buffer, sizeof buffer - 1);
            if (n <= 0)
                continue;
            const std::string text(buffer, static_cast<std::size_t>(n));
            // The name in parentheses may hold anything, so the fields are read after its end.
            const auto end = text.rfind(')');
            char state = 0;
            int parent = 0;
            if (end != std::string::npos && std::sscanf(text.c_str() + end + 1, " %c %d", &state, &parent) == 2)
                children.emplace(static_cast<pid_t>(parent), pid);
        }
        ::closedir(proc);
    }
    std::vector<pid_t> out;
    std::vector<pid_t> todo { root };
    while (!todo.empty()) {
        const pid_t parent = todo.back();
        todo.pop_back();
        for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
            out.push_back(it->second);
            todo.push_back(it->second);
        }
    }
    return out;
}

bool holds_socket(pid_t pid, unsigned long long inode)
{
    const std::string dir = fmt::format("/proc/{}/fd", pid);
    DIR* fds = ::opendir(dir.c_str());
    if (!fds)
        return false;
    const std::string wanted = fmt::format("socket:[{}]", inode);
    bool found = false;
    while (const dirent* entry = ::readdir(fds)) {
        char target[64];
        const ssize_t n = ::readlinkat(::dirfd(fds), entry->d_name, target, sizeof target);
        if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)) == wanted) {
            found = true;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

struct LineRead {
    enum Kind { LINE, CLOSED, TOO_LONG, TIMED_OUT, NONE_YET } kind = CLOSED;
    std::string line;
};

// Buffered reads of one line (up to a line feed or the end of the stream).
class LineReader {
public:
    LineReader(int fd, std::size_t max_line) : m_fd(fd), m_max(max_line) {}

    LineRead read_line(std::optional<Clock::time_point> deadline)
    {
        for (;;) {
            if (auto buffered = take_line(); buffered.kind != LineRead::NONE_YET)
                return buffered;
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
            if (!receive())
                return take_line();
        }
    }

    // One read of what has arrived; false once the stream has ended.
    bool receive()
    {
        for (;;) {
            char chunk[8192];
            ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_ended = true;
                return false;
            }
            m_buffer.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
    }

    // The next whole line of what was received, or NONE_YET.
    LineRead take_line()
    {
        if (auto lf = m_buffer.find('\n'); lf != std::string::npos) {
            LineRead r { LineRead::LINE, m_buffer.substr(0, lf + 1) };
            m_buffer.erase(0, lf + 1);
            return r;
        }
        if (m_buffer.size() > m_max)
            return { LineRead::TOO_LONG, {} };
        if (m_ended)
            return m_buffer.empty() ? LineRead { LineRead::CLOSED, {} }
                                    : LineRead { LineRead::LINE, std::exchange(m_buffer, {}) };
        return { LineRead::NONE_YET, {} };
    }

private:
    int m_fd;
    std::size_t m_max;
    std::string m_buffer;
    bool m_ended = false;
};

std::string reply_line(const Reply& reply)
{
    auto written = zub_script_protocol::write_reply(reply);
    std::string line = written.is_ok() ? written.release_value() : std::string(zub_script_protocol::UNWRITABLE_REPLY);
    line += '\n';
    return line;
}

bool write_reply_line(Connection& connection, const Reply& reply) { return connection.write_line(reply_line(reply)); }

Reply too_long_reply(const ServerOptions& options)
{
    return Reply::fail(fmt::format("bad request: request line longer than {} bytes", options.max_line), Retry::No);
}

// Whether a refused client may send another line.
enum class Then { Keep, Close };

// A line read as a request: the request when it carries the token, else the reply it gets.
struct Checked {
    std::optional<zub_script_protocol::Request> request;
    Reply refusal;
    Then then = Then::Keep;
};

// Whether the client on the line has shown the token on this connection.
enum class Shown { No, Yes };

bool is_json_object(std::string_view text)
{
    return !text.empty() && text.front() == '{' && nlohmann::json::accept(text);
}

// A client that has not shown the token is dropped at a line that is no
// JSON object (an HTTP request, say, whose body would be read as requests),
// and anyone at a wrong token: one connection gets one guess.
Checked check_line(const std::string& line, const ServerOptions& options, Shown shown)
{
    const std::string_view text = zub_base::ascii::trim(line);
    auto request = zub_script_protocol::read_request(text);
    if (request.is_error())
        return { std::nullopt, Reply::fail("bad request: " + request.error(), Retry::No),
                 shown == Shown::No && !is_json_object(text) ? Then::Close : Then::Keep };
    if (!tokens_equal(request->token, options.token))
        return { std::nullopt, Reply::fail("bad token", Retry::No), Then::Close };
    return { request.release_value(), {}, Then::Keep };
}

// An accepted client that has not shown the token yet: it may not hold the
// server, and it is dropped when its first request is late.
struct Waiting {
    Waiting(int fd, const ServerOptions& options)
        : socket(fd), reader(fd, options.max_line), deadline(Clock::now() + options.first_request_within)
    {
    }
    zub_base::Fd socket;
    LineReader reader;
    Clock::time_point deadline;
};

// Clients past this many that wait for their first request push out the oldest.
constexpr std::size_t MAX_WAITING = 64;

enum class Served { Ok, EndServer };

Served serve_connection(Waiting client, zub_script_protocol::Request first, const ServerOptions& options)
{
    const int fd = client.socket.get();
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
    std::optional<zub_script_protocol::Request> request = std::move(first);

    for (;;) {
        if (request) {
            Reply reply;
            if (const auto* w = request->step.get_if<zub_script_protocol::ops::MemoryWatch>()) {
                if (!memory_watch::valid_interval(w->interval_ms)) {
                    reply = Reply::fail("memory_watch interval must be 0 or 100..60000 ms", Retry::No);
                } else {
                    watch.reset();
                    if (w->interval_ms != 0)
                        watch = memory_watch::Watch::start(connection, w->interval_ms);
                    reply = (w->interval_ms != 0 && !watch)
                        ? Reply::fail("memory_watch could not start its thread", Retry::No)
                        : Reply::success();
                }
            } else {
                reply = run_step_with_wait(std::move(request->step));
            }
            request.reset();
            if (!write_reply_line(*connection, reply))
                break;
        }

        // A client that presented the token may stay as long as it likes.
        LineRead read = client.reader.read_line(std::nullopt);
        if (read.kind == LineRead::TOO_LONG) {
            write_reply_line(*connection, too_long_reply(options));
            break;
        }
        if (read.kind != LineRead::LINE || !zub_base::utf8::is_valid(read.line))
            break;
        auto checked = check_line(read.line, options, Shown::Yes);
        if (!checked.request && (!write_reply_line(*connection, checked.refusal) || checked.then == Then::Close))
            break;
        request = std::move(checked.request);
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

std::optional<PeerSocket> PeerLook::socket(int fd)
{
    sockaddr_in local {}, remote {};
    socklen_t local_length = sizeof local, remote_length = sizeof remote;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0
        || ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remote_length) != 0 || local.sin_family != AF_INET
        || remote.sin_family != AF_INET)
        return std::nullopt;
    if (!m_tables) {
        m_tables.emplace();
        m_tables->v4 = read_socket_table("/proc/net/tcp");
        m_tables->v6 = read_socket_table("/proc/net/tcp6");
    }
    // The peer's socket has our address as its remote end.
    if (auto socket = socket_in(m_tables->v4, proc_v4(remote), proc_v4(local)))
        return socket;
    return socket_in(m_tables->v6, proc_v6_mapped(remote), proc_v6_mapped(local));
}

std::optional<uid_t> PeerLook::uid(int fd)
{
    // Unix sockets have credentials; TCP sockets answer an unset user.
    ucred cred {};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.pid > 0)
        return cred.uid;
    if (auto found = socket(fd))
        return found->uid;
    return std::nullopt;
}

std::optional<pid_t> PeerLook::started_process_holding(unsigned long long inode)
{
    if (!m_descendants)
        m_descendants = descendants_of(::getpid());
    for (pid_t pid : *m_descendants)
        if (holds_socket(pid, inode))
            return pid;
    return std::nullopt;
}

std::optional<PeerSocket> peer_socket(int fd) { return PeerLook().socket(fd); }

std::optional<uid_t> peer_uid(int fd) { return PeerLook().uid(fd); }

std::optional<pid_t> started_process_holding(unsigned long long inode)
{
    return PeerLook().started_process_holding(inode);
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

namespace {

// Whether a waiting client stays: it answered what it sent and may send more.
enum class Kept { Yes, No };

// Reads what a waiting client sent; hands it to `serve` when a line carries the token.
template <typename Serve> Kept read_waiting(Waiting& client, const ServerOptions& options, Serve serve)
{
    const bool open = client.reader.receive();
    for (;;) {
        LineRead read = client.reader.take_line();
        if (read.kind == LineRead::NONE_YET)
            return open ? Kept::Yes : Kept::No;
        if (read.kind == LineRead::CLOSED)
            return Kept::No;
        std::string reply;
        Then then = Then::Close;
        if (read.kind == LineRead::TOO_LONG) {
            reply = reply_line(too_long_reply(options));
        } else if (!zub_base::utf8::is_valid(read.line)) {
            return Kept::No;
        } else {
            auto checked = check_line(read.line, options, Shown::No);
            if (checked.request) {
                serve(std::move(*checked.request));
                return Kept::No;
            }
            reply = reply_line(checked.refusal);
            then = checked.then;
        }
        // Never blocks: a client that does not read its refusals is dropped.
        if (::send(client.socket.get(), reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                != static_cast<ssize_t>(reply.size())
            || then == Then::Close)
            return Kept::No;
    }
}

} // namespace

bool serve_listener(const Listener& listener, const ServerOptions& options, const std::atomic<bool>* stop)
{
    // Clients wait here, read side by side, until one shows the token; only
    // that one is served, and the others cannot hold it up.
    std::vector<std::unique_ptr<Waiting>> waiting;
    for (;;) {
        if (stop && stop->load())
            return true;
        const auto now = Clock::now();
        std::erase_if(waiting, [&](const std::unique_ptr<Waiting>& w) {
            if (w->deadline > now)
                return false;
            ZUB_WARN(TARGET, "zub-script: dropped a client that sent no valid request within {} ms",
                     options.first_request_within.count());
            return true;
        });
        int timeout = stop ? 100 : -1;
        for (const auto& w : waiting) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(w->deadline - now).count() + 1;
            timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
        }
        std::vector<pollfd> polled { { listener.fd, POLLIN, 0 } };
        for (const auto& w : waiting)
            polled.push_back({ w->socket.get(), POLLIN, 0 });
        if (::poll(polled.data(), polled.size(), timeout) <= 0)
            continue;

        std::optional<Served> served;
        for (std::size_t i = waiting.size(); i-- > 0 && !served;) {
            if (polled[i + 1].revents == 0)
                continue;
            auto kept = read_waiting(*waiting[i], options, [&](zub_script_protocol::Request first) {
                const auto began = Clock::now();
                served = serve_connection(std::move(*waiting[i]), std::move(first), options);
                // The time the others spent waiting on the server is not theirs.
                for (auto& other : waiting)
                    other->deadline += Clock::now() - began;
            });
            if (kept == Kept::No)
                waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (served == Served::EndServer)
            return false;
        if (served || (polled[0].revents & POLLIN) == 0)
            continue;

        // Every connection waiting now is taken at once, so that one look at
        // the kernel's tables serves them all: a crowd of clients cannot hold
        // up the one behind them by the cost of looking each up alone.
        std::vector<zub_base::Fd> arrived;
        for (pollfd more { listener.fd, POLLIN, 0 }; arrived.size() < MAX_WAITING;) {
            if (!arrived.empty() && (::poll(&more, 1, 0) <= 0 || (more.revents & POLLIN) == 0))
                break;
            int client = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                break;
            arrived.emplace_back(client);
        }
        PeerLook look;
        for (auto& accepted : arrived) {
            // Before any byte is read: only the owner's own processes may talk to the server.
            auto uid = look.uid(accepted.get());
            if (!uid || *uid != options.owner) {
                ZUB_WARN(TARGET, "zub-script: refused a connection from {}",
                         uid ? fmt::format("user {}", *uid) : std::string("an unknown user"));
                continue;
            }
            // The engine's processes fetch for web pages: whatever reaches the
            // port from them was asked for by a page.
            if (auto socket = look.socket(accepted.get()))
                if (auto pid = look.started_process_holding(socket->inode)) {
                    ZUB_WARN(TARGET, "zub-script: refused a connection from process {}, which this application started",
                             *pid);
                    continue;
                }
            if (waiting.size() >= MAX_WAITING)
                waiting.erase(waiting.begin());
            waiting.push_back(std::make_unique<Waiting>(accepted.release(), options));
        }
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
    // Every process started from here on (the engine's among them) would
    // inherit the secret.
    ::unsetenv("ZUBSCRIPT_TOKEN");
    if (!port_text || !token)
        return;
    // Without a secret anyone on the machine could drive the application.
    if (token->empty()) {
        ZUB_WARN("zub_script", "zub-script: ZUBSCRIPT_TOKEN is empty; the automation server stays off");
        return;
    }
    auto port = zub_base::parse::port(*port_text);
    if (!port)
        return;
    try {
        std::thread(serve, *port, std::move(*token)).detach();
    } catch (const std::system_error&) {
        zub_base::fatal("zub_script", "failed to spawn thread");
    }
}

} // namespace zub_script
