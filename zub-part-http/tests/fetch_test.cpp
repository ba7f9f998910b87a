#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <zub_base/files.hpp>
#include <zub_part_http/fetch.hpp>
#include <zub_part_http/session.hpp>
#include <zub_part_http/simulation.hpp>

#include "fake_transport.hpp"

using namespace zub_part_http;
using namespace zub_part_http::testing;

namespace {

using Outcome = zub_base::Result<Response, HttpError>;


bool url_is(std::string_view url, std::string_view wanted) { return url == wanted; }

// Every test of the process-wide entry points runs on its own simulation.
struct Stateless : ::testing::Test {
    Simulation sim;
    std::filesystem::path dir;

    void SetUp() override
    {
        Session::global().set_simulation(sim);
        sim.set_strict(true);
        auto base = zub_base::private_temp_dir();
        ASSERT_TRUE(base.is_ok());
        dir = base.value() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        Session::global().set_simulation(std::nullopt);
        Session::global().set_provider(std::nullopt);
        std::filesystem::remove_all(dir);
    }

    void serve(std::string url, std::uint16_t status, std::string body, Headers headers = {})
    {
        sim.handle([url](std::string_view, std::string_view u) { return url_is(u, url); },
                   [status, body, headers](const Prepared&) -> zub_base::Result<Reply, HttpError> {
                       Reply r = Reply::of(status, body);
                       r.headers = headers;
                       return r;
                   });
    }

    // Exchanges the simulation leaves go to `transport`.
    void provide(std::shared_ptr<Transport> transport)
    {
        Session::global().set_simulation(std::nullopt);
        Session::global().set_provider(TransportProvider([transport](const TransportConfig&) { return transport; }));
    }

    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct RecordingSink final : StreamSink {
    bool accept = true;
    std::uint16_t status = 0;
    std::vector<std::string> chunks;
    std::optional<HttpError> fail;
    bool head(std::uint16_t s, const Headers&) override
    {
        status = s;
        return accept;
    }
    zub_base::Result<void, HttpError> chunk(const Bytes& bytes) override
    {
        if (fail)
            return zub_base::Err { *fail };
        chunks.emplace_back(bytes.begin(), bytes.end());
        return {};
    }
};

// A transport that answers every exchange at once with this head and these chunks.
std::shared_ptr<FakeTransport> replaying(std::optional<std::uint64_t> declared, std::uint16_t status, std::vector<std::string> chunks)
{
    return std::make_shared<FakeTransport>(simulation_caps(), [=](const Prepared&, EventSink& sink) {
        sink(event::Head { declared, {}, "https://h/", status });
        for (const auto& chunk : chunks)
            sink(event::Data { Bytes(chunk.begin(), chunk.end()) });
        sink(event::Complete {});
    });
}

} // namespace

TEST(LimitedFetch, DeclaredAndReceivedLengthsAgainstTheLimit)
{
    struct Case {
        const char* why;
        Method method;
        std::uint16_t status;
        std::optional<std::uint64_t> declared;
        std::vector<std::string> chunks;
        bool too_large;
    };
    const Case cases[] = {
        { "exactly the limit", Method::Get, 200, 10, { "0123456789" }, false },
        { "declared one byte more", Method::Get, 200, 11, {}, true },
        { "undeclared, received more", Method::Get, 200, std::nullopt, { "012345", "6789X" }, true },
        { "undeclared, exactly the limit", Method::Get, 200, std::nullopt, { "01234", "56789" }, false },
        { "a HEAD answer declares without sending", Method::Head, 200, 1000, {}, false },
        { "204 carries no body", Method::Get, 204, 1000, {}, false },
        { "304 carries no body", Method::Get, 304, 1000, {}, false },
        { "an error status is a response", Method::Get, 404, 9, { "not found" }, false },
    };
    for (const Case& c : cases) {
        Client client = ClientBuilder().transport(replaying(c.declared, c.status, c.chunks)).build();
        auto result = client.fetch_limited_future(Request::get("https://h/").with_method(c.method), 10).wait();
        if (c.too_large) {
            ASSERT_TRUE(result.is_error()) << c.why;
            EXPECT_EQ(result.error(), HttpError::too_large(10)) << c.why;
            EXPECT_EQ(result.error().to_string(), "response exceeds 10 bytes") << c.why;
        } else {
            ASSERT_TRUE(result.is_ok()) << c.why << ": " << result.error().to_string();
            EXPECT_EQ(result.value().status, c.status) << c.why;
            std::string joined;
            for (const auto& chunk : c.chunks)
                joined += chunk;
            EXPECT_EQ(result.value().text(), joined) << c.why;
        }
    }
}

TEST(AnnouncedLength, ABodyEndingShortOrLongIsNeverAResponse)
{
    struct Case {
        const char* why;
        Method method;
        std::uint16_t status;
        std::vector<std::string> chunks;
        const char* error; // none: a response
    };
    const Case cases[] = {
        { "all ten bytes", Method::Get, 200, { "01234", "56789" }, nullptr },
        { "the transport ends after four", Method::Get, 200, { "0123" }, "the response body is incomplete: 4 of 10 bytes arrived" },
        { "nothing came", Method::Get, 404, {}, "the response body is incomplete: 0 of 10 bytes arrived" },
        { "more than announced", Method::Get, 200, { "0123456789", "X" },
          "the response body is incomplete: 11 of 10 bytes announced arrived, more than its length" },
        { "a HEAD answer announces without sending", Method::Head, 200, {}, nullptr },
        { "304 carries no body", Method::Get, 304, {}, nullptr },
    };
    for (const Case& c : cases) {
        Client client = ClientBuilder().transport(replaying(10, c.status, c.chunks)).build();
        auto whole = client.fetch_future(Request::get("https://h/").with_method(c.method)).wait();
        auto head = client.send_future(Request::get("https://h/").with_method(c.method)).wait();
        ASSERT_TRUE(head.is_ok()) << c.why;
        Body body = std::move(head).value().into_body();
        BodyItem last = body.next_blocking();
        while (std::holds_alternative<Bytes>(last))
            last = body.next_blocking();
        if (c.error) {
            ASSERT_TRUE(whole.is_error()) << c.why;
            EXPECT_EQ(whole.error(), HttpError::incomplete_body(std::string(c.error).substr(33))) << c.why;
            EXPECT_EQ(whole.error().to_string(), c.error) << c.why;
            ASSERT_TRUE(std::holds_alternative<HttpError>(last)) << c.why << ": a reader gets the error as the end";
            EXPECT_EQ(std::get<HttpError>(last).to_string(), c.error) << c.why;
        } else {
            ASSERT_TRUE(whole.is_ok()) << c.why << ": " << whole.error().to_string();
            EXPECT_TRUE(std::holds_alternative<BodyEnd>(last)) << c.why;
        }
    }
}

TEST(LimitedFetch, StopsTheTransferAsSoonAsTheLimitIsPassed)
{
    auto transport = std::make_shared<FakeTransport>(simulation_caps());
    ForgetSinks forget { transport };
    Client client = ClientBuilder().transport(transport).build();
    auto future = client.fetch_limited_future(Request::get("https://h/"), 8);
    ASSERT_EQ(transport->started.size(), 1u);
    EventSink sink = transport->started[0].sink;
    sink(event::Head { std::nullopt, {}, "https://h/", 200 });
    sink(event::Data { Bytes(5, 'a') });
    EXPECT_FALSE(transport->started[0].transfer->cancelled);
    sink(event::Data { Bytes(5, 'b') });
    EXPECT_TRUE(transport->started[0].transfer->cancelled) << "no need to wait for the end of the body";
    auto result = future.wait();
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error(), HttpError::too_large(8));
}

TEST_F(Stateless, WholeResponsesOfAnyStatusWithinTheLimit)
{
    serve("https://s.example/missing", 404, "nothing here");
    auto missing = fetch(Request::get("https://s.example/missing"));
    ASSERT_TRUE(missing.is_ok());
    EXPECT_EQ(missing.value().status, 404);
    EXPECT_EQ(missing.value().text(), "nothing here");

    serve("https://s.example/huge", 200, std::string(WHOLE_BODY_LIMIT + 1, 'x'));
    EXPECT_EQ(fetch(Request::get("https://s.example/huge")).error(), HttpError::too_large(WHOLE_BODY_LIMIT));
    EXPECT_EQ(fetch_future(Request::get("https://s.example/huge")).wait().error(), HttpError::too_large(WHOLE_BODY_LIMIT));
}

TEST_F(Stateless, KeepsNoCookies)
{
    serve("https://s.example/set", 200, "set", { { "Set-Cookie", "k=v; Path=/" } });
    std::optional<std::string> cookie_sent = "<not asked>";
    sim.handle([](std::string_view, std::string_view u) { return url_is(u, "https://s.example/check"); },
               [&cookie_sent](const Prepared& p) -> zub_base::Result<Reply, HttpError> {
                   cookie_sent = find_header(p.headers, "cookie");
                   return Reply::of(200, "checked");
               });
    ASSERT_TRUE(fetch(Request::get("https://s.example/set")).is_ok());
    ASSERT_TRUE(fetch(Request::get("https://s.example/check")).is_ok());
    EXPECT_EQ(cookie_sent, std::nullopt);
    EXPECT_TRUE(stateless().cookies().empty());
}

TEST_F(Stateless, StreamedFetchHandsOnEveryChunkAndCanBeRefused)
{
    sim.handle([](std::string_view, std::string_view u) { return url_is(u, "https://s.example/chunks"); },
               [](const Prepared&) -> zub_base::Result<Reply, HttpError> {
                   Reply r = Reply::of(200, "");
                   r.chunks = { Bytes { 'a', 'b' }, Bytes { 'c' } };
                   return r;
               });
    RecordingSink sink;
    auto download = fetch_streamed(Request::get("https://s.example/chunks"), sink);
    ASSERT_TRUE(download.is_ok());
    EXPECT_EQ(download.value().status, 200);
    EXPECT_EQ(download.value().bytes, 3u);
    EXPECT_EQ(sink.chunks, (std::vector<std::string> { "ab", "c" }));

    RecordingSink failing;
    failing.fail = HttpError::message("disk full");
    EXPECT_EQ(fetch_streamed(Request::get("https://s.example/chunks"), failing).error(), HttpError::message("disk full"));
}

TEST_F(Stateless, StreamedFetchStopsAtItsLimit)
{
    sim.handle([](std::string_view, std::string_view u) { return url_is(u, "https://s.example/chunks"); },
               [](const Prepared&) -> zub_base::Result<Reply, HttpError> {
                   Reply r = Reply::of(200, "");
                   r.chunks = { Bytes { 'a', 'b' }, Bytes { 'c' } };
                   return r;
               });
    sim.handle([](std::string_view, std::string_view u) { return url_is(u, "https://s.example/huge"); },
               [](const Prepared&) -> zub_base::Result<Reply, HttpError> {
                   return Reply::of(200, std::string(WHOLE_BODY_LIMIT + 1, 'x'));
               });
    RecordingSink small;
    auto cut = fetch_streamed(Request::get("https://s.example/chunks"), small, 2);
    ASSERT_TRUE(cut.is_error());
    EXPECT_EQ(cut.error(), HttpError::too_large(2));
    std::size_t handed = 0;
    for (const auto& chunk : small.chunks)
        handed += chunk.size();
    EXPECT_LE(handed, 2u) << "nothing past the limit reaches the sink";

    RecordingSink exact;
    EXPECT_TRUE(fetch_streamed(Request::get("https://s.example/chunks"), exact, 3).is_ok());

    RecordingSink unset;
    auto refused = fetch_streamed(Request::get("https://s.example/huge"), unset);
    ASSERT_TRUE(refused.is_error());
    EXPECT_EQ(refused.error(), HttpError::too_large(WHOLE_BODY_LIMIT)) << "a caller that sets nothing has a limit too";
}

TEST_F(Stateless, RefusingTheHeadCancelsTheExchange)
{
    auto transport = std::make_shared<FakeTransport>(simulation_caps(), [](const Prepared&, EventSink& sink) {
        sink(event::Head { 100, {}, "https://h/", 200 });
    });
    provide(transport);
    RecordingSink refusing;
    refusing.accept = false;
    auto result = fetch_streamed(Request::get("https://h/"), refusing);
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error(), HttpError::message("aborted"));
    EXPECT_EQ(refusing.status, 200);
    ASSERT_EQ(transport->started.size(), 1u);
    EXPECT_TRUE(transport->started[0].transfer->cancelled);
}

TEST_F(Stateless, FileFetchReplacesTheTargetOnlyOnSuccess)
{
    serve("https://s.example/missing", 404, "the 404 body");
    auto target = dir / "out.bin";
    auto done = fetch_to_file(Request::get("https://s.example/missing"), target);
    ASSERT_TRUE(done.is_ok()) << done.error().to_string();
    EXPECT_EQ(done.value().status, 404);
    EXPECT_EQ(done.value().bytes, 12u);
    EXPECT_EQ(contents(target), "the 404 body");
    EXPECT_EQ(files(), (std::vector<std::string> { "out.bin" }));

    sim.handle([](std::string_view, std::string_view u) { return url_is(u, "https://s.example/broken"); },
               [](const Prepared&) -> zub_base::Result<Reply, HttpError> {
                   Reply r = Reply::of(200, "");
                   r.chunks = { Bytes { 'a' }, Bytes { 'b' } };
                   r.fail_after = 1;
                   return r;
               });
    sim.handle([](std::string_view, std::string_view u) { return url_is(u, "https://s.example/refused"); },
               [](const Prepared&) -> zub_base::Result<Reply, HttpError> { return zub_base::Err { HttpError::connection() }; });
    const std::pair<const char*, HttpError::Kind> failures[] = {
        { "https://s.example/broken", HttpError::Kind::Message },     // after the first chunk
        { "https://s.example/refused", HttpError::Kind::Connection }, // before any head
    };
    for (auto [url, kind] : failures) {
        auto failed = fetch_to_file(Request::get(url), target);
        ASSERT_TRUE(failed.is_error()) << url;
        EXPECT_EQ(failed.error().kind(), kind) << url;
        EXPECT_EQ(contents(target), "the 404 body") << url << ": an existing file stays as it was";
        EXPECT_EQ(files(), (std::vector<std::string> { "out.bin" })) << url << ": nothing partial is left";
    }

    auto fresh = dir / "fresh.bin";
    ASSERT_TRUE(fetch_to_file(Request::get("https://s.example/refused"), fresh).is_error());
    EXPECT_FALSE(std::filesystem::exists(fresh));

    auto nowhere = fetch_to_file(Request::get("https://s.example/missing"), dir / "no-such-dir" / "x");
    ASSERT_TRUE(nowhere.is_error());
    EXPECT_EQ(nowhere.error(), HttpError::message(std::strerror(ENOENT)));
    EXPECT_EQ(sim.request_count("GET", "https://s.example/missing"), 1u) << "nothing is sent when the file cannot be made";
}

TEST_F(Stateless, DroppingAPendingFutureCancelsAndIgnoresALateOutcome)
{
    auto transport = std::make_shared<FakeTransport>(simulation_caps());
    ForgetSinks forget { transport };
    provide(transport);
    {
        FetchFuture future = fetch_future(Request::get("https://h/"));
        ASSERT_EQ(transport->started.size(), 1u);
    }
    EXPECT_TRUE(transport->started[0].transfer->cancelled);
    respond(transport->started[0].sink, 200, {}, "late");

    FetchFuture ready = fetch_future(Request::get("https://h/"));
    respond(transport->started[1].sink, 201, {}, "made");
    auto outcome = ready.wait();
    ASSERT_TRUE(outcome.is_ok());
    EXPECT_EQ(outcome.value().status, 201);
    EXPECT_EQ(outcome.value().text(), "made");
}

TEST_F(Stateless, CancelHandles)
{
    auto transport = std::make_shared<FakeTransport>(simulation_caps());
    ForgetSinks forget { transport };
    provide(transport);

    std::optional<Outcome> kept;
    start_cancellable(Request::get("https://h/"), [&](Outcome o) { kept = std::move(o); });
    respond(transport->started[0].sink, 200, {}, "still delivered");
    ASSERT_TRUE(kept.has_value()) << "dropping the handle uncalled does not cancel";
    EXPECT_EQ(kept->value().text(), "still delivered");

    bool called = false;
    auto cancel = start_cancellable(Request::get("https://h/"), [&](Outcome) { called = true; });
    cancel();
    EXPECT_TRUE(transport->started[1].transfer->cancelled);
    respond(transport->started[1].sink, 200, {}, "ignored");
    EXPECT_FALSE(called);

    std::optional<Outcome> at_once;
    start_cancellable(Request::get("not a url"), [&](Outcome o) { at_once = std::move(o); });
    ASSERT_TRUE(at_once.has_value()) << "an exchange that fails at once answers before the call returns";
    EXPECT_EQ(at_once->error().kind(), HttpError::Kind::BadUrl);
}
