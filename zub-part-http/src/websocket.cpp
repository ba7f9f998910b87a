#include <zub_part_http/websocket.hpp>

#include <deque>
#include <mutex>
#include <vector>

#include <zub_base/unique_function.hpp>
#include <zub_part_http/client.hpp>

#include "websocket_shared.hpp"

namespace zub_part_http {

namespace {

// A consumer keeps at most this many messages queued or requested.
constexpr std::uint32_t WINDOW = 4;

HttpError closed_error() { return HttpError::message("the WebSocket is closed"); }

// A socket completion that delivers into the sending half of a one-shot.
std::pair<WsCompletion, WsOutcome> outcome()
{
    auto [deliver, receiver] = zub_async::oneshot<WsResult>();
    WsCompletion done = [deliver = std::move(deliver)](std::optional<HttpError> error) mutable {
        if (error)
            std::move(deliver).send(zub_base::Err { std::move(*error) });
        else
            std::move(deliver).send(WsResult {});
    };
    return { std::move(done), std::move(receiver) };
}

} // namespace

std::uint32_t WsShared::top_up(std::shared_ptr<Socket>& demand_from)
{
    if (end != End::None || end_delivered)
        return 0;
    auto left = static_cast<std::uint32_t>(std::min<std::size_t>(inbox.size(), WINDOW));
    if (left + credit > WINDOW - 2)
        return 0;
    std::uint32_t n = WINDOW - (left + credit);
    credit = WINDOW - left;
    if (socket)
        demand_from = socket;
    else
        pending_demand += n;
    return socket ? n : 0;
}

std::optional<WsItem> WsShared::take_locked()
{
    if (!inbox.empty()) {
        WsItem item = std::move(inbox.front());
        inbox.pop_front();
        return item;
    }
    switch (end) {
    case End::Closed:
        end = End::None;
        end_delivered = true;
        return WsItem(WsEnd {});
    case End::Error: {
        end = End::None;
        end_delivered = true;
        WsItem item = std::move(*end_error);
        end_error.reset();
        return item;
    }
    case End::None: break;
    }
    if (end_delivered)
        return WsItem(WsEnd {});
    return std::nullopt;
}

std::shared_ptr<WsShared> WsShared::open(const ClientInner& client, const Request& request, ConnectCompletion completion)
{
    auto snapshot = client.snapshot(request);
    auto shared = std::make_shared<WsShared>();
    auto prepared = snapshot->prepare(request, true);
    if (prepared.is_error()) {
        shared->finished = true;
        completion(zub_base::Err { prepared.error() });
        return shared;
    }
    // Pins, trust hooks and identities cannot be honoured on a WebSocket, so
    // such a client opens none rather than one without those checks.
    if (!snapshot->trust.empty() || snapshot->on_server_trust || snapshot->identity) {
        shared->finished = true;
        completion(zub_base::Err { HttpError::unsupported() });
        return shared;
    }
    shared->completion = std::move(completion);

    WsSink sink = [shared](WsEvent event) { shared->on_event(std::move(event)); };
    std::shared_ptr<Socket> socket = snapshot->transport->websocket(std::move(prepared).value(), std::move(sink));
    if (!socket)
        socket = std::make_shared<NoSocket>();

    bool finished;
    std::uint32_t demand;
    std::vector<std::pair<Message, WsCompletion>> sends;
    std::optional<std::pair<std::uint16_t, std::string>> close;
    {
        std::lock_guard lock(shared->mutex);
        finished = shared->finished;
        if (!finished)
            shared->socket = socket;
        demand = std::exchange(shared->pending_demand, 0);
        sends = std::move(shared->queued_sends);
        shared->queued_sends.clear();
        close = std::move(shared->pending_close);
        shared->pending_close.reset();
    }
    if (!finished) {
        if (demand > 0)
            socket->demand(demand);
        for (auto& [message, done] : sends)
            socket->send(std::move(message), std::move(done));
        if (close)
            socket->close(close->first, std::move(close->second));
    } else {
        for (auto& send : sends)
            send.second(closed_error());
        if (close)
            socket->close(close->first, std::move(close->second));
        else
            socket->close(1000, "");
    }
    return shared;
}

void WsShared::on_event(WsEvent event)
{
    std::shared_ptr<Socket> demand_from;
    std::uint32_t demand = 0;
    std::optional<ConnectCompletion> opened_completion;
    std::optional<ConnectCompletion> failed_completion;
    std::optional<HttpError> failure;
    std::optional<zub_async::Waker> wake;
    bool run_drain = false;
    std::shared_ptr<Socket> released; // let go after unlocking
    {
        std::lock_guard lock(mutex);
        if (finished)
            return;
        auto wake_consumer = [&] {
            if (callback) {
                run_drain = true;
            } else {
                wake = std::move(waker);
                waker.reset();
            }
        };
        auto take_completion = [&](std::optional<ConnectCompletion>& into) {
            into = std::move(completion);
            completion.reset();
        };
        if (auto* o = std::get_if<ws_event::Opened>(&event)) {
            opened = true;
            protocol = std::move(o->protocol);
            take_completion(opened_completion);
            demand = top_up(demand_from);
        } else if (auto* m = std::get_if<ws_event::Message>(&event)) {
            credit = credit > 0 ? credit - 1 : 0;
            inbox.push_back(std::move(m->message));
            wake_consumer();
        } else if (auto* c = std::get_if<ws_event::Closed>(&event)) {
            finished = true;
            released = std::move(socket);
            socket.reset();
            if (opened) {
                inbox.push_back(Message::close(c->code, std::move(c->reason)));
                if (end == End::None && !end_delivered)
                    end = End::Closed;
                wake_consumer();
            } else {
                take_completion(failed_completion);
                failure = HttpError::message("closed during the handshake (" + std::to_string(c->code) + ")");
            }
        } else if (auto* f = std::get_if<ws_event::Failed>(&event)) {
            finished = true;
            released = std::move(socket);
            socket.reset();
            if (opened) {
                if (end == End::None && !end_delivered) {
                    end = End::Error;
                    end_error = std::move(f->error);
                }
                wake_consumer();
            } else {
                take_completion(failed_completion);
                failure = std::move(f->error);
            }
        }
    }
    if (demand > 0 && demand_from)
        demand_from->demand(demand);
    if (opened_completion && *opened_completion)
        (*opened_completion)(WebSocket(shared_from_this()));
    if (failed_completion && *failed_completion && failure)
        (*failed_completion)(zub_base::Err { std::move(*failure) });
    if (wake)
        std::move(*wake).wake();
    if (run_drain)
        drain();
}

void WsShared::drain()
{
    for (;;) {
        MessageCallback run;
        WsItem item;
        std::shared_ptr<Socket> demand_from;
        std::uint32_t demand = 0;
        {
            std::lock_guard lock(mutex);
            if (draining || !callback)
                return;
            run = std::move(callback);
            callback = nullptr;
            auto taken = take_locked();
            if (!taken) {
                callback = std::move(run);
                return;
            }
            item = std::move(*taken);
            demand = top_up(demand_from);
            draining = true;
        }
        if (demand > 0 && demand_from)
            demand_from->demand(demand);
        bool ending = !std::holds_alternative<Message>(item);
        bool more = run(std::move(item));

        MessageCallback newer;
        std::shared_ptr<Socket> to_close;
        {
            std::lock_guard lock(mutex);
            draining = false;
            if (ending)
                return;
            if (!more) {
                to_close = std::move(socket);
                socket.reset();
                finished = true;
            } else {
                newer = std::move(callback);
                callback = std::move(run);
            }
        }
        if (!more) {
            if (to_close)
                to_close->close(1000, "");
            return;
        }
    }
}

std::shared_ptr<Socket> WsShared::socket_ref()
{
    std::lock_guard lock(mutex);
    return socket;
}

// ---- Handles ----

WsOutcome WsSender::send_future(Message message) const
{
    auto [done, receiver] = outcome();
    std::shared_ptr<Socket> socket;
    bool closed = false;
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->socket)
            socket = m_shared->socket;
        else if (!m_shared->finished)
            m_shared->queued_sends.emplace_back(std::move(message), std::move(done));
        else
            closed = true;
    }
    if (socket)
        socket->send(std::move(message), std::move(done));
    else if (closed)
        done(closed_error());
    return std::move(receiver);
}

WsOutcome WsSender::ping_future() const
{
    auto [done, receiver] = outcome();
    if (auto socket = m_shared->socket_ref())
        socket->ping(std::move(done));
    else
        done(closed_error());
    return std::move(receiver);
}

void WsSender::close(std::uint16_t code, std::string reason) const
{
    std::shared_ptr<Socket> socket;
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->socket)
            socket = m_shared->socket;
        else if (!m_shared->finished)
            m_shared->pending_close = std::pair { code, reason };
    }
    if (socket)
        socket->close(code, std::move(reason));
}

zub_async::Poll<WsItem> NextMessage::poll(zub_async::Context& cx)
{
    WsShared& shared = *m_socket->shared();
    std::optional<WsItem> item;
    std::shared_ptr<Socket> demand_from;
    std::uint32_t demand = 0;
    {
        std::lock_guard lock(shared.mutex);
        item = shared.take_locked();
        if (!item)
            shared.waker.emplace(cx.waker());
        demand = shared.top_up(demand_from);
    }
    if (demand > 0 && demand_from)
        demand_from->demand(demand);
    if (!item)
        return zub_async::pending;
    return zub_async::Poll<WsItem>(std::in_place, std::move(*item));
}

WebSocket& WebSocket::operator=(WebSocket&& other) noexcept
{
    if (this != &other) {
        release();
        m_shared = std::move(other.m_shared);
    }
    return *this;
}

WebSocket::~WebSocket() { release(); }

void WebSocket::release()
{
    if (!m_shared)
        return;
    std::shared_ptr<Socket> socket;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->finished = true;
        socket = std::move(m_shared->socket);
        m_shared->socket.reset();
    }
    if (socket)
        socket->close(1000, "");
    m_shared.reset();
}

void WebSocket::on_message(MessageCallback callback) const
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->callback = std::move(callback);
    }
    m_shared->drain();
}

std::optional<std::string> WebSocket::protocol() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->protocol;
}

std::string WebSocket::debug_text() const
{
    auto p = protocol();
    return "WebSocket { protocol: " + (p ? "Some(\"" + *p + "\")" : std::string("None")) + ", .. }";
}

Connecting::~Connecting()
{
    if (m_done || !m_shared)
        return;
    std::optional<ConnectCompletion> dropped;
    std::shared_ptr<Socket> socket;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->finished = true;
        dropped = std::move(m_shared->completion);
        m_shared->completion.reset();
        socket = std::move(m_shared->socket);
        m_shared->socket.reset();
    }
    dropped.reset();
    if (socket)
        socket->close(1000, "");
}

zub_async::Poll<ConnectResult> Connecting::poll(zub_async::Context& cx)
{
    return detail::poll_answer(m_receiver, cx, m_done);
}

void NoSocket::send(WsMessage, WsCompletion done) { done(HttpError::unsupported()); }
void NoSocket::ping(WsCompletion done) { done(HttpError::unsupported()); }

Connecting Client::websocket_future(Request request) const
{
    auto [deliver, receiver] = zub_async::oneshot<ConnectResult>();
    ConnectCompletion completion = [deliver = std::move(deliver)](ConnectResult result) mutable {
        std::move(deliver).send(std::move(result));
    };
    auto shared = WsShared::open(*m_inner, request, std::move(completion));
    return Connecting(std::move(shared), std::move(receiver));
}

} // namespace zub_part_http
