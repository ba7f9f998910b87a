#include <dirent.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <zub_part_http/auth.hpp>
#include <zub_part_http/digest.hpp>
#include <zub_part_http/http_date.hpp>
#include <zub_part_http/test_server.hpp>
#include <zub_url/url.hpp>

#include "raw_client.hpp"

using namespace zub_part_http;
using namespace zub_part_http::testing;

namespace {

struct Loopback : ::testing::Test {
    Server server = Server::start().value();
    std::unique_ptr<RawClient> connect() { return std::make_unique<RawClient>(server.port()); }

    // One request on a new connection.
    RawResponse get(std::string_view target, std::string_view extra = {}, std::string_view method = "GET")
    {
        RawClient client(server.port());
        auto response = client.get(target, extra, method);
        EXPECT_TRUE(response.is_ok()) << target << ": " << (response.is_error() ? response.error() : "");
        return response.is_ok() ? response.value() : RawResponse {};
    }
};

std::string pattern(std::uint64_t from, std::uint64_t to)
{
    std::string out;
    for (std::uint64_t i = from; i <= to; ++i)
        out.push_back(static_cast<char>(static_cast<std::uint8_t>((i * 0x9E3779B97F4A7C15ULL) >> 56)));
    return out;
}

// Raw bytes until `size` are read (or the connection ends).
std::string read_bytes(RawClient& client, std::size_t size)
{
    std::string out(size, '\0');
    auto read = client.reader().read_exact(reinterpret_cast<std::uint8_t*>(out.data()), size);
    return read.is_ok() ? out : "error: " + read.error();
}

std::vector<std::string> thread_names()
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

bool has_thread(std::string_view name)
{
    auto names = thread_names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A client frame: always masked, as clients must.
std::string client_frame(std::uint8_t first, std::string_view payload, std::optional<std::uint64_t> announced = {})
{
    std::string out;
    out.push_back(static_cast<char>(first));
    std::uint64_t n = announced.value_or(payload.size());
    if (n <= 125 && !announced) {
        out.push_back(static_cast<char>(0x80 | n));
    } else if (n <= 65535 && !announced) {
        out.push_back(static_cast<char>(0x80 | 126));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n & 0xFF));
    } else {
        out.push_back(static_cast<char>(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((n >> shift) & 0xFF));
    }
    const std::uint8_t mask[4] = { 0x12, 0x34, 0x56, 0x78 };
    out.append(reinterpret_cast<const char*>(mask), 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        out.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
    return out;
}

struct Frame {
    std::uint8_t first = 0;
    std::string payload;
};

std::optional<Frame> server_frame(RawClient& client)
{
    std::uint8_t start[2];
    if (client.reader().read_exact(start, 2).is_error())
        return std::nullopt;
    EXPECT_EQ(start[1] & 0x80, 0) << "server frames are not masked";
    std::uint64_t n = start[1] & 0x7F;
    if (n >= 126) {
        std::uint8_t bytes[8];
        std::size_t count = n == 126 ? 2 : 8;
        if (client.reader().read_exact(bytes, count).is_error())
            return std::nullopt;
        n = 0;
        for (std::size_t i = 0; i < count; ++i)
            n = (n << 8) | bytes[i];
    }
    Frame frame { start[0], std::string(static_cast<std::size_t>(n), '\0') };
    if (client.reader().read_exact(reinterpret_cast<std::uint8_t*>(frame.payload.data()), frame.payload.size()).is_error())
        return std::nullopt;
    return frame;
}

std::string close_payload(std::uint16_t code, std::string_view reason)
{
    return std::string { static_cast<char>(code >> 8), static_cast<char>(code & 0xFF) } + std::string(reason);
}

std::unique_ptr<RawClient> open_echo(Server& server, std::string_view extra = {})
{
    auto client = std::make_unique<RawClient>(server.port());
    client->send("GET /ws/echo HTTP/1.1\r\nHost: t\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                 + std::string(extra) + "\r\n");
    return client;
}

} // namespace

TEST_F(Loopback, AddressesAndHitCounters)
{
    std::string suffix = ":" + std::to_string(server.port()) + "/a";
    for (const char* path : { "/a", "a", "//a" }) {
        EXPECT_EQ(server.url(path), "http://127.0.0.1" + suffix) << path;
        EXPECT_EQ(server.ws_url(path), "ws://127.0.0.1" + suffix) << path;
    }
    EXPECT_EQ(server.debug_text(), "Server { addr: 127.0.0.1:" + std::to_string(server.port()) + ", .. }");
    EXPECT_EQ(server.hits("/a"), 0u);

    get("/a?x=1");
    auto client = connect();
    ASSERT_TRUE(client->get("/a").is_ok());
    ASSERT_TRUE(client->get("/a?y").is_ok()) << "a second request on the kept connection";
    EXPECT_EQ(server.hits("/a"), 3u);
    EXPECT_EQ(server.hits("a"), 3u);
    EXPECT_EQ(server.hits("/a?x=1"), 0u) << "the query is not part of the key";
}

TEST_F(Loopback, RootEchoAndHeaders)
{
    auto root = get("/");
    EXPECT_EQ(root.head.status, 200);
    EXPECT_EQ(root.head.reason, "OK");
    EXPECT_EQ(root.body, "zub-http-ok");
    EXPECT_EQ(root.header("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(root.header("server"), "zub-part-http test server");
    ASSERT_TRUE(root.header("date"));
    EXPECT_TRUE(parse_http_date(*root.header("date")).has_value());
    EXPECT_EQ(get("/", "Content-Length: 0\r\n", "POST").body, "zub-http-ok:POST");

    auto client = connect();
    auto head = client->get("/", {}, "HEAD");
    ASSERT_TRUE(head.is_ok());
    EXPECT_EQ(head.value().header("content-length"), "11") << "HEAD has the length of GET";
    auto after = client->get("/");
    ASSERT_TRUE(after.is_ok()) << "and no body: the next response follows at once";
    EXPECT_EQ(after.value().body, "zub-http-ok");

    auto echoed = get("/echo", "Content-Type: application/json\r\nContent-Length: 7\r\n\r\n{\"a\":1}", "POST");
    // The extra text above ends the head itself, so the body follows it.
    EXPECT_EQ(echoed.body, "{\"a\":1}");
    EXPECT_EQ(echoed.header("content-type"), "application/json");
    EXPECT_EQ(echoed.header("x-zub-method"), "POST");
    EXPECT_FALSE(get("/echo", "Content-Length: 2\r\n\r\nhi", "PUT").header("content-type"));

    EXPECT_EQ(get("/headers", "X-A: b:c\r\nnocolon\r\n  X-B :  d \r\n").body, "Host: test\nX-A: b:c\nX-B: d\n");
    auto missing = get("/no/such/route");
    EXPECT_EQ(missing.head.status, 404);
    EXPECT_EQ(missing.body, "not found");
}

TEST_F(Loopback, BytePatternAndRanges)
{
    auto sixteen = get("/bytes/16");
    const std::uint8_t expected[16] = { 0x00, 0x9E, 0x3C, 0xDA, 0x78, 0x17, 0xB5, 0x53, 0xF1, 0x8F, 0x2E, 0xCC, 0x6A, 0x08, 0xA7, 0x45 };
    EXPECT_EQ(sixteen.body, std::string(reinterpret_cast<const char*>(expected), 16));
    EXPECT_EQ(sixteen.header("etag"), "\"zub-bytes-16\"");
    EXPECT_EQ(sixteen.header("accept-ranges"), "bytes");
    EXPECT_EQ(get("/bytes/16/sha256").body, hex(sha256(sixteen.body)));
    EXPECT_EQ(get("/bytes/16/sha256").body, hex(sha256(sixteen.body))) << "cached the second time";
    auto big = get("/bytes/100000");
    EXPECT_EQ(big.body, pattern(0, 99999)) << "produced in blocks";
    EXPECT_EQ(get("/bytes/100000/sha256").body, hex(sha256(big.body)));

    struct Case {
        const char* headers;
        std::uint16_t status;
        const char* content_range; // "" for none
        std::uint64_t from, to;    // the bytes sent, for 200 and 206
    };
    const Case cases[] = {
        { "Range: bytes=2-4\r\n", 206, "bytes 2-4/10", 2, 4 },
        { "Range: bytes=-3\r\n", 206, "bytes 7-9/10", 7, 9 },
        { "Range: bytes=-20\r\n", 206, "bytes 0-9/10", 0, 9 },
        { "Range: bytes=5-\r\n", 206, "bytes 5-9/10", 5, 9 },
        { "Range: bytes=8-100\r\n", 206, "bytes 8-9/10", 8, 9 },
        { "Range: bytes=10-\r\n", 416, "bytes */10", 0, 0 },
        { "Range: bytes=5-2\r\n", 416, "bytes */10", 0, 0 },
        { "Range: bytes=0-1,3-4\r\n", 200, "", 0, 9 },
        { "Range: bytes=x-2\r\n", 200, "", 0, 9 },
        { "Range: items=0-1\r\n", 200, "", 0, 9 },
        { "Range: bytes=2-4\r\nIf-Range: \"other\"\r\n", 200, "", 0, 9 },
        { "Range: bytes=2-4\r\nIf-Range: \"zub-bytes-10\"\r\n", 206, "bytes 2-4/10", 2, 4 },
    };
    for (const Case& c : cases) {
        auto r = get("/bytes/10", c.headers);
        EXPECT_EQ(r.head.status, c.status) << c.headers;
        EXPECT_EQ(r.header("content-range").value_or(""), c.content_range) << c.headers;
        EXPECT_EQ(r.body, c.status == 416 ? "" : pattern(c.from, c.to)) << c.headers;
        EXPECT_EQ(r.header("content-length"), std::to_string(r.body.size())) << c.headers;
    }
    auto empty = get("/bytes/0");
    EXPECT_EQ(empty.head.status, 200);
    EXPECT_EQ(empty.header("content-length"), "0");
    auto unsatisfiable = get("/bytes/0", "Range: bytes=-1\r\n");
    EXPECT_EQ(unsatisfiable.head.status, 416);
    EXPECT_EQ(unsatisfiable.header("content-range"), "bytes */0");
}

TEST_F(Loopback, RedirectsStatusesAndDelays)
{
    auto first = get("/redirect/2");
    EXPECT_EQ(first.head.status, 302);
    EXPECT_EQ(first.header("location"), "/redirect/1");
    EXPECT_EQ(get("/redirect/1").header("location"), "/redirect/0");
    EXPECT_EQ(get("/redirect/0").body, "redirected");
    auto bad = get("/redirect/x");
    EXPECT_EQ(bad.head.status, 400);
    EXPECT_EQ(bad.body, "bad count");

    struct Case {
        const char* target;
        std::uint16_t status;
        const char* location;
    };
    const Case redirects[] = {
        { "/redirect-to?url=/a&status=307", 307, "/a" },
        { "/redirect-to?url=/a&status=308", 308, "/a" },
        { "/redirect-to?url=/a&status=304", 302, "/a" },
        { "/redirect-to?url=/a&status=200", 302, "/a" },
        { "/redirect-to?url=%2Fb%3Fc%3D1", 302, "/b?c=1" },
        { "/redirect-to", 302, "/" },
    };
    for (const Case& c : redirects) {
        auto r = get(c.target);
        EXPECT_EQ(r.head.status, c.status) << c.target;
        EXPECT_EQ(r.header("location"), c.location) << c.target;
        EXPECT_EQ(r.body, "") << c.target;
    }

    const std::pair<const char*, std::uint16_t> statuses[] = { { "/status/201", 201 }, { "/status/503", 503 },
                                                               { "/status/700", 400 }, { "/status/abc", 400 },
                                                               { "/status/199", 400 } };
    for (auto [target, status] : statuses) {
        auto r = get(target);
        EXPECT_EQ(r.head.status, status) << target;
        EXPECT_EQ(r.body, "status " + std::to_string(status)) << target;
    }
    // 204 and 304 still carry their text, with its length.
    for (std::uint16_t status : { 204, 304 }) {
        auto client = connect();
        client->send("GET /status/" + std::to_string(status) + " HTTP/1.1\r\nHost: t\r\n\r\n");
        auto head = client->head();
        ASSERT_TRUE(head.is_ok());
        EXPECT_EQ(head.value().status, status);
        EXPECT_EQ(find_header(head.value().headers, "content-length"), "10");
        EXPECT_EQ(read_bytes(*client, 10), "status " + std::to_string(status));
    }

    EXPECT_EQ(get("/delay/30").body, "waited 30");
    EXPECT_EQ(get("/delay/x").body, "waited 0");
}

TEST_F(Loopback, CacheCounters)
{
    EXPECT_EQ(get("/cache/30").body, "generated 1");
    auto second = get("/cache/30");
    EXPECT_EQ(second.body, "generated 2");
    EXPECT_EQ(second.header("cache-control"), "public, max-age=30");
    EXPECT_EQ(second.header("etag"), "\"zub-cache-30\"");
    auto validated = get("/cache/30", "If-None-Match: \"zub-cache-30\"\r\n");
    EXPECT_EQ(validated.head.status, 304);
    EXPECT_EQ(validated.head.headers.size(), 4u) << "Date, Server, ETag and the length";
    EXPECT_EQ(get("/cache/30").body, "generated 3") << "a validated answer counts nothing";
    EXPECT_EQ(get("/cache/x").header("cache-control"), "public, max-age=60");
    EXPECT_EQ(server.hits("/cache/30"), 4u);
}

TEST_F(Loopback, CookieRoutes)
{
    auto set = get("/cookies/set?a=1&b=2");
    EXPECT_EQ(set.head.status, 302);
    EXPECT_EQ(set.headers_named("set-cookie"), (std::vector<std::string> { "a=1; Path=/", "b=2; Path=/" }));
    EXPECT_EQ(set.header("location"), "/cookies");
    EXPECT_EQ(get("/cookies/delete?a").headers_named("set-cookie"), (std::vector<std::string> { "a=; Path=/; Max-Age=0" }));
    EXPECT_EQ(get("/cookies", "Cookie: a=1; b=2\r\n").body, "a=1; b=2");
    EXPECT_EQ(get("/cookies").body, "none");
}

TEST_F(Loopback, AuthenticationRoutes)
{
    auto basic = get("/basic-auth/u/p");
    EXPECT_EQ(basic.head.status, 401);
    EXPECT_EQ(basic.header("www-authenticate"), "Basic realm=\"Zub test\"");
    EXPECT_EQ(basic.body, "credentials required");
    EXPECT_EQ(get("/basic-auth/u/p", "Authorization: " + basic_authorization("u", "p") + "\r\n").body, "authenticated u");
    EXPECT_EQ(get("/basic-auth/u/p", "Authorization: " + basic_authorization("u", "q") + "\r\n").head.status, 401);

    EXPECT_EQ(get("/bearer/t0k").header("www-authenticate"), "Bearer realm=\"Zub test\"");
    EXPECT_EQ(get("/bearer/t0k", "Authorization: Bearer t0k\r\n").body, "authenticated");
    EXPECT_EQ(get("/bearer/t0k", "Authorization: Bearer other\r\n").body, "token required");

    auto challenged = get("/digest-auth/u/p");
    EXPECT_EQ(challenged.head.status, 401);
    std::vector<ParsedChallenge> parsed;
    parse_value(challenged.header("www-authenticate").value_or(""), parsed);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].param("realm"), "Zub test");
    EXPECT_EQ(parsed[0].param("nonce").value_or("").size(), 24u);
    EXPECT_EQ(get("/digest-auth/u/p").header("www-authenticate"), challenged.header("www-authenticate")) << "one nonce per server";

    auto url = zub_url::Url::parse(server.url("/digest-auth/u/p")).value();
    auto answer = digest_authorization("u", "p", parsed[0], url, "GET");
    ASSERT_TRUE(answer);
    EXPECT_EQ(get("/digest-auth/u/p", "Authorization: " + *answer + "\r\n").body, "authenticated u");
    auto wrong_password = digest_authorization("u", "x", parsed[0], url, "GET");
    EXPECT_EQ(get("/digest-auth/u/p", "Authorization: " + *wrong_password + "\r\n").head.status, 401);

    ParsedChallenge foreign = parsed[0];
    for (auto& [name, value] : foreign.params)
        if (name == "nonce")
            value = "000000000000000000000000";
    auto elsewhere = digest_authorization("u", "p", foreign, url, "GET");
    EXPECT_EQ(get("/digest-auth/u/p", "Authorization: " + *elsewhere + "\r\n").head.status, 401) << "another server's nonce";
}

TEST_F(Loopback, DripAndUpload)
{
    auto client = connect();
    client->send("GET /drip?chunks=3&size=2&delay_ms=0 HTTP/1.1\r\nHost: t\r\n\r\n");
    auto head = client->head();
    ASSERT_TRUE(head.is_ok());
    EXPECT_EQ(find_header(head.value().headers, "transfer-encoding"), "chunked");
    EXPECT_EQ(find_header(head.value().headers, "content-type"), "application/octet-stream");
    std::string framed = "2\r\naa\r\n2\r\nbb\r\n2\r\ncc\r\n0\r\n\r\n";
    EXPECT_EQ(read_bytes(*client, framed.size()), framed);

    client->send("GET /drip?chunks=0 HTTP/1.1\r\nHost: t\r\n\r\n");
    ASSERT_TRUE(client->head().is_ok());
    EXPECT_EQ(read_bytes(*client, 5), "0\r\n\r\n");
    EXPECT_EQ(get("/drip?chunks=2&size=0&delay_ms=1").body, "ab") << "a size of 0 is taken as 1";

    auto upload = get("/upload", "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "POST");
    EXPECT_EQ(upload.body, "5 " + hex(sha256("hello")));
    EXPECT_EQ(get("/upload", {}, "POST").body, "0 " + hex(sha256("")));
    std::string large(200000, 'u');
    auto counted = get("/upload", "Content-Length: 200000\r\n\r\n" + large, "PUT");
    EXPECT_EQ(counted.body, "200000 " + hex(sha256(large)));
}

TEST_F(Loopback, KeepAliveAndConnectionEnds)
{
    struct Case {
        const char* request;
        bool stays_open;
    };
    const Case cases[] = {
        { "GET / HTTP/1.0\r\n\r\n", false },
        { "GET / HTTP/1.1\r\nConnection: Close\r\n\r\n", false },
        { "GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n", true },
        { "GET / HTTP/1.1\r\n\r\n", true },
        { "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", false },
    };
    for (const Case& c : cases) {
        auto client = connect();
        client->send(c.request);
        auto r = client->response();
        ASSERT_TRUE(r.is_ok()) << c.request;
        EXPECT_EQ(r.value().header("connection").has_value(), !c.stays_open) << c.request;
        if (c.stays_open) {
            EXPECT_TRUE(client->get("/").is_ok()) << c.request;
        } else {
            EXPECT_EQ(r.value().header("connection"), "close") << c.request;
            EXPECT_TRUE(client->closed_by_peer()) << c.request;
        }
    }
}

TEST_F(Loopback, ContinueChunkedBodiesAndHostileRequests)
{
    for (const char* request : { "POST /echo HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\nok",
                                 "GET / HTTP/1.1\r\nEXPECT: 100-Continue\r\n\r\n" }) {
        auto client = connect();
        client->send(request);
        auto interim = client->head();
        ASSERT_TRUE(interim.is_ok()) << request;
        EXPECT_EQ(interim.value().status, 100) << request;
        EXPECT_TRUE(interim.value().headers.empty()) << request;
        auto final_response = client->response();
        ASSERT_TRUE(final_response.is_ok()) << request;
        EXPECT_EQ(final_response.value().head.status, 200) << request;
    }

    EXPECT_EQ(get("/echo", "Transfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n0\r\n\r\n", "POST").body, "hello");

    const std::string hostile[] = {
        "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n",
        "GET / HTTP/1.1\r\nX-Huge: " + std::string(70000, 'h') + "\r\n\r\n",
        "GET / HTTP/1.1\r\nX-Bad: \xc3\x28\r\n\r\n",
    };
    for (const std::string& request : hostile) {
        auto client = connect();
        client->send(request);
        EXPECT_TRUE(client->head().is_error()) << request.substr(0, 40) << ": closed without a response";
    }
    auto client = connect();
    client->send("POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nshort");
    ::shutdown(client->fd(), SHUT_WR);
    EXPECT_TRUE(client->head().is_error()) << "a truncated request body gets no answer";
    auto still = get("/");
    EXPECT_EQ(still.body, "zub-http-ok") << "the server goes on serving";
}

TEST_F(Loopback, HostileResponsesEndInClearErrors)
{
    RawClient chunking(server.port());
    EXPECT_EQ(chunking.get("/broken/chunk-size").error(), "bad chunk size");
    RawClient truncated(server.port());
    EXPECT_EQ(truncated.get("/broken/truncated").error(), "unexpected end of input");
    RawClient huge(server.port());
    EXPECT_EQ(huge.get("/broken/huge-header").error(), "response head too large");
    auto small = get("/broken/huge-header?bytes=100");
    EXPECT_EQ(small.header("x-zub-filler"), std::string(100, 'f'));
    auto loop = get("/broken/loop");
    EXPECT_EQ(loop.head.status, 302);
    EXPECT_EQ(loop.header("location"), "/broken/loop");
    RawClient impatient(server.port(), 1);
    EXPECT_EQ(impatient.get("/delay/3000").error(), "timed out") << "a slow answer ends at the reader's time-out";
}

TEST(LoopbackWebSocket, EchoFramesAndCloses)
{
    Server server = Server::start().value();
    auto client = open_echo(server, "Sec-WebSocket-Protocol: chat, other\r\n");
    auto head = client->head();
    ASSERT_TRUE(head.is_ok());
    EXPECT_EQ(head.value().status, 101);
    EXPECT_EQ(find_header(head.value().headers, "sec-websocket-accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    EXPECT_EQ(find_header(head.value().headers, "sec-websocket-protocol"), "chat");
    EXPECT_EQ(find_header(head.value().headers, "upgrade"), "websocket");

    struct Case {
        const char* why;
        std::string sent;
        std::uint8_t first;
        std::string payload;
    };
    std::string medium(300, 'm');
    std::string large(70000, 'L');
    const Case cases[] = {
        { "text", client_frame(0x81, "hi"), 0x81, "hi" },
        { "binary", client_frame(0x82, std::string("\0\1\2", 3)), 0x82, std::string("\0\1\2", 3) },
        { "16-bit length", client_frame(0x81, medium), 0x81, medium },
        { "64-bit length back", client_frame(0x82, large), 0x82, large },
        { "ping", client_frame(0x89, "p"), 0x8A, "p" },
        { "pong is ignored, then text", client_frame(0x8A, "x") + client_frame(0x81, "after"), 0x81, "after" },
        { "fragments", client_frame(0x01, "ab") + client_frame(0x00, "cd") + client_frame(0x80, "e"), 0x81, "abcde" },
        { "fragments with a ping between", client_frame(0x02, "1") + client_frame(0x89, "q") , 0x8A, "q" },
        { "the binary message goes on", client_frame(0x80, "2"), 0x82, "12" },
        { "close with code and reason", client_frame(0x81, "close:4000:bye"), 0x88, close_payload(4000, "bye") },
        { "and reads on", client_frame(0x81, "still"), 0x81, "still" },
        { "close alone", client_frame(0x81, "close:"), 0x88, close_payload(1000, "") },
        { "unreadable code", client_frame(0x81, "close:x:why"), 0x88, close_payload(1000, "why") },
        { "not UTF-8 is echoed", client_frame(0x81, "\xff"), 0x81, "\xff" },
        { "client close is echoed", client_frame(0x88, close_payload(1001, "gone")), 0x88, close_payload(1001, "gone") },
    };
    for (const Case& c : cases) {
        client->send(c.sent);
        auto frame = server_frame(*client);
        ASSERT_TRUE(frame) << c.why;
        EXPECT_EQ(frame->first, c.first) << c.why;
        EXPECT_EQ(frame->payload, c.payload) << c.why;
    }
    EXPECT_TRUE(client->closed_by_peer()) << "the connection ends after a close";

    auto other = std::make_unique<RawClient>(server.port());
    other->send("GET /ws/other HTTP/1.1\r\nUpgrade: WebSocket\r\n\r\n");
    auto refused = other->response();
    ASSERT_TRUE(refused.is_ok());
    EXPECT_EQ(refused.value().head.status, 404);
    EXPECT_EQ(refused.value().body, "not found");
    EXPECT_EQ(refused.value().header("connection"), "close");
}

TEST(LoopbackWebSocket, FrameLengthLimit)
{
    Server server = Server::start().value();
    auto over = open_echo(server);
    ASSERT_TRUE(over->head().is_ok());
    over->send(client_frame(0x82, "", 16777217));
    EXPECT_TRUE(over->closed_by_peer() || !server_frame(*over)) << "a frame above 16 MiB ends the connection";

    auto at = open_echo(server);
    ASSERT_TRUE(at->head().is_ok());
    std::string limit(16777216, 'z');
    at->send(client_frame(0x82, limit, limit.size()));
    auto frame = server_frame(*at);
    ASSERT_TRUE(frame) << "a frame of exactly 16 MiB is read";
    EXPECT_EQ(frame->payload.size(), limit.size());
}

TEST(LoopbackLife, ThreadsAndStopping)
{
    std::uint16_t port;
    {
        Server server = Server::start().value();
        port = server.port();
        RawClient client(port);
        ASSERT_TRUE(client.get("/").is_ok());
        // Both threads name themselves before they accept or serve anything.
        EXPECT_TRUE(has_thread("zub-http-test-s")) << "the accept thread's name, cut to 15 bytes";
        EXPECT_TRUE(has_thread("zub-http-test-c"));
    }
    // Once the accept thread has ended, nothing listens there any more.
    bool refused = false;
    for (int attempt = 0; attempt < 100 && !refused; ++attempt) {
        RawClient late(port, 1);
        refused = !late.connected();
        if (!refused)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(refused);
}

// A server is gone only once its threads are: a connection still being
// served when the process exits would meet libraries torn down under it.
TEST(LoopbackLife, AStoppedServerEndsEveryConnectionsThreadFirst)
{
    struct Case {
        const char* name;
        const char* request;
    };
    const Case cases[] = {
        { "a route that sleeps", "GET /delay/60000 HTTP/1.1\r\nHost: x\r\n\r\n" },
        { "a stream between two chunks", "GET /drip?chunks=3&delay_ms=10000 HTTP/1.1\r\nHost: x\r\n\r\n" },
        { "a body that stops coming", "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nonly ten b" },
        { "a connection kept alive and idle", "GET / HTTP/1.1\r\nHost: x\r\n\r\n" },
        { "a paced stream", "GET /bytes/100000?rate=1 HTTP/1.1\r\nHost: x\r\n\r\n" },
    };
    for (const auto& c : cases) {
        std::optional<Server> server(Server::start().value());
        RawClient client(server->port());
        client.send(c.request);
        bool serving = false;
        for (int i = 0; i < 200 && !serving; ++i) {
            serving = has_thread("zub-http-test-c");
            if (!serving)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(serving) << c.name;
        server.reset();
        // What is left of a thread that has said it is done is its own
        // exit; one still serving would stay for seconds or hours.
        bool gone = false;
        for (int i = 0; i < 500 && !gone; ++i) {
            gone = !has_thread("zub-http-test-c") && !has_thread("zub-http-test-s");
            if (!gone)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(gone) << c.name << ": a thread of the server outlives it";
    }
}
