// Exchanges that wait for connectivity, with the network's word given by
// the test in place of GIO's monitor.

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include <zub_part_http/client.hpp>
#include <zub_part_http/session.hpp>
#include <zub_part_http/test_server.hpp>

#include "soup_network.hpp"
#include "soup_transport.hpp"

using namespace zub_part_http;
using namespace zub_part_http::testing;
using namespace std::chrono_literals;

namespace {

class FakeNetwork final : public Network {
public:
    bool reachable() const override
    {
        std::lock_guard lock(m_mutex);
        return m_up;
    }
    std::shared_ptr<void> watch(zub_base::SharedFunction<void()> changed) override
    {
        std::lock_guard lock(m_mutex);
        std::uint64_t id = ++m_last;
        m_watchers.emplace(id, std::move(changed));
        m_changed.notify_all();
        return std::shared_ptr<void>(nullptr, [this, id](void*) {
            std::lock_guard lock(m_mutex);
            m_watchers.erase(id);
            m_changed.notify_all();
        });
    }
    void set(bool up)
    {
        std::vector<zub_base::SharedFunction<void()>> watchers;
        {
            std::lock_guard lock(m_mutex);
            m_up = up;
            for (auto& [id, changed] : m_watchers)
                watchers.push_back(changed);
        }
        for (auto& changed : watchers)
            changed();
    }
    std::size_t watchers() const
    {
        std::lock_guard lock(m_mutex);
        return m_watchers.size();
    }
    // Until a transport watches the network, or `done` is set.
    void wait_for_watcher_or(const bool& done)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_watchers.empty() || done; });
    }
    void wake()
    {
        std::lock_guard lock(m_mutex);
        m_changed.notify_all();
    }
    std::mutex& mutex() { return m_mutex; }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_up = false;
    std::uint64_t m_last = 0;
    std::map<std::uint64_t, zub_base::SharedFunction<void()>> m_watchers;
};

struct Connectivity : ::testing::Test {
    Server server = Server::start().value();
    std::shared_ptr<FakeNetwork> network = std::make_shared<FakeNetwork>();
    Session session;

    void SetUp() override
    {
        session.set_provider(
            TransportProvider([network = network](const TransportConfig& c) { return soup_transport_on(c, network); }));
    }
    Client client(ClientBuilder builder = {}) { return builder.session(session).build(); }
};

} // namespace

TEST_F(Connectivity, AnExchangeThatWaitsForTheNetworkGoesOutOnlyOnceItIsThere)
{
    EXPECT_TRUE(client().capabilities().wait_for_connectivity);

    // One that does not wait goes out as it is, and nobody watches the network for it.
    auto hasty = client().fetch_future(Request::get(server.url("/"))).wait();
    ASSERT_TRUE(hasty.is_ok()) << hasty.error().to_string();
    EXPECT_EQ(hasty.value().status, 200);
    EXPECT_EQ(network->watchers(), 0u);

    Client patient = client(ClientBuilder().wait_for_connectivity(true).request_timeout(100ms));
    bool done = false;
    auto pending = std::async(std::launch::async, [&] {
        auto r = patient.fetch_future(Request::get(server.url("/delay/0"))).wait();
        {
            std::lock_guard lock(network->mutex());
            done = true;
        }
        network->wake();
        return r;
    });
    network->wait_for_watcher_or(done);
    {
        std::lock_guard lock(network->mutex());
        EXPECT_FALSE(done) << "it went out without a network";
    }
    EXPECT_EQ(server.hits("/delay/0"), 0u);

    network->set(true);
    auto r = pending.get();
    ASSERT_TRUE(r.is_ok()) << r.error().to_string();
    EXPECT_EQ(r.value().text(), "waited 0") << "the wait is not bounded by the request's time-out";
    EXPECT_EQ(server.hits("/delay/0"), 1u);
    EXPECT_EQ(network->watchers(), 0u) << "nobody waits any more";
}

TEST_F(Connectivity, TheClientsLimitsAndCancelsEndTheWait)
{
    auto limited = client(ClientBuilder().wait_for_connectivity(true).total_timeout(200ms))
                       .fetch_future(Request::get(server.url("/delay/0")))
                       .wait();
    ASSERT_TRUE(limited.is_error());
    EXPECT_EQ(limited.error(), HttpError::timed_out());

    Client c = client(ClientBuilder().wait_for_connectivity(true));
    bool done = false;
    auto cancel = c.fetch_cancellable(Request::get(server.url("/delay/0")),
                                      [this, &done](zub_base::Result<Response, HttpError>) {
                                          {
                                              std::lock_guard lock(network->mutex());
                                              done = true;
                                          }
                                          network->wake();
                                      });
    network->wait_for_watcher_or(done);
    cancel();
    network->set(true);
    EXPECT_EQ(server.hits("/delay/0"), 0u);
    // The cancelled one went nowhere once the network came, and one after it goes at once.
    auto after = c.fetch_future(Request::get(server.url("/"))).wait();
    ASSERT_TRUE(after.is_ok()) << after.error().to_string();
    EXPECT_EQ(server.hits("/delay/0"), 0u);
}
