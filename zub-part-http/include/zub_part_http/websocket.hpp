#pragma once

// The client side of one WebSocket connection over a Transport: the handles
// of an open connection, the receive queue with its flow control (at most
// four messages queued or requested), sending, pinging and closing. The
// network work lies behind the Socket the transport returns.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <zub_async/oneshot.hpp>
#include <zub_async/task.hpp>
#include <zub_base/result.hpp>
#include <zub_base/shared_function.hpp>
#include <zub_part_http/transport.hpp>

namespace zub_part_http {

// One WebSocket message; a Close is queued last when an opened connection ends.
using Message = WsMessage;

struct WsEnd {
    bool operator==(const WsEnd&) const = default;
};
// What a consumer takes: a message, the error that ended the stream, or the end.
using WsItem = std::variant<Message, WsEnd, HttpError>;
// A message callback answers whether it wants more.
using MessageCallback = zub_base::SharedFunction<bool(WsItem)>;
// The outcome of a send or a ping.
using WsResult = zub_base::Result<void, HttpError>;
using WsOutcome = zub_async::Oneshot<WsResult>;

struct WsShared;
class WebSocket;
using ConnectResult = zub_base::Result<WebSocket, HttpError>;

// A sending handle; dropping it leaves the connection alone.
class WsSender {
public:
    explicit WsSender(std::shared_ptr<WsShared> shared) : m_shared(std::move(shared)) {}

    WsOutcome send_future(Message message) const;
    WsOutcome ping_future() const;
    void close(std::uint16_t code, std::string reason) const;
    // "WsSender"
    std::string debug_text() const { return "WsSender"; }

private:
    std::shared_ptr<WsShared> m_shared;
};

class NextMessage {
public:
    explicit NextMessage(WebSocket& socket) : m_socket(&socket) {}
    zub_async::Poll<WsItem> poll(zub_async::Context& cx);

private:
    WebSocket* m_socket;
};

// An open connection. Dropping it closes the connection with 1000.
class WebSocket {
public:
    explicit WebSocket(std::shared_ptr<WsShared> shared) : m_shared(std::move(shared)) {}
    WebSocket(WebSocket&&) noexcept = default;
    WebSocket& operator=(WebSocket&& other) noexcept;
    WebSocket(const WebSocket&) = delete;
    ~WebSocket();

    NextMessage next_message() { return NextMessage(*this); }
    // Installs the message callback, replacing an earlier one, and hands it
    // what is already queued.
    void on_message(MessageCallback callback) const;
    WsSender sender() const { return WsSender(m_shared); }
    WsOutcome send_future(Message message) const { return sender().send_future(std::move(message)); }
    WsOutcome ping_future() const { return sender().ping_future(); }
    void close(std::uint16_t code, std::string reason) const { sender().close(code, std::move(reason)); }
    std::optional<std::string> protocol() const;
    // "WebSocket { protocol: Some(\"chat\"), .. }"
    std::string debug_text() const;

    const std::shared_ptr<WsShared>& shared() const { return m_shared; }

private:
    void release();
    std::shared_ptr<WsShared> m_shared;
};

// The connect future; dropping it before it is done abandons the connection.
class Connecting {
public:
    Connecting(std::shared_ptr<WsShared> shared, zub_async::Oneshot<ConnectResult> receiver)
        : m_shared(std::move(shared)), m_receiver(std::move(receiver))
    {
    }
    Connecting(Connecting&&) noexcept = default;
    Connecting& operator=(Connecting&&) = delete;
    ~Connecting();

    zub_async::Poll<ConnectResult> poll(zub_async::Context& cx);
    // Drives the future on the calling thread.
    ConnectResult wait() { return zub_async::block_on(*this); }

private:
    std::shared_ptr<WsShared> m_shared;
    zub_async::Oneshot<ConnectResult> m_receiver;
    bool m_done = false;
};

// The socket of a transport without WebSocket support.
class NoSocket final : public Socket {
public:
    void send(WsMessage message, WsCompletion done) override;
    void ping(WsCompletion done) override;
    void close(std::uint16_t, std::string) override {}
    void demand(std::uint32_t) override {}
};

} // namespace zub_part_http
