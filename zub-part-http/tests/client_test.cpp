#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <zub_part_http/client.hpp>

#include <zub_url/url.hpp>

#include "fake_transport.hpp"

using namespace zub_part_http;
using namespace zub_part_http::testing;

namespace {

std::string text_of(const Response& r) { return r.text(); }

std::string header_value(const Prepared& p, std::string_view name)
{
    auto v = find_header(p.headers, name);
    return v ? *v : "<none>";
}

} // namespace

TEST(Preparation, UrlHeadersAndCookies)
{
    auto jar = std::make_shared<CookieJar>();
    auto transport = std::make_shared<FakeTransport>(simulation_caps(), [](const Prepared&, EventSink& sink) { respond(sink, 200, {}); });
    Client client = ClientBuilder().transport(transport).user_agent("A").header("Accept", "x").cookies(CookiePolicy::with_jar(jar)).build();
    auto& inner = *client.inner();

    auto prepared = inner.prepare(Request::get("  https://EXAMPLE.org/a b  ").header("user-agent", "B").header("X-Y", "1").header("X-Y", "2"), false);
    ASSERT_TRUE(prepared.is_ok());
    EXPECT_EQ(prepared.value().url, "https://example.org/a%20b");
    EXPECT_EQ(prepared.value().headers, (Headers { { "Accept", "x" }, { "user-agent", "B" }, { "X-Y", "1" }, { "X-Y", "2" } }));

    for (const char* bad : { "ftp://example.org/", "not a url", "https://" }) {
        auto refused = inner.prepare(Request::get(bad), false);
        ASSERT_TRUE(refused.is_error());
        EXPECT_EQ(refused.error().to_string(), std::string("bad url: ") + bad);
    }
    EXPECT_TRUE(inner.prepare(Request::get("https://example.org/"), true).is_error()) << "a WebSocket needs ws or wss";
    EXPECT_TRUE(inner.prepare(Request::get("ws://example.org/"), false).is_error());

    jar->store_all(zub_url::Url::parse("https://example.org/").value(), { "k=v" }, now_time());
    EXPECT_EQ(header_value(inner.prepare(Request::get("https://example.org/"), false).value(), "Cookie"), "k=v");
    auto own = inner.prepare(Request::get("https://example.org/").header("cookie", "mine"), false).value();
    EXPECT_EQ(std::count_if(own.headers.begin(), own.headers.end(), [](const Header& h) { return header_name_eq(h.first, "cookie"); }), 1);

    auto timed = inner.prepare(Request::get("https://example.org/"), false).value();
    EXPECT_EQ(timed.timeout, std::chrono::milliseconds(30'000));
    Request quick = Request::get("https://example.org/");
    quick.timeout = std::chrono::milliseconds(5'000);
    EXPECT_EQ(inner.prepare(quick, false).value().timeout, std::chrono::milliseconds(5'000));
}

TEST(Preparation, HeaderInjectionIsRefusedBeforeAnythingIsSent)
{
    auto transport = std::make_shared<FakeTransport>(simulation_caps());
    ForgetSinks forget { transport };
    Client client = ClientBuilder().transport(transport).build();
    for (auto [name, value] : { std::pair { "X-Evil", "a\r\nInjected: 1" }, std::pair { "X\nY", "v" } }) {
        auto result = client.fetch_future(Request::get("https://h/").header(name, value)).wait();
        ASSERT_TRUE(result.is_error());
        EXPECT_NE(result.error().to_string().find("line break"), std::string::npos);
    }
    EXPECT_TRUE(transport->started.empty());
}

namespace {

std::string read_all(Reader& reader)
{
    std::string out;
    std::uint8_t buffer[7];
    for (;;) {
        auto n = reader.read(buffer, sizeof buffer);
        if (n.is_error() || n.value() == 0)
            break;
        out.append(reinterpret_cast<char*>(buffer), n.value());
    }
    return out;
}

} // namespace

TEST(Preparation, MultipartEncoding)
{
    auto transport = std::make_shared<FakeTransport>(simulation_caps());
    ForgetSinks forget { transport };
    Client client = ClientBuilder().transport(transport).build();
    Form form;
    std::string b = form.boundary();
    form.bytes("a\\b", { 'x' }).bytes("f", { 'y', 'z' }, "n\\ame.txt", "text/plain");
    auto prepared = client.inner()->prepare(Request::get("https://h/").with_method(Method::Post).form(form), false);
    ASSERT_TRUE(prepared.is_ok());
    auto& stream = std::get<PreparedBody::Stream>(prepared.value().body.value);
    std::string expected = "--" + b + "\r\nContent-Disposition: form-data; name=\"a\\\\b\"\r\n\r\nx\r\n" + "--" + b
        + "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"n\\\\ame.txt\"\r\nContent-Type: text/plain\r\n\r\nyz\r\n"
        + "--" + b + "--\r\n";
    auto reader = stream.reader->take();
    ASSERT_TRUE(reader);
    EXPECT_EQ(read_all(*reader), expected);
    EXPECT_EQ(stream.length, expected.size());
    EXPECT_FALSE(stream.reader->take()) << "a stream is taken once";
    EXPECT_EQ(header_value(prepared.value(), "Content-Type"), form.content_type());

    Form empty;
    auto closing = client.inner()->prepare(Request::get("https://h/").form(empty), false).value();
    EXPECT_EQ(read_all(*std::get<PreparedBody::Stream>(closing.body.value).reader->take()), "--" + empty.boundary() + "--\r\n");

    auto own_type = client.inner()->prepare(Request::get("https://h/").header("content-type", "mine").form(Form()), false).value();
    EXPECT_EQ(header_value(own_type, "Content-Type"), "mine");

    for (const char* name : { "a\"b", "a\r\nX: y", "a\nb" }) {
        Form bad;
        bad.text(name, "v");
        auto refused = client.inner()->prepare(Request::get("https://h/").form(bad), false);
        EXPECT_TRUE(refused.is_error()) << name;
    }
    Form missing;
    missing.file("f", "/no/such/file");
    auto failed = client.inner()->prepare(Request::get("https://h/").form(missing), false);
    ASSERT_TRUE(failed.is_error());
    EXPECT_EQ(failed.error().kind(), HttpError::Kind::Message);
}

TEST(Exchange, RedirectsFollowRewriteAndStopAtTheLimit)
{
    int hops = 0;
    auto transport = std::make_shared<FakeTransport>(simulation_caps(), [&](const Prepared& p, EventSink& sink) {
        if (p.url.find("/end") != std::string::npos) {
            respond(sink, 200, {}, "done " + p.method, p.url);
            return;
        }
        ++hops;
        respond(sink, 302, { { "Location", "/hop" + std::to_string(hops) } }, "", p.url);
    });
    Client client = ClientBuilder().transport(transport).build();
    auto result = client.fetch_future(Request::get("https://h/start")).wait();
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().to_string(), "too many redirects");
    EXPECT_EQ(transport->started.size(), 11u) << "10 redirects followed, the 11th fails";

    Client none = ClientBuilder().transport(transport).redirects(Redirects::follow(0)).build();
    EXPECT_EQ(none.fetch_future(Request::get("https://h/x")).wait().error().to_string(), "too many redirects");

    Client never = ClientBuilder().transport(transport).redirects(Redirects::never()).build();
    auto delivered = never.fetch_future(Request::get("https://h/x")).wait();
    ASSERT_TRUE(delivered.is_ok());
    EXPECT_EQ(delivered.value().status, 302);
}

TEST(Exchange, RedirectRequestRules)
{
    struct Case {
        std::uint16_t status;
        Method method;
        const char* location;
        const char* method_after;
        bool body_kept;
        bool auth_kept;
    };
    const Case cases[] = {
        { 302, Method::Post, "/end", "GET", false, true },
        { 307, Method::Post, "/end", "POST", true, true },
        { 303, Method::Head, "/end", "HEAD", true, true },
        { 303, Method::Put, "/end", "GET", false, true },
        { 301, Method::Put, "/end", "PUT", true, true },
        { 302, Method::Get, "https://other.example/end", "GET", true, false },
        { 302, Method::Get, "http://h/end", "GET", true, false },
    };
    for (const auto& c : cases) {
        bool first = true;
        auto transport = std::make_shared<FakeTransport>(simulation_caps(), [&](const Prepared& p, EventSink& sink) {
            if (first) {
                first = false;
                respond(sink, c.status, { { "Location", c.location } }, "", p.url);
            } else {
                respond(sink, 200, {}, "ok", p.url);
            }
        });
        Client client = ClientBuilder().transport(transport).build();
        Request r = Request::get("https://h/start").with_method(c.method);
        r.header("Content-Type", "text/plain").header("Authorization", "Bearer t").header("cookie", "c=1").bytes({ 'b' });
        auto result = client.fetch_future(r).wait();
        ASSERT_TRUE(result.is_ok()) << c.status;
        ASSERT_EQ(transport->started.size(), 2u);
        const Prepared& second = transport->started[1].prepared;
        EXPECT_EQ(second.method, c.method_after) << c.status << " " << c.location;
        EXPECT_EQ(std::holds_alternative<std::shared_ptr<const Bytes>>(second.body.value), c.body_kept) << c.status;
        EXPECT_EQ(header_value(second, "Content-Type") != "<none>", c.body_kept) << c.status;
        EXPECT_EQ(header_value(second, "Authorization") != "<none>", c.auth_kept) << c.location;
        EXPECT_EQ(header_value(second, "Cookie") != "<none>", c.auth_kept) << c.location;
    }
}

TEST(Exchange, UnusableLocationsAreDeliveredAsTheResponse)
{
    for (Headers headers : { Headers { { "Location", "ftp://h/file" } }, Headers {} }) {
        auto transport = std::make_shared<FakeTransport>(simulation_caps(), [&](const Prepared& p, EventSink& sink) { respond(sink, 301, headers, "moved", p.url); });
        auto result = ClientBuilder().transport(transport).build().fetch_future(Request::get("https://h/")).wait();
        ASSERT_TRUE(result.is_ok());
        EXPECT_EQ(result.value().status, 301);
        EXPECT_EQ(text_of(result.value()), "moved");
    }
}

TEST(Exchange, RedirectHookStopsFollowsOrCancels)
{
    for (int choice : { 0, 1, 2, 3 }) {
        auto transport = std::make_shared<FakeTransport>(simulation_caps(), [](const Prepared& p, EventSink& sink) {
            if (p.url.ends_with("/end"))
                respond(sink, 200, {}, "end", p.url);
            else
                respond(sink, 302, { { "Location", "/end" } }, "redirect body", p.url);
        });
        std::vector<Hop> hops;
        Client client = ClientBuilder()
                            .transport(transport)
                            .on_redirect([&, choice](Hop hop, RedirectReply reply) {
                                hops.push_back(hop);
                                if (choice == 0)
                                    std::move(reply).follow();
                                else if (choice == 1)
                                    std::move(reply).stop();
                                else if (choice == 2)
                                    std::move(reply).cancel();
                                // 3: dropped unanswered, which follows
                            })
                            .build();
        auto result = client.fetch_future(Request::get("https://h/start")).wait();
        ASSERT_EQ(hops.size(), 1u);
        EXPECT_EQ(hops[0].from, "https://h/start");
        EXPECT_EQ(hops[0].to, "https://h/end");
        EXPECT_EQ(hops[0].status, 302);
        if (choice == 2) {
            EXPECT_EQ(result.error().to_string(), "request cancelled");
        } else if (choice == 1) {
            EXPECT_EQ(result.value().status, 302);
            EXPECT_EQ(text_of(result.value()), "redirect body");
        } else {
            EXPECT_EQ(text_of(result.value()), "end");
        }
    }
}

TEST(Exchange, RefusalsEndingsAndCancellation)
{
    Capabilities no_redirects = simulation_caps();
    no_redirects.manual_redirects = false;
    auto plain = std::make_shared<FakeTransport>(no_redirects);
    ForgetSinks forget_plain { plain };
    auto refused = ClientBuilder().transport(plain).on_redirect([](Hop, RedirectReply) {}).build().fetch_future(Request::get("https://h/")).wait();
    EXPECT_EQ(refused.error().to_string(), "not supported on this platform");
    Trust pins;
    pins.pin("h", "sha256/" + std::string(43, 'A') + "=");
    EXPECT_EQ(ClientBuilder().transport(plain).trust(pins).build().fetch_future(Request::get("https://h/")).wait().error().kind(),
              HttpError::Kind::Unsupported);
    EXPECT_TRUE(plain->started.empty());
    {
        auto started = ClientBuilder().transport(plain).redirects(Redirects::never()).on_redirect([](Hop, RedirectReply) {}).build()
                           .fetch_future(Request::get("https://h/"));
        EXPECT_EQ(plain->started.size(), 1u) << "a hook is no refusal when redirects are never followed";
    }

    auto empty = std::make_shared<FakeTransport>(simulation_caps(), [](const Prepared&, EventSink& sink) { sink(event::Complete {}); });
    EXPECT_EQ(ClientBuilder().transport(empty).build().fetch_future(Request::get("https://h/")).wait().error().to_string(),
              "the exchange ended without a response");

    auto failing = std::make_shared<FakeTransport>(simulation_caps(), [](const Prepared&, EventSink& sink) { sink(event::Failed { HttpError::connection() }); });
    EXPECT_EQ(ClientBuilder().transport(failing).build().fetch_future(Request::get("https://h/")).wait().error().to_string(), "connection failed");

    auto silent = std::make_shared<FakeTransport>(simulation_caps());
    ForgetSinks forget_silent { silent };
    Client client = ClientBuilder().transport(silent).build();
    bool called = false;
    auto cancel = client.fetch_cancellable(Request::get("https://h/"), [&](ResponseResult) { called = true; });
    cancel();
    cancel();
    ASSERT_EQ(silent->started.size(), 1u);
    EXPECT_TRUE(silent->started[0].transfer->cancelled);
    respond(silent->started[0].sink, 200, {}, "late");
    EXPECT_FALSE(called) << "a cancelled exchange calls nothing";

    {
        auto pending = client.send_future(Request::get("https://h/dropped"));
    }
    EXPECT_TRUE(silent->started.back().transfer->cancelled) << "dropping the future cancels";
}

TEST(Exchange, StaleGenerationsChangeNothing)
{
    auto transport = std::make_shared<FakeTransport>(simulation_caps());
    ForgetSinks forget { transport };
    Client client = ClientBuilder().transport(transport).build();
    auto future = client.fetch_future(Request::get("https://h/a"));
    ASSERT_EQ(transport->started.size(), 1u);
    transport->started[0].sink(event::Head { {}, { { "Location", "/b" } }, "https://h/a", 302 });
    ASSERT_EQ(transport->started.size(), 2u);
    EXPECT_TRUE(transport->started[0].transfer->cancelled);
    respond(transport->started[0].sink, 200, {}, "stale");
    respond(transport->started[1].sink, 200, {}, "fresh", "https://h/b");
    auto result = future.wait();
    ASSERT_TRUE(result.is_ok());
    EXPECT_EQ(text_of(result.value()), "fresh");
    EXPECT_EQ(result.value().url, "https://h/b");
}

TEST(Authentication, ChallengesAnsweredRememberedAndBounded)
{
    int unauthorized = 0;
    std::vector<std::string> authorizations;
    auto transport = std::make_shared<FakeTransport>(simulation_caps(), [&](const Prepared& p, EventSink& sink) {
        auto auth = find_header(p.headers, "Authorization");
        authorizations.push_back(auth.value_or("<none>"));
        if (auth && auth->rfind("Digest ", 0) == 0 && auth->find("username=\"good\"") != std::string::npos) {
            respond(sink, 200, {}, "secret", p.url);
            return;
        }
        ++unauthorized;
        respond(sink, 401, { { "WWW-Authenticate", "Basic realm=\"r\", Digest realm=\"r\", nonce=\"n\", qop=\"auth\"" } }, "denied", p.url);
    });
    std::atomic<int> asked { 0 };
    std::string user = "bad";
    Client client = ClientBuilder()
                        .transport(transport)
                        .on_challenge([&](Challenge c, ChallengeReply reply) {
                            ++asked;
                            EXPECT_EQ(c.realm, "r");
                            EXPECT_EQ(c.scheme.kind, Scheme::Kind::Digest);
                            std::move(reply).credentials(user, "pw");
                        })
                        .build();
    auto denied = client.fetch_future(Request::get("https://h/private").header("authorization", "old")).wait();
    ASSERT_TRUE(denied.is_ok());
    EXPECT_EQ(denied.value().status, 401) << "after three answers the fourth 401 is the response";
    EXPECT_EQ(asked.load(), 3);
    EXPECT_EQ(unauthorized, 4);

    user = "good";
    auto granted = client.fetch_future(Request::get("https://h/private")).wait();
    EXPECT_EQ(text_of(granted.value()), "secret");
    EXPECT_EQ(asked.load(), 4);
    auto again = client.fetch_future(Request::get("https://h/other")).wait();
    EXPECT_EQ(text_of(again.value()), "secret");
    EXPECT_EQ(asked.load(), 4) << "remembered for the origin and realm";
    EXPECT_EQ(authorizations.at(0), "old");
    for (std::size_t i = 1; i < authorizations.size(); ++i)
        EXPECT_EQ(authorizations[i].find("old"), std::string::npos) << "the caller's Authorization header was replaced";
}

TEST(Authentication, TransportQuestionsAndCancel)
{
    Capabilities caps = simulation_caps();
    caps.auth_questions = true;
    caps.server_trust = true;
    auto transport = std::make_shared<FakeTransport>(caps);
    ForgetSinks forget { transport };
    int hook_calls = 0;
    Client client = ClientBuilder().transport(transport).on_challenge([&](Challenge, ChallengeReply) { ++hook_calls; }).build();
    auto future = client.fetch_future(Request::get("https://h/"));
    EventSink& sink = transport->started.at(0).sink;
    sink(event::Asks { ChallengeQuestion { "h", "r", Scheme::recognise("basic"), 3, 443, false }, 7 });
    respond(sink, 401, { { "WWW-Authenticate", "Basic realm=\"r\"" } }, "no", "https://h/");
    auto result = future.wait();
    EXPECT_EQ(result.value().status, 401);
    EXPECT_EQ(hook_calls, 0) << "three earlier failures: default handling, and Basic is left to the transport";
    ASSERT_EQ(transport->started[0].transfer->answers.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<answer::Default>(transport->started[0].transfer->answers[0].second));

    auto challenging = std::make_shared<FakeTransport>(simulation_caps(), [](const Prepared& p, EventSink& sink) {
        respond(sink, 401, { { "WWW-Authenticate", "Bearer realm=\"api\"" } }, "", p.url);
    });
    Client cancelling = ClientBuilder().transport(challenging).on_challenge([](Challenge, ChallengeReply r) { std::move(r).cancel(); }).build();
    EXPECT_EQ(cancelling.fetch_future(Request::get("https://h/")).wait().error().to_string(), "request cancelled");
}

TEST(Body, StreamingWindowPauseAndErrors)
{
    auto transport = std::make_shared<FakeTransport>(simulation_caps());
    ForgetSinks forget { transport };
    Client client = ClientBuilder().transport(transport).build();
    auto sending = client.send_future(Request::get("https://h/"));
    auto& started = transport->started.at(0);
    started.sink(event::Head { 10, {}, "https://h/", 200 });
    auto streaming = sending.wait();
    ASSERT_TRUE(streaming.is_ok());
    EXPECT_EQ(started.transfer->demanded, 4u) << "a fresh body asks for four chunks";
    Body body = std::move(streaming).value().into_body();
    for (int i = 0; i < 4; ++i)
        started.sink(event::Data { { std::uint8_t('0' + i) } });
    EXPECT_EQ(started.transfer->demanded, 4u) << "arrivals do not ask for more";
    EXPECT_EQ(std::get<Bytes>(body.next_blocking()), Bytes { '0' });
    EXPECT_EQ(started.transfer->demanded, 4u) << "three queued: no new demand";
    body.next_blocking();
    EXPECT_EQ(started.transfer->demanded, 6u) << "two left with no credit: two more";
    body.pause();
    body.next_blocking();
    body.next_blocking();
    EXPECT_EQ(started.transfer->demanded, 6u) << "paused";
    body.resume();
    EXPECT_EQ(started.transfer->demanded, 8u) << "two were still credited";
    started.sink(event::Data { { 'x' } });
    started.sink(event::Failed { HttpError::connection() });
    EXPECT_EQ(std::get<Bytes>(body.next_blocking()), Bytes { 'x' });
    EXPECT_EQ(std::get<HttpError>(body.next_blocking()), HttpError::connection());
    EXPECT_TRUE(std::holds_alternative<BodyEnd>(body.next_blocking()));
    EXPECT_TRUE(std::holds_alternative<BodyEnd>(body.next_blocking()));
    EXPECT_EQ(body.received(), 5u);
}

TEST(Body, CancelWakesAWaitingReaderWithTheEnd)
{
    auto transport = std::make_shared<FakeTransport>(simulation_caps());
    ForgetSinks forget { transport };
    Client client = ClientBuilder().transport(transport).build();
    auto sending = client.send_future(Request::get("https://h/"));
    transport->started.at(0).sink(event::Head { {}, {}, "https://h/", 200 });
    Body body = std::move(sending.wait()).value().into_body();
    InFlight handle = body.in_flight();
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        handle.cancel();
    });
    EXPECT_TRUE(std::holds_alternative<BodyEnd>(body.next_blocking()));
    canceller.join();
    EXPECT_TRUE(transport->started[0].transfer->cancelled);
}

TEST(ClientConfiguration, DebugFormsAndCookieFallback)
{
    auto with_cookies = std::make_shared<FakeTransport>(Capabilities::all());
    EXPECT_EQ(ClientBuilder().transport(with_cookies).build().debug_text(),
              "Client { capabilities: " + Capabilities::all().debug_text() + ", redirects: Follow(10), cookies: Platform, .. }");
    EXPECT_NE(ClientBuilder().transport(std::make_shared<FakeTransport>(simulation_caps())).build().debug_text().find("cookies: Jar("),
              std::string::npos);
    Identity identity { std::make_shared<const Bytes>(Bytes(1234)), "hunter2" };
    EXPECT_EQ(identity.debug_text(), "Identity { pkcs12_bytes: 1234, .. }");

    ClientBuilder twice;
    twice.user_agent("a").user_agent("b");
    auto transport = std::make_shared<FakeTransport>(simulation_caps());
    ForgetSinks forget { transport };
    auto inner = twice.transport(transport).build().inner();
    EXPECT_EQ(inner->headers, (Headers { { "User-Agent", "a" }, { "User-Agent", "b" } }));

    Client off = ClientBuilder().transport(with_cookies).cookies(CookiePolicy::off()).build();
    off.clear_cookies();
    EXPECT_EQ(with_cookies->clears, 0);
}
