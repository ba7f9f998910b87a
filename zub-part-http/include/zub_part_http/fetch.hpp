#pragma once

// Exchanges that need no client of their own: they all run on one
// process-wide client that keeps no cookies and no cache, so they share no
// state with anything else. Whole bodies are held in memory up to
// WHOLE_BODY_LIMIT; the streamed calls hold one chunk at a time and stop at
// their limit too.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include <zub_async/task.hpp>
#include <zub_base/result.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_part_http/client.hpp>

namespace zub_part_http {

// The largest body the whole-body entry points and fetch_to_file take by
// default; a larger one fails with TooLarge rather than arriving cut short.
inline constexpr std::size_t WHOLE_BODY_LIMIT = DEFAULT_BODY_LIMIT;

// The shared client, created on first use: the builder's defaults with cache
// and cookies off. It has no transport of its own: its exchanges go through
// the process session, so a simulation installed there serves them too.
const Client& stateless();

// The transport the installed platform factory makes (one that refuses every
// exchange without a factory).
std::shared_ptr<Transport> platform_transport(const TransportConfig& config);

// The result of a streamed fetch: the head as received and the body bytes handed on.
struct Download {
    std::uint16_t status = 0;
    Headers headers;
    std::uint64_t bytes = 0;
};

// Where a streamed fetch writes: first the head (false stops the exchange),
// then each chunk in order.
class StreamSink {
public:
    virtual ~StreamSink() = default;
    virtual bool head(std::uint16_t status, const Headers& headers) = 0;
    virtual zub_base::Result<void, HttpError> chunk(const Bytes& bytes) = 0;
};

// Writes every chunk to a file descriptor it owns; accepts every status.
class FileSink final : public StreamSink {
public:
    explicit FileSink(int fd) : m_fd(fd) {}
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    ~FileSink() override;

    bool head(std::uint16_t, const Headers&) override { return true; }
    zub_base::Result<void, HttpError> chunk(const Bytes& bytes) override;
    // Flushes and closes the file; a failure is the system's error text.
    zub_base::Result<void, HttpError> close();

private:
    int m_fd;
};

// A pending whole response on the stateless client. Dropping it before its
// result was taken cancels the exchange; an outcome arriving later is dropped.
class FetchFuture {
public:
    using Output = zub_base::Result<Response, HttpError>;
    struct State {
        std::mutex mutex;
        std::optional<Output> result;
        std::optional<zub_async::Waker> waker;
        bool closed = false;
    };

    FetchFuture(std::shared_ptr<State> state, zub_base::UniqueFunction<void()> cancel)
        : m_state(std::move(state)), m_cancel(std::move(cancel))
    {
    }
    FetchFuture(FetchFuture&& other) noexcept = default;
    FetchFuture& operator=(FetchFuture&&) = delete;
    FetchFuture(const FetchFuture&) = delete;
    ~FetchFuture();

    zub_async::Poll<Output> poll(zub_async::Context& cx);
    Output wait() { return zub_async::block_on(*this); }

private:
    std::shared_ptr<State> m_state;
    zub_base::UniqueFunction<void()> m_cancel;
    bool m_done = false;
};

FetchFuture fetch_future(Request request);
// `callback` runs once with the outcome, on any thread, unless the returned
// handle is called first; dropping the handle uncalled leaves the exchange running.
zub_base::UniqueFunction<void()> start_cancellable(Request request, FetchCallback callback);
// These block the calling thread until the exchange has ended. Any status is
// a response; only a failed exchange is an error.
zub_base::Result<Response, HttpError> fetch(const Request& request);
// A body larger than `limit` (announced, or as it arrives) fails with TooLarge.
zub_base::Result<Download, HttpError> fetch_streamed(const Request& request, StreamSink& sink,
                                                     std::uint64_t limit = WHOLE_BODY_LIMIT);
// The body goes to a temporary file beside `path` that replaces it only once
// the whole body has arrived; on failure (a broken or incomplete body, or
// one larger than `limit`: TooLarge) an existing file stays as it was.
zub_base::Result<Download, HttpError> fetch_to_file(const Request& request, const std::filesystem::path& path,
                                                    std::uint64_t limit = WHOLE_BODY_LIMIT);

} // namespace zub_part_http
