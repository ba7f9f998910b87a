// Server trust, pins and client identities over libsoup against the TLS
// loopback server, with certificates this process made.

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include <zub_part_http/client.hpp>
#include <zub_part_http/session.hpp>
#include <zub_part_http/test_certificates.hpp>
#include <zub_part_http/test_server.hpp>
#include <zub_part_http/websocket.hpp>

#include "soup_transport.hpp"

using namespace zub_part_http;
using namespace zub_part_http::testing;

namespace {

enum class Anchors { TestAuthority, System };

struct Tls : ::testing::Test {
    const TestCertificates& certs = TestCertificates::shared().value();
    Server server = Server::start_tls(certs).value();

    // Clients get their transport from a session of their own, so that the
    // builder's settings reach the transport as they do in the application.
    Client client(ClientBuilder builder, Anchors anchors = Anchors::TestAuthority)
    {
        Session session;
        std::string pem = certs.authority_pem;
        if (anchors == Anchors::TestAuthority)
            session.set_provider(trusting(pem));
        else
            session.set_provider(TransportProvider([](const TransportConfig& c) { return soup_transport(c); }));
        return builder.session(session).build();
    }
    zub_base::Result<Response, HttpError> get(const Client& c, std::string_view path = "/")
    {
        return c.fetch_future(Request::get(server.url(path))).wait();
    }
};

std::string pin_of(const std::string& der) { return pin_string(*spki_sha256(der)); }

} // namespace

TEST(TestCertificatesMade, AreFreshAndFitTogether)
{
    auto made = TestCertificates::generate();
    ASSERT_TRUE(made.is_ok()) << made.error();
    const TestCertificates& once = TestCertificates::shared().value();
    EXPECT_NE(made.value().server_der, once.server_der) << "every run makes new keys";
    for (const std::string* der : { &once.authority_der, &once.server_der, &once.stranger_der })
        EXPECT_TRUE(spki_sha256(*der)) << "each certificate has key information";
    EXPECT_NE(pin_of(once.server_der), pin_of(once.authority_der));
    EXPECT_NE(pin_of(once.stranger_der), pin_of(once.authority_der));
    EXPECT_FALSE(once.client_pkcs12.empty());
    EXPECT_FALSE(once.client_passphrase.empty());
}

TEST_F(Tls, PinsDecideOverTheHandshake)
{
    struct Case {
        const char* why;
        std::string pin;
        Anchors anchors;
        std::optional<std::string> tls_error; // none: succeeds; empty: any TLS failure
    };
    const Case cases[] = {
        { "the server's own key", pin_of(certs.server_der), Anchors::TestAuthority, std::nullopt },
        { "the authority's key further up the chain", pin_of(certs.authority_der), Anchors::TestAuthority, std::nullopt },
        { "a key the chain does not hold", pin_of(certs.stranger_der), Anchors::TestAuthority, "the server is not trusted" },
        { "a pin never makes an untrusted chain trusted", pin_of(certs.server_der), Anchors::System, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Client pinned = client(ClientBuilder().trust(Trust().pin("127.0.0.1", c.pin)), c.anchors);
        auto result = get(pinned);
        if (!c.tls_error) {
            ASSERT_TRUE(result.is_ok()) << result.error().to_string();
            EXPECT_EQ(result.value().text(), "zub-http-ok");
            ASSERT_TRUE(result.value().metrics);
            EXPECT_TRUE(result.value().metrics->tls_version);
            continue;
        }
        ASSERT_TRUE(result.is_error());
        EXPECT_EQ(result.error().kind(), HttpError::Kind::Tls) << result.error().to_string();
        if (!c.tls_error->empty()) {
            EXPECT_EQ(result.error(), HttpError::tls(*c.tls_error));
        }
    }
    Client elsewhere = client(ClientBuilder().trust(Trust().pin("*.example.org", pin_of(certs.stranger_der))));
    EXPECT_TRUE(get(elsewhere).is_ok()) << "a pin for another host does not narrow this one";
}

TEST_F(Tls, TheTrustHandlerSeesTheChainAndDecides)
{
    struct Case {
        const char* why;
        Anchors anchors;
        QuestionResolution::Kind answer;
        bool succeeds;
    };
    const Case cases[] = {
        { "accepting an unknown authority", Anchors::System, QuestionResolution::Kind::Accept, true },
        { "rejecting a trusted chain", Anchors::TestAuthority, QuestionResolution::Kind::Reject, false },
        { "default handling of an unknown authority", Anchors::System, QuestionResolution::Kind::Default, false },
        { "default handling of a trusted chain", Anchors::TestAuthority, QuestionResolution::Kind::Default, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::mutex m;
        std::vector<ServerTrust> asked;
        auto kind = c.answer;
        Client judged = client(ClientBuilder().on_server_trust([&m, &asked, kind](ServerTrust trust, TrustReply reply) {
            {
                std::lock_guard lock(m);
                asked.push_back(trust);
            }
            switch (kind) {
            case QuestionResolution::Kind::Accept: std::move(reply).accept(); break;
            case QuestionResolution::Kind::Reject: std::move(reply).reject(); break;
            default: std::move(reply).default_handling(); break;
            }
        }),
                               c.anchors);
        auto result = get(judged);
        EXPECT_EQ(result.is_ok(), c.succeeds) << (result.is_error() ? result.error().to_string() : "");
        if (kind == QuestionResolution::Kind::Reject) {
            EXPECT_EQ(result.error(), HttpError::tls("the server is not trusted"));
        }
        std::lock_guard lock(m);
        ASSERT_EQ(asked.size(), 1u) << "one question per handshake";
        const ServerTrust& q = asked[0];
        EXPECT_EQ(q.host, "127.0.0.1");
        ASSERT_EQ(q.certificates.size(), 2u);
        EXPECT_EQ(q.certificates[0], certs.server_der) << "leaf first";
        EXPECT_EQ(q.certificates[1], certs.authority_der);
        EXPECT_EQ(q.pins(), (std::vector<std::string> { pin_of(certs.server_der), pin_of(certs.authority_der) }));
        EXPECT_EQ(q.platform_trusted, c.anchors == Anchors::TestAuthority);
        EXPECT_EQ(q.error.has_value(), !q.platform_trusted);
    }
}

TEST_F(Tls, WithoutQuestionsTheAnchorsAloneDecide)
{
    auto trusted = get(client(ClientBuilder()));
    ASSERT_TRUE(trusted.is_ok()) << trusted.error().to_string();
    EXPECT_EQ(trusted.value().text(), "zub-http-ok");

    auto unknown = get(client(ClientBuilder(), Anchors::System));
    ASSERT_TRUE(unknown.is_error());
    EXPECT_EQ(unknown.error().kind(), HttpError::Kind::Tls) << unknown.error().to_string();
}

TEST_F(Tls, ClientIdentitiesFromPkcs12)
{
    auto pkcs12 = std::make_shared<const Bytes>(certs.client_pkcs12);
    struct Case {
        const char* why;
        std::optional<Identity> identity;
        std::string seen;
    };
    const Case cases[] = {
        { "the identity is presented", Identity { pkcs12, certs.client_passphrase }, certs.client_name },
        { "a wrong pass phrase presents nothing and still connects", Identity { pkcs12, "wrong" }, "none" },
        { "damaged PKCS #12 data presents nothing", Identity { std::make_shared<const Bytes>(Bytes { 0x30, 0x03, 1, 2, 3 }), "x" },
          "none" },
        { "no identity", std::nullopt, "none" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ClientBuilder builder;
        if (c.identity)
            builder.identity(*c.identity);
        Client presenting = client(builder);
        for (int round = 0; round < 2; ++round) {
            // A new connection each time, so that the handshake asks again.
            Request request = Request::get(server.url("/tls/peer"));
            request.header("Connection", "close");
            auto result = presenting.fetch_future(request).wait();
            ASSERT_TRUE(result.is_ok()) << result.error().to_string();
            EXPECT_EQ(result.value().text(), c.seen) << "round " << round;
        }
    }
}

TEST_F(Tls, CancellingReleasesAHandshakeThatWaitsForAnAnswer)
{
    std::mutex m;
    std::condition_variable cv;
    std::optional<TrustReply> held;
    bool answer_at_once = false;
    Client waiting = client(ClientBuilder().on_server_trust([&](ServerTrust, TrustReply reply) {
        std::lock_guard lock(m);
        if (answer_at_once) {
            std::move(reply).accept();
            return;
        }
        held.emplace(std::move(reply));
        cv.notify_all();
    }));
    bool called = false;
    auto cancel = waiting.fetch_cancellable(Request::get(server.url("/")), [&](zub_base::Result<Response, HttpError>) {
        std::lock_guard lock(m);
        called = true;
    });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return held.has_value(); }));
        answer_at_once = true;
    }
    cancel();
    // The transport goes on serving: its handshake was let go, not left waiting.
    auto next = get(waiting);
    ASSERT_TRUE(next.is_ok()) << next.error().to_string();
    std::lock_guard lock(m);
    std::move(*held).accept(); // too late: ignored
    EXPECT_FALSE(called) << "a cancelled fetch calls nobody";
}

TEST_F(Tls, WebSocketsTrustTheSameAuthorities)
{
    Client trusting = client(ClientBuilder());
    auto opened = trusting.websocket_future(Request::get(server.ws_url("/ws/echo"))).wait();
    ASSERT_TRUE(opened.is_ok()) << opened.error().to_string();
    WebSocket ws = std::move(opened).value();
    auto sent = zub_async::block_on(ws.send_future(WsMessage::text("over tls")));
    ASSERT_TRUE(sent.is_ok() && sent.value().is_ok());
    WsItem echoed = zub_async::block_on(ws.next_message());
    ASSERT_TRUE(std::holds_alternative<Message>(echoed));
    EXPECT_EQ(std::get<Message>(echoed), WsMessage::text("over tls"));

    Client doubting = client(ClientBuilder(), Anchors::System);
    auto refused = doubting.websocket_future(Request::get(server.ws_url("/ws/echo"))).wait();
    ASSERT_TRUE(refused.is_error());
    EXPECT_EQ(refused.error().kind(), HttpError::Kind::Tls) << refused.error().to_string();
}

// Trust given to a certificate the system does not know is the asking
// exchange's and its connection's. Against a server that lets clients resume
// their TLS sessions, nothing later takes it over: not a WebSocket on the
// same transport (which asks nobody), not a client of another transport, not
// a request that needs a connection of its own.
TEST_F(Tls, ATrustAnswerHoldsForTheExchangeThatAskedAlone)
{
    Server resuming = Server::start_tls(certs, Server::Tickets::On).value();
    TransportConfig config;
    config.ask_server_trust = true;
    std::shared_ptr<Transport> transport = soup_transport(config);
    std::mutex m;
    std::uint32_t asked = 0;
    Client judged = ClientBuilder()
                        .transport(transport)
                        .on_server_trust([&](ServerTrust, TrustReply reply) {
                            {
                                std::lock_guard lock(m);
                                ++asked;
                            }
                            std::move(reply).accept();
                        })
                        .build();
    auto count = [&] {
        std::lock_guard lock(m);
        return asked;
    };
    auto fetch = [&](const Client& c, bool closing) {
        Request request = Request::get(resuming.url("/"));
        if (closing)
            request.header("Connection", "close");
        return c.fetch_future(request).wait();
    };
    auto first = fetch(judged, false);
    ASSERT_TRUE(first.is_ok()) << first.error().to_string();
    EXPECT_EQ(count(), 1u);

    Client sharing = ClientBuilder().transport(transport).build();
    auto ws = sharing.websocket_future(Request::get(resuming.ws_url("/ws/echo"))).wait();
    EXPECT_TRUE(ws.is_error()) << "a WebSocket opened on a certificate nobody accepted for it";
    if (ws.is_error()) {
        EXPECT_EQ(ws.error().kind(), HttpError::Kind::Tls) << ws.error().to_string();
    }
    auto elsewhere = fetch(client(ClientBuilder(), Anchors::System), false);
    EXPECT_TRUE(elsewhere.is_error()) << "another transport took over the answer";
    if (elsewhere.is_error()) {
        EXPECT_EQ(elsewhere.error().kind(), HttpError::Kind::Tls) << elsewhere.error().to_string();
    }

    // The connection that was decided on goes on serving until it closes.
    auto last_on_it = fetch(judged, true);
    ASSERT_TRUE(last_on_it.is_ok()) << last_on_it.error().to_string();
    EXPECT_EQ(count(), 1u);
    auto on_a_new_one = fetch(judged, false);
    ASSERT_TRUE(on_a_new_one.is_ok()) << on_a_new_one.error().to_string();
    EXPECT_EQ(count(), 2u) << "a new connection asks again";
}

TEST_F(Tls, AQuestionWaitingForItsAnswerHoldsUpNoOtherExchange)
{
    Server plain = Server::start().value();
    std::mutex m;
    std::condition_variable cv;
    std::optional<TrustReply> held;
    Client asking = client(ClientBuilder().on_server_trust([&](ServerTrust, TrustReply reply) {
        std::lock_guard lock(m);
        held.emplace(std::move(reply));
        cv.notify_all();
    }));
    std::optional<zub_base::Result<Response, HttpError>> judged;
    auto cancel_judged = asking.fetch_cancellable(Request::get(server.url("/")), [&](zub_base::Result<Response, HttpError> r) {
        std::lock_guard lock(m);
        judged = std::move(r);
        cv.notify_all();
    });
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return held.has_value(); }));

    // The same transport serves another exchange while the question is open.
    std::optional<zub_base::Result<Response, HttpError>> other;
    auto cancel_other = asking.fetch_cancellable(Request::get(plain.url("/")), [&](zub_base::Result<Response, HttpError> r) {
        std::lock_guard inner(m);
        other = std::move(r);
        cv.notify_all();
    });
    bool served = cv.wait_for(lock, std::chrono::seconds(20), [&] { return other.has_value(); });
    std::optional<TrustReply> reply = std::move(held);
    lock.unlock();
    std::move(*reply).accept();
    lock.lock();
    ASSERT_TRUE(served) << "the other exchange waited for the answer";
    ASSERT_TRUE(other->is_ok()) << other->error().to_string();
    EXPECT_EQ(other->value().text(), "zub-http-ok");

    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return judged.has_value(); }));
    ASSERT_TRUE(judged->is_ok()) << judged->error().to_string();
    EXPECT_EQ(judged->value().status, 200);
}

TEST_F(Tls, ATransportDroppedWhileItsQuestionWaitsShutsDownCleanly)
{
    std::mutex m;
    std::condition_variable cv;
    std::optional<TrustReply> held;
    bool called = false;
    {
        Client asking = client(ClientBuilder().on_server_trust([&](ServerTrust, TrustReply reply) {
            std::lock_guard lock(m);
            held.emplace(std::move(reply));
            cv.notify_all();
        }));
        auto cancel = asking.fetch_cancellable(Request::get(server.url("/")), [&](zub_base::Result<Response, HttpError>) {
            std::lock_guard lock(m);
            called = true;
        });
        {
            std::unique_lock lock(m);
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return held.has_value(); }));
        }
        // The last holders of the transport go while the handshake waits.
        cancel();
    }
    std::lock_guard lock(m);
    std::move(*held).accept(); // too late: ignored
    EXPECT_FALSE(called) << "a cancelled fetch calls nobody";
}
