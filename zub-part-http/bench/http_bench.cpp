#include <benchmark/benchmark.h>

#include <zub_part_http/client.hpp>
#include <zub_part_http/test_server.hpp>

#include "soup_transport.hpp"

using namespace zub_part_http;

namespace {

// A socket that takes everything and asks nothing, so that only the
// client's own queue and demand window are measured.
class IdleSocket final : public Socket {
public:
    void send(WsMessage, WsCompletion done) override { done(std::nullopt); }
    void ping(WsCompletion done) override { done(std::nullopt); }
    void close(std::uint16_t, std::string) override {}
    void demand(std::uint32_t count) override { granted += count; }
    std::uint64_t granted = 0;
};

class IdleTransport final : public Transport {
public:
    Capabilities capabilities() const override { return Capabilities::all(); }
    std::shared_ptr<Transfer> start(Prepared, EventSink sink) override
    {
        sink(event::Failed { HttpError::unsupported() });
        return nullptr;
    }
    std::shared_ptr<Socket> websocket(Prepared, WsSink given) override
    {
        sink = given;
        given(ws_event::Opened {});
        return socket;
    }
    std::vector<Cookie> cookies() const override { return {}; }
    void clear_cookies() override {}
    void clear_cache() override {}

    std::shared_ptr<IdleSocket> socket = std::make_shared<IdleSocket>();
    WsSink sink;
};

// One received message through the client: queued by the event sink, taken
// by the consumer, with the demand window topped up on the way.
void BM_WebSocketReceive(benchmark::State& state)
{
    auto transport = std::make_shared<IdleTransport>();
    Client client = ClientBuilder().transport(transport).build();
    auto connected = client.websocket_future(Request::get("ws://127.0.0.1:9/")).wait();
    if (connected.is_error()) {
        state.SkipWithError("no connection");
        return;
    }
    WebSocket ws = std::move(connected).value();
    const WsMessage message = WsMessage::text(std::string(static_cast<std::size_t>(state.range(0)), 'm'));
    for (auto _ : state) {
        transport->sink(ws_event::Message { message });
        benchmark::DoNotOptimize(zub_async::block_on(ws.next_message()));
    }
    state.SetItemsProcessed(state.iterations());
    transport->sink = nullptr;
}
BENCHMARK(BM_WebSocketReceive)->Arg(16)->Arg(65536);

class PatternReader final : public Reader {
public:
    explicit PatternReader(std::uint64_t size) : m_left(size) {}
    zub_base::Result<std::size_t, std::string> read(std::uint8_t* out, std::size_t size) override
    {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_left));
        std::fill(out, out + n, static_cast<std::uint8_t>('p'));
        m_left -= n;
        return n;
    }

private:
    std::uint64_t m_left;
};

enum class BodyKind { Streamed, InMemory };

// An upload to the loopback server, which digests the body: streamed through
// the writer thread, or from memory for comparison.
void upload(benchmark::State& state, BodyKind kind)
{
    auto server = testing::Server::start();
    if (server.is_error()) {
        state.SkipWithError("no loopback server");
        return;
    }
    Client client = ClientBuilder().transport(soup_transport(TransportConfig {})).build();
    const auto size = static_cast<std::uint64_t>(state.range(0));
    const auto bytes = std::make_shared<const Bytes>(size, 'p');
    for (auto _ : state) {
        Request request = Request::get(server.value().url("/upload"));
        request.with_method(Method::Post);
        if (kind == BodyKind::Streamed)
            request.body.value = Payload::Stream { size, std::make_shared<SharedReader>(std::make_unique<PatternReader>(size)) };
        else
            request.body.value = bytes;
        auto result = client.fetch_future(request).wait();
        if (result.is_error() || result.value().status != 200) {
            state.SkipWithError("upload failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_StreamedUpload(benchmark::State& state) { upload(state, BodyKind::Streamed); }
void BM_InMemoryUpload(benchmark::State& state) { upload(state, BodyKind::InMemory); }
BENCHMARK(BM_StreamedUpload)->Arg(64 * 1024)->Arg(16 * 1024 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InMemoryUpload)->Arg(64 * 1024)->Arg(16 * 1024 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
