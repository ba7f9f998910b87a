#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include <zub_part_http/client.hpp>
#include <zub_part_http/test_server.hpp>

#include "soup_transport.hpp"
#include "ws_item_text.hpp"

using namespace zub_part_http;
using namespace std::chrono_literals;

namespace {

// The events one transport socket reported, for a test to wait on.
struct Events {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<WsEvent> seen;

    WsSink sink()
    {
        return [this](WsEvent e) {
            {
                std::lock_guard lock(mutex);
                seen.push_back(std::move(e));
                changed.notify_all();
            }
        };
    }
    // Waits (with a generous safety net) until `n` events arrived; a copy of them.
    std::vector<WsEvent> wait_for(std::size_t n)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 20s, [&] { return seen.size() >= n; });
        return seen;
    }
};

std::optional<HttpError> wait_result(Socket& socket, bool ping, WsMessage message = {})
{
    std::mutex m;
    std::condition_variable cv;
    std::optional<std::optional<HttpError>> result;
    WsCompletion done = [&](std::optional<HttpError> e) {
        std::lock_guard lock(m);
        result = std::move(e);
        cv.notify_all();
    };
    if (ping)
        socket.ping(std::move(done));
    else
        socket.send(std::move(message), std::move(done));
    std::unique_lock lock(m);
    cv.wait_for(lock, 20s, [&] { return result.has_value(); });
    return result.value_or(HttpError::message("no answer"));
}

Prepared prepared(std::string url, std::chrono::milliseconds timeout = 30s)
{
    Prepared p;
    p.method = "GET";
    p.url = std::move(url);
    p.timeout = timeout;
    return p;
}

struct SoupWsFixture : ::testing::Test {
    zub_part_http::testing::Server server = zub_part_http::testing::Server::start().value();
    std::shared_ptr<Transport> transport = soup_transport(TransportConfig {});
    Client client = ClientBuilder().transport(transport).build();

    WebSocket connect(Request request)
    {
        auto result = client.websocket_future(std::move(request)).wait();
        EXPECT_TRUE(result.is_ok()) << result.error().to_string();
        return std::move(result).value();
    }
};

WsItem next(WebSocket& ws) { return zub_async::block_on(ws.next_message()); }

} // namespace

TEST_F(SoupWsFixture, EchoesMessagesPingsAndTheServersClose)
{
    Request request = Request::get(server.ws_url("/ws/echo"));
    request.protocols = { "chat", "other" };
    WebSocket ws = connect(request);
    EXPECT_EQ(ws.protocol(), std::optional<std::string>("chat"));

    Bytes large(1 << 20);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 31);
    const std::vector<Message> sent {
        WsMessage::text("hello"), WsMessage::text(""), WsMessage::binary(Bytes { 0, 1, 0, 255 }),
        WsMessage::binary(large), WsMessage::text("zwölf"),
    };
    for (const auto& m : sent) {
        auto r = zub_async::block_on(ws.send_future(m));
        ASSERT_TRUE(r.is_ok() && r.value().is_ok());
    }
    for (const auto& m : sent) {
        auto item = next(ws);
        ASSERT_TRUE(std::holds_alternative<Message>(item)) << zub_part_http::testing::ws_item_text(item);
        EXPECT_EQ(std::get<Message>(item), m) << "message of " << m.payload_length() << " bytes";
    }
    auto pong = zub_async::block_on(ws.ping_future());
    ASSERT_TRUE(pong.is_ok());
    EXPECT_TRUE(pong.value().is_ok()) << pong.value().error().to_string();

    // The echo route answers this text with a close of its own.
    ASSERT_TRUE(zub_async::block_on(ws.send_future(WsMessage::text("close:4001:done"))).is_ok());
    EXPECT_EQ(zub_part_http::testing::ws_item_text(next(ws)), "close 4001 done");
    EXPECT_EQ(zub_part_http::testing::ws_item_text(next(ws)), "end");
    auto late = zub_async::block_on(ws.send_future(WsMessage::text("late")));
    ASSERT_TRUE(late.is_ok() && late.value().is_error());
    EXPECT_EQ(late.value().error().to_string(), "the WebSocket is closed");
}

TEST_F(SoupWsFixture, ClosingFromTheClientEndsTheStream)
{
    struct Case {
        std::uint16_t code;
        const char* reason;
        const char* answer; // the echo server answers with the close it got
    };
    const Case cases[] = {
        { 1000, "bye", "close 1000 bye" },
        { 4999, "", "close 4999 " },
        { 1006, "never sent", "close 1005 " },
        { 1015, "", "close 1005 " },
    };
    for (const auto& c : cases) {
        WebSocket ws = connect(Request::get(server.ws_url("/ws/echo")));
        ws.close(c.code, c.reason);
        EXPECT_EQ(zub_part_http::testing::ws_item_text(next(ws)), c.answer) << c.code;
        EXPECT_EQ(zub_part_http::testing::ws_item_text(next(ws)), "end") << c.code;
    }
}

TEST_F(SoupWsFixture, MessagesWaitForDemand)
{
    Events events;
    auto socket = transport->websocket(prepared(server.ws_url("/ws/echo")), events.sink());
    auto opened = events.wait_for(1);
    ASSERT_FALSE(opened.empty());
    ASSERT_TRUE(std::holds_alternative<ws_event::Opened>(opened[0]));
    EXPECT_FALSE(std::get<ws_event::Opened>(opened[0]).protocol) << "no protocol asked, none agreed";

    for (const char* text : { "a", "b", "c" })
        ASSERT_EQ(wait_result(*socket, false, WsMessage::text(text)), std::nullopt);
    socket->demand(2);
    events.wait_for(3);
    // The pong comes after the three echoes, so the third has arrived by then.
    ASSERT_EQ(wait_result(*socket, true), std::nullopt);
    {
        std::lock_guard lock(events.mutex);
        ASSERT_EQ(events.seen.size(), 3u) << "only as many messages as demanded";
        EXPECT_EQ(std::get<ws_event::Message>(events.seen[2]).message, WsMessage::text("b"));
    }
    socket->demand(1);
    auto all = events.wait_for(4);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(std::get<ws_event::Message>(all[3]).message, WsMessage::text("c"));

    socket->close(1000, "");
    auto closed = events.wait_for(5);
    ASSERT_EQ(closed.size(), 5u);
    EXPECT_EQ(std::get<ws_event::Closed>(closed[4]).code, 1000);
}

TEST_F(SoupWsFixture, APeerThatSendsMoreThanIsReadFailsTheConnection)
{
    for (std::size_t count : { 100u, 400u }) {
        Events events;
        auto socket = transport->websocket(prepared(server.ws_url("/ws/flood?count=" + std::to_string(count))), events.sink());
        ASSERT_EQ(events.wait_for(1).size(), 1u);
        // The pong comes after the whole flood, which has arrived by then.
        wait_result(*socket, true);
        socket->demand(1000);
        auto seen = events.wait_for(count > 256 ? 258 : count + 1);
        std::size_t messages = 0;
        for (const auto& e : seen)
            messages += std::holds_alternative<ws_event::Message>(e);
        if (count > 256) {
            EXPECT_EQ(messages, 256u) << "what waited still goes out";
            ASSERT_TRUE(std::holds_alternative<ws_event::Failed>(seen.back()));
            EXPECT_EQ(std::get<ws_event::Failed>(seen.back()).error.to_string(), "the WebSocket peer sent more than the client read");
        } else {
            EXPECT_EQ(messages, count) << "a flood within the bound is only held";
            socket->close(1000, "");
            auto closed = events.wait_for(count + 2);
            EXPECT_TRUE(std::holds_alternative<ws_event::Closed>(closed.back()));
        }
    }
}

TEST_F(SoupWsFixture, HandshakeFailures)
{
    struct Case {
        const char* why;
        std::string url;
        std::chrono::milliseconds timeout;
        std::optional<HttpError> error; // none: any message error
    };
    const Case cases[] = {
        { "no WebSocket there", server.ws_url("/ws/nothing"), 30s, std::nullopt },
        { "nobody listening", "ws://127.0.0.1:1/", 30s, HttpError::connection() },
        { "the handshake takes too long", server.ws_url("/delay/3000"), 300ms, HttpError::timed_out() },
        { "not a URL", "ws//no-scheme", 30s, HttpError::bad_url("ws//no-scheme") },
    };
    for (const auto& c : cases) {
        Events events;
        auto socket = transport->websocket(prepared(c.url, c.timeout), events.sink());
        auto seen = events.wait_for(1);
        ASSERT_EQ(seen.size(), 1u) << c.why;
        ASSERT_TRUE(std::holds_alternative<ws_event::Failed>(seen[0])) << c.why;
        const HttpError& error = std::get<ws_event::Failed>(seen[0]).error;
        if (c.error)
            EXPECT_EQ(error, *c.error) << c.why << ": " << error.to_string();
        else
            EXPECT_EQ(error.kind(), HttpError::Kind::Message) << c.why << ": " << error.to_string();
        EXPECT_EQ(wait_result(*socket, false, WsMessage::text("x")), HttpError::message("the WebSocket is closed")) << c.why;
    }

    Request slow = Request::get(server.ws_url("/delay/3000"));
    slow.timeout = 300ms;
    auto timed = client.websocket_future(slow).wait();
    ASSERT_TRUE(timed.is_error());
    EXPECT_EQ(timed.error(), HttpError::timed_out()) << "the request's own time-out bounds the handshake";
}

TEST_F(SoupWsFixture, CancellingTheHandshake)
{
    Events events;
    auto socket = transport->websocket(prepared(server.ws_url("/delay/3000")), events.sink());
    socket->close(4000, "never mind");
    auto seen = events.wait_for(1);
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<ws_event::Closed>(seen[0])) << "cancelled, not failed after the server's delay";
    EXPECT_EQ(std::get<ws_event::Closed>(seen[0]).code, 4000);
    EXPECT_EQ(std::get<ws_event::Closed>(seen[0]).reason, "never mind");

    {
        Connecting abandoned = client.websocket_future(Request::get(server.ws_url("/delay/3000")));
    }
    WebSocket ws = connect(Request::get(server.ws_url("/ws/echo")));
    ASSERT_TRUE(zub_async::block_on(ws.send_future(WsMessage::text("still here"))).is_ok());
    EXPECT_EQ(zub_part_http::testing::ws_item_text(next(ws)), "still here") << "the transport goes on after an abandoned handshake";
}

TEST(SoupWsTransportGone, EveryOperationEndsClosed)
{
    auto server = zub_part_http::testing::Server::start().value();
    auto transport = soup_transport(TransportConfig {});
    const auto closed = HttpError::message("the WebSocket is closed");

    Events events;
    auto socket = transport->websocket(prepared(server.ws_url("/ws/echo")), events.sink());
    auto opened = events.wait_for(1);
    ASSERT_FALSE(opened.empty());
    ASSERT_TRUE(std::holds_alternative<ws_event::Opened>(opened[0]));
    ASSERT_EQ(wait_result(*socket, false, WsMessage::text("kept")), std::nullopt);
    // The pong follows the echo, which now waits for demand.
    ASSERT_EQ(wait_result(*socket, true), std::nullopt);

    // A ping still waiting for its pong when the transport goes.
    std::mutex m;
    std::condition_variable cv;
    std::optional<std::optional<HttpError>> pinged;
    socket->ping([&](std::optional<HttpError> e) {
        std::lock_guard lock(m);
        pinged = std::move(e);
        cv.notify_all();
    });
    transport.reset();
    {
        std::unique_lock lock(m);
        cv.wait_for(lock, 20s, [&] { return pinged.has_value(); });
        ASSERT_TRUE(pinged.has_value()) << "the waiting ping never finished";
        EXPECT_EQ(*pinged, closed);
    }
    EXPECT_EQ(wait_result(*socket, false, WsMessage::text("late")), closed);
    EXPECT_EQ(wait_result(*socket, true), closed);

    // What was received before still comes out, then the end.
    socket->demand(4);
    auto seen = events.wait_for(3);
    ASSERT_EQ(seen.size(), 3u);
    ASSERT_TRUE(std::holds_alternative<ws_event::Message>(seen[1]));
    EXPECT_EQ(std::get<ws_event::Message>(seen[1]).message, WsMessage::text("kept"));
    ASSERT_TRUE(std::holds_alternative<ws_event::Failed>(seen[2]));
    EXPECT_EQ(std::get<ws_event::Failed>(seen[2]).error, closed);
    socket->close(1000, "");
    socket.reset();
}

TEST(SoupWsTransportGone, TheClientsHandlesSeeTheEnd)
{
    auto server = zub_part_http::testing::Server::start().value();
    std::optional<Client> client = ClientBuilder().transport(soup_transport(TransportConfig {})).build();
    auto connected = client->websocket_future(Request::get(server.ws_url("/ws/echo"))).wait();
    ASSERT_TRUE(connected.is_ok()) << connected.error().to_string();
    WebSocket ws = std::move(connected).value();
    client.reset();

    // The transport went with the client: the stream ends closed and sends fail.
    EXPECT_EQ(zub_part_http::testing::ws_item_text(next(ws)), "error the WebSocket is closed");
    EXPECT_EQ(zub_part_http::testing::ws_item_text(next(ws)), "end");
    auto late = zub_async::block_on(ws.send_future(WsMessage::text("late")));
    ASSERT_TRUE(late.is_ok() && late.value().is_error());
    EXPECT_EQ(late.value().error().to_string(), "the WebSocket is closed");
}

namespace {

// The completions of many sends, each recorded once.
struct Sends {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<HttpError>> errors; // per send, one entry per failed completion
    std::vector<int> calls;

    explicit Sends(std::size_t n) : errors(n), calls(n, 0) {}
    WsCompletion completion(std::size_t i)
    {
        return [this, i](std::optional<HttpError> e) {
            {
                std::lock_guard lock(mutex);
                ++calls[i];
                if (e)
                    errors[i].push_back(std::move(*e));
                changed.notify_all();
            }
        };
    }
    bool wait_called(std::size_t i)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, [&] { return calls[i] > 0; });
    }
    bool wait_all()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, [&] { return std::ranges::all_of(calls, [](int c) { return c > 0; }); });
    }
};

WsMessage binary(std::size_t size, char fill)
{
    WsMessage m;
    m.kind = WsMessage::Kind::Binary;
    m.data.assign(size, static_cast<std::uint8_t>(fill));
    return m;
}

// The most a loopback connection's buffers take, sender's and receiver's.
std::size_t kernel_buffers()
{
    auto largest = [](const char* path) {
        std::ifstream in(path);
        std::size_t low = 0, normal = 0, high = 0;
        in >> low >> normal >> high;
        return high;
    };
    return largest("/proc/sys/net/ipv4/tcp_wmem") + largest("/proc/sys/net/ipv4/tcp_rmem");
}

} // namespace

TEST_F(SoupWsFixture, SendsToAPeerThatReadsNothingAreRefusedPastTheBound)
{
    constexpr std::size_t bound = 32u << 20;
    constexpr std::size_t size = 1u << 20;
    const std::size_t count = (bound + kernel_buffers()) / size + 16;
    Events events;
    auto socket = transport->websocket(prepared(server.ws_url("/ws/deaf")), events.sink());
    ASSERT_TRUE(std::holds_alternative<ws_event::Opened>(events.wait_for(1).at(0)));
    Sends sends(count);
    for (std::size_t i = 0; i < count; ++i)
        socket->send(binary(size, static_cast<char>(i)), sends.completion(i));
    // Sends are taken in order: the last one is refused, and so are all those
    // after the first refusal, none of them kept.
    ASSERT_TRUE(sends.wait_called(count - 1));
    std::size_t accepted = 0;
    std::optional<std::size_t> first_refused;
    {
        std::lock_guard lock(sends.mutex);
        for (std::size_t i = 0; i < count; ++i) {
            bool refused = sends.calls[i] == 1 && sends.errors[i].size() == 1;
            if (refused && !first_refused) {
                first_refused = i;
                EXPECT_TRUE(sends.errors[i][0].to_string().starts_with("the WebSocket send queue is full: "))
                    << sends.errors[i][0].to_string();
            }
            if (!first_refused)
                accepted += size;
            else
                EXPECT_TRUE(refused) << "send " << i << " after the first refusal";
        }
    }
    ASSERT_TRUE(first_refused) << "every send was taken";
    EXPECT_GE(accepted, bound - size) << "refused only once the bound is reached";
    EXPECT_LE(accepted, bound + kernel_buffers() + size) << "what is taken is the bound and what the connection holds";

    // Closing fails what still waits; every send hears once.
    socket->close(1000, "");
    ASSERT_TRUE(sends.wait_all());
    std::lock_guard lock(sends.mutex);
    std::size_t waited = 0;
    for (std::size_t i = 0; i < *first_refused; ++i) {
        EXPECT_EQ(sends.calls[i], 1) << "send " << i;
        if (!sends.errors[i].empty()) {
            ++waited;
            EXPECT_EQ(sends.errors[i][0].to_string(), "the WebSocket is closed") << "send " << i;
        }
    }
    // Only what the connection took after the refusal left the queue before the close.
    EXPECT_GE(waited * size + kernel_buffers(), bound - 2 * size) << "the queue was full when the connection closed";
}

TEST_F(SoupWsFixture, ABurstLargerThanTheConnectionTakesArrivesWholeAndInOrder)
{
    constexpr std::size_t count = 48;
    constexpr std::size_t size = 512u << 10;
    Events events;
    auto socket = transport->websocket(prepared(server.ws_url("/ws/echo")), events.sink());
    ASSERT_TRUE(std::holds_alternative<ws_event::Opened>(events.wait_for(1).at(0)));
    socket->demand(count);
    Sends sends(count);
    for (std::size_t i = 0; i < count; ++i)
        socket->send(binary(size, static_cast<char>('a' + i % 26)), sends.completion(i));
    ASSERT_TRUE(sends.wait_all());
    {
        std::lock_guard lock(sends.mutex);
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_TRUE(sends.errors[i].empty()) << "send " << i << ": " << sends.errors[i][0].to_string();
    }
    auto seen = events.wait_for(count + 1);
    ASSERT_EQ(seen.size(), count + 1);
    for (std::size_t i = 0; i < count; ++i) {
        const auto* m = std::get_if<ws_event::Message>(&seen[i + 1]);
        ASSERT_TRUE(m) << "event " << i + 1;
        EXPECT_EQ(m->message.data, binary(size, static_cast<char>('a' + i % 26)).data) << "message " << i;
    }
}
