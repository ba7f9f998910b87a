// Memory samples for the memory_usage step and the watch thread.

#include <zub_script/memory.hpp>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include <sys/socket.h>
#include <unistd.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <zub_base/log.hpp>
#include <zub_core/memory_profile.hpp>

namespace zub_script {

Connection::~Connection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Connection::write_line(std::string_view line)
{
    std::lock_guard lock(m_mutex);
    std::size_t sent = 0;
    while (sent < line.size()) {
        ssize_t n = ::send(m_fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

using zub_script_protocol::Reply;
using zub_script_protocol::Retry;

namespace memory {

namespace {

std::string size_text(std::uint64_t bytes)
{
    return fmt::format("{} MB ({} bytes)", zub_core::memory_profile::megabytes(bytes), bytes);
}

} // namespace

zub_script_protocol::memory::MemorySample reading()
{
    zub_core::MemoryFigure figure = zub_core::lifecycle::resident_memory();
    if (!figure.ok)
        return {};
    return { figure.bytes };
}

Reply sample(std::optional<std::uint64_t> limit)
{
    auto figure = reading().bytes;
    std::string message = fmt::format("Memory usage: {} [{}]", figure ? size_text(*figure) : "unavailable",
                                      zub_script_protocol::memory::METRIC);
    if (limit)
        message += "; limit " + size_text(*limit);
    std::optional<std::string> error;
    if (!figure)
        error = message + "; cannot measure current app memory";
    else if (limit && *figure > *limit)
        error = message + "; exceeds limit";
    ZUB_INFO("zub_script::memory", "{}", message);

    nlohmann::json data = { { "bytes", figure ? nlohmann::json(*figure) : nlohmann::json(nullptr) },
                            { "limit_bytes", limit ? nlohmann::json(*limit) : nlohmann::json(nullptr) },
                            { "message", message },
                            { "metric", zub_script_protocol::memory::METRIC } };
    Reply reply = error ? Reply::fail(*error, Retry::No) : Reply::success();
    reply.data = zub_script_protocol::JsonValue { data.dump() };
    return reply;
}

} // namespace memory

namespace memory_watch {

bool valid_interval(std::uint64_t ms) { return ms == 0 || (ms >= 100 && ms <= 60000); }

bool write_sample(Connection& connection)
{
    Reply reply;
    reply.memory_sample = memory::reading();
    auto line = zub_script_protocol::write_reply(reply);
    if (line.is_error())
        return false;
    return connection.write_line(line.value() + "\n");
}

struct Watch::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
};

std::unique_ptr<Watch> Watch::start(std::shared_ptr<Connection> connection, std::uint64_t interval_ms)
{
    auto shared = std::make_shared<Shared>();
    write_sample(*connection);
    std::unique_ptr<Watch> watch(new Watch(shared));
    try {
        watch->m_thread = std::thread([shared, connection = std::move(connection), interval_ms] {
            for (;;) {
                bool stopped = false;
                {
                    std::unique_lock lock(shared->mutex);
                    stopped = shared->wake.wait_for(lock, std::chrono::milliseconds(interval_ms),
                                                    [&] { return shared->stop; });
                }
                // The interval counts from the end of the previous write.
                bool written = write_sample(*connection);
                if (stopped || !written)
                    return;
            }
        });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return watch;
}

Watch::~Watch()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stop = true;
    }
    m_shared->wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace memory_watch

} // namespace zub_script
