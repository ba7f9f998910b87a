#pragma once

// A response head with a body that arrives chunk by chunk, with flow control
// towards the transport, and the futures that deliver heads and whole
// responses. Dropping any of them before it is done cancels the exchange.

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include <zub_async/oneshot.hpp>
#include <zub_async/task.hpp>
#include <zub_base/result.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_part_http/error.hpp>
#include <zub_part_http/response.hpp>

namespace zub_part_http {

class Flight;

struct BodyEnd {
    bool operator==(const BodyEnd&) const = default;
};
// One item of a body: a chunk, the end, or the error that ended it.
using BodyItem = std::variant<Bytes, BodyEnd, HttpError>;

class InFlight {
public:
    explicit InFlight(std::weak_ptr<Flight> flight) : m_flight(std::move(flight)) {}
    void cancel() const;

private:
    std::weak_ptr<Flight> m_flight;
};

class Body;

class NextChunk {
public:
    explicit NextChunk(Body& body) : m_body(&body) {}
    zub_async::Poll<BodyItem> poll(zub_async::Context& cx);

private:
    Body* m_body;
};

class Body {
public:
    Body(std::shared_ptr<Flight> flight, bool detached) : m_flight(std::move(flight)), m_detached(detached) {}
    Body(Body&& other) noexcept = default;
    Body& operator=(Body&& other) noexcept;
    Body(const Body&) = delete;
    ~Body();

    NextChunk next_chunk() { return NextChunk(*this); }
    BodyItem next_blocking();
    std::optional<std::uint64_t> expected_length() const;
    std::uint64_t received() const;
    std::optional<Metrics> metrics() const;
    void pause();
    void resume();
    InFlight in_flight() const { return InFlight(m_flight); }
    std::string debug_text() const;

    const std::shared_ptr<Flight>& flight() const { return m_flight; }
    void detach() { m_detached = true; }

private:
    std::shared_ptr<Flight> m_flight;
    bool m_detached;
};

using ResponseResult = zub_base::Result<Response, HttpError>;

class Collecting;

class Streaming {
public:
    Streaming(Head head, Body body) : m_head(std::move(head)), m_body(std::move(body)) {}
    const Head& head() const { return m_head; }
    std::optional<std::string> header(std::string_view name) const { return m_head.header(name); }
    Body into_body() && { return std::move(m_body); }
    // The whole body in memory, within the client's body limit.
    void collect_async(zub_base::UniqueFunction<void(ResponseResult)> callback) &&;
    Collecting collect_future() &&;

private:
    Head m_head;
    Body m_body;
};

using StreamingResult = zub_base::Result<Streaming, HttpError>;

namespace detail {

// What the exchange's oneshot delivered, or a cancelled error when its sender
// went away without an answer; pending until then, and `done` once answered.
template <class Output>
zub_async::Poll<Output> poll_answer(zub_async::Oneshot<Output>& receiver, zub_async::Context& cx, bool& done)
{
    auto got = receiver.poll(cx);
    if (got.is_pending())
        return zub_async::pending;
    done = true;
    auto result = got.take();
    if (result.is_error())
        return zub_async::Poll<Output>(std::in_place, zub_base::Err { HttpError::cancelled() });
    return zub_async::Poll<Output>(std::in_place, std::move(result).value());
}

} // namespace detail

// A future of one exchange's result, holding the flight until it is done.
template <class T>
class ExchangeFuture {
public:
    using Output = zub_base::Result<T, HttpError>;
    ExchangeFuture(std::shared_ptr<Flight> flight, zub_async::Oneshot<Output> receiver)
        : m_flight(std::move(flight)), m_receiver(std::move(receiver))
    {
    }
    ExchangeFuture(ExchangeFuture&&) noexcept = default;
    ExchangeFuture& operator=(ExchangeFuture&&) = delete;
    ~ExchangeFuture();

    zub_async::Poll<Output> poll(zub_async::Context& cx)
    {
        return detail::poll_answer(m_receiver, cx, m_done);
    }

    // Drives the future on the calling thread.
    Output wait() { return zub_async::block_on(*this); }

private:
    std::shared_ptr<Flight> m_flight;
    zub_async::Oneshot<Output> m_receiver;
    bool m_done = false;
};

using Sending = ExchangeFuture<Streaming>;
using Fetching = ExchangeFuture<Response>;
class Collecting : public ExchangeFuture<Response> {
public:
    using ExchangeFuture<Response>::ExchangeFuture;
};

namespace detail {
void cancel_flight(const std::shared_ptr<Flight>& flight);
} // namespace detail

template <class T>
ExchangeFuture<T>::~ExchangeFuture()
{
    if (!m_done && m_flight)
        detail::cancel_flight(m_flight);
}

} // namespace zub_part_http
