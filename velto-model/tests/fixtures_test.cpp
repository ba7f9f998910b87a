#include <gtest/gtest.h>

#include <velto_model/fixtures.hpp>

using namespace velto_model::fixtures;

namespace {
const FixtureUrls urls("zub-resource://fixtures/");
}

TEST(FixtureUrlsBase, GainsOneFinalSlash)
{
    EXPECT_EQ(FixtureUrls("zub-resource://fixtures/").base(), "zub-resource://fixtures/");
    EXPECT_EQ(FixtureUrls("zub-resource://fixtures").base(), "zub-resource://fixtures/");
    EXPECT_EQ(FixtureUrls("").base(), "/");
}

TEST(FixtureUrlsMapping, PhysicalAndLogicalForms)
{
    struct Case {
        const char* logical;
        const char* physical;
        const char* why;
    };
    const Case cases[] = {
        { "https://news.example/a/b?c#d", "zub-resource://fixtures/https/news.example/a/b?c#d", "path kept" },
        { "https://news.example", "zub-resource://fixtures/https/news.example/", "no path gains /" },
        { "http://news.example?q=1", "zub-resource://fixtures/http/news.example/?q=1", "/ before the query" },
        { "http://news.example#top", "zub-resource://fixtures/http/news.example/#top", "/ before the fragment" },
        { "https://news.example?a#b/c", "zub-resource://fixtures/https/news.example?a#b/c",
          "a / anywhere leaves the rest alone" },
        { "http://localhost:8080/x", "http://localhost:8080/x", "local servers load for real" },
        { "http://localhost", "http://localhost", "localhost without port" },
        { "https://127.0.0.1/x", "https://127.0.0.1/x", "loopback" },
        { "about:blank", "about:blank", "other scheme" },
        { "file:///tmp/x", "file:///tmp/x", "file" },
        { "HTTPS://news.example/", "HTTPS://news.example/", "letter case matters" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(urls.to_physical(c.logical), c.physical) << c.why;

    EXPECT_EQ(urls.to_logical(urls.to_physical("https://news.example/a/b?c")), "https://news.example/a/b?c");
    EXPECT_EQ(urls.to_logical("zub-resource://fixtures/http/news.example/"), "http://news.example/");
    EXPECT_EQ(urls.to_logical("zub-resource://fixtures/ftp/x/y"), "zub-resource://fixtures/ftp/x/y");
    EXPECT_EQ(urls.to_logical("zub-resource://fixtures/https"), "zub-resource://fixtures/https") << "no /";
    EXPECT_EQ(urls.to_logical("https://news.example/"), "https://news.example/") << "not under the base";
}

TEST(FixtureUrlsMapping, RewritesQuotedAndCssAddresses)
{
    struct Case {
        const char* html;
        const char* rewritten;
        const char* why;
    };
    const Case cases[] = {
        { R"(<a href="https://a.example/x">)", R"(<a href="zub-resource://fixtures/https/a.example/x">)", "double" },
        { "<img src='http://b.example/i.png'>", "<img src='zub-resource://fixtures/http/b.example/i.png'>", "single" },
        { "div{background:url(https://c.example/bg.png)}",
          "div{background:url(zub-resource://fixtures/https/c.example/bg.png)}", "css url" },
        { "<a href=https://a.example/>", "<a href=https://a.example/>", "unquoted left alone" },
        { R"(<a href="HTTP://a.example/">)", R"(<a href="HTTP://a.example/">)", "upper case left alone" },
        { R"(<a href="//a.example/">)", R"(<a href="//a.example/">)", "protocol-relative left alone" },
        { "no addresses here \"quoted\" (paren)", "no addresses here \"quoted\" (paren)", "plain text" },
        { R"("https://a.example/" "http://b.example/")",
          R"("zub-resource://fixtures/https/a.example/" "zub-resource://fixtures/http/b.example/")", "two" },
        { "\"https:/", "\"https:/", "cut short at the end" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(urls.rewrite_html(c.html), c.rewritten) << c.why;
}

TEST(FixtureRequests, ParseAndCandidateFiles)
{
    EXPECT_EQ(parse_request("//https/news/"), (FixtureRequest { "https", "news", "/" }));
    EXPECT_EQ(parse_request("/http/News.EXAMPLE/a/b"), (FixtureRequest { "http", "news.example", "/a/b" }));
    EXPECT_EQ(parse_request("/https/host"), (FixtureRequest { "https", "host", "/" }));
    for (const char* refused : { "/https", "/https/", "/https//x", "/ftp/x/y", "/HTTPS/x/", "", "/" })
        EXPECT_EQ(parse_request(refused), std::nullopt) << refused;

    struct Case {
        const char* path;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        { "/", { "host.example/index.html" } },
        { "/a/b", { "host.example/a/b", "host.example/a/b.html", "host.example/a/b/index.html" } },
        { "/a/b.css", { "host.example/a/b.css" } },
        { "/a.d/b", { "host.example/a.d/b", "host.example/a.d/b.html", "host.example/a.d/b/index.html" } },
        { "/dir/", { "host.example/dir/index.html" } },
        { "//x", { "host.example/x", "host.example/x.html", "host.example/x/index.html" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(candidate_files({ "https", "www.host.example", c.path }), c.files) << c.path;
    EXPECT_EQ(candidate_files({ "https", "www.www.host.example", "/" }),
              (std::vector<std::string> { "www.host.example/index.html" }))
        << "one www. only";
}

TEST(FixtureFiles, MimeTypesAndEscaping)
{
    struct Case {
        const char* path;
        const char* mime;
    };
    const Case cases[] = {
        { "a/index.html", "text/html; charset=utf-8" }, { "a/old.HTM", "text/html; charset=utf-8" },
        { "s.css", "text/css; charset=utf-8" },         { "app.js", "text/javascript; charset=utf-8" },
        { "d.json", "application/json" },               { "r.txt", "text/plain; charset=utf-8" },
        { "logo.PNG", "image/png" },                    { "p.jpg", "image/jpeg" },
        { "p.jpeg", "image/jpeg" },                     { "g.gif", "image/gif" },
        { "w.webp", "image/webp" },                     { "v.svg", "image/svg+xml" },
        { "favicon.ico", "image/x-icon" },              { "README", "application/octet-stream" },
        { "archive.tar.gz", "application/octet-stream" }, { "trailing.", "application/octet-stream" },
        { "html", "text/html; charset=utf-8" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(mime_for(c.path), c.mime) << c.path;

    EXPECT_EQ(escape_html("plain text"), "plain text");
    EXPECT_EQ(escape_html(R"(<a href="x">Tom & Jerry's</a>)"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;");
    EXPECT_EQ(escape_html("caf\xC3\xA9 \xE2\x80\x94"), "caf\xC3\xA9 \xE2\x80\x94");
}
