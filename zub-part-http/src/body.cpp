#include <zub_part_http/body.hpp>

#include <algorithm>

#include <zub_base/ascii.hpp>

#include "collect.hpp"
#include "flight.hpp"

namespace zub_part_http {

void InFlight::cancel() const
{
    if (auto flight = m_flight.lock())
        flight->cancel();
}

void detail::cancel_flight(const std::shared_ptr<Flight>& flight) { flight->cancel(); }

zub_async::Poll<BodyItem> NextChunk::poll(zub_async::Context& cx) { return m_body->flight()->poll_next(cx); }

Body::~Body()
{
    if (m_flight && !m_detached)
        m_flight->cancel();
}

Body& Body::operator=(Body&& other) noexcept
{
    if (this != &other) {
        if (m_flight && !m_detached)
            m_flight->cancel();
        m_flight = std::move(other.m_flight);
        m_detached = other.m_detached;
    }
    return *this;
}

BodyItem Body::next_blocking()
{
    NextChunk next(*this);
    return zub_async::block_on(next);
}

std::optional<std::uint64_t> Body::expected_length() const { return m_flight->expected_length(); }
std::uint64_t Body::received() const { return m_flight->received(); }
std::optional<Metrics> Body::metrics() const { return m_flight->metrics(); }
void Body::pause() { m_flight->pause(); }
void Body::resume() { m_flight->resume(); }
std::string Body::debug_text() const { return "Body { received: " + std::to_string(received()) + ", .. }"; }

namespace {

std::optional<std::uint64_t> parse_content_length(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

} // namespace

// Collects a streamed body into one Response and hands it to `deliver`.
// With a limit, a body that is declared or turns out larger fails with
// TooLarge instead of arriving cut short.
void collect(Head head, Body body, CollectLimit limit, zub_base::UniqueFunction<void(ResponseResult)> deliver)
{
    body.detach();
    std::shared_ptr<Flight> flight = body.flight();
    std::weak_ptr<Flight> weak = flight;
    if (limit.bytes && !limit.head_request && head.status != 204 && head.status != 304) {
        // A compressed length says little about what it inflates to.
        std::optional<std::uint64_t> declared = head.expected_length;
        auto encoding = head.header("content-encoding");
        bool encoded = encoding && !zub_base::ascii::equals_ignoring_case(*encoding, "identity");
        if (!declared && !encoded)
            if (auto text = head.header("content-length"))
                declared = parse_content_length(*text);
        if (declared && *declared > *limit.bytes) {
            flight->cancel();
            deliver(zub_base::Err { HttpError::too_large(*limit.bytes) });
            return;
        }
    }
    auto buffer = std::make_shared<Bytes>();
    std::uint64_t reserve = std::min<std::uint64_t>(head.expected_length.value_or(0), 16 * 1024 * 1024);
    if (limit.bytes)
        reserve = std::min<std::uint64_t>(reserve, *limit.bytes);
    buffer->reserve(static_cast<std::size_t>(reserve));
    auto shared_head = std::make_shared<Head>(std::move(head));
    auto once = std::make_shared<zub_base::UniqueFunction<void(ResponseResult)>>(std::move(deliver));
    std::optional<std::size_t> most = limit.bytes;
    flight->set_body_callback([weak, buffer, shared_head, once, most](BodyItem item) -> bool {
        if (auto* chunk = std::get_if<Bytes>(&item)) {
            if (most && chunk->size() > *most - buffer->size()) {
                (*once)(zub_base::Err { HttpError::too_large(*most) });
                return false;
            }
            buffer->insert(buffer->end(), chunk->begin(), chunk->end());
            return true;
        }
        if (auto* error = std::get_if<HttpError>(&item)) {
            (*once)(zub_base::Err { std::move(*error) });
            return false;
        }
        Response response;
        response.status = shared_head->status;
        response.headers = shared_head->headers;
        response.url = shared_head->url;
        response.body = std::move(*buffer);
        if (auto f = weak.lock())
            response.metrics = f->metrics();
        (*once)(std::move(response));
        return false;
    });
    flight->drain();
}

namespace {

CollectLimit limit_of(Flight& flight) { return { flight.body_limit(), flight.head_request() }; }

} // namespace

void Streaming::collect_async(zub_base::UniqueFunction<void(ResponseResult)> callback) &&
{
    CollectLimit limit = limit_of(*m_body.flight());
    collect(std::move(m_head), std::move(m_body), limit, std::move(callback));
}

Collecting Streaming::collect_future() &&
{
    auto [deliver, receiver] = zub_async::oneshot<ResponseResult>();
    std::shared_ptr<Flight> flight = m_body.flight();
    auto sender = std::make_shared<zub_async::Deliver<ResponseResult>>(std::move(deliver));
    CollectLimit limit = limit_of(*flight);
    collect(std::move(m_head), std::move(m_body), limit, [sender](ResponseResult r) { std::move(*sender).send(std::move(r)); });
    return Collecting(std::move(flight), std::move(receiver));
}

} // namespace zub_part_http
