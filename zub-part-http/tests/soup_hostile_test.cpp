// The client over libsoup against a loopback server that behaves as a
// hostile site would: bodies cut short, broken framing, bodies far larger
// than announced or than any caller wants, slow senders and flawed
// certificates. Each case once over plain HTTP and once over TLS.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <malloc.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <zub_base/testing/resident.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_part_http/client.hpp>
#include <zub_part_http/fetch.hpp>
#include <zub_part_http/session.hpp>
#include <zub_part_http/test_certificates.hpp>
#include <zub_part_http/test_server.hpp>

#include "soup_transport.hpp"

using namespace zub_part_http;
using namespace zub_part_http::testing;
using namespace std::chrono_literals;

#ifdef ZUB_SANITIZE
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*, std::size_t),
                                              void (*on_free)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace {

// The most the process holds while one of these lives, over what it held when
// it was made: the peak of its resident size in an ordinary build; under the
// sanitizers, whose shadow memory and quarantine swell that figure, the peak
// of the bytes it holds on the heap, counted by the allocator's hooks.
class HeldMemory {
public:
#ifdef ZUB_SANITIZE
    // Before the first exchange: blocks from before the hooks that are freed
    // under them would make the count drift low.
    static void start_counting()
    {
        static const bool hooked = [] {
            return __sanitizer_install_malloc_and_free_hooks(
                       [](const volatile void*, std::size_t size) {
                           auto now = held() += static_cast<std::int64_t>(size);
                           for (auto most = top().load(); now > most && !top().compare_exchange_weak(most, now);) { }
                       },
                       [](const volatile void* p) {
                           held() -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(p));
                       })
                != 0;
        }();
        EXPECT_TRUE(hooked) << "the allocator takes no hooks";
    }
    HeldMemory()
    {
        start_counting();
        m_before = held().load();
        top() = m_before;
    }
    std::size_t peak() const { return static_cast<std::size_t>(std::max<std::int64_t>(top() - m_before, 0)); }

private:
    static std::atomic<std::int64_t>& held()
    {
        static std::atomic<std::int64_t> bytes { 0 };
        return bytes;
    }
    static std::atomic<std::int64_t>& top()
    {
        static std::atomic<std::int64_t> bytes { 0 };
        return bytes;
    }
    std::int64_t m_before = 0;
#else
    static void start_counting() { }
    // What the heap freed goes back first, else an earlier exchange's pages
    // stay resident and hide what a later one takes.
    HeldMemory() : m_before((malloc_trim(0), zub_base::testing::Resident::now()))
    {
        zub_base::testing::Resident::reset_peak();
    }
    std::size_t peak() const
    {
        std::size_t top = zub_base::testing::Resident::peak();
        return top - std::min(top, m_before);
    }

private:
    std::size_t m_before;
#endif
};

enum class Wire { Plain, Tls };

using Outcome = zub_base::Result<Response, HttpError>;

TransportProvider trusting_test_authority()
{
    return trusting(TestCertificates::shared().value().authority_pem);
}

std::string outcome_text(const Outcome& r)
{
    return r.is_ok() ? "a response of " + std::to_string(r.value().body.size()) + " bytes" : r.error().to_string();
}

std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The path of a route that sends the given chunked framing byte for byte,
// the part from `pause_at` on a moment after the rest.
std::string spelled(std::string_view wire, std::optional<std::size_t> pause_at = std::nullopt)
{
    std::string out = "/broken/chunked?wire=";
    for (unsigned char c : wire) {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        out += escaped;
    }
    if (pause_at)
        out += "&pause_at=" + std::to_string(*pause_at);
    return out;
}

struct Hostile : ::testing::TestWithParam<Wire> {
    Server server = GetParam() == Wire::Tls ? Server::start_tls(TestCertificates::shared().value()).value() : Server::start().value();
    zub_base::testing::TempDir scratch { "zub-hostile" };
    std::filesystem::path dir = scratch.path();

    void SetUp() override
    {
        // The process-wide entry points reach the loopback server through the global session.
        Session::global().set_provider(trusting_test_authority());
    }
    void TearDown() override
    {
        Session::global().set_provider(std::nullopt);
    }

    Client client(ClientBuilder builder = {})
    {
        Session session;
        session.set_provider(trusting_test_authority());
        return builder.session(session).build();
    }

    // The same exchange through each way of collecting a whole body.
    std::vector<std::pair<const char*, Outcome>> every_collector(const Client& c, const std::string& path)
    {
        std::vector<std::pair<const char*, Outcome>> out;
        out.emplace_back("fetch_future", c.fetch_future(Request::get(server.url(path))).wait());

        std::promise<Outcome> called;
        auto cancel = c.fetch_cancellable(Request::get(server.url(path)), [&called](Outcome r) { called.set_value(std::move(r)); });
        out.emplace_back("fetch_cancellable", called.get_future().get());

        auto head = c.send_future(Request::get(server.url(path))).wait();
        out.emplace_back("collect_future", head.is_ok() ? zub_async::block_on(std::move(head).value().collect_future())
                                                         : Outcome(zub_base::Err { head.error() }));
        return out;
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Wires, Hostile, ::testing::Values(Wire::Plain, Wire::Tls),
                         [](const auto& info) { return info.param == Wire::Tls ? "Tls" : "Plain"; });

TEST_P(Hostile, BodiesCutShortFailWhateverTheEntryPoint)
{
    struct Case {
        std::string path;
        const char* error;
    };
    const Case cases[] = {
        { "/broken/truncated", "the response body is incomplete: 10 of 100 bytes arrived" },
        // The announced length is the compressed one; half of it comes.
        { "/broken/truncated?gzip=1", "the response body is incomplete: " },
        // A chunk announced longer than what came before the close.
        { "/broken/chunk-cut", "the response body is incomplete: " },
        // One good chunk, then a size that is no size, then more.
        { "/broken/chunk-size", "the response body is incomplete: its chunked framing is broken" },
        { "/broken/chunk-size?size=-5", "the response body is incomplete: its chunked framing is broken" },
        { "/broken/chunk-size?size=ffffffffffffffff",
          "the response body is incomplete: its chunked framing is broken" },
        { "/broken/chunk-size?size=10000000000000000",
          "the response body is incomplete: its chunked framing is broken" },
        { "/broken/unterminated", "the response body is incomplete: the connection closed before the last chunk" },
        // A chunk's data not followed by its line end, then the close.
        { spelled("5\r\nfirst"), "the response body is incomplete: the connection closed before the last chunk" },
        { spelled("5\r\nfirstXX"), "the response body is incomplete: " },
        // The close inside the size line of a second chunk.
        { spelled("5\r\nfirst\r\n1"), "the response body is incomplete: " },
        // A size line that is no size, then an empty line, then more.
        { spelled("5\r\nfirst\r\nzz\r\n\r\nnot a chunk\r\n0\r\n\r\n"),
          "the response body is incomplete: its chunked framing is broken" },
        // A first size of 2^64 - 1 or 2^64, which libsoup takes for the last
        // chunk, then data and the close: never an empty whole body.
        { spelled("ffffffffffffffff\r\nsome data\r\nmore data"),
          "the response body is incomplete: its chunked framing is broken" },
        { spelled("10000000000000000\r\nsome data\r\nmore data"),
          "the response body is incomplete: its chunked framing is broken" },
        { spelled("10000000000000000\r\nsome data\r\nmore data\r\n"),
          "the response body is incomplete: its chunked framing is broken" },
        // The same with the end of what follows a moment later: it is waited for.
        { spelled("ffffffffffffffff\r\nsome data\r\nmore data", 33),
          "the response body is incomplete: its chunked framing is broken" },
        { spelled("5\r\nfirst\r\nffffffffffffffff\r\nsome data\r\nmore"),
          "the response body is incomplete: its chunked framing is broken" },
        // A size beyond any body, which libsoup takes for the last chunk, then
        // a few bytes or none, and the close or nothing more.
        { spelled("10000000000000000\r\nabcd"), "the response body is incomplete: its chunked framing is broken" },
        { spelled("10000000000000000\r\n"), "the response body is incomplete: its chunked framing is broken" },
        { spelled("8000000000000000\nab\r\n"), "the response body is incomplete: its chunked framing is broken" },
        { spelled("0000000000000000ffffffffffffffff\r\na"),
          "the response body is incomplete: its chunked framing is broken" },
        { spelled("5\r\nfirst\r\n10000000000000000\r\nabcd"),
          "the response body is incomplete: its chunked framing is broken" },
        // A size beyond any limit that libsoup does read: the close cuts its chunk.
        { spelled("7fffffffffffffff\r\nabcd"), "the response body is incomplete: " },
        // Trailers the close cuts before their empty line.
        { spelled("5\r\nfirst\r\n0\r\nX-One: 1\r\nX-Tw"),
          "the response body is incomplete: its chunked framing is broken" },
        // Gzip bodies whose framing is whole but whose stream is not, and the reverse.
        { "/broken/gzip?how=cut", "the response body is incomplete: its gzip stream ends early" },
        { "/broken/gzip?how=cut&framing=close", "the response body is incomplete: its gzip stream ends early" },
        { "/broken/gzip?how=trailer", "the response body is incomplete: its gzip stream ends early" },
        { "/broken/gzip?how=trailer&framing=chunked", "the response body is incomplete: its gzip stream ends early" },
        { "/broken/gzip?how=not", "the response body is incomplete: it is not the gzip it claims to be" },
        { "/broken/gzip?how=not&framing=chunked",
          "the response body is incomplete: it is not the gzip it claims to be" },
        { "/broken/gzip?framing=chunk-close",
          "the response body is incomplete: the connection closed before the last chunk" },
        { "/broken/gzip?framing=chunk-badsize", "the response body is incomplete: its chunked framing is broken" },
    };
    Client c = client();
    const std::string good = "the good copy\n";
    auto target = dir / "kept.txt";
    for (const Case& k : cases) {
        for (auto& [how, outcome] : every_collector(c, k.path)) {
            ASSERT_TRUE(outcome.is_error()) << k.path << " through " << how << ": " << outcome_text(outcome);
            EXPECT_EQ(outcome.error().kind(), HttpError::Kind::Message) << k.path << " through " << how;
            EXPECT_TRUE(outcome.error().to_string().starts_with(k.error)) << k.path << " through " << how << ": " << outcome_text(outcome);
        }

        // A reader of the stream gets what came, then the error, never a clean end.
        auto head = c.send_future(Request::get(server.url(k.path))).wait();
        ASSERT_TRUE(head.is_ok()) << head.error().to_string();
        Body body = std::move(head).value().into_body();
        BodyItem last = body.next_blocking();
        while (std::holds_alternative<Bytes>(last))
            last = body.next_blocking();
        ASSERT_TRUE(std::holds_alternative<HttpError>(last)) << k.path;
        EXPECT_TRUE(std::get<HttpError>(last).to_string().starts_with(k.error)) << k.path;

        auto whole = fetch(Request::get(server.url(k.path)));
        ASSERT_TRUE(whole.is_error()) << k.path << ": " << outcome_text(whole);

        std::ofstream(target, std::ios::binary | std::ios::trunc) << good;
        auto saved = fetch_to_file(Request::get(server.url(k.path)), target);
        ASSERT_TRUE(saved.is_error()) << k.path;
        EXPECT_TRUE(saved.error().to_string().starts_with(k.error)) << k.path << ": " << saved.error().to_string();
        EXPECT_EQ(contents(target), good) << k.path << ": the existing file stays byte for byte";
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << k.path << ": no temporary file is left";
    }
}

TEST_P(Hostile, WholeBodiesStillArrive)
{
    const std::string trailers = "5\r\nfirst\r\n0\r\nX-One: 1\r\nX-Two: 2\r\n\r\n";
    const std::pair<std::string, std::size_t> whole[] = {
        { "/bytes/100", 100 },
        { "/drip?chunks=3&size=2&delay_ms=0", 6 },
        { "/gzip/100000", 100000 },
        { "/broken/gzip", 1000 },
        { "/broken/gzip?framing=chunked", 1000 },
        { "/broken/gzip?framing=close", 1000 },
        { spelled("0\r\n\r\n"), 0 },
        { spelled("5\r\nfirst\r\n0\r\nX-One: 1\r\nX-Two: 2\r\n\r\n"), 5 },
        { spelled("5;note=x\r\nfirst\r\n0\r\n\r\n"), 5 },
        // Framing a strict reader takes, each as long on the wire as a broken
        // body whose faults libsoup passes over (cut after whole chunks; a
        // line end after the data that is more than a line end): no count
        // may fail them.
        { spelled("01\na\n1\nb\n1\nc\n0\r\n\r\n"), 3 },
        { spelled("005\nfirst\n0\n\n"), 5 },
        { spelled("5;a\r\nfirst\r\n0\r\n\r\n"), 5 },
        { spelled("A\r\n0123456789\r\n1\r\n!\r\n0\r\n\r\n"), 11 },
        // Last chunks as long as a strict count lets them be, a size or none before.
        { spelled("0;note=abcd\r\n\r\n"), 0 },
        { spelled("5\r\nfirst\r\n00000000000\r\n\r\n"), 5 },
        // Trailers that come in two parts, split before the empty line and inside a line.
        { spelled(trailers, trailers.size() - 2), 5 },
        { spelled(trailers, trailers.find("Two")), 5 },
    };
    Client c = client();
    for (const auto& [path, size] : whole)
        for (auto& [how, outcome] : every_collector(c, path)) {
            ASSERT_TRUE(outcome.is_ok()) << path << " through " << how << ": " << outcome_text(outcome);
            EXPECT_EQ(outcome.value().body.size(), size) << path << " through " << how;
        }
}

// Percent-encodes the codings for the query of /encoded.
std::string encoded_path(std::string_view as, std::optional<std::string_view> apply = std::nullopt)
{
    auto escape = [](std::string_view text) {
        std::string out;
        for (unsigned char c : text) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
        return out;
    };
    std::string path = "/encoded?as=" + escape(as);
    if (apply)
        path += "&apply=" + escape(*apply);
    return path;
}

TEST_P(Hostile, EveryListedCodingIsDecodedInTurnAndOneThatCannotBeIsAnError)
{
    const std::string text = "zub-encoded-body: the same text under every coding\n";
    const std::string decoded[] = {
        encoded_path("gzip"),           encoded_path("x-gzip"),
        encoded_path("deflate"),        encoded_path("br"),
        encoded_path("gzip, gzip"),     encoded_path("deflate, br"),
        encoded_path("br, gzip, br"),   encoded_path("identity"),
        encoded_path("identity, gzip"), encoded_path("GZIP , Br", "gzip, br"),
    };
    Client c = client();
    for (const std::string& path : decoded)
        for (auto& [how, outcome] : every_collector(c, path)) {
            ASSERT_TRUE(outcome.is_ok()) << path << " through " << how << ": " << outcome_text(outcome);
            EXPECT_EQ(outcome.value().text(), text) << path << " through " << how;
        }

    struct Refused {
        std::string path;
        const char* error;
    };
    const Refused refused[] = {
        // Bytes that are not of the coding they are sent under.
        { encoded_path("br", ""), "the response body is incomplete: it is not the br it claims to be" },
        { encoded_path("gzip, gzip", "gzip"), "the response body is incomplete: it is not the gzip it claims to be" },
        { encoded_path("gzip, br", "br"), "the response body is incomplete: it is not the gzip it claims to be" },
        // Codings the client cannot decode, alone or after one it can.
        { encoded_path("compress"), "the response body is in a coding the client cannot decode: compress" },
        { encoded_path("gzip, zstd", "gzip"), "the response body is in a coding the client cannot decode: zstd" },
    };
    const std::string good = "the good copy\n";
    auto target = dir / "kept.txt";
    for (const Refused& k : refused) {
        for (auto& [how, outcome] : every_collector(c, k.path)) {
            ASSERT_TRUE(outcome.is_error()) << k.path << " through " << how << ": " << outcome_text(outcome);
            EXPECT_TRUE(outcome.error().to_string().starts_with(k.error))
                << k.path << " through " << how << ": " << outcome_text(outcome);
        }
        std::ofstream(target, std::ios::binary | std::ios::trunc) << good;
        auto saved = fetch_to_file(Request::get(server.url(k.path)), target);
        ASSERT_TRUE(saved.is_error()) << k.path;
        EXPECT_EQ(contents(target), good) << k.path << ": the existing file stays byte for byte";
    }
}

TEST_P(Hostile, BodiesLargerThanTheLimitStopAtItCountingWhatInflates)
{
    constexpr std::size_t limit = 1 << 20;
    Client c = client(ClientBuilder().body_limit(limit));
    const char* huge[] = {
        "/bytes/1073741824",                          // 1 GiB announced
        "/drip?chunks=1024&size=1048576&delay_ms=0",  // 1 GiB chunked, length unknown
        "/gzip/1073741824",                           // about 1 MiB of gzip that inflates to 1 GiB
    };
    for (const char* path : huge)
        for (auto& [how, outcome] : every_collector(c, path)) {
            ASSERT_TRUE(outcome.is_error()) << path << " through " << how << ": " << outcome_text(outcome);
            EXPECT_EQ(outcome.error(), HttpError::too_large(limit)) << path << " through " << how;
        }

    auto bomb = client().fetch_future(Request::get(server.url("/gzip/1073741824"))).wait();
    ASSERT_TRUE(bomb.is_error());
    EXPECT_EQ(bomb.error(), HttpError::too_large(DEFAULT_BODY_LIMIT)) << "a client that sets nothing has a limit too";

    auto inflated = client(ClientBuilder().body_limit(3 << 20)).fetch_future(Request::get(server.url("/gzip/3145728"))).wait();
    ASSERT_TRUE(inflated.is_ok()) << "a caller raises the limit: " << inflated.error().to_string();
    EXPECT_EQ(inflated.value().body, Bytes(3 << 20, 0)) << "exactly the limit, counted inflated";

    auto target = dir / "big.bin";
    std::ofstream(target, std::ios::binary) << "before";
    auto refused = fetch_to_file(Request::get(server.url("/gzip/1073741824")), target);
    ASSERT_TRUE(refused.is_error());
    EXPECT_EQ(refused.error(), HttpError::too_large(WHOLE_BODY_LIMIT));
    EXPECT_EQ(contents(target), "before");
    auto declared = fetch_to_file(Request::get(server.url("/bytes/1073741824")), target);
    ASSERT_TRUE(declared.is_error());
    EXPECT_EQ(declared.error(), HttpError::too_large(WHOLE_BODY_LIMIT)) << "refused by its announced length";
    auto raised = fetch_to_file(Request::get(server.url("/gzip/20000000")), target, 20'000'000);
    ASSERT_TRUE(raised.is_ok()) << raised.error().to_string();
    EXPECT_EQ(raised.value().bytes, 20'000'000u);
    EXPECT_EQ(std::filesystem::file_size(target), 20'000'000u);
}

// Zeros gzipped once, twice and three times over, 130 KB, 600 bytes and 300
// bytes of body for 128 MiB: each step of decoding holds a bounded piece, and
// the limit stops the body, whatever the number of codings.
TEST_P(Hostile, NestedCodingsInflateInBoundedStepsAndStopAtTheLimit)
{
    constexpr std::size_t limit = 1 << 20;
    constexpr std::size_t most_held = 32 << 20;
    HeldMemory::start_counting();
    Client c = client(ClientBuilder().body_limit(limit));
    for (int layers : { 1, 2, 3 }) {
        std::string path = "/gzip/134217728?layers=" + std::to_string(layers);
        // Once before measuring, so that what any exchange sets up once is there already.
        (void)c.fetch_future(Request::get(server.url(path))).wait();
        HeldMemory held;
        auto outcome = c.fetch_future(Request::get(server.url(path))).wait();
        std::size_t peak = held.peak();
        ASSERT_TRUE(outcome.is_error()) << path << ": " << outcome_text(outcome);
        EXPECT_EQ(outcome.error(), HttpError::too_large(limit)) << path;
        EXPECT_LT(peak, most_held) << path << ": held at most " << peak << " bytes more";

        // Read as a stream, the body comes in pieces of a decoding step.
        auto head = c.send_future(Request::get(server.url(path))).wait();
        ASSERT_TRUE(head.is_ok()) << path << ": " << head.error().to_string();
        Body body = std::move(head).value().into_body();
        std::size_t received = 0, largest = 0;
        while (received <= limit) {
            BodyItem item = body.next_blocking();
            ASSERT_TRUE(std::holds_alternative<Bytes>(item)) << path << " ended after " << received << " bytes";
            largest = std::max(largest, std::get<Bytes>(item).size());
            received += std::get<Bytes>(item).size();
        }
        EXPECT_LE(largest, 65536u) << path;
    }
}

TEST_P(Hostile, SlowSendersEndAtTheTimeLimits)
{
    auto stalled = client(ClientBuilder().request_timeout(150ms))
                       .fetch_future(Request::get(server.url("/broken/slow?bytes=5&interval_ms=600")))
                       .wait();
    ASSERT_TRUE(stalled.is_error()) << outcome_text(stalled);
    EXPECT_EQ(stalled.error(), HttpError::timed_out()) << "a gap longer than the request's time-out";

    auto trickle = client(ClientBuilder().total_timeout(400ms))
                       .fetch_future(Request::get(server.url("/broken/slow?bytes=40&interval_ms=50")))
                       .wait();
    ASSERT_TRUE(trickle.is_error()) << outcome_text(trickle);
    EXPECT_EQ(trickle.error(), HttpError::timed_out()) << "every byte in time, the whole too slow";

    // Each byte well within the time-out, far too few over it: one time-out's
    // worth of waiting must bring at least a kilobyte a second.
    auto crawling = client(ClientBuilder().request_timeout(300ms))
                        .fetch_future(Request::get(server.url("/broken/slow?bytes=60&interval_ms=50")))
                        .wait();
    ASSERT_TRUE(crawling.is_error()) << outcome_text(crawling);
    EXPECT_EQ(crawling.error(), HttpError::timed_out()) << "a trickle under the low-speed limit";

    // A body at a normal pace is never cut, however long it takes in all,
    // nor one whose reader takes its time.
    auto steady = client(ClientBuilder().request_timeout(300ms))
                      .fetch_future(Request::get(server.url("/drip?chunks=12&size=65536&delay_ms=100")))
                      .wait();
    ASSERT_TRUE(steady.is_ok()) << steady.error().to_string();
    EXPECT_EQ(steady.value().body.size(), 12u * 65536);
    auto head = client(ClientBuilder().request_timeout(300ms)).send_future(Request::get(server.url("/bytes/1048576"))).wait();
    ASSERT_TRUE(head.is_ok()) << head.error().to_string();
    Body body = std::move(head).value().into_body();
    std::size_t received = 0;
    for (BodyItem item = body.next_blocking(); std::holds_alternative<Bytes>(item); item = body.next_blocking()) {
        received += std::get<Bytes>(item).size();
        std::this_thread::sleep_for(40ms);
    }
    EXPECT_EQ(received, 1048576u) << "the reader's pauses are not the sender's";

    auto target = dir / "slow.txt";
    std::ofstream(target, std::ios::binary) << "as it was";
    Request slow = Request::get(server.url("/broken/slow?bytes=5&interval_ms=600"));
    slow.timeout = 150ms;
    auto saved = fetch_to_file(slow, target);
    ASSERT_TRUE(saved.is_error());
    EXPECT_EQ(contents(target), "as it was");
}

TEST_P(Hostile, ABodyTheCacheKeptFromABrokenExchangeIsNeverServed)
{
    Client cached = client(ClientBuilder().cache(Cache {}));
    const char* paths[] = {
        "/broken/gzip?framing=chunk-badsize&max_age=600", // whole gzip, broken framing after it
        "/broken/gzip?how=cut&max_age=600",               // whole framing, cut gzip
    };
    for (const char* path : paths)
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto outcome = cached.fetch_future(Request::get(server.url(path))).wait();
            ASSERT_TRUE(outcome.is_error()) << path << ", attempt " << attempt << ": " << outcome_text(outcome);
            EXPECT_TRUE(outcome.error().to_string().starts_with("the response body is incomplete: "))
                << path << ", attempt " << attempt << ": " << outcome.error().to_string();
        }
    auto whole = cached.fetch_future(Request::get(server.url("/broken/gzip?max_age=600"))).wait();
    ASSERT_TRUE(whole.is_ok()) << whole.error().to_string();
    EXPECT_EQ(whole.value().body, Bytes(1000, 0));
}

TEST(HostileTls, RefusedCertificatesSayWhy)
{
    const TestCertificates& real = TestCertificates::shared().value();
    auto with_chain = [&](const std::string& pem) {
        TestCertificates flawed = real;
        flawed.server_pem = pem;
        return Server::start_tls(flawed).value();
    };
    auto trusting = [](TransportProvider provider) {
        Session session;
        session.set_provider(std::move(provider));
        return ClientBuilder().session(session).build();
    };
    Server expired = with_chain(real.expired_server_pem);
    Server misnamed = with_chain(real.misnamed_server_pem);
    Server fine = Server::start_tls(real).value();
    Client tests_authority = trusting(trusting_test_authority());
    Client system_authorities = trusting(TransportProvider([](const TransportConfig& c) { return soup_transport(c); }));
    struct Case {
        const Client& client;
        std::string url;
        const char* why;
    };
    const Case cases[] = {
        { tests_authority, expired.url("/"), "the certificate has expired" },
        { tests_authority, misnamed.url("/"), "the certificate does not match the host" },
        { system_authorities, fine.url("/"), "the certificate's issuer is not known" },
        { tests_authority, expired.ws_url("/ws/echo"), "the certificate has expired" },
    };
    for (const Case& k : cases) {
        std::optional<HttpError> error;
        if (k.url.starts_with("wss:")) {
            auto opened = k.client.websocket_future(Request::get(k.url)).wait();
            ASSERT_TRUE(opened.is_error()) << k.url;
            error = opened.error();
        } else {
            auto fetched = k.client.fetch_future(Request::get(k.url)).wait();
            ASSERT_TRUE(fetched.is_error()) << k.url;
            error = fetched.error();
        }
        EXPECT_EQ(error->kind(), HttpError::Kind::Tls) << k.url;
        EXPECT_NE(error->to_string().find(k.why), std::string::npos) << k.url << ": " << error->to_string();
    }
    EXPECT_TRUE(tests_authority.fetch_future(Request::get(fine.url("/"))).wait().is_ok());
}
