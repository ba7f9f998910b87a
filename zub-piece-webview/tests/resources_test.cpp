#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include <zub_piece_webview/resources.hpp>
#include <zub_piece_webview/resources_c.h>

using namespace zub_piece_webview::resources;

namespace {

ResourceProvider ten_bytes()
{
    return ResourceProvider::create([](const ResourceRequest& request) {
        if (request.path == "panic")
            throw std::runtime_error("handler broke");
        if (request.path == "redirect") {
            ResourceResponse r = ResourceResponse::error(302);
            return r;
        }
        if (request.path == "early") {
            ResourceResponse r = ResourceResponse::error(199);
            return r;
        }
        if (request.path == "missing")
            return ResourceResponse::not_found();
        if (request.path == "empty")
            return ResourceResponse("text/plain", std::string_view());
        if (request.path == "badmime")
            return ResourceResponse("text/html\r\nX: y", std::string_view("x"));
        if (request.path == "nocontent") {
            ResourceResponse r("text/plain", std::string_view("gone"));
            r.status = 204;
            return r;
        }
        ResourceResponse r("text/plain", std::string_view("0123456789"));
        r.headers = { { "X-Keep", "yes" },          { "content-length", "999" }, { "Cache-Control", "max-age=1" },
                      { "", "empty name" },         { "X-Bad", "a\nb" },          { "X Space", "v" },
                      { "X-Latin", "caf\xC3\xA9" }, { "X-Wide", "\xE2\x82\xAC" } };
        if (request.query)
            r.headers.emplace_back("X-Query", *request.query);
        r.headers.emplace_back("X-Path", request.path);
        return r;
    });
}

} // namespace

TEST(ResourceProvider, AddressesAndNumbers)
{
    auto p = ten_bytes();
    EXPECT_EQ(p.base_url(), "zub-resource://p" + std::to_string(p.id()) + "/");
    EXPECT_EQ(p.url("a b/c.js"), p.base_url() + "a%20b/c%2Ejs");
    EXPECT_EQ(p.url("/x"), p.base_url() + "/x") << "a leading slash stays, and is refused later";
    EXPECT_EQ(p.debug_text(), "ResourceProvider(" + std::to_string(p.id()) + ")");
    std::uint64_t old_id = p.id();
    { auto gone = std::move(p); }
    EXPECT_EQ(respond(old_id, "zub-resource://p" + std::to_string(old_id) + "/a", "GET", "").status, 410);
    auto fresh = ten_bytes();
    EXPECT_GT(fresh.id(), old_id) << "numbers are never reused";
    EXPECT_EQ(respond(999999, "zub-resource://p999999/a", "GET", "").status, 410);
}

TEST(ResourceScheme, StatusesOfRefusedRequests)
{
    auto p = ten_bytes();
    std::string base = p.base_url();
    std::string other = "zub-resource://p" + std::to_string(p.id() + 1000) + "/a";
    struct Case {
        std::string url;
        std::string method;
        std::uint16_t status;
    };
    Case cases[] = {
        { "not a url", "GET", 400 },
        { other, "GET", 403 },
        { base + "%FF", "GET", 400 },
        { base + "%2Fetc/passwd", "GET", 403 },
        { base + "/etc/passwd", "GET", 403 },
        { base + "a/%2E%2E/b", "GET", 403 },
        { base + "a/./b", "GET", 403 },
        { base + "a%5Cb", "GET", 403 },
        { base + "a%00b", "GET", 403 },
        { base + "a", "POST", 405 },
        { base + "a", "get", 405 },
        { base + "panic", "GET", 500 },
        { base + "redirect", "GET", 500 },
        { base + "early", "GET", 500 },
        { base + "badmime", "GET", 500 },
        { base + "missing", "GET", 404 },
        { base + "a//b", "GET", 200 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(respond(p.id(), c.url, c.method, "").status, c.status) << c.url << " " << c.method;

    auto panicked = respond(p.id(), base + "panic", "GET", "");
    EXPECT_EQ(panicked.header("Cache-Control"), "no-store") << "a panic still gets the fixed headers";
    EXPECT_EQ(panicked.header("Content-Length"), "0");
    auto redirect = respond(p.id(), base + "redirect", "GET", "");
    EXPECT_TRUE(redirect.headers.empty()) << "a bare 500";
    auto missing = respond(p.id(), base + "missing", "GET", "");
    EXPECT_EQ(missing.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(missing.header("Accept-Ranges"), std::nullopt);
}

TEST(ResourceScheme, HeadersAreFilteredAndFixed)
{
    auto p = ten_bytes();
    auto r = respond(p.id(), p.base_url() + "dir/a%20b.txt?x=%20y#frag", "GET", "");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body_text(), "0123456789");
    std::vector<std::pair<std::string, std::string>> want = {
        { "X-Keep", "yes" },           { "X-Latin", "caf\xC3\xA9" },      { "X-Query", "x=%20y" },
        { "X-Path", "dir/a b.txt" },   { "Cache-Control", "no-store" },   { "X-Content-Type-Options", "nosniff" },
        { "Accept-Ranges", "bytes" },  { "Content-Length", "10" },
    };
    EXPECT_EQ(r.headers, want);
    EXPECT_EQ(r.mime, "text/plain");
    auto nocontent = respond(p.id(), p.base_url() + "nocontent", "GET", "");
    EXPECT_EQ(nocontent.status, 204);
    EXPECT_EQ(nocontent.body_size(), 0u);
    EXPECT_EQ(nocontent.header("Content-Length"), "0");
}

TEST(ResourceScheme, RangesAndHead)
{
    auto p = ten_bytes();
    std::string url = p.base_url() + "file";
    auto first = respond(p.id(), url, "GET", "bytes=0-0");
    EXPECT_EQ(first.status, 206);
    EXPECT_EQ(first.body_text(), "0");
    EXPECT_EQ(first.header("Content-Range"), "bytes 0-0/10");
    EXPECT_EQ(first.header("Content-Length"), "1");

    struct Case {
        std::string_view range;
        std::uint16_t status;
        std::string_view body, content_range;
    };
    Case cases[] = {
        { "bytes=-3", 206, "789", "bytes 7-9/10" },     { "bytes=5-", 206, "56789", "bytes 5-9/10" },
        { "bytes=8-100", 206, "89", "bytes 8-9/10" },   { "bytes=10-", 416, "", "bytes */10" },
        { "bytes=0-1,3-4", 416, "", "bytes */10" },     { "bytes= 1-2", 416, "", "bytes */10" },
        { "items=1-2", 416, "", "bytes */10" },         { "bytes=+2-3", 206, "23", "bytes 2-3/10" },
        { "bytes=-0", 416, "", "bytes */10" },          { "bytes=-20", 206, "0123456789", "bytes 0-9/10" },
        { "bytes=3-2", 416, "", "bytes */10" },
    };
    for (const auto& c : cases) {
        auto r = respond(p.id(), url, "GET", c.range);
        EXPECT_EQ(r.status, c.status) << c.range;
        EXPECT_EQ(r.body_text(), c.body) << c.range;
        EXPECT_EQ(r.header("Content-Range"), c.content_range) << c.range;
    }
    auto empty = respond(p.id(), p.base_url() + "empty", "GET", "bytes=0-");
    EXPECT_EQ(empty.status, 416);
    EXPECT_EQ(empty.header("Content-Range"), "bytes */0");

    auto head = respond(p.id(), url, "HEAD", "bytes=0-0");
    EXPECT_EQ(head.status, 200) << "HEAD ignores the range";
    EXPECT_EQ(head.body_size(), 0u);
    EXPECT_EQ(head.header("Content-Length"), "10");
    EXPECT_EQ(head.header("Accept-Ranges"), "bytes");

    EXPECT_EQ(byte_range("bytes=0-", 0), std::nullopt);
    EXPECT_EQ(byte_range("bytes=", 10), std::nullopt) << "six characters";
    EXPECT_EQ(byte_range("bytes=99999999999999999999-", 10), std::nullopt);
}

TEST(ResourceScheme, MimeForPath)
{
    struct Case {
        std::string_view path, mime;
    };
    Case cases[] = { { "index.html", "text/html" },           { "a.htm", "text/html" },
                     { "index.HTML", "application/octet-stream" }, { "archive.tar.gz", "application/octet-stream" },
                     { "app.mjs", "text/javascript" },        { "x.wasm", "application/wasm" },
                     { "i.svg", "image/svg+xml" },            { "f.woff2", "font/woff2" },
                     { "p.xhtml", "application/xhtml+xml" },  { "json", "application/json" },
                     { "noext", "application/octet-stream" } };
    for (const auto& c : cases)
        EXPECT_EQ(mime_for_path(c.path), c.mime) << c.path;
}

TEST(ResourceExports, ReadAccessorsAndFree)
{
    auto p = ten_bytes();
    std::string url = p.base_url() + "file";
    zub_web_resource* r = zub_web_resource_read(p.id(), url.c_str(), "GET", "bytes=2-4");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(zub_web_resource_status(r), 206);
    EXPECT_STREQ(zub_web_resource_mime(r), "text/plain");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(zub_web_resource_data(r)), zub_web_resource_len(r)), "234");
    std::string headers = zub_web_resource_headers(r);
    EXPECT_NE(headers.find("Content-Range: bytes 2-4/10\r\n"), std::string::npos);
    EXPECT_TRUE(headers.ends_with("Content-Length: 3\r\n"));
    zub_web_resource_free(r);
    zub_web_resource_free(nullptr);

    zub_web_resource* nulls = zub_web_resource_read(p.id(), nullptr, nullptr, nullptr);
    EXPECT_EQ(zub_web_resource_status(nulls), 400) << "a null address is the empty text";
    zub_web_resource_free(nulls);
    zub_web_resource* invalid = zub_web_resource_read(p.id(), url.c_str(), "\xFFGET", nullptr);
    EXPECT_EQ(zub_web_resource_status(invalid), 405) << "invalid UTF-8 counts as empty";
    zub_web_resource_free(invalid);

    ResourceResponse nul_mime(std::string("text/plain\0x", 12), std::string_view("b"));
    auto w = wire(nul_mime);
    EXPECT_EQ(w->mime, "") << "a media type with a NUL is handed over empty";
}

TEST(ResourceExports, StartAnswersOnAPoolThread)
{
    auto p = ten_bytes();
    struct Waiter {
        std::mutex mutex;
        std::condition_variable done;
        int answered = 0;
        std::uint16_t status = 0;
        std::thread::id thread;
    } waiter;
    std::string url = p.base_url() + "file";
    for (int i = 0; i < 8; ++i)
        zub_web_resource_start(p.id(), url.c_str(), "HEAD", nullptr, &waiter, [](void* data, zub_web_resource* response) {
            auto* w = static_cast<Waiter*>(data);
            std::lock_guard lock(w->mutex);
            w->status = zub_web_resource_status(response);
            w->thread = std::this_thread::get_id();
            ++w->answered;
            zub_web_resource_free(response);
            w->done.notify_all();
        });
    std::unique_lock lock(waiter.mutex);
    ASSERT_TRUE(waiter.done.wait_for(lock, std::chrono::seconds(10), [&] { return waiter.answered == 8; }));
    EXPECT_EQ(waiter.status, 200);
    EXPECT_TRUE(waiter.thread != std::this_thread::get_id()) << "answered on a pool thread";
}
