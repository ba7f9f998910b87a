#include <gtest/gtest.h>

#include <zub_base/parse.hpp>
#include <zub_part_http/digest.hpp>

#include "wire.hpp"

using namespace zub_part_http;
using namespace zub_part_http::testing;

namespace {

// A body read from `bytes` with `read`, or the error text.
template <class Read>
std::string decoded(std::string_view bytes, Read read, std::size_t buffer = 8192)
{
    MemorySource source(bytes);
    BufferedReader reader(source, buffer);
    std::string body;
    BodySink sink = [&body](const std::uint8_t* data, std::size_t size) -> WireResult {
        body.append(reinterpret_cast<const char*>(data), size);
        return {};
    };
    auto result = read(reader, sink);
    return result.is_ok() ? body : "error: " + result.error();
}

} // namespace

TEST(Wire, Numbers)
{
    struct Case {
        const char* text;
        std::optional<std::uint64_t> decimal;
        std::optional<std::uint64_t> hexadecimal;
    };
    const Case cases[] = {
        { "0", 0, 0 },
        { "+12", 12, 0x12 },
        { "18446744073709551615", UINT64_MAX, std::nullopt },
        { "18446744073709551616", std::nullopt, std::nullopt },
        { "ffffffffffffffff", std::nullopt, UINT64_MAX },
        { "10000000000000000", 10000000000000000ULL, std::nullopt },
        { "Ab", std::nullopt, 0xAB },
        { "", std::nullopt, std::nullopt },
        { "+", std::nullopt, std::nullopt },
        { "-1", std::nullopt, std::nullopt },
        { " 1", std::nullopt, std::nullopt },
        { "1x", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zub_base::parse::decimal<std::uint64_t>(c.text), c.decimal) << c.text;
        EXPECT_EQ(zub_base::parse::hexadecimal<std::uint64_t>(c.text), c.hexadecimal) << c.text;
    }
}

TEST(Wire, ChunkedBodies)
{
    struct Case {
        const char* why;
        std::string_view bytes;
        const char* expected;
    };
    const Case cases[] = {
        { "extension and empty trailer", "5;ext=1\r\nhello\r\n0\r\n\r\n", "hello" },
        { "two chunks, upper-case hex", "3\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n", "abc0123456789" },
        { "trailers are dropped", "2\r\nhi\r\n0\r\nX-T: 1\r\nX-U: 2\r\n\r\n", "hi" },
        { "end of input after the last chunk", "2\r\nhi\r\n0\r\n", "hi" },
        { "padded size line", "  2  \r\nhi\r\n0\r\n\r\n", "hi" },
        { "bad size", "zz\r\nhello\r\n", "error: bad chunk size" },
        { "empty size", "\r\nhello\r\n", "error: bad chunk size" },
        { "size overflows", "10000000000000000\r\n", "error: bad chunk size" },
        { "negative size", "-1\r\n", "error: bad chunk size" },
        { "truncated chunk", "a\r\nhello", "error: unexpected end of input" },
        { "no last chunk", "2\r\nhi\r\n", "error: unexpected end of input" },
        { "huge size, little data", "ffffffffffff\r\nabc", "error: unexpected end of input" },
        { "empty input", "", "error: unexpected end of input" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(decoded(c.bytes, [](BufferedReader& r, BodySink& s) { return read_chunked(r, s); }), c.expected) << c.why;

    std::string endless_size = std::string(70000, '1');
    EXPECT_EQ(decoded(endless_size, [](BufferedReader& r, BodySink& s) { return read_chunked(r, s); }), "error: bad chunk size");
    std::string endless_trailer = "0\r\n";
    for (int i = 0; i < 10000; ++i)
        endless_trailer += "X-Trailer: padding\r\n";
    EXPECT_EQ(decoded(endless_trailer, [](BufferedReader& r, BodySink& s) { return read_chunked(r, s); }), "error: trailer too large");
}

TEST(Wire, ResponseHeads)
{
    struct Case {
        const char* why;
        std::string_view bytes;
        const char* expected; // "status|reason|headers" or the error
    };
    const Case cases[] = {
        { "plain", "HTTP/1.1 200 OK\r\nA: 1\r\nB:  two : 2 \r\n\r\n", "200|OK|A=1;B=two : 2;" },
        { "no reason", "HTTP/1.1 204\r\n\r\n", "204||" },
        { "bare line feeds", "HTTP/1.0 404 Not Found\nX: y\n\n", "404|Not Found|X=y;" },
        { "not HTTP", "HTTX/1.1 200 OK\r\n\r\n", "bad status line" },
        { "short code", "HTTP/1.1 20 OK\r\n\r\n", "bad status line" },
        { "code glued to reason", "HTTP/1.1 200OK\r\n\r\n", "bad status line" },
        { "letters in the code", "HTTP/1.1 2x0 OK\r\n\r\n", "bad status line" },
        { "header without a colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", "bad header line" },
        { "empty header name", "HTTP/1.1 200 OK\r\n: v\r\n\r\n", "bad header line" },
        { "folded header", "HTTP/1.1 200 OK\r\nA: 1\r\n more\r\n\r\n", "bad header line" },
        { "ends inside the head", "HTTP/1.1 200 OK\r\nA: 1\r\n", "unexpected end of input" },
        { "nothing at all", "", "unexpected end of input" },
    };
    for (const Case& c : cases) {
        MemorySource source(c.bytes);
        BufferedReader reader(source, 7);
        auto head = read_response_head(reader);
        std::string got;
        if (head.is_error()) {
            got = head.error();
        } else {
            got = std::to_string(head.value().status) + "|" + head.value().reason + "|";
            for (const auto& [n, v] : head.value().headers)
                got += n + "=" + v + ";";
        }
        EXPECT_EQ(got, c.expected) << c.why;
    }

    std::string just_fits = "HTTP/1.1 200 OK\r\nX: ";
    just_fits += std::string(MAX_HEAD - just_fits.size() - 4, 'a') + "\r\n\r\n";
    MemorySource fits_source(just_fits);
    BufferedReader fits(fits_source);
    EXPECT_TRUE(read_response_head(fits).is_ok()) << "a head of exactly the limit is read";
    std::string too_big = just_fits.substr(0, just_fits.size() - 4) + "a\r\n\r\n";
    MemorySource big_source(too_big);
    BufferedReader big(big_source);
    EXPECT_EQ(read_response_head(big).error(), "response head too large");
}

TEST(Wire, ResponseBodiesByFraming)
{
    struct Case {
        const char* why;
        std::string_view bytes;
        const char* method;
        const char* expected;
    };
    const Case cases[] = {
        { "length", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", "GET", "abc" },
        { "chunked wins over length", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n", "GET", "hi" },
        { "until the end", "HTTP/1.1 200 OK\r\n\r\nall of it", "GET", "all of it" },
        { "HEAD has none", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", "HEAD", "" },
        { "304 has none", "HTTP/1.1 304 Not Modified\r\nContent-Length: 3\r\n\r\n", "GET", "" },
        { "short body", "HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\nabc", "GET", "error: unexpected end of input" },
        { "bad length", "HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\nabc", "GET", "error: bad content length" },
        { "lengths disagree", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", "GET", "error: bad content length" },
    };
    for (const Case& c : cases) {
        std::string got = decoded(c.bytes, [&c](BufferedReader& r, BodySink& s) -> WireResult {
            auto head = read_response_head(r);
            if (head.is_error())
                return zub_base::Err { head.error() };
            return read_response_body(r, head.value(), c.method, s);
        });
        EXPECT_EQ(got, c.expected) << c.why;
    }
}

TEST(Wire, RequestHeads)
{
    MemorySource source("\r\n\r\nPOST  /a%20b?x=1&y=a+b&x=2&e=%C3%A9  HTTP/1.0\r\nName: v:w\r\nnocolon\r\n  Spaced  :  s  \r\n\r\nGET\r\n\r\n");
    BufferedReader reader(source, 5);
    auto first = read_request_head(reader);
    ASSERT_TRUE(first.is_ok() && first.value());
    const Incoming& in = *first.value();
    EXPECT_EQ(in.method, "POST");
    EXPECT_EQ(in.path, "/a%20b") << "the path is not decoded";
    EXPECT_EQ(in.version, "HTTP/1.0");
    EXPECT_EQ(in.query, (std::vector<std::pair<std::string, std::string>> { { "x", "1" }, { "y", "a b" }, { "x", "2" }, { "e", "é" } }));
    EXPECT_EQ(in.query_value("x"), "1");
    EXPECT_EQ(in.query_u64("x", 7), 1u);
    EXPECT_EQ(in.query_u64("y", 7), 7u) << "an unreadable number gives the default";
    EXPECT_EQ(in.query_u64("z", 7), 7u);
    EXPECT_EQ(in.headers, (Headers { { "Name", "v:w" }, { "Spaced", "s" } }));
    EXPECT_EQ(in.header("name"), "v:w");

    auto second = read_request_head(reader);
    ASSERT_TRUE(second.is_ok() && second.value());
    EXPECT_EQ(second.value()->method, "GET");
    EXPECT_EQ(second.value()->path, "/") << "a missing target is /";
    auto end = read_request_head(reader);
    ASSERT_TRUE(end.is_ok());
    EXPECT_FALSE(end.value()) << "the end of input between requests is quiet";

    MemorySource bad("GET / HTTP/1.1\r\nX: \xff\r\n\r\n");
    BufferedReader bad_reader(bad);
    EXPECT_TRUE(read_request_head(bad_reader).is_error()) << "a line that is not UTF-8";
    std::string huge = "GET / HTTP/1.1\r\nX: " + std::string(MAX_HEAD, 'a') + "\r\n\r\n";
    MemorySource huge_source(huge);
    BufferedReader huge_reader(huge_source);
    EXPECT_EQ(read_request_head(huge_reader).error(), "request head too large");
}

TEST(Wire, StreamedDigestMatchesTheWholeOne)
{
    std::string data(200000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    Sha256Stream stream;
    for (std::size_t at = 0; at < data.size(); at += 65536)
        stream.update(data.data() + at, std::min<std::size_t>(65536, data.size() - at));
    EXPECT_EQ(hex(stream.finish()), hex(sha256(data)));
    Sha256Stream empty;
    EXPECT_EQ(hex(empty.finish()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}
