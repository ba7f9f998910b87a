#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zub_part_http/client.hpp>
#include <zub_part_http/session.hpp>
#include <zub_part_http/simulation.hpp>

#include "fake_transport.hpp"

using namespace zub_part_http;
using namespace zub_part_http::testing;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<FakeTransport> answering(Capabilities caps, std::string body)
{
    return std::make_shared<FakeTransport>(caps, [body](const Prepared& p, EventSink& sink) {
        respond(sink, 200, { { "Set-Cookie", "k=v" } }, body, p.url);
    });
}

// Counts the transports a provider builds, and the config it was given.
struct CountingProvider {
    std::shared_ptr<std::atomic<int>> built = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::optional<TransportConfig>> config = std::make_shared<std::optional<TransportConfig>>();
    std::string body = "provider";
    Capabilities caps = Capabilities::all();
    TransportProvider provider() const
    {
        return [built = built, config = config, body = body, caps = caps](const TransportConfig& c) -> std::shared_ptr<Transport> {
            ++*built;
            *config = c;
            return answering(caps, body);
        };
    }
};

std::atomic<int> g_platform_built { 0 };
std::shared_ptr<Transport> counting_platform(const TransportConfig&)
{
    ++g_platform_built;
    return answering(Capabilities::all(), "platform");
}

// Installs the counting platform factory for one test.
struct PlatformFactoryScope {
    PlatformTransportFactory previous = platform_transport_factory();
    PlatformFactoryScope()
    {
        g_platform_built = 0;
        set_platform_transport_factory(counting_platform);
    }
    ~PlatformFactoryScope() { set_platform_transport_factory(previous); }
};

std::string body_of(const Client& client, std::string url = "https://example.org/")
{
    auto result = client.fetch_future(Request::get(url)).wait();
    return result.is_ok() ? result.value().text() : "error: " + result.error().to_string();
}

Simulation answering_simulation(std::string url, std::string body)
{
    Simulation sim;
    sim.set_strict(false);
    sim.handle([url](std::string_view, std::string_view u) { return u == url; },
               [body](const Prepared&) -> zub_base::Result<Reply, HttpError> { return Reply::of(200, body).header("Set-Cookie", "sim=1"); });
    return sim;
}

} // namespace

TEST(Session, TheProviderTransportIsBuiltOncePerClientAndGeneration)
{
    PlatformFactoryScope platform;
    Session session;
    CountingProvider counting;
    auto provider = counting.provider();
    session.set_provider(provider);

    Client client = ClientBuilder().session(session).request_timeout(7s).build();
    EXPECT_EQ(*counting.built, 0) << "a client builds its transport with its first use, not with itself";
    EXPECT_EQ(body_of(client), "provider");
    EXPECT_EQ(body_of(client), "provider");
    client.cookies();
    EXPECT_EQ(*counting.built, 1) << "one transport for the exchanges and the cookie list";
    ASSERT_TRUE(counting.config->has_value());
    EXPECT_EQ((*counting.config)->request_timeout, 7s) << "the provider receives the client's config";

    Client other = ClientBuilder().session(session).build();
    EXPECT_EQ(body_of(other), "provider");
    EXPECT_EQ(*counting.built, 2) << "every client has a slot of its own";

    session.set_provider(provider);
    EXPECT_EQ(body_of(client), "provider");
    EXPECT_EQ(body_of(client), "provider");
    EXPECT_EQ(*counting.built, 3) << "installing the same provider again starts a new generation";

    session.set_provider(std::nullopt);
    EXPECT_EQ(g_platform_built, 0);
    EXPECT_EQ(body_of(client), "platform");
    EXPECT_EQ(body_of(client), "platform");
    EXPECT_EQ(g_platform_built, 1) << "without a provider: the platform transport, once";
}

TEST(Session, FirstExchangesBegunAtOnceShareOneTransport)
{
    Session session;
    CountingProvider counting;
    session.set_provider(counting.provider());
    Client client = ClientBuilder().session(session).build();
    std::atomic<int> started { 0 };
    std::vector<std::string> bodies(8);
    std::vector<std::thread> threads;
    for (auto& body : bodies)
        threads.emplace_back([&] {
            // All begin before any builds the transport.
            ++started;
            while (started.load() < static_cast<int>(bodies.size()))
                std::this_thread::yield();
            body = body_of(client);
        });
    for (auto& t : threads)
        t.join();
    for (const auto& body : bodies)
        EXPECT_EQ(body, "provider");
    EXPECT_EQ(*counting.built, 1) << "the first exchanges of one client build its transport once";
}

TEST(Session, SimulationsTakeWhatTheyMatchOrEverythingWhenStrict)
{
    Session session;
    CountingProvider counting;
    session.set_provider(counting.provider());
    Client client = ClientBuilder().session(session).build();

    Simulation sim = answering_simulation("https://sim.example/", "simulated");
    session.set_simulation(sim);
    EXPECT_EQ(body_of(client, "https://sim.example/"), "simulated") << "a client built earlier is intercepted";
    EXPECT_EQ(body_of(client, "https://other.example/"), "provider") << "unmatched requests reach the provider";

    sim.set_strict(true);
    EXPECT_EQ(body_of(client, "https://other.example/"), "error: unexpected HTTP request: https://other.example/");
    auto socket = client.inner()->snapshot(Request::get("wss://any.example/"));
    EXPECT_EQ(socket->clock, sim.clock()) << "a strict simulation takes WebSockets too, on its own clock";

    session.set_simulation(std::nullopt);
    EXPECT_EQ(body_of(client, "https://sim.example/"), "provider");
    EXPECT_FALSE(client.inner()->snapshot(Request::get("https://sim.example/"))->clock);
}

TEST(Session, AnExchangeKeepsTheTransportItStartedWith)
{
    Session session;
    auto held = std::make_shared<FakeTransport>(Capabilities::all());
    ForgetSinks forget { held };
    session.set_provider(TransportProvider([held](const TransportConfig&) -> std::shared_ptr<Transport> { return held; }));
    Client client = ClientBuilder().session(session).build();
    auto pending = client.fetch_future(Request::get("https://example.org/slow"));
    ASSERT_EQ(held->started.size(), 1u);

    session.set_simulation(answering_simulation("https://example.org/slow", "simulated"));
    respond(held->started[0].sink, 200, {}, "late", "https://example.org/slow");
    auto result = std::move(pending).wait();
    ASSERT_TRUE(result.is_ok());
    EXPECT_EQ(result.value().text(), "late");
    EXPECT_EQ(body_of(client, "https://example.org/slow"), "simulated");
}

TEST(Session, CookieOperationsNeverGoToTheSimulation)
{
    Session session;
    auto platform_like = std::make_shared<FakeTransport>(Capabilities::all(), [](const Prepared&, EventSink& sink) { respond(sink, 200, {}); });
    session.set_provider(TransportProvider([platform_like](const TransportConfig&) -> std::shared_ptr<Transport> { return platform_like; }));
    Simulation strict;
    strict.handle([](std::string_view, std::string_view) { return true; },
                  [](const Prepared&) -> zub_base::Result<Reply, HttpError> { return Reply::of(200, "x").header("Set-Cookie", "sim=1"); });
    session.set_simulation(strict);

    Client client = ClientBuilder().session(session).build();
    EXPECT_EQ(body_of(client, "https://example.org/"), "x");
    EXPECT_TRUE(client.capabilities().platform_cookies) << "capabilities are the provider's, not the simulation's";
    EXPECT_TRUE(client.cookies().empty()) << "the simulated cookie went to the private jar, which a platform client does not list";
    EXPECT_EQ(client.inner()->fallback_jar.jar->cookies().size(), 1u);
    client.clear_cookies();
    EXPECT_EQ(platform_like->clears, 1);
    EXPECT_TRUE(client.inner()->fallback_jar.jar->cookies().empty());
}

TEST(Session, CapabilitiesFollowTheProvider)
{
    Session session;
    CountingProvider all;
    session.set_provider(all.provider());
    Client client = ClientBuilder().session(session).build();
    EXPECT_EQ(client.capabilities(), Capabilities::all());

    CountingProvider plain;
    plain.caps = simulation_caps();
    session.set_provider(plain.provider());
    EXPECT_EQ(client.capabilities(), simulation_caps());
    EXPECT_EQ(client.debug_text().find("Client { capabilities: " + simulation_caps().debug_text()), 0u)
        << "the client describes the transport it would use now";
}

TEST(Session, TransfersAreCountedWhereTheyBelong)
{
    Session global = Session::global();
    Session private_session;
    private_session.set_provider(CountingProvider().provider());
    auto process_before = Statistics::global();
    auto global_before = global.statistics();

    Client bound = ClientBuilder().session(private_session).build();
    EXPECT_EQ(body_of(bound), "provider");
    EXPECT_EQ(private_session.statistics().started, 1u);
    EXPECT_EQ(private_session.statistics().completed, 1u);
    EXPECT_EQ(private_session.statistics().bytes_received, 8u);
    EXPECT_EQ(global.statistics().started, global_before.started) << "a private session's transfer is not the global session's";
    EXPECT_EQ(Statistics::global().started, process_before.started + 1);

    Client injected = ClientBuilder().transport(answering(simulation_caps(), "own")).build();
    Simulation strict;
    global.set_simulation(strict);
    EXPECT_EQ(body_of(injected), "own") << "a client with its own transport is never intercepted";
    global.set_simulation(std::nullopt);
    auto transfers = global.transfers();
    ASSERT_FALSE(transfers.empty());
    EXPECT_EQ(transfers.back().url, "https://example.org/");
    EXPECT_FALSE(transfers.back().simulated);
    EXPECT_EQ(global.statistics().started, global_before.started + 1) << "yet it is metered by the global session";
    EXPECT_EQ(Statistics::global().started, process_before.started + 2);
}

TEST(Session, ResolveMarksSimulatedExchanges)
{
    Session session;
    session.set_provider(CountingProvider().provider());
    TransportSlot slot;
    TransportConfig config;
    Simulation sim = answering_simulation("https://sim.example/", "s");
    session.set_simulation(sim);

    auto taken = session.resolve(config, slot, "https://sim.example/", "GET");
    auto* observed = dynamic_cast<Observed*>(taken.transport.get());
    ASSERT_NE(observed, nullptr);
    EXPECT_TRUE(observed->simulated());
    EXPECT_EQ(taken.clock, sim.clock());

    auto passed = session.resolve(config, slot, "https://else.example/", "GET");
    observed = dynamic_cast<Observed*>(passed.transport.get());
    ASSERT_NE(observed, nullptr);
    EXPECT_FALSE(observed->simulated());
    EXPECT_FALSE(passed.clock);
    EXPECT_EQ(observed->inner(), session.provider_transport(config, slot)) << "the slot's transport is reused";
}
