#include <gtest/gtest.h>

#include <zub_piece_webview/cookies.hpp>

using namespace zub_piece_webview;

TEST(CookieMatches, DomainPathSchemeAndSecure)
{
    struct Case {
        std::string_view url, domain, path;
        bool secure, want;
    };
    Case cases[] = {
        { "https://example.com/", "example.com", "/", false, true },
        { "https://EXAMPLE.com/a", ".Example.COM", "/", false, true },
        { "https://www.example.com/", ".example.com", "/", false, true },
        { "https://www.example.com/", "example.com", "/", false, false },
        { "https://notexample.com/", ".example.com", "/", false, false },
        { "http://example.com/", "example.com", "/", true, false },
        { "https://example.com/", "example.com", "/", true, true },
        { "ftp://example.com/", "example.com", "/", false, false },
        { "not a url", "example.com", "/", false, false },
        { "https://example.com/docs", "example.com", "/docs", false, true },
        { "https://example.com/docs/x", "example.com", "/docs", false, true },
        { "https://example.com/docsx", "example.com", "/docs", false, false },
        { "https://example.com/docs/x", "example.com", "/docs/", false, true },
        { "https://example.com/", "example.com", "", false, true },
        { "https://example.com/other", "example.com", "/docs", false, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(cookie_matches(c.url, c.domain, c.path, c.secure), c.want) << c.url << " " << c.domain << " " << c.path;
}

TEST(CookieChecks, WhatSetCookieSends)
{
    struct Case {
        std::string_view url, cookie;
        bool want;
        std::string_view why;
    };
    Case cases[] = {
        { "https://a.example.com/", "id=1", true, "plain" },
        { "https://a.example.com/", "id=1\r\nSet-Cookie: x=2", false, "line break" },
        { "ftp://a.example.com/", "id=1", false, "scheme" },
        { "https://a.example.com/", "id", false, "no =" },
        { "https://a.example.com/", "=1", true, "an empty name is a name" },
        { "https://a.example.com/", "id=1; Domain=example.com", true, "parent domain" },
        { "https://a.example.com/", "id=1; Domain=.EXAMPLE.com", true, "dots and case" },
        { "https://a.example.com/", "id=1; Domain=other.com", false, "foreign domain" },
        { "https://a.example.com/", "id=1; Domain=com", false, "public suffix" },
        { "https://a.example.co.uk/", "id=1; Domain=co.uk", false, "public suffix" },
        { "https://a.example.com/", "id=1; Domain=", false, "empty domain" },
        { "https://1.2.3.4/", "id=1; Domain=2.3.4", false, "IP host" },
        { "http://a.example.com/", "id=1; Secure", false, "secure over http" },
        { "https://a.example.com/", "__Secure-id=1", false, "prefix without Secure" },
        { "https://a.example.com/", "__Secure-id=1; secure", true, "prefix with Secure" },
        { "https://a.example.com/", "__Host-id=1; Path=/; Secure", true, "host prefix" },
        { "https://a.example.com/", "__Host-id=1; Path=/; Secure; Domain=a.example.com", false, "host prefix with a domain" },
        { "https://a.example.com/", "__Host-id=1; Path=/a; Secure", false, "host prefix not at the root" },
        { "https://a.example.com/", "__Host-id=1; Path=/x; Path=/; Secure", true, "the later Path wins" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(cookie_acceptable(c.url, c.cookie), c.want) << c.why;
}

TEST(Base64Decode, BothAlphabetsSkippedCharactersAndRejects)
{
    auto text = [](std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    EXPECT_EQ(base64_decode("aGVsbG8="), text("hello"));
    EXPECT_EQ(base64_decode("aGVs\r\nbG8=="), text("hello"));
    EXPECT_EQ(base64_decode("aG=Vs bG8"), text("hello")) << "padding in the middle is skipped";
    EXPECT_EQ(base64_decode("-_-_"), base64_decode("+/+/"));
    EXPECT_EQ(base64_decode(""), std::vector<std::uint8_t> {});
    EXPECT_EQ(base64_decode("QQ"), text("A")) << "leftover bits are dropped";
    EXPECT_EQ(base64_decode("a*b"), std::nullopt);
}
