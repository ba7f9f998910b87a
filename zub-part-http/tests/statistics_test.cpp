#include <thread>

#include <gtest/gtest.h>

#include <zub_part_http/client.hpp>
#include <zub_part_http/statistics.hpp>

#include "fake_transport.hpp"

using namespace zub_part_http;
using namespace zub_part_http::testing;
using namespace std::chrono_literals;

namespace {

Prepared prepared_with(PreparedBody body = {})
{
    Prepared p;
    p.method = "POST";
    p.url = "https://example.org/up";
    p.body = std::move(body);
    return p;
}

PreparedBody bytes_body(std::size_t n) { return { std::make_shared<const Bytes>(n, std::uint8_t { 'x' }) }; }

// A socket that records what it was asked and completes sends at once.
struct StubSocket final : Socket {
    bool fail_sends = false;
    std::vector<std::uint16_t> closes;
    void send(WsMessage, WsCompletion done) override
    {
        done(fail_sends ? std::optional<HttpError>(HttpError::connection()) : std::nullopt);
    }
    void ping(WsCompletion done) override { done(std::nullopt); }
    void close(std::uint16_t code, std::string) override { closes.push_back(code); }
    void demand(std::uint32_t) override {}
};

// Hands out one hand-driven transfer or socket and keeps their sinks.
struct StubTransport final : Transport {
    Capabilities caps;
    EventSink sink;
    WsSink ws_sink;
    std::shared_ptr<FakeTransfer> transfer = std::make_shared<FakeTransfer>();
    std::shared_ptr<StubSocket> socket = std::make_shared<StubSocket>();
    explicit StubTransport(Capabilities c) : caps(c) {}
    Capabilities capabilities() const override { return caps; }
    std::shared_ptr<Transfer> start(Prepared, EventSink s) override
    {
        sink = std::move(s);
        return transfer;
    }
    std::shared_ptr<Socket> websocket(Prepared, WsSink s) override
    {
        ws_sink = std::move(s);
        return socket;
    }
    std::vector<Cookie> cookies() const override { return {}; }
    void clear_cookies() override {}
    void clear_cache() override {}
};

struct Metered {
    std::shared_ptr<statistics::Store> store = std::make_shared<statistics::Store>();
    std::shared_ptr<StubTransport> inner;
    std::shared_ptr<Observed> observed;
    std::vector<Event> passed;

    explicit Metered(Capabilities caps = {}, bool simulated = false)
        : inner(std::make_shared<StubTransport>(caps)), observed(std::make_shared<Observed>(inner, store, simulated))
    {
    }
    std::shared_ptr<Transfer> start(PreparedBody body = {})
    {
        return observed->start(prepared_with(std::move(body)), [this](Event e) { passed.push_back(std::move(e)); });
    }
    TransferStatistics last() const { return store->transfers().back(); }
};

} // namespace

TEST(Statistics, IdsAreOneSequenceForExchangesAndSockets)
{
    Metered m;
    m.start();
    m.observed->websocket(prepared_with(), [](WsEvent) {});
    m.start();
    auto list = m.store->transfers();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_GE(list[0].id, 1u);
    EXPECT_EQ(list[1].id, list[0].id + 1);
    EXPECT_EQ(list[2].id, list[0].id + 2);
    EXPECT_EQ(list[0].method, "POST");
    EXPECT_EQ(list[0].url, "https://example.org/up");
}

TEST(Statistics, TheRingKeepsTheLast256InOrder)
{
    Metered m;
    std::uint64_t first = 0;
    for (int i = 0; i < 300; ++i) {
        m.start();
        if (i == 0)
            first = m.store->transfers().front().id;
        m.inner->sink(event::Complete {});
    }
    auto list = m.store->transfers();
    ASSERT_EQ(list.size(), 256u);
    EXPECT_EQ(list.front().id, first + 44);
    EXPECT_EQ(list.back().id, first + 299);
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_LT(list[i - 1].id, list[i].id);
    auto totals = m.store->snapshot();
    EXPECT_EQ(totals.started, 300u);
    EXPECT_EQ(totals.completed, 300u);
    EXPECT_EQ(totals.active, 0u);
}

TEST(Statistics, EventsArePassedOnUnchangedAndEndTheRecordOnce)
{
    Metered m;
    auto transfer = m.start();
    m.inner->sink(event::Head { 3, {}, "https://example.org/up", 200 });
    m.inner->sink(event::Data { Bytes { 1, 2, 3 } });
    ASSERT_EQ(m.passed.size(), 2u);
    EXPECT_EQ(std::get<event::Data>(m.passed[1]).bytes, (Bytes { 1, 2, 3 }));
    EXPECT_EQ(m.store->snapshot().active, 1u);

    transfer->cancel();
    EXPECT_TRUE(m.inner->transfer->cancelled) << "cancel is forwarded";
    m.inner->sink(event::Data { Bytes { 4 } });
    m.inner->sink(event::Failed { HttpError::cancelled() });
    EXPECT_EQ(m.passed.size(), 4u);

    auto t = m.last();
    EXPECT_EQ(t.error, std::optional<std::string>("cancelled"));
    EXPECT_EQ(t.totals.failed, 1u);
    EXPECT_EQ(t.totals.active, 0u);
    EXPECT_EQ(t.totals.bytes_received, 3u) << "bytes after the end are not counted";
    auto totals = m.store->snapshot();
    EXPECT_EQ(totals.failed, 1u);
    EXPECT_EQ(totals.completed, 0u);
    EXPECT_EQ(totals.active, 0u);
}

TEST(Statistics, FailuresCarryTheErrorText)
{
    Metered m;
    m.start();
    m.inner->sink(event::Failed { HttpError::timed_out() });
    m.inner->sink(event::Complete {});
    auto t = m.last();
    EXPECT_EQ(t.error, std::optional<std::string>(HttpError::timed_out().to_string()));
    EXPECT_EQ(t.totals.failed, 1u);
    EXPECT_EQ(t.totals.completed, 0u);
}

TEST(Statistics, BytesSentFollowProgressOrTheDeclaredBody)
{
    Capabilities progress;
    progress.upload_progress = true;
    struct Case {
        const char* why;
        Capabilities caps;
        PreparedBody body;
        std::vector<std::uint64_t> progress;
        std::uint64_t sent;
    };
    Case cases[] = {
        { "progress: the last count", progress, bytes_body(100), { 40, 100 }, 100 },
        { "progress: a count going back adds nothing", progress, bytes_body(100), { 60, 30 }, 60 },
        { "no progress: the byte body at the head", {}, bytes_body(100), {}, 100 },
        { "no progress: a file's length", {}, PreparedBody { PreparedBody::File { "/nonexistent", 7 } }, {}, 7 },
        { "no progress: a stream's declared length", {}, PreparedBody { PreparedBody::Stream { 9, nullptr } }, {}, 9 },
        { "no progress: a stream without length", {}, PreparedBody { PreparedBody::Stream { std::nullopt, nullptr } }, {}, 0 },
        { "no progress: no body", {}, PreparedBody {}, {}, 0 },
    };
    for (auto& c : cases) {
        Metered m(c.caps);
        m.start(std::move(c.body));
        for (auto p : c.progress)
            m.inner->sink(event::UploadProgress { std::nullopt, p });
        m.inner->sink(event::Head { 0, {}, "", 200 });
        m.inner->sink(event::Complete {});
        EXPECT_EQ(m.last().totals.bytes_sent, c.sent) << c.why;
        EXPECT_EQ(m.store->snapshot().bytes_sent, c.sent) << c.why;
    }
}

TEST(Statistics, SimulatedTransfersAlsoFillTheSimulatedCounters)
{
    for (bool simulated : { true, false }) {
        Metered m({}, simulated);
        m.start(bytes_body(5));
        m.inner->sink(event::Head { 2, {}, "", 200 });
        m.inner->sink(event::Data { Bytes { 1, 2 } });
        m.inner->sink(event::Complete {});
        auto s = m.store->snapshot();
        EXPECT_EQ(s.bytes_sent, 5u);
        EXPECT_EQ(s.bytes_received, 2u);
        EXPECT_EQ(s.simulated_bytes_sent, simulated ? 5u : 0u);
        EXPECT_EQ(s.simulated_bytes_received, simulated ? 2u : 0u);
        EXPECT_EQ(m.last().simulated, simulated);
    }
}

TEST(Statistics, SocketsCountMessagesAndSuccessfulSends)
{
    Metered m;
    auto socket = m.observed->websocket(prepared_with(), [](WsEvent) {});
    m.inner->ws_sink(ws_event::Opened {});
    m.inner->ws_sink(ws_event::Message { WsMessage::text("hello") });
    m.inner->ws_sink(ws_event::Message { WsMessage::close(1000, "long reason") });

    std::vector<std::optional<HttpError>> results;
    socket->send(WsMessage::binary(Bytes(4)), [&](std::optional<HttpError> r) { results.push_back(r); });
    m.inner->socket->fail_sends = true;
    socket->send(WsMessage::text("lost"), [&](std::optional<HttpError> r) { results.push_back(r); });
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0]);
    EXPECT_EQ(results[1], std::optional<HttpError>(HttpError::connection())) << "the caller gets the result unchanged";

    auto running = m.last();
    EXPECT_EQ(running.totals.bytes_received, 5u);
    EXPECT_EQ(running.totals.bytes_sent, 4u);

    socket->close(1001, "bye");
    EXPECT_EQ(m.inner->socket->closes, std::vector<std::uint16_t> { 1001 });
    m.inner->ws_sink(ws_event::Failed { HttpError::connection() });
    auto ended = m.last();
    EXPECT_EQ(ended.totals.completed, 1u) << "close ends the record without error; a later failure changes nothing";
    EXPECT_FALSE(ended.error);
}

TEST(Statistics, ElapsedGrowsOnlyWhileRunning)
{
    Metered m;
    auto fresh = m.store->snapshot();
    EXPECT_EQ(fresh, (Statistics { 0, 0, 0, 0, 0, 0, 0, 0, fresh.elapsed }));
    std::this_thread::sleep_for(2ms);
    EXPECT_GE(m.store->snapshot().elapsed, fresh.elapsed + 2ms) << "a store's elapsed is its age";

    m.start();
    auto first = m.last().totals.elapsed;
    std::this_thread::sleep_for(2ms);
    auto second = m.last().totals.elapsed;
    EXPECT_GE(second, first + 2ms);
    m.inner->sink(event::Complete {});
    auto done = m.last().totals.elapsed;
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(m.last().totals.elapsed, done);
}

TEST(Statistics, EveryTransferAlsoReachesTheProcessWideStore)
{
    auto before = Statistics::global();
    Metered m({}, true);
    m.start(bytes_body(3));
    m.inner->sink(event::Head { 0, {}, "", 200 });
    m.inner->sink(event::Complete {});
    auto after = Statistics::global();
    EXPECT_GE(after.started, before.started + 1);
    EXPECT_GE(after.completed, before.completed + 1);
    EXPECT_GE(after.simulated_bytes_sent, before.simulated_bytes_sent + 3);
    auto recent = statistics::global()->transfers();
    EXPECT_TRUE(std::any_of(recent.begin(), recent.end(), [&](const TransferStatistics& t) { return t.id == m.last().id; }));
}
