#include <cmath>

#include <gtest/gtest.h>

#include <zub_part_http/client.hpp>
#include <zub_part_http/simulation.hpp>

using namespace zub_part_http;
using namespace std::chrono_literals;

namespace {

struct Recorder {
    std::vector<Event> events;
    EventSink sink() { return [this](Event e) { events.push_back(std::move(e)); }; }
    template <class T>
    std::size_t count() const
    {
        return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const Event& e) { return std::holds_alternative<T>(e); }));
    }
    std::string last_error() const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (auto* f = std::get_if<event::Failed>(&*it))
                return f->error.to_string();
        return "<none>";
    }
};

Prepared prepared(std::string method, std::string url, std::chrono::milliseconds timeout = 30s)
{
    Prepared p;
    p.method = std::move(method);
    p.url = std::move(url);
    p.timeout = timeout;
    return p;
}

struct SimFixture : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Simulation sim { clock };
    std::shared_ptr<Transport> transport = sim.transport();
};

} // namespace

TEST_F(SimFixture, StrictModeFailsUnansweredRequestsAfterTheLatency)
{
    sim.set_conditions({ std::nullopt, 50ms });
    Recorder r;
    auto transfer = transport->start(prepared("GET", "https://nowhere.example/"), r.sink());
    clock->advance(49ms);
    EXPECT_TRUE(r.events.empty());
    clock->advance(1ms);
    EXPECT_EQ(r.last_error(), "unexpected HTTP request: https://nowhere.example/");
    EXPECT_TRUE(sim.intercepts("GET", "https://anything/")) << "a new simulation is strict";

    sim.set_strict(false);
    sim.websocket_echo("wss://echo.example/");
    EXPECT_TRUE(sim.intercepts("GET", "wss://echo.example/")) << "socket rules count for interception";
    EXPECT_FALSE(sim.intercepts("GET", "https://other/"));
}

TEST_F(SimFixture, BodiesFlowOnDemandAndFailAfterChunks)
{
    sim.handle([](std::string_view, std::string_view url) { return url.ends_with("/three"); },
               [](const Prepared&) -> zub_base::Result<Reply, HttpError> {
                   Reply r = Reply::of(200, "");
                   r.chunks = { { 'a' }, { 'b' }, { 'c' } };
                   r.fail_after = 2;
                   return r;
               });
    sim.handle([](std::string_view, std::string_view url) { return url.ends_with("/empty"); },
               [](const Prepared&) -> zub_base::Result<Reply, HttpError> { return Reply::of(204, "ignored"); });

    Recorder r;
    auto transfer = transport->start(prepared("GET", "https://h/three"), r.sink());
    clock->advance(0ns);
    ASSERT_EQ(r.count<event::Head>(), 1u);
    EXPECT_EQ(std::get<event::Head>(r.events[0]).expected_length, 3u);
    EXPECT_EQ(r.count<event::Data>(), 0u) << "nothing without demand";
    transfer->demand(10);
    clock->advance(0ns);
    EXPECT_EQ(r.count<event::Data>(), 2u);
    EXPECT_EQ(r.last_error(), "simulated connection failure");

    Recorder empty;
    auto t2 = transport->start(prepared("GET", "https://h/empty"), empty.sink());
    t2->demand(4);
    clock->advance(0ns);
    ASSERT_EQ(empty.count<event::Head>(), 1u);
    EXPECT_EQ(std::get<event::Head>(empty.events[0]).expected_length, 0u);
    EXPECT_EQ(empty.count<event::Data>(), 0u);
    EXPECT_EQ(empty.count<event::Complete>(), 1u);
}

TEST_F(SimFixture, IdleTimeoutCountsFromTheLastEvent)
{
    sim.handle([](std::string_view, std::string_view) { return true; },
               [](const Prepared&) -> zub_base::Result<Reply, HttpError> { return Reply::of(200, "body"); });
    sim.set_conditions({ std::nullopt, 400ms });
    Recorder r;
    auto transfer = transport->start(prepared("GET", "https://h/", 1000ms), r.sink());
    clock->advance(400ms);
    ASSERT_EQ(r.count<event::Head>(), 1u) << "the head after the latency";
    clock->advance(999ms);
    EXPECT_EQ(r.count<event::Failed>(), 0u) << "idle time counts from the head, not from the start";
    clock->advance(1ms);
    EXPECT_EQ(r.last_error(), "request timed out");
    EXPECT_EQ(r.count<event::Data>(), 0u) << "nothing was demanded";
}

TEST_F(SimFixture, ConditionsShapeDelivery)
{
    sim.handle([](std::string_view, std::string_view) { return true; },
               [](const Prepared&) -> zub_base::Result<Reply, HttpError> { return Reply::of(200, std::string(16384, 'x')); });
    sim.set_conditions({ 1000, 0ns });
    Recorder r;
    Prepared upload = prepared("POST", "https://h/", 60s);
    upload.body.value = std::make_shared<const Bytes>(Bytes(100, 'u'));
    auto transfer = transport->start(upload, r.sink());
    clock->advance(100ms);
    ASSERT_EQ(r.events.size(), 2u) << "100 bytes at 1000 B/s take 100 ms, then progress and head";
    auto& progress = std::get<event::UploadProgress>(r.events[0]);
    EXPECT_EQ(progress.sent, 100u);
    EXPECT_EQ(progress.expected, 100u);
    transfer->demand(1);
    clock->advance(16383ms);
    EXPECT_EQ(r.count<event::Data>(), 0u);
    clock->advance(1ms);
    EXPECT_EQ(r.count<event::Data>(), 1u) << "16384 bytes at 1000 B/s take 16.384 s";

    Conditions stalled;
    stalled.stalled = true;
    sim.set_conditions(stalled);
    Recorder s;
    auto stalled_transfer = transport->start(prepared("GET", "https://h/"), s.sink());
    clock->advance(5s);
    EXPECT_TRUE(s.events.empty());
    sim.set_conditions({});
    clock->advance(10ms);
    EXPECT_EQ(s.count<event::Head>(), 1u);

    Conditions clamp;
    clamp.failure_rate = 7;
    sim.set_conditions(clamp);
    EXPECT_EQ(sim.conditions().failure_rate, 1.0);
    clamp.failure_rate = std::nan("");
    sim.set_conditions(clamp);
    EXPECT_EQ(sim.conditions().failure_rate, 0.0);
}

TEST(Simulation, FailureDrawIsDeterministicAndLogged)
{
    auto draws = [] {
        Simulation sim(std::make_shared<ManualClock>());
        Conditions half;
        half.failure_rate = 0.5;
        sim.set_conditions(half);
        std::vector<bool> out;
        for (int i = 0; i < 32; ++i)
            out.push_back(sim.fault("GET", "https://h/x"));
        return out;
    };
    auto first = draws();
    EXPECT_EQ(first, draws());
    EXPECT_NE(std::count(first.begin(), first.end(), true), 0);
    EXPECT_NE(std::count(first.begin(), first.end(), false), 0);

    Simulation sim(std::make_shared<ManualClock>());
    Conditions offline;
    offline.offline = true;
    sim.set_conditions(offline);
    for (int i = 0; i < 300; ++i)
        EXPECT_TRUE(sim.fault("GET", "https://h/" + std::to_string(i % 2)));
    EXPECT_EQ(sim.requests().size(), 256u);
    EXPECT_EQ(sim.request_count("GET", "https://h/0"), 150u);
    EXPECT_EQ(sim.requests().back().count, 150u);
    EXPECT_EQ(sim.request_count("GET", "https://never/"), 0u);
}

TEST(Simulation, ManualClockRunsDueJobsInOrder)
{
    ManualClock clock;
    std::vector<int> order;
    clock.schedule(10ms, [&] { order.push_back(1); });
    clock.schedule(10ms, [&] {
        order.push_back(2);
        clock.schedule(5ms, [&] { order.push_back(4); });
    });
    clock.schedule(12ms, [&] { order.push_back(3); });
    clock.schedule(50ms, [&] { order.push_back(5); });
    clock.advance(20ms);
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3, 4 }));
    EXPECT_EQ(clock.now(), 20ms);
}

TEST(Simulation, ClientExchangesEndToEndOnTheRealClock)
{
    Simulation sim;
    sim.handle([](std::string_view method, std::string_view url) { return method == "GET" && url == "https://fixture.example/"; },
               [](const Prepared&) -> zub_base::Result<Reply, HttpError> {
                   return Reply::of(200, std::string(40000, 'z')).header("Content-Type", "text/plain");
               });
    Client client = ClientBuilder().transport(sim.transport()).build();
    auto response = client.fetch_future(Request::get("https://fixture.example/")).wait();
    ASSERT_TRUE(response.is_ok());
    EXPECT_EQ(response.value().body.size(), 40000u);
    EXPECT_EQ(response.value().header("content-type"), "text/plain");
    EXPECT_EQ(client.fetch_future(Request::get("https://fixture.example/missing")).wait().error().to_string(),
              "unexpected HTTP request: https://fixture.example/missing");
}

TEST_F(SimFixture, WebSocketsEchoQueueAndClose)
{
    sim.websocket_echo("wss://echo.example/");
    std::vector<WsEvent> events;
    Prepared p = prepared("GET", "wss://echo.example/");
    p.protocols = { "chat", "other" };
    auto socket = transport->websocket(p, [&](WsEvent e) { events.push_back(std::move(e)); });
    clock->advance(0ns);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<ws_event::Opened>(events[0]).protocol, "chat");

    std::vector<std::optional<HttpError>> results;
    auto record = [&](std::optional<HttpError> e) { results.push_back(std::move(e)); };
    for (int i = 0; i < 65; ++i)
        socket->send(WsMessage::text("m" + std::to_string(i)), record);
    EXPECT_EQ(results.back(), HttpError::message("simulated WebSocket queue full"));
    EXPECT_FALSE(results.front().has_value());
    socket->demand(2);
    clock->advance(0ns);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(std::get<ws_event::Message>(events[1]).message, WsMessage::text("m0"));
    EXPECT_EQ(sim.request_count("WS-SEND", "wss://echo.example/"), 65u);

    socket->send(WsMessage::close(4000, "bye"), record);
    auto& closed = std::get<ws_event::Closed>(events.back());
    EXPECT_EQ(closed.code, 4000);
    EXPECT_EQ(closed.reason, "bye");
    std::size_t count = events.size();
    socket->close(1000, "again");
    EXPECT_EQ(events.size(), count) << "one closed event";
    socket->send(WsMessage::text("late"), record);
    EXPECT_EQ(results.back(), HttpError::cancelled());
}

TEST_F(SimFixture, WebSocketOpeningFailures)
{
    struct Case {
        const char* url;
        std::chrono::nanoseconds latency;
        std::chrono::milliseconds timeout;
        const char* error;
    };
    sim.websocket_echo("wss://echo.example/");
    const Case cases[] = {
        { "wss://unknown.example/", 5ms, 30s, "simulated connection failure" },
        { "wss://echo.example/", 2s, 2s, "request timed out" },
    };
    for (const auto& c : cases) {
        sim.set_conditions({ std::nullopt, c.latency });
        std::vector<WsEvent> events;
        auto socket = transport->websocket(prepared("GET", c.url, c.timeout), [&](WsEvent e) { events.push_back(std::move(e)); });
        clock->advance(c.latency);
        ASSERT_EQ(events.size(), 1u) << c.url;
        EXPECT_EQ(std::get<ws_event::Failed>(events[0]).error.to_string(), c.error);
    }
}
