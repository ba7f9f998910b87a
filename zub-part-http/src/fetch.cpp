#include <zub_part_http/fetch.hpp>

#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#include "collect.hpp"
#include "flight.hpp"
#include "platform.hpp"

namespace zub_part_http {

namespace {

std::string os_error(int code) { return std::strerror(code); }

// Runs `request` on the stateless client and hands its body to `sink`; with
// a limit, a body declared or delivered larger fails with TooLarge.
zub_base::Result<Download, HttpError> streamed_through(const Request& request, StreamSink& sink, std::optional<std::uint64_t> limit)
{
    auto sent = stateless().send_future(request).wait();
    if (sent.is_error())
        return zub_base::Err { sent.error() };
    Streaming streaming = std::move(sent).value();
    Download download { streaming.head().status, streaming.head().headers, 0 };
    bool bodiless = request.method == Method::Head || download.status == 204 || download.status == 304;
    std::optional<std::uint64_t> declared = streaming.head().expected_length;
    Body body = std::move(streaming).into_body();
    if (limit && !bodiless && declared && *declared > *limit)
        return zub_base::Err { HttpError::too_large(static_cast<std::size_t>(*limit)) };
    if (!sink.head(download.status, download.headers))
        return zub_base::Err { HttpError::message("aborted") };
    for (;;) {
        BodyItem item = body.next_blocking();
        if (auto* chunk = std::get_if<Bytes>(&item)) {
            if (limit && chunk->size() > *limit - download.bytes)
                return zub_base::Err { HttpError::too_large(static_cast<std::size_t>(*limit)) };
            if (auto written = sink.chunk(*chunk); written.is_error())
                return zub_base::Err { written.error() };
            download.bytes += chunk->size();
        } else if (auto* error = std::get_if<HttpError>(&item)) {
            return zub_base::Err { std::move(*error) };
        } else {
            return download;
        }
    }
}

// Creates a new file beside `target` under a name nobody else holds.
zub_base::Result<std::pair<int, std::filesystem::path>, HttpError> create_beside(const std::filesystem::path& target)
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::filesystem::path directory = target.parent_path();
    std::string stem = "." + target.filename().string() + ".";
    int error = 0;
    for (int attempt = 0; attempt < 64; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        std::filesystem::path candidate = directory / (stem + suffix + ".part");
        // Files fetched into the application's folders are the user's alone.
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            return std::pair { fd, candidate };
        error = errno;
        if (error != EEXIST)
            break;
    }
    return zub_base::Err { HttpError::message(os_error(error)) };
}

} // namespace

const Client& stateless()
{
    // Leaked on purpose: exchanges on other threads may outlive static destruction.
    static const Client* client
        = new Client(ClientBuilder().cache(Cache::off()).cookies(CookiePolicy::off()).body_limit(WHOLE_BODY_LIMIT).build());
    return *client;
}

std::shared_ptr<Transport> platform_transport(const TransportConfig& config) { return make_platform_transport(config); }

FileSink::~FileSink()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

zub_base::Result<void, HttpError> FileSink::chunk(const Bytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return zub_base::Err { HttpError::message(os_error(errno)) };
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

zub_base::Result<void, HttpError> FileSink::close()
{
    int fd = std::exchange(m_fd, -1);
    if (fd < 0)
        return {};
    int synced = ::fsync(fd) == 0 ? 0 : errno;
    int closed = ::close(fd) == 0 ? 0 : errno;
    if (synced || closed)
        return zub_base::Err { HttpError::message(os_error(synced ? synced : closed)) };
    return {};
}

FetchFuture::~FetchFuture()
{
    if (m_done || !m_state)
        return;
    std::optional<zub_async::Waker> waker;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->closed = true;
        waker = std::move(m_state->waker);
        m_state->waker.reset();
    }
    waker.reset();
    if (m_cancel)
        std::exchange(m_cancel, {})();
}

zub_async::Poll<FetchFuture::Output> FetchFuture::poll(zub_async::Context& cx)
{
    std::optional<Output> result;
    {
        std::lock_guard lock(m_state->mutex);
        result = std::move(m_state->result);
        m_state->result.reset();
        if (!result) {
            m_state->waker.emplace(cx.waker());
            return zub_async::pending;
        }
    }
    m_done = true;
    m_cancel = {};
    return zub_async::Poll<Output>(std::in_place, std::move(*result));
}

FetchFuture fetch_future(Request request)
{
    auto state = std::make_shared<FetchFuture::State>();
    auto cancel = start_cancellable(std::move(request), [state](FetchFuture::Output outcome) {
        std::optional<zub_async::Waker> waker;
        {
            std::lock_guard lock(state->mutex);
            if (state->closed)
                return;
            state->result = std::move(outcome);
            waker = std::move(state->waker);
            state->waker.reset();
        }
        if (waker)
            std::move(*waker).wake();
    });
    return FetchFuture(std::move(state), std::move(cancel));
}

zub_base::UniqueFunction<void()> start_cancellable(Request request, FetchCallback callback)
{
    auto flight = start_collecting(*stateless().inner(), std::move(request), WHOLE_BODY_LIMIT, std::move(callback));
    return [flight] { flight->cancel(); };
}

zub_base::Result<Response, HttpError> fetch(const Request& request)
{
    return stateless().fetch_limited_future(request, WHOLE_BODY_LIMIT).wait();
}

zub_base::Result<Download, HttpError> fetch_streamed(const Request& request, StreamSink& sink, std::uint64_t limit)
{
    return streamed_through(request, sink, limit);
}

zub_base::Result<Download, HttpError> fetch_to_file(const Request& request, const std::filesystem::path& path, std::uint64_t limit)
{
    auto created = create_beside(path);
    if (created.is_error())
        return zub_base::Err { created.error() };
    auto [fd, temporary] = std::move(created).value();
    FileSink sink(fd);
    auto result = streamed_through(request, sink, limit);
    auto closed = sink.close();
    if (result.is_ok() && closed.is_error())
        result = zub_base::Err { closed.error() };
    if (result.is_ok()) {
        std::error_code renamed;
        std::filesystem::rename(temporary, path, renamed);
        if (renamed)
            result = zub_base::Err { HttpError::message(renamed.message()) };
    }
    if (result.is_error()) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
    return result;
}

} // namespace zub_part_http
