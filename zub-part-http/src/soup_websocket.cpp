#include "soup_websocket.hpp"

#include <deque>
#include <mutex>
#include <vector>

#include <zub_base/g_object.hpp>
#include <zub_base/g_owned.hpp>
#include <zub_base/utf8.hpp>

#include "soup_loop.hpp"
#include "soup_trust.hpp"

namespace zub_part_http::soup {

namespace {

// The largest message a connection takes.
constexpr guint64 MAX_MESSAGE = 16 * 1024 * 1024;
// What may wait for the client's demand. libsoup reads every frame as it
// comes and cannot be told to stop, so a peer that sends more than the
// client reads fails the connection once this is passed.
constexpr std::size_t MAX_WAITING_MESSAGES = 256;
constexpr std::size_t MAX_WAITING_BYTES = 2 * MAX_MESSAGE;

// What may wait to be sent. libsoup queues whatever it is given without
// bound, so messages wait here and go to it one at a time while its output
// keeps up; beyond this a send is refused.
constexpr std::size_t MAX_UNSENT_BYTES = 2 * MAX_MESSAGE;

HttpError closed_error() { return HttpError::message("the WebSocket is closed"); }

// A completion that answers "closed" if the job holding it is dropped unrun,
// as the jobs of a stopped loop are.
class Completion {
public:
    explicit Completion(WsCompletion done) : m_done(std::move(done)) {}
    Completion(Completion&&) noexcept = default;
    Completion& operator=(Completion&&) = delete;
    ~Completion()
    {
        if (m_done)
            m_done(closed_error());
    }
    void operator()(std::optional<HttpError> error)
    {
        WsCompletion done = std::move(m_done);
        m_done = nullptr;
        done(std::move(error));
    }
    WsCompletion take()
    {
        WsCompletion done = std::move(m_done);
        m_done = nullptr;
        return done;
    }

private:
    WsCompletion m_done;
};

// Stands in when no connection could be started.
class ClosedSocket final : public Socket {
public:
    void send(WsMessage, WsCompletion done) override { done(closed_error()); }
    void ping(WsCompletion done) override { done(closed_error()); }
    void close(std::uint16_t, std::string) override {}
    void demand(std::uint32_t) override {}
};

// One WebSocket. libsoup hands every received message over as it arrives, so
// this keeps them until the client's demand allows them out; the end of the
// connection waits behind them, so nothing received is lost. Soup objects are
// touched on the loop thread only; the mutex guards what client threads and
// the loop thread share.
class SoupSocket final : public Socket, public Stoppable, public std::enable_shared_from_this<SoupSocket> {
public:
    SoupSocket(std::shared_ptr<Loop> loop, WsSink sink) : m_loop(std::move(loop)), m_sink(std::move(sink)) {}
    ~SoupSocket() override
    {
        // The last reference may go on any thread, or inside one of the
        // connection's own signals; the connection is closed later, on its
        // thread. A stopped loop has let the connection go already.
        auto held = std::unique_ptr<Held>(new Held { m_connection, m_timer, m_cancellable, m_handshake, m_output_watch });
        m_loop->post([held = std::move(held)] {
            if (held->connection && soup_websocket_connection_get_state(held->connection) == SOUP_WEBSOCKET_STATE_OPEN)
                soup_websocket_connection_close(held->connection, 1000, nullptr);
        });
    }

    void connect(Prepared prepared)
    {
        auto self = shared_from_this();
        if (!m_loop->invoke([self, prepared = std::move(prepared)] { self->start(prepared); }))
            finish(ws_event::Failed { closed_error() });
    }

    void send(WsMessage message, WsCompletion completion) override
    {
        m_loop->invoke([self = shared_from_this(), message = std::move(message), done = Completion(std::move(completion))]() mutable {
            SoupWebsocketConnection* c = self->m_connection;
            if (!c || soup_websocket_connection_get_state(c) != SOUP_WEBSOCKET_STATE_OPEN) {
                done(closed_error());
                return;
            }
            if (message.kind == WsMessage::Kind::Close) {
                self->close_now(message.code, message.reason);
                done(std::nullopt);
                return;
            }
            std::size_t waiting = self->m_unsent_bytes + self->m_held_bytes;
            if (waiting + message.data.size() > MAX_UNSENT_BYTES) {
                done(HttpError::message("the WebSocket send queue is full: a message of " + std::to_string(message.data.size())
                                        + " bytes does not fit beside the " + std::to_string(waiting) + " waiting (at most "
                                        + std::to_string(MAX_UNSENT_BYTES) + ")"));
                return;
            }
            self->m_unsent_bytes += message.data.size();
            self->m_unsent.push_back(Unsent { std::move(message), std::move(done) });
            self->send_unsent();
        });
    }

    void ping(WsCompletion completion) override
    {
        m_loop->invoke([self = shared_from_this(), done = Completion(std::move(completion))]() mutable {
            SoupWebsocketConnection* c = self->m_connection;
            if (!c || soup_websocket_connection_get_state(c) != SOUP_WEBSOCKET_STATE_OPEN) {
                done(closed_error());
                return;
            }
            // libsoup sends pings only as keep-alives: one is due within a
            // second, and the next pong answers every ping waiting for it.
            self->m_pings.push_back(done.take());
            soup_websocket_connection_set_keepalive_interval(c, 1);
        });
    }

    void close(std::uint16_t code, std::string reason) override
    {
        m_loop->invoke([self = shared_from_this(), code, reason = std::move(reason)] {
            if (self->m_connection) {
                if (soup_websocket_connection_get_state(self->m_connection) == SOUP_WEBSOCKET_STATE_OPEN)
                    self->close_now(code, reason);
            } else if (!self->m_handshake_done) {
                self->m_close_requested = std::pair { code, reason };
                g_cancellable_cancel(self->m_cancellable);
            }
        });
    }

    void demand(std::uint32_t count) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_demand += count;
        }
        // Once the loop has stopped, what was received still goes out from here.
        if (!m_loop->invoke([self = shared_from_this()] { self->pump(); }))
            pump();
    }

    // The transport went: every waiting ping fails, the connection goes, and
    // its end is "closed" once the messages received before it are out.
    void stop() override
    {
        m_stopped = true;
        fail_pings();
        fail_unsent();
        if (m_timer) {
            g_source_destroy(m_timer);
            g_source_unref(m_timer);
            m_timer = nullptr;
        }
        if (!m_handshake_done)
            g_cancellable_cancel(m_cancellable);
        if (m_connection) {
            if (soup_websocket_connection_get_state(m_connection) == SOUP_WEBSOCKET_STATE_OPEN)
                soup_websocket_connection_close(m_connection, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
            g_object_unref(m_connection);
            m_connection = nullptr;
        }
        finish(ws_event::Failed { closed_error() });
    }

private:
    using Weak = std::weak_ptr<SoupSocket>;

    // What outlives the socket until the loop thread lets it go.
    struct Held {
        SoupWebsocketConnection* connection;
        GSource* timer;
        GCancellable* cancellable;
        GObject* handshake;
        GSource* output_watch;
        ~Held()
        {
            if (handshake)
                g_object_unref(handshake);
            for (GSource* source : { timer, output_watch })
                if (source) {
                    g_source_destroy(source);
                    g_source_unref(source);
                }
            if (connection)
                g_object_unref(connection);
            g_object_unref(cancellable);
        }
    };

    // Hands waiting messages to libsoup while its output keeps up: once a
    // message leaves the connection unable to take more, libsoup holds the
    // rest of it and the others wait here until the connection can write.
    // A send completes once libsoup has the message. Loop thread only.
    void send_unsent()
    {
        while (!m_unsent.empty() && !m_output_watch) {
            SoupWebsocketConnection* c = m_connection;
            if (!c || soup_websocket_connection_get_state(c) != SOUP_WEBSOCKET_STATE_OPEN) {
                fail_unsent();
                return;
            }
            Unsent next = std::move(m_unsent.front());
            m_unsent.pop_front();
            m_unsent_bytes -= next.message.data.size();
            zub_base::OwnedBytes bytes(g_bytes_new(next.message.data.data(), next.message.data.size()));
            soup_websocket_connection_send_message(
                c, next.message.kind == WsMessage::Kind::Text ? SOUP_WEBSOCKET_DATA_TEXT : SOUP_WEBSOCKET_DATA_BINARY,
                bytes.get());
            next.done(std::nullopt);
            GOutputStream* out = g_io_stream_get_output_stream(soup_websocket_connection_get_io_stream(c));
            if (G_IS_POLLABLE_OUTPUT_STREAM(out) && !g_pollable_output_stream_is_writable(G_POLLABLE_OUTPUT_STREAM(out))) {
                m_held_bytes = next.message.data.size();
                watch_output(G_POLLABLE_OUTPUT_STREAM(out));
            }
        }
    }

    void watch_output(GPollableOutputStream* out)
    {
        GPollableSourceFunc writable = [](GObject*, gpointer data) -> gboolean {
            if (auto self = from(data)) {
                g_source_unref(std::exchange(self->m_output_watch, nullptr));
                self->m_held_bytes = 0;
                self->send_unsent();
            }
            return G_SOURCE_REMOVE;
        };
        m_output_watch = g_pollable_output_stream_create_source(out, nullptr);
        // A pollable source calls its callback with the stream first.
        g_source_set_callback(m_output_watch, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(writable)),
                              new Weak(weak_from_this()), [](gpointer data) { delete static_cast<Weak*>(data); });
        g_source_attach(m_output_watch, m_loop->context);
    }

    // The closing handshake goes out at once, after what libsoup holds; what
    // still waits here fails, so that a peer that reads nothing cannot keep
    // the connection open.
    void close_now(std::uint16_t code, const std::string& reason)
    {
        fail_unsent();
        close_open(code, reason);
    }

    // What waits to be sent fails; it never reached the connection.
    void fail_unsent()
    {
        auto unsent = std::move(m_unsent);
        m_unsent.clear();
        m_unsent_bytes = 0;
        if (m_output_watch) {
            g_source_destroy(m_output_watch);
            g_source_unref(m_output_watch);
            m_output_watch = nullptr;
        }
        m_held_bytes = 0;
        for (auto& waiting : unsent)
            waiting.done(closed_error());
    }

    void fail_pings()
    {
        auto pings = std::move(m_pings);
        m_pings.clear();
        for (auto& done : pings)
            done(closed_error());
    }

    static std::shared_ptr<SoupSocket> from(gpointer data) { return static_cast<Weak*>(data)->lock(); }

    void start(const Prepared& prepared)
    {
        if (!m_loop->session || m_stopped) {
            finish(ws_event::Failed { closed_error() });
            return;
        }
        m_loop->keep(weak_from_this());
        auto held = zub_base::adopt_object(soup_message_new("GET", prepared.url.c_str()));
        SoupMessage* message = held.get();
        if (!message) {
            finish(ws_event::Failed { HttpError::bad_url(prepared.url) });
            return;
        }
        watch_certificate_errors(message);
        m_handshake = G_OBJECT(g_object_ref(message));
        SoupMessageHeaders* headers = soup_message_get_request_headers(message);
        // libsoup writes the protocol header from the list it is given.
        for (const auto& [name, value] : prepared.headers)
            if (!header_name_eq(name, "sec-websocket-protocol"))
                soup_message_headers_append(headers, name.c_str(), value.c_str());
        std::vector<char*> protocols;
        for (const auto& p : prepared.protocols)
            protocols.push_back(const_cast<char*>(p.c_str()));
        protocols.push_back(nullptr);

        auto ms = std::clamp<long long>(prepared.timeout.count(), 1, G_MAXUINT);
        m_timer = g_timeout_source_new(static_cast<guint>(ms));
        g_source_set_callback(
            m_timer,
            [](gpointer data) -> gboolean {
                if (auto self = from(data)) {
                    self->m_timed_out = true;
                    g_cancellable_cancel(self->m_cancellable);
                }
                return G_SOURCE_REMOVE;
            },
            new Weak(weak_from_this()), [](gpointer data) { delete static_cast<Weak*>(data); });
        g_source_attach(m_timer, m_loop->context);

        soup_session_websocket_connect_async(m_loop->session, message, nullptr,
                                             prepared.protocols.empty() ? nullptr : protocols.data(),
                                             G_PRIORITY_DEFAULT, m_cancellable, &SoupSocket::on_connected,
                                             new std::shared_ptr<SoupSocket>(shared_from_this()));
    }

    static void on_connected(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<std::shared_ptr<SoupSocket>> held(static_cast<std::shared_ptr<SoupSocket>*>(data));
        SoupSocket& self = **held;
        self.m_handshake_done = true;
        if (self.m_timer) {
            g_source_destroy(self.m_timer);
            g_source_unref(self.m_timer);
            self.m_timer = nullptr;
        }
        zub_base::OwnedError error;
        auto connected = zub_base::adopt_object(
            soup_session_websocket_connect_finish(SOUP_SESSION(source), result, zub_base::out(error)));
        auto handshake = zub_base::adopt_object(std::exchange(self.m_handshake, nullptr));
        if (connected && self.m_stopped)
            return;
        SoupWebsocketConnection* c = connected.release();
        if (!c) {
            bool cancelled = g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
            if (cancelled && self.m_timed_out)
                self.finish(ws_event::Failed { HttpError::timed_out() });
            else if (cancelled && self.m_close_requested)
                self.finish(ws_event::Closed { self.m_close_requested->first, self.m_close_requested->second });
            else
                self.finish(ws_event::Failed { failure_of(SOUP_MESSAGE(handshake.get()), error.get()) });
            return;
        }
        self.m_connection = c;
        soup_websocket_connection_set_max_incoming_payload_size(c, MAX_MESSAGE);
        auto watch = [&](const char* signal, GCallback callback) {
            g_signal_connect_data(c, signal, callback, new Weak(self.weak_from_this()),
                                  [](gpointer data, GClosure*) { delete static_cast<Weak*>(data); }, GConnectFlags {});
        };
        watch("message", G_CALLBACK(&SoupSocket::on_message));
        watch("error", G_CALLBACK(&SoupSocket::on_error));
        watch("pong", G_CALLBACK(&SoupSocket::on_pong));
        watch("closed", G_CALLBACK(&SoupSocket::on_closed));

        const char* protocol = soup_websocket_connection_get_protocol(c);
        std::optional<std::string> agreed;
        if (protocol && *protocol)
            agreed = protocol;
        self.emit(ws_event::Opened { std::move(agreed) });
        // A close asked for while the handshake was finishing still applies.
        if (self.m_close_requested)
            self.close_open(self.m_close_requested->first, self.m_close_requested->second);
        self.pump();
    }

    static void on_message(SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data)
    {
        auto self = from(data);
        if (!self)
            return;
        gsize size = 0;
        const auto* raw = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
        WsMessage message;
        message.kind = type == SOUP_WEBSOCKET_DATA_TEXT ? WsMessage::Kind::Text : WsMessage::Kind::Binary;
        message.data.assign(raw, raw + size);
        bool overrun = false;
        {
            std::lock_guard lock(self->m_mutex);
            if (self->m_received.size() >= MAX_WAITING_MESSAGES || self->m_waiting_bytes + size > MAX_WAITING_BYTES) {
                overrun = true;
            } else {
                self->m_waiting_bytes += size;
                self->m_received.push_back(std::move(message));
            }
        }
        if (overrun)
            self->overrun();
        self->pump();
    }

    // The messages that wait still go out; then the end says why it came.
    void overrun()
    {
        finish(ws_event::Failed { HttpError::message("the WebSocket peer sent more than the client read") });
        if (m_connection && soup_websocket_connection_get_state(m_connection) == SOUP_WEBSOCKET_STATE_OPEN)
            soup_websocket_connection_close(m_connection, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, "too many unread messages");
    }

    static void on_error(SoupWebsocketConnection*, GError* error, gpointer data)
    {
        if (auto self = from(data); self && !self->m_error)
            self->m_error = error_of(error);
    }

    static void on_pong(SoupWebsocketConnection* c, GBytes*, gpointer data)
    {
        auto self = from(data);
        if (!self || self->m_pings.empty())
            return;
        auto pings = std::move(self->m_pings);
        self->m_pings.clear();
        soup_websocket_connection_set_keepalive_interval(c, 0);
        for (auto& done : pings)
            done(std::nullopt);
    }

    static void on_closed(SoupWebsocketConnection* c, gpointer data)
    {
        auto self = from(data);
        if (!self)
            return;
        self->fail_pings();
        self->fail_unsent();
        gushort code = soup_websocket_connection_get_close_code(c);
        if (code != 0) {
            const char* reason = soup_websocket_connection_get_close_data(c);
            self->finish(ws_event::Closed { code, zub_base::utf8::make_valid(reason ? std::string_view(reason) : std::string_view {}) });
        } else if (self->m_error) {
            self->finish(ws_event::Failed { *self->m_error });
        } else {
            self->finish(ws_event::Closed { 1006, "" });
        }
    }

    void close_open(std::uint16_t code, const std::string& reason)
    {
        // 1006 and 1015 never go on the wire, and libsoup would ignore the
        // close altogether: such a close goes out without a status instead.
        if (code == SOUP_WEBSOCKET_CLOSE_ABNORMAL || code == SOUP_WEBSOCKET_CLOSE_TLS_HANDSHAKE) {
            soup_websocket_connection_close(m_connection, SOUP_WEBSOCKET_CLOSE_NO_STATUS, nullptr);
            return;
        }
        std::string text = zub_base::utf8::make_valid(reason);
        soup_websocket_connection_close(m_connection, code, text.empty() ? nullptr : text.c_str());
    }

    void emit(WsEvent event)
    {
        WsSink sink;
        {
            std::lock_guard lock(m_mutex);
            sink = m_sink;
        }
        if (sink)
            sink(std::move(event));
    }

    // The end of the connection, reported once the messages before it are out.
    void finish(WsEvent end)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_end)
                return;
            m_end = std::move(end);
        }
        pump();
    }

    // Hands out what the demand allows, one event at a time, so that a
    // demand granted from inside the sink cannot overtake an earlier message.
    void pump()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_pumping)
                return;
            m_pumping = true;
        }
        for (;;) {
            WsSink sink;
            std::optional<WsEvent> event;
            {
                std::lock_guard lock(m_mutex);
                if (m_sink && m_demand > 0 && !m_received.empty()) {
                    --m_demand;
                    m_waiting_bytes -= m_received.front().data.size();
                    event = ws_event::Message { std::move(m_received.front()) };
                    m_received.pop_front();
                    sink = m_sink;
                } else if (m_sink && m_end && m_received.empty()) {
                    event = std::move(*m_end);
                    sink = std::move(m_sink);
                    m_sink = nullptr;
                } else {
                    m_pumping = false;
                    return;
                }
            }
            sink(std::move(*event));
        }
    }

    std::shared_ptr<Loop> m_loop;
    GCancellable* m_cancellable = g_cancellable_new();

    // Loop thread only.
    SoupWebsocketConnection* m_connection = nullptr;
    GSource* m_timer = nullptr;
    GObject* m_handshake = nullptr; // the opening message, until it is answered
    std::vector<WsCompletion> m_pings;
    struct Unsent {
        WsMessage message;
        Completion done;
    };
    std::deque<Unsent> m_unsent;
    std::size_t m_unsent_bytes = 0;
    // What libsoup still held of the last message it was given, while the connection cannot write.
    std::size_t m_held_bytes = 0;
    GSource* m_output_watch = nullptr;
    std::optional<std::pair<std::uint16_t, std::string>> m_close_requested;
    std::optional<HttpError> m_error;
    bool m_timed_out = false;
    bool m_handshake_done = false;
    bool m_stopped = false;

    std::mutex m_mutex;
    WsSink m_sink;
    std::deque<WsMessage> m_received;
    std::size_t m_waiting_bytes = 0;
    std::optional<WsEvent> m_end;
    std::uint32_t m_demand = 0;
    bool m_pumping = false;
};

} // namespace

std::shared_ptr<Socket> open_websocket(const std::shared_ptr<Loop>& loop, Prepared prepared, WsSink sink)
{
    if (!zub_base::OwnedUri(g_uri_parse(prepared.url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr))) {
        sink(ws_event::Failed { HttpError::bad_url(prepared.url) });
        return std::make_shared<ClosedSocket>();
    }
    auto socket = std::make_shared<SoupSocket>(loop, std::move(sink));
    socket->connect(std::move(prepared));
    return socket;
}

} // namespace zub_part_http::soup
