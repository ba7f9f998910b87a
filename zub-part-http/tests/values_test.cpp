#include <gtest/gtest.h>

#include <zub_part_http/digest.hpp>
#include <zub_part_http/error.hpp>
#include <zub_part_http/http_date.hpp>
#include <zub_part_http/request.hpp>
#include <zub_part_http/response.hpp>

using namespace zub_part_http;

TEST(Values, MethodParsing)
{
    for (const char* text : { "get", "Get", "GET" })
        EXPECT_EQ(parse_method(text), Method::Get) << text;
    for (const char* text : { "", "TRACE", "CONNECT", "GET " })
        EXPECT_EQ(parse_method(text), std::nullopt) << "'" << text << "'";
    EXPECT_EQ(parse_method("proppatch"), Method::Proppatch);
    EXPECT_EQ(method_name(Method::Report), "REPORT");
}

TEST(Values, ErrorTexts)
{
    struct Case {
        HttpError error;
        const char* text;
    };
    const Case cases[] = {
        { HttpError::bad_url("ftp://x"), "bad url: ftp://x" },
        { HttpError::timed_out(), "request timed out" },
        { HttpError::name_resolution(), "host name resolution failed" },
        { HttpError::connection(), "connection failed" },
        { HttpError::tls("expired"), "TLS failure: expired" },
        { HttpError::message("the exchange ended without a response"), "the exchange ended without a response" },
        { HttpError::cancelled(), "request cancelled" },
        { HttpError::unsupported(), "not supported on this platform" },
        { HttpError::too_many_redirects(), "too many redirects" },
        { HttpError::status(404), "unexpected status 404" },
        { HttpError::too_large(1048576), "response exceeds 1048576 bytes" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.to_string(), c.text);
}

TEST(Values, BuildersAppendAndNeverReplace)
{
    Request r = Request::get("https://example.org/");
    r.header("X-A", "1").header("x-a", "2").bearer("tok").basic_auth("Aladdin", "open sesame");
    ASSERT_EQ(r.headers.size(), 4u);
    EXPECT_EQ(r.headers[1], (Header { "x-a", "2" }));
    EXPECT_EQ(r.headers[2], (Header { "Authorization", "Bearer tok" }));
    EXPECT_EQ(r.headers[3], (Header { "Authorization", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==" }));

    r.set_priority(-3);
    EXPECT_EQ(r.priority, 0.0f);
    r.set_priority(7);
    EXPECT_EQ(r.priority, 1.0f);
    r.set_priority(0.25f);
    EXPECT_EQ(r.priority, 0.25f);

    r.bytes({ 1, 2, 3 });
    Request copy = r;
    EXPECT_EQ(std::get<std::shared_ptr<const Bytes>>(copy.body.value), std::get<std::shared_ptr<const Bytes>>(r.body.value))
        << "copies share the bytes";
}

TEST(Values, ConditionalRequests)
{
    std::string longest(8192, 'e');
    struct Case {
        Method method;
        CacheValidators validators;
        Headers before;
        Headers after;
        const char* why;
    };
    const Case cases[] = {
        { Method::Post, { "\"v\"", std::nullopt }, { { "If-None-Match", "old" } }, { { "If-None-Match", "old" } },
          "only GET and HEAD" },
        { Method::Get, { "\"v\"", std::nullopt }, { { "if-none-match", "old" }, { "X", "1" } },
          { { "X", "1" }, { "If-None-Match", "\"v\"" } }, "replaced, appended at the end" },
        { Method::Head, { "  \"t\"  ", "Tue, 01 Jan 2030 00:00:00 GMT" }, {},
          { { "If-None-Match", "\"t\"" }, { "If-Modified-Since", "Tue, 01 Jan 2030 00:00:00 GMT" } }, "trimmed" },
        { Method::Get, { longest, std::nullopt }, {}, { { "If-None-Match", longest } }, "8192 bytes is sent" },
        { Method::Get, { longest + "e", "   " }, {}, {}, "too long, all blank" },
        { Method::Get, { "a\tb", "x\x7fy" }, { { "If-Modified-Since", "gone" } }, {}, "control bytes" },
    };
    for (const auto& c : cases) {
        Request r = Request::get("https://example.org/").with_method(c.method);
        r.headers = c.before;
        r.conditional(c.validators);
        EXPECT_EQ(r.headers, c.after) << c.why;
    }
    EXPECT_TRUE((CacheValidators { " ", "\t" }).is_empty());
    EXPECT_FALSE((CacheValidators { std::nullopt, "x" }).is_empty());
}

TEST(Values, ValidatorsAfterAResponse)
{
    CacheValidators previous { "\"old\"", "Mon, 01 Jan 2029 00:00:00 GMT" };
    auto response = [](std::uint16_t status, Headers headers) {
        Response r;
        r.status = status;
        r.headers = std::move(headers);
        return r;
    };
    auto ok = CacheValidators::updated(previous, response(200, { { "Last-Modified", "new-date" } }));
    EXPECT_EQ(ok.etag, std::nullopt);
    EXPECT_EQ(ok.last_modified, "new-date");
    auto not_modified = CacheValidators::updated(previous, response(304, { { "ETag", "\"new\"" } }));
    EXPECT_EQ(not_modified.etag, "\"new\"");
    EXPECT_EQ(not_modified.last_modified, previous.last_modified);
    for (std::uint16_t status : { 404, 500 }) {
        auto kept = CacheValidators::updated(previous, response(status, { { "ETag", "\"x\"" } }));
        EXPECT_EQ(kept.etag, previous.etag);
        EXPECT_EQ(kept.last_modified, previous.last_modified);
    }
}

TEST(Values, ResponseHeaderAndText)
{
    Response r;
    r.headers = { { "Content-Type", "text/html" }, { "content-type", "text/plain" } };
    EXPECT_EQ(r.header("content-type"), "text/html");
    EXPECT_EQ(r.header("content-typ"), std::nullopt);
    r.body = { 'o', 'k', 0xFF, '!' };
    EXPECT_EQ(r.text(), "ok\xEF\xBF\xBD!");
}

TEST(Values, FormBoundariesAreFreshAndWellFormed)
{
    Form a, b;
    EXPECT_NE(a.boundary(), b.boundary());
    for (const Form* f : { &a, &b }) {
        ASSERT_EQ(f->boundary().size(), 28u);
        EXPECT_EQ(f->boundary().rfind("zub-", 0), 0u);
        EXPECT_EQ(f->boundary().find_first_not_of("0123456789abcdef", 4), std::string::npos);
    }
    EXPECT_EQ(a.content_type(), "multipart/form-data; boundary=" + a.boundary());
}

TEST(Digests, KnownVectors)
{
    EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(hex(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : { Case { "", "" }, Case { "f", "Zg==" }, Case { "fo", "Zm8=" }, Case { "foo", "Zm9v" },
                           Case { "foobar", "Zm9vYmFy" } })
        EXPECT_EQ(base64_encode(c.in), c.out);
}

TEST(HttpDates, TheThreeFormsAndFormatting)
{
    auto expected = parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT");
    ASSERT_TRUE(expected);
    EXPECT_EQ(parse_http_date("Sunday, 06-Nov-94 08:49:37 GMT"), expected);
    EXPECT_EQ(parse_http_date("Sun Nov  6 08:49:37 1994"), expected);
    EXPECT_EQ(parse_http_date("Sun, 06-Nov-1994 08:49:37 GMT"), expected);
    EXPECT_EQ(format_http_date(*expected), "Sun, 06 Nov 1994 08:49:37 GMT");
    for (const char* bad : { "", "yesterday", "Sun, 32 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:00:00 GMT",
                             "Sun, 06 Nov 1994 08:49:37 PST" })
        EXPECT_FALSE(parse_http_date(bad)) << bad;
}
