#include <functional>
#include <mutex>

#include <gtest/gtest.h>

#include <zub_part_http/client.hpp>
#include <zub_part_http/simulation.hpp>

#include "websocket_shared.hpp"
#include "ws_item_text.hpp"

using namespace zub_part_http;
using namespace std::chrono_literals;

namespace {

// A socket that records every call in order and keeps the completions.
class RecordingSocket final : public Socket {
public:
    void send(WsMessage message, WsCompletion done) override
    {
        std::lock_guard lock(mutex);
        std::string text(message.data.begin(), message.data.end());
        calls.push_back(message.kind == WsMessage::Kind::Close ? "send close" : "send " + text);
        sends.push_back(std::move(done));
    }
    void ping(WsCompletion done) override
    {
        std::lock_guard lock(mutex);
        calls.push_back("ping");
        pings.push_back(std::move(done));
    }
    void close(std::uint16_t code, std::string reason) override
    {
        std::lock_guard lock(mutex);
        calls.push_back("close " + std::to_string(code) + " " + reason);
    }
    void demand(std::uint32_t count) override
    {
        std::lock_guard lock(mutex);
        calls.push_back("demand " + std::to_string(count));
    }
    std::vector<std::string> taken_calls()
    {
        std::lock_guard lock(mutex);
        return std::exchange(calls, {});
    }

    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<WsCompletion> sends;
    std::vector<WsCompletion> pings;
};

// Hands out one RecordingSocket and keeps the sink for the test to drive;
// `during` runs inside websocket(), before it returns.
class SocketTransport final : public Transport {
public:
    Capabilities capabilities() const override { return Capabilities::all(); }
    std::shared_ptr<Transfer> start(Prepared, EventSink sink) override
    {
        sink(event::Failed { HttpError::unsupported() });
        return nullptr;
    }
    std::shared_ptr<Socket> websocket(Prepared prepared, WsSink given) override
    {
        ++opened;
        last = prepared;
        sink = given;
        if (during)
            during(given);
        return socket;
    }
    std::vector<Cookie> cookies() const override { return {}; }
    void clear_cookies() override {}
    void clear_cache() override {}

    std::shared_ptr<RecordingSocket> socket = std::make_shared<RecordingSocket>();
    std::function<void(WsSink&)> during;
    WsSink sink;
    Prepared last;
    int opened = 0;
};

struct WsFixture : ::testing::Test {
    std::shared_ptr<SocketTransport> transport = std::make_shared<SocketTransport>();
    Client client = ClientBuilder().transport(transport).build();

    ~WsFixture() override { transport->sink = nullptr; }

    // Opens and lets the transport report the handshake.
    WebSocket opened(std::optional<std::string> protocol = std::nullopt)
    {
        Connecting connecting = client.websocket_future(Request::get("ws://127.0.0.1:9/chat"));
        transport->sink(ws_event::Opened { std::move(protocol) });
        auto result = connecting.wait();
        EXPECT_TRUE(result.is_ok());
        return std::move(result).value();
    }
    void message(std::string text) { transport->sink(ws_event::Message { WsMessage::text(text) }); }
};

WsItem next(WebSocket& ws) { return zub_async::block_on(ws.next_message()); }

} // namespace

TEST_F(WsFixture, MessagesThenCloseThenTheEndForever)
{
    WebSocket ws = opened("chat");
    EXPECT_EQ(transport->socket->taken_calls(), (std::vector<std::string> { "demand 4" }));
    EXPECT_EQ(transport->last.url, "ws://127.0.0.1:9/chat");
    for (const char* text : { "one", "two", "three" })
        message(text);
    transport->sink(ws_event::Closed { 1000, "bye" });
    std::vector<std::string> seen;
    for (int i = 0; i < 6; ++i)
        seen.push_back(zub_part_http::testing::ws_item_text(next(ws)));
    EXPECT_EQ(seen, (std::vector<std::string> { "one", "two", "three", "close 1000 bye", "end", "end" }));
    EXPECT_EQ(transport->socket->taken_calls(), (std::vector<std::string> {})) << "the ended socket is asked for nothing";
    EXPECT_EQ(ws.protocol(), std::optional<std::string>("chat"));
    EXPECT_EQ(ws.debug_text(), "WebSocket { protocol: Some(\"chat\"), .. }");
    EXPECT_EQ(ws.sender().debug_text(), "WsSender");
}

TEST_F(WsFixture, TheDemandWindowStopsASlowConsumer)
{
    WebSocket ws = opened();
    EXPECT_EQ(transport->socket->taken_calls(), (std::vector<std::string> { "demand 4" }));
    for (const char* text : { "a", "b", "c", "d" })
        message(text);
    EXPECT_EQ(transport->socket->taken_calls(), (std::vector<std::string> {})) << "arrivals never ask for more";
    EXPECT_EQ(zub_part_http::testing::ws_item_text(next(ws)), "a");
    EXPECT_EQ(transport->socket->taken_calls(), (std::vector<std::string> {})) << "three left: no top-up yet";
    EXPECT_EQ(zub_part_http::testing::ws_item_text(next(ws)), "b");
    EXPECT_EQ(transport->socket->taken_calls(), (std::vector<std::string> { "demand 2" })) << "queue 2, credit 0";
    EXPECT_EQ(ws.debug_text(), "WebSocket { protocol: None, .. }");
}

TEST_F(WsFixture, AFailureAfterTheHandshakeEndsTheStream)
{
    WebSocket ws = opened();
    message("kept");
    transport->sink(ws_event::Failed { HttpError::connection() });
    transport->sink(ws_event::Closed { 1000, "late" });
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i)
        seen.push_back(zub_part_http::testing::ws_item_text(next(ws)));
    EXPECT_EQ(seen, (std::vector<std::string> { "kept", "error " + HttpError::connection().to_string(), "end", "end" }));
    auto sent = zub_async::block_on(ws.send_future(WsMessage::text("after")));
    ASSERT_TRUE(sent.is_ok());
    ASSERT_TRUE(sent.value().is_error());
    EXPECT_EQ(sent.value().error().to_string(), "the WebSocket is closed");
}

TEST_F(WsFixture, HandshakeFailuresReachTheConnectFuture)
{
    struct Case {
        const char* why;
        std::optional<WsEvent> event;
        const char* error;
    };
    const Case cases[] = {
        { "closed before opening", WsEvent(ws_event::Closed { 1006, "gone" }), "closed during the handshake (1006)" },
        { "failed before opening", WsEvent(ws_event::Failed { HttpError::timed_out() }), "request timed out" },
    };
    for (const auto& c : cases) {
        Connecting connecting = client.websocket_future(Request::get("ws://127.0.0.1:9/"));
        transport->sink(*c.event);
        auto result = connecting.wait();
        ASSERT_TRUE(result.is_error()) << c.why;
        EXPECT_EQ(result.error().to_string(), c.error) << c.why;
    }
    auto bad = client.websocket_future(Request::get("http://127.0.0.1:9/")).wait();
    ASSERT_TRUE(bad.is_error());
    EXPECT_EQ(bad.error(), HttpError::bad_url("http://127.0.0.1:9/"));
}

TEST(WebSocketClient, ClientsWithTrustSettingsOpenNothing)
{
    struct Case {
        const char* why;
        std::function<void(ClientBuilder&)> configure;
    };
    const Case cases[] = {
        { "pins", [](ClientBuilder& b) { b.trust(Trust().pin("127.0.0.1", "sha256/" + std::string(43, 'A') + "=")); } },
        { "trust hook", [](ClientBuilder& b) { b.on_server_trust([](ServerTrust, TrustReply r) { std::move(r).accept(); }); } },
        { "identity", [](ClientBuilder& b) { b.identity(Identity { std::make_shared<const Bytes>(), "" }); } },
    };
    for (const auto& c : cases) {
        auto transport = std::make_shared<SocketTransport>();
        ClientBuilder builder;
        builder.transport(transport);
        c.configure(builder);
        auto result = builder.build().websocket_future(Request::get("ws://127.0.0.1:9/")).wait();
        ASSERT_TRUE(result.is_error()) << c.why;
        EXPECT_EQ(result.error(), HttpError::unsupported()) << c.why;
        EXPECT_EQ(transport->opened, 0) << c.why;
    }
}

TEST_F(WsFixture, WorkBeforeTheSocketArrivesIsForwardedInOrder)
{
    std::optional<WebSocket> early;
    std::optional<WsOutcome> ping;
    std::optional<WsOutcome> sent;
    transport->during = [&](WsSink& sink) { sink(ws_event::Opened {}); };
    auto completion = [&](ConnectResult result) {
        ASSERT_TRUE(result.is_ok());
        early.emplace(std::move(result).value());
        sent.emplace(early->send_future(WsMessage::text("early")));
        early->close(4000, "first");
        early->close(4001, "second");
        ping.emplace(early->ping_future());
    };
    auto shared = WsShared::open(*client.inner(), Request::get("ws://127.0.0.1:9/"), completion);
    EXPECT_EQ(transport->socket->taken_calls(), (std::vector<std::string> { "demand 4", "send early", "close 4001 second" }));

    auto pinged = zub_async::block_on(*ping);
    ASSERT_TRUE(pinged.is_ok() && pinged.value().is_error());
    EXPECT_EQ(pinged.value().error().to_string(), "the WebSocket is closed") << "pings are never queued";
    std::move(transport->socket->sends.at(0))(std::nullopt);
    auto delivered = zub_async::block_on(*sent);
    ASSERT_TRUE(delivered.is_ok());
    EXPECT_TRUE(delivered.value().is_ok()) << "the queued send succeeds once the socket takes it";
}

TEST_F(WsFixture, GivingUpBeforeTheSocketArrivesClosesIt)
{
    std::optional<WsOutcome> sent;
    transport->during = [&](WsSink& sink) { sink(ws_event::Opened {}); };
    auto completion = [&](ConnectResult result) {
        ASSERT_TRUE(result.is_ok());
        WebSocket dropped = std::move(result).value();
        sent.emplace(dropped.send_future(WsMessage::text("never")));
    };
    auto shared = WsShared::open(*client.inner(), Request::get("ws://127.0.0.1:9/"), completion);
    EXPECT_EQ(transport->socket->taken_calls(), (std::vector<std::string> { "close 1000 " }));
    EXPECT_FALSE(shared->socket_ref()) << "the socket is never stored";
    auto failed = zub_async::block_on(*sent);
    ASSERT_TRUE(failed.is_ok() && failed.value().is_error());
    EXPECT_EQ(failed.value().error().to_string(), "the WebSocket is closed");
}

TEST_F(WsFixture, DroppingHandlesClosesOnce)
{
    {
        WebSocket ws = opened();
        transport->socket->taken_calls();
        WebSocket moved = std::move(ws);
    }
    EXPECT_EQ(transport->socket->taken_calls(), (std::vector<std::string> { "close 1000 " })) << "once, also after a move";
    message("ignored");
    EXPECT_EQ(transport->socket->taken_calls(), (std::vector<std::string> {}));

    {
        Connecting abandoned = client.websocket_future(Request::get("ws://127.0.0.1:9/"));
    }
    EXPECT_EQ(transport->socket->taken_calls(), (std::vector<std::string> { "close 1000 " }));
    transport->sink(ws_event::Opened {});
    EXPECT_EQ(transport->socket->taken_calls(), (std::vector<std::string> {})) << "an abandoned connection asks for nothing";
}

TEST_F(WsFixture, TheMessageCallbackGetsQueuedAndLaterMessages)
{
    WebSocket ws = opened();
    message("queued");
    std::vector<std::string> seen;
    ws.on_message([&](WsItem item) {
        seen.push_back(zub_part_http::testing::ws_item_text(item));
        if (seen.size() == 1)
            message("during"); // only queued: the running drain picks it up
        return seen.size() < 3;
    });
    EXPECT_EQ(seen, (std::vector<std::string> { "queued", "during" }));
    message("third");
    EXPECT_EQ(seen, (std::vector<std::string> { "queued", "during", "third" }));
    auto calls = transport->socket->taken_calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "close 1000 ") << "a callback that wants no more closes the connection";
    message("after");
    EXPECT_EQ(seen.size(), 3u);

    WebSocket second = opened();
    transport->sink(ws_event::Closed { 1001, "away" });
    std::vector<std::string> ending;
    second.on_message([&](WsItem item) {
        ending.push_back(zub_part_http::testing::ws_item_text(item));
        return true;
    });
    EXPECT_EQ(ending, (std::vector<std::string> { "close 1001 away", "end" }));
}

TEST(WebSocketClient, NoSocketRefusesSendAndPing)
{
    NoSocket socket;
    std::vector<std::optional<HttpError>> results;
    socket.send(WsMessage::text("x"), [&](std::optional<HttpError> e) { results.push_back(e); });
    socket.ping([&](std::optional<HttpError> e) { results.push_back(e); });
    EXPECT_EQ(results, (std::vector<std::optional<HttpError>> { HttpError::unsupported(), HttpError::unsupported() }));
}

TEST(WebSocketClient, EchoOverTheSimulation)
{
    Simulation sim;
    sim.websocket_echo("wss://echo.example/");
    Client client = ClientBuilder().transport(sim.transport()).build();
    Request request = Request::get("wss://echo.example/");
    request.protocols = { "chat", "other" };
    auto connected = client.websocket_future(request).wait();
    ASSERT_TRUE(connected.is_ok()) << connected.error().to_string();
    WebSocket ws = std::move(connected).value();
    EXPECT_EQ(ws.protocol(), std::optional<std::string>("chat"));

    const std::vector<Message> sent { WsMessage::text("hello"), WsMessage::binary(Bytes { 0, 1, 2, 255 }), WsMessage::text("") };
    for (const auto& m : sent) {
        auto r = zub_async::block_on(ws.send_future(m));
        ASSERT_TRUE(r.is_ok() && r.value().is_ok());
    }
    for (const auto& m : sent) {
        auto item = next(ws);
        ASSERT_TRUE(std::holds_alternative<Message>(item)) << zub_part_http::testing::ws_item_text(item);
        EXPECT_EQ(std::get<Message>(item), m);
    }
    auto pong = zub_async::block_on(ws.ping_future());
    EXPECT_TRUE(pong.is_ok() && pong.value().is_ok());
    ws.close(4000, "bye");
    EXPECT_EQ(zub_part_http::testing::ws_item_text(next(ws)), "close 4000 bye");
    EXPECT_EQ(zub_part_http::testing::ws_item_text(next(ws)), "end");

    auto missing = client.websocket_future(Request::get("wss://nothing.example/")).wait();
    ASSERT_TRUE(missing.is_error());
    EXPECT_EQ(missing.error().to_string(), "simulated connection failure");
}
