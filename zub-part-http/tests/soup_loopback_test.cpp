// The client over libsoup against the loopback test server, each case once
// over plain HTTP and once over TLS.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include <zub_part_http/client.hpp>
#include <zub_part_http/session.hpp>
#include <zub_part_http/test_certificates.hpp>
#include <zub_part_http/test_server.hpp>

#include "soup_transport.hpp"
#include "test_server_internal.hpp"

using namespace zub_part_http;
using namespace zub_part_http::testing;
using namespace std::chrono_literals;

namespace {

enum class Wire { Plain, Tls };

struct OverSoup : ::testing::TestWithParam<Wire> {
    Server server = GetParam() == Wire::Tls ? Server::start_tls(TestCertificates::shared().value()).value() : Server::start().value();

    // Through a session of its own, so that the builder's settings reach the
    // transport as in the application.
    Client client(ClientBuilder builder = {})
    {
        Session session;
        session.set_provider(trusting(TestCertificates::shared().value().authority_pem));
        return builder.session(session).build();
    }
    zub_base::Result<Response, HttpError> get(const Client& c, std::string_view path)
    {
        return c.fetch_future(Request::get(server.url(path))).wait();
    }
    std::string text(const Client& c, std::string_view path)
    {
        auto r = get(c, path);
        return r.is_ok() ? r.value().text() : "error: " + r.error().to_string();
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Wires, OverSoup, ::testing::Values(Wire::Plain, Wire::Tls),
                         [](const auto& info) { return info.param == Wire::Tls ? "Tls" : "Plain"; });

TEST_P(OverSoup, CapabilitiesSayWhatTheTransportDoes)
{
    Capabilities c = client().capabilities();
    EXPECT_EQ(c, Capabilities::all()) << c.debug_text();
}

TEST_P(OverSoup, RedirectChainsAreFollowedByTheClient)
{
    Client c = client(ClientBuilder().redirects(Redirects::follow(3)));
    auto chain = get(c, "/redirect/3");
    ASSERT_TRUE(chain.is_ok()) << chain.error().to_string();
    EXPECT_EQ(chain.value().text(), "redirected");
    EXPECT_EQ(chain.value().url, server.url("/redirect/0"));
    ASSERT_TRUE(chain.value().metrics);
    EXPECT_EQ(chain.value().metrics->redirects, 3u);
    for (const char* hop : { "/redirect/3", "/redirect/2", "/redirect/1", "/redirect/0" })
        EXPECT_EQ(server.hits(hop), 1u) << hop << ": every hop is asked once";

    auto beyond = get(c, "/redirect/4");
    ASSERT_TRUE(beyond.is_error());
    EXPECT_EQ(beyond.error(), HttpError::too_many_redirects());

    auto kept = get(client(ClientBuilder().redirects(Redirects::never())), "/redirect/1");
    ASSERT_TRUE(kept.is_ok());
    EXPECT_EQ(kept.value().status, 302) << "libsoup never follows on its own";
}

TEST_P(OverSoup, CookiesThroughTheClientsJarOrThePlatformStore)
{
    auto jar = std::make_shared<CookieJar>();
    Client own = client(ClientBuilder().cookies(CookiePolicy::with_jar(jar)));
    Client platform = client();
    platform.clear_cookies();
    for (const Client* c : { &own, &platform }) {
        bool is_own = c == &own;
        SCOPED_TRACE(is_own ? "the client's jar" : "the platform store");
        EXPECT_TRUE(platform.cookies().empty()) << "libsoup keeps no cookies for a client with its own jar";
        EXPECT_EQ(text(*c, "/cookies/set?a=1&b=2"), "a=1; b=2") << "set on a redirect, sent on the next hop";
        EXPECT_EQ(text(*c, "/cookies/delete?a="), "b=2");
        std::vector<Cookie> kept = is_own ? jar->cookies() : c->cookies();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].name, "b");
        EXPECT_EQ(kept[0].domain, "127.0.0.1");
        EXPECT_TRUE(kept[0].host_only);
        EXPECT_FALSE(kept[0].expires) << "a session cookie";
    }
    TransportConfig without;
    without.platform_cookies = false;
    EXPECT_TRUE(soup_transport(without)->cookies().empty()) << "the store holds a cookie, but this transport does not use it";
    platform.clear_cookies();
    EXPECT_TRUE(platform.cookies().empty());
    EXPECT_EQ(text(platform, "/cookies"), "none");
}

TEST_P(OverSoup, ChallengesAreAnsweredByTheClientOnce)
{
    struct Case {
        const char* path;
        const char* password;
        Scheme::Kind scheme;
        std::uint16_t status;
        std::size_t asked;
        std::uint64_t hits;
        std::optional<std::string> realm = "Zub test";
    };
    const Case cases[] = {
        { "/digest-auth/zed/secret", "secret", Scheme::Kind::Digest, 200, 1, 2 },
        { "/digest-auth/zed/secret", "wrong", Scheme::Kind::Digest, 401, 3, 4 },
        { "/basic-auth/zed/secret", "secret", Scheme::Kind::Basic, 200, 1, 2 },
        { "/basic-auth/zed/secret", "wrong", Scheme::Kind::Basic, 401, 3, 4 },
        // The bare challenge, the negotiate message and the answer to the server's challenge.
        { "/ntlm-auth/zed/secret", "secret", Scheme::Kind::Ntlm, 200, 1, 3, std::nullopt },
        { "/ntlm-auth/zed/secret", "wrong", Scheme::Kind::Ntlm, 401, 3, 5, std::nullopt },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.path) + " with " + k.password);
        Server fresh = GetParam() == Wire::Tls ? Server::start_tls(TestCertificates::shared().value()).value() : Server::start().value();
        std::mutex m;
        std::vector<Challenge> asked;
        std::string password = k.password;
        Client c = client(ClientBuilder().on_challenge([&m, &asked, password](Challenge challenge, ChallengeReply reply) {
            {
                std::lock_guard lock(m);
                asked.push_back(challenge);
            }
            std::move(reply).credentials("zed", password);
        }));
        auto r = c.fetch_future(Request::get(fresh.url(k.path))).wait();
        ASSERT_TRUE(r.is_ok()) << r.error().to_string();
        EXPECT_EQ(r.value().status, k.status);
        if (k.status == 200) {
            EXPECT_EQ(r.value().text(), "authenticated zed");
        }
        EXPECT_EQ(fresh.hits(k.path), k.hits);
        std::lock_guard lock(m);
        ASSERT_EQ(asked.size(), k.asked);
        EXPECT_EQ(asked[0].scheme.kind, k.scheme);
        EXPECT_EQ(asked[0].realm, k.realm);
        for (std::size_t i = 0; i < asked.size(); ++i)
            EXPECT_EQ(asked[i].previous_failures, i);
        EXPECT_EQ(asked[0].host, "127.0.0.1");
    }
}

// Credentials a client gave go unasked only to where they were asked for:
// the challenged resource's directory and below on the same origin.
TEST_P(OverSoup, CredentialsStayWithinTheirProtectionSpace)
{
    Server other = GetParam() == Wire::Tls ? Server::start_tls(TestCertificates::shared().value()).value()
                                           : Server::start().value();
    std::mutex m;
    std::vector<std::string> asked;
    Client c = client(ClientBuilder().on_challenge([&m, &asked](Challenge challenge, ChallengeReply reply) {
        std::lock_guard lock(m);
        asked.push_back(challenge.realm.value_or("none"));
        // One user per realm, so that the answer shows whose credentials arrived.
        std::move(reply).credentials(challenge.realm == "Zone s" ? "one" : "two", "secret");
    }));
    ASSERT_EQ(text(c, "/zoned/s/page"), "seen one");
    struct Case {
        std::string url;
        const char* seen;
        std::vector<std::string> asked; // realms asked about for it
    };
    const Case cases[] = {
        { server.url("/zoned/s/other"), "seen one", {} },
        { server.url("/zoned/s/page?again"), "seen one", {} },
        { server.url("/zoned/s2/page"), "seen two", { "Zone s2" } },
        { server.url("/zoned/sx/page"), "seen two", { "Zone sx" } },
        { other.url("/zoned/s/page"), "seen one", { "Zone s" } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.url);
        {
            std::lock_guard lock(m);
            asked.clear();
        }
        auto r = c.fetch_future(Request::get(k.url)).wait();
        ASSERT_TRUE(r.is_ok()) << r.error().to_string();
        EXPECT_EQ(r.value().text(), k.seen);
        std::lock_guard lock(m);
        EXPECT_EQ(asked, k.asked);
    }
}

TEST_P(OverSoup, AChallengeTheClientCancelsOrDoesNotAnswerEnds)
{
    for (const char* path : { "/ntlm-auth/zed/secret", "/digest-auth/zed/secret" }) {
        auto cancelled
            = client(ClientBuilder().on_challenge([](Challenge, ChallengeReply reply) { std::move(reply).cancel(); }))
                  .fetch_future(Request::get(server.url(path)))
                  .wait();
        ASSERT_TRUE(cancelled.is_error()) << path;
        EXPECT_EQ(cancelled.error(), HttpError::cancelled()) << path;

        auto left = client(ClientBuilder().on_challenge(
                               [](Challenge, ChallengeReply reply) { std::move(reply).default_handling(); }))
                        .fetch_future(Request::get(server.url(path)))
                        .wait();
        ASSERT_TRUE(left.is_ok()) << path << ": " << left.error().to_string();
        EXPECT_EQ(left.value().status, 401) << path << ": the challenge response stands";

        auto unasked = client().fetch_future(Request::get(server.url(path))).wait();
        ASSERT_TRUE(unasked.is_ok()) << path << ": " << unasked.error().to_string();
        EXPECT_EQ(unasked.value().status, 401) << path << ": without a handler nobody is asked";
        EXPECT_EQ(unasked.value().text(), "credentials required") << path;
    }
}

// libsoup answers Negotiate with the user's own Kerberos tickets, which take
// no user name or password: without a ticket the challenge response stands.
TEST_P(OverSoup, NegotiateGoesByTheSystemsTicketsAndAsksNothing)
{
    std::atomic<int> asked { 0 };
    Client c = client(ClientBuilder().on_challenge([&asked](Challenge, ChallengeReply reply) {
        ++asked;
        std::move(reply).credentials("zed", "secret");
    }));
    auto r = c.fetch_future(Request::get(server.url("/negotiate-auth"))).wait();
    ASSERT_TRUE(r.is_ok()) << r.error().to_string();
    EXPECT_EQ(r.value().status, 401);
    EXPECT_EQ(r.value().text(), "credentials required");
    EXPECT_EQ(asked.load(), 0);
}

TEST_P(OverSoup, TimeLimitsAndCancels)
{
    struct Case {
        const char* why;
        ClientBuilder builder;
        std::optional<std::chrono::milliseconds> own; // the request's own time-out
        const char* path;
        bool times_out;
    };
    const Case cases[] = {
        { "the whole exchange's limit", ClientBuilder().total_timeout(300ms), std::nullopt, "/delay/20000", true },
        { "the client's idle limit", ClientBuilder().request_timeout(1s), std::nullopt, "/delay/20000", true },
        { "the request's own shorter limit", ClientBuilder(), 300ms, "/delay/20000", true },
        { "the request's own longer limit", ClientBuilder().request_timeout(500ms), 20s, "/delay/1500", false },
        { "a body that stalls", ClientBuilder(), 500ms, "/drip?chunks=2&size=16&delay_ms=5000", true },
        { "a body whose every chunk comes in time", ClientBuilder(), 5s, "/drip?chunks=3&size=16&delay_ms=200", false },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        Request request = Request::get(server.url(k.path));
        request.timeout = k.own;
        auto got = client(k.builder).fetch_future(request).wait();
        if (k.times_out) {
            ASSERT_TRUE(got.is_error());
            EXPECT_EQ(got.error(), HttpError::timed_out());
        } else {
            EXPECT_TRUE(got.is_ok()) << got.error().to_string();
        }
    }

    Client c = client();
    std::mutex m;
    bool called = false;
    auto cancel = c.fetch_cancellable(Request::get(server.url("/delay/20000")), [&](zub_base::Result<Response, HttpError>) {
        std::lock_guard lock(m);
        called = true;
    });
    cancel();
    EXPECT_EQ(text(c, "/"), "zub-http-ok") << "the transport goes on after a cancel";
    std::lock_guard lock(m);
    EXPECT_FALSE(called) << "a cancelled fetch calls nobody";
}

TEST_P(OverSoup, BodiesBothWays)
{
    Client c = client();
    auto streaming = c.send_future(Request::get(server.url("/bytes/1000000"))).wait();
    ASSERT_TRUE(streaming.is_ok()) << streaming.error().to_string();
    Body body = std::move(streaming).value().into_body();
    Bytes all;
    std::size_t chunks = 0;
    for (;;) {
        auto item = body.next_blocking();
        ASSERT_FALSE(std::holds_alternative<HttpError>(item)) << std::get<HttpError>(item).to_string();
        if (std::holds_alternative<BodyEnd>(item))
            break;
        const Bytes& chunk = std::get<Bytes>(item);
        all.insert(all.end(), chunk.begin(), chunk.end());
        ++chunks;
    }
    ASSERT_EQ(all.size(), 1000000u);
    EXPECT_GT(chunks, 1u);
    for (std::size_t at : { std::size_t { 0 }, std::size_t { 65535 }, std::size_t { 999999 } })
        EXPECT_EQ(all[at], pattern_byte(at)) << at;

    std::mutex m;
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progress;
    Request post = Request::get(server.url("/echo"));
    post.with_method(Method::Post).bytes(Bytes(300000, 'u')).header("Content-Type", "application/octet-stream");
    post.progress = ProgressFn([&](std::uint64_t sent, std::optional<std::uint64_t> total) {
        std::lock_guard lock(m);
        progress.emplace_back(sent, total);
    });
    auto echoed = c.fetch_future(post).wait();
    ASSERT_TRUE(echoed.is_ok()) << echoed.error().to_string();
    EXPECT_EQ(echoed.value().body.size(), 300000u);
    std::lock_guard lock(m);
    ASSERT_FALSE(progress.empty()) << "libsoup reports what it wrote";
    EXPECT_EQ(progress.back(), (std::pair<std::uint64_t, std::optional<std::uint64_t>> { 300000, 300000 }));
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_LT(progress[i - 1].first, progress[i].first) << "progress only grows";
}

TEST_P(OverSoup, EveryRequestCachePolicyIsServed)
{
    Client cached = client();
    auto with_policy = [&](std::string_view path, std::uint8_t policy) {
        Request r = Request::get(server.url(path));
        r.cache_policy = policy;
        return cached.fetch_future(r).wait();
    };
    enum : std::uint8_t {
        PROTOCOL = 0,
        RELOAD = 1,
        CACHE_ELSE_LOAD = 2,
        CACHE_ONLY = 3,
        RELOAD_ALL = 4,
        REVALIDATE = 5
    };

    // Cached data or nothing, before anything is kept: nothing, and the server is not asked.
    auto nothing = with_policy("/cache/60", CACHE_ONLY);
    ASSERT_TRUE(nothing.is_error());
    EXPECT_EQ(nothing.error().to_string(), "no response is kept for " + server.url("/cache/60"));
    EXPECT_EQ(server.hits("/cache/60"), 0u);

    // A reloaded response is kept, and a fresh kept one answers the protocol's policy.
    auto reloaded = with_policy("/cache/60", RELOAD);
    ASSERT_TRUE(reloaded.is_ok()) << reloaded.error().to_string();
    std::string first = reloaded.value().text();
    for (std::uint8_t policy : { PROTOCOL, REVALIDATE, CACHE_ELSE_LOAD, CACHE_ONLY }) {
        auto kept = with_policy("/cache/60", policy);
        ASSERT_TRUE(kept.is_ok()) << int(policy) << ": " << kept.error().to_string();
        EXPECT_EQ(kept.value().text(), first) << int(policy);
        ASSERT_TRUE(kept.value().metrics);
        EXPECT_TRUE(kept.value().metrics->from_cache) << int(policy);
    }
    EXPECT_EQ(server.hits("/cache/60"), 1u);
    for (std::uint8_t policy : { RELOAD, RELOAD_ALL })
        EXPECT_NE(with_policy("/cache/60", policy).value().text(), first) << int(policy) << " passes the kept one by";
    EXPECT_EQ(server.hits("/cache/60"), 3u);

    // A stale response goes back to the server under the protocol's policy, and answers those that take any age.
    for (int i = 0; i < 2; ++i) {
        auto fetched = with_policy("/cache/0", PROTOCOL);
        ASSERT_TRUE(fetched.is_ok()) << i << ": " << fetched.error().to_string();
    }
    std::uint64_t asked = server.hits("/cache/0");
    EXPECT_EQ(asked, 2u);
    for (std::uint8_t policy : { CACHE_ELSE_LOAD, CACHE_ONLY }) {
        auto stale = with_policy("/cache/0", policy);
        ASSERT_TRUE(stale.is_ok()) << int(policy) << ": " << stale.error().to_string();
        EXPECT_TRUE(stale.value().metrics && stale.value().metrics->from_cache) << int(policy);
    }
    EXPECT_EQ(server.hits("/cache/0"), asked);

    // A request that may change it makes the kept response go.
    ASSERT_TRUE(with_policy("/cache/0", CACHE_ONLY).is_ok());
    ASSERT_TRUE(cached.fetch_future(Request::get(server.url("/cache/0")).with_method(Method::Post)).wait().is_ok());
    EXPECT_TRUE(with_policy("/cache/0", CACHE_ONLY).is_error());

    cached.clear_cache();
    EXPECT_TRUE(with_policy("/cache/60", CACHE_ONLY).is_error()) << "clearing the cache drops the memory tier too";
}

TEST_P(OverSoup, TheMemoryTierKeepsWithinItsCapacity)
{
    // 16 KiB of memory: bodies of at most 4 KiB, the least recently used going first.
    Client small = client(ClientBuilder().cache(Cache { Cache::Kind::Platform, 16384, 1 << 20 }));
    auto cache_only = [&](std::string_view path) {
        Request r = Request::get(server.url(path));
        r.cache_policy = 3;
        return small.fetch_future(r).wait();
    };
    ASSERT_TRUE(get(small, "/bytes/5000").is_ok());
    EXPECT_TRUE(cache_only("/bytes/5000").is_error()) << "larger than a quarter of the capacity";
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(get(small, "/bytes/4000?n=" + std::to_string(i)).is_ok());
    EXPECT_TRUE(cache_only("/bytes/4000?n=1").is_error()) << "the least recently used went";
    for (int i = 2; i <= 5; ++i) {
        auto kept = cache_only("/bytes/4000?n=" + std::to_string(i));
        ASSERT_TRUE(kept.is_ok()) << i << ": " << kept.error().to_string();
        EXPECT_EQ(kept.value().body.size(), 4000u);
    }
}

TEST_P(OverSoup, ThePlatformCacheAnswersFreshResponses)
{
    // libsoup finishes writing an entry after the exchange has ended, so the
    // first answers may still come from the server; a bounded number of tries
    // must reach one that repeats without asking it.
    Client cached = client();
    std::string first = text(cached, "/cache/60");
    ASSERT_TRUE(first.starts_with("generated ")) << first;
    std::string answer;
    for (int tries = 0; tries < 100 && answer != first; ++tries) {
        first = answer.empty() ? first : answer;
        answer = text(cached, "/cache/60");
    }
    ASSERT_EQ(answer, first) << "the response is kept";
    std::uint64_t asked = server.hits("/cache/60");
    auto kept = get(cached, "/cache/60");
    ASSERT_TRUE(kept.is_ok()) << kept.error().to_string();
    EXPECT_EQ(kept.value().text(), first);
    EXPECT_EQ(server.hits("/cache/60"), asked) << "a fresh kept response does not ask the server";
    ASSERT_TRUE(kept.value().metrics);
    EXPECT_TRUE(kept.value().metrics->from_cache);
    EXPECT_FALSE(kept.value().metrics->reused_connection.value_or(false)) << "no connection served it";

    Request reload = Request::get(server.url("/cache/60"));
    reload.cache_policy = 1; // reload, ignoring local data
    auto reloaded = cached.fetch_future(reload).wait();
    ASSERT_TRUE(reloaded.is_ok()) << reloaded.error().to_string();
    EXPECT_NE(reloaded.value().text(), first);
    EXPECT_EQ(server.hits("/cache/60"), asked + 1) << "the request's own policy passes the cache by";
    ASSERT_TRUE(reloaded.value().metrics);
    EXPECT_FALSE(reloaded.value().metrics->from_cache);

    cached.clear_cache();
    auto fetched = get(cached, "/cache/60");
    ASSERT_TRUE(fetched.is_ok());
    EXPECT_NE(fetched.value().text(), first);
    EXPECT_EQ(server.hits("/cache/60"), asked + 2) << "clearing the cache drops what it kept";
    ASSERT_TRUE(fetched.value().metrics);
    EXPECT_FALSE(fetched.value().metrics->from_cache);

    Client uncached = client(ClientBuilder().cache(Cache::off()));
    EXPECT_NE(text(uncached, "/cache/60"), text(uncached, "/cache/60")) << "without the cache every request reaches the server";
}
