#include <gtest/gtest.h>

#include "support.hpp"

namespace velto_filters {
namespace {

using testing::engine_of;
using testing::request;

enum Expect { ALLOW, BLOCK, EXCEPTED, IMPORTANT };

struct Case {
    std::string_view filters;
    std::string_view url;
    std::string_view page;
    std::string_view type;
    Expect expect;
    std::string_view why;
};

Expect outcome(const CheckResult& r)
{
    if (r.important)
        return IMPORTANT;
    if (r.matched && r.exception)
        return EXCEPTED;
    return r.matched ? BLOCK : ALLOW;
}

const char* name(Expect e)
{
    switch (e) {
    case ALLOW: return "allow";
    case BLOCK: return "block";
    case EXCEPTED: return "excepted";
    case IMPORTANT: return "important";
    }
    return "?";
}

void run(const Case& c, ListFormat format = ListFormat::Standard)
{
    Engine engine = engine_of(c.filters, format);
    auto made = Request::make(c.url, c.page, c.type);
    ASSERT_TRUE(made) << c.why;
    Expect got = outcome(engine.check(*made));
    EXPECT_EQ(got, c.expect) << c.why << ": got " << name(got) << " for " << c.url << " with\n" << c.filters;
}

TEST(RequestMatching, PatternsAndAnchors)
{
    const Case cases[] = {
        { "||ads.example.com^", "https://ads.example.com/x.js", "https://site.org/", "script", BLOCK, "host" },
        { "||ads.example.com^", "https://cdn.ads.example.com/x", "https://site.org/", "script", BLOCK, "subdomain" },
        { "||ads.example.com^", "https://notads.example.com/x", "https://site.org/", "script", ALLOW, "label boundary" },
        { "||ads.example.com^", "https://site.org/ads.example.com/", "https://site.org/", "script", ALLOW, "host part only" },
        { "||ads.example.com^", "https://ads.example.com:8080/", "https://site.org/", "script", BLOCK, "port" },
        { "||ads.example.com^", "https://ads.example.com.evil.net/", "https://site.org/", "script", ALLOW, "^ after host" },
        { "||ADS.example.com^", "HTTPS://Ads.Example.Com/", "https://site.org/", "script", BLOCK, "case" },
        { "||example.com/ads/", "https://www.example.com/ads/x.png", "https://site.org/", "image", BLOCK, "host and path" },
        { "||example.com/ads/", "https://www.example.com/x/ads/", "https://site.org/", "image", ALLOW, "path right after host" },
        { "|https://a.com/b|", "https://a.com/b", "https://site.org/", "image", BLOCK, "both anchors" },
        { "|https://a.com/b|", "https://a.com/bc", "https://site.org/", "image", ALLOW, "end anchor" },
        { "|https://a.com/b", "http://x.com/?https://a.com/b", "https://site.org/", "image", ALLOW, "start anchor" },
        { "/banner/*/ad.", "http://x.com/banner/123/ad.gif", "https://site.org/", "image", BLOCK, "wildcard" },
        { "/banner/*/ad.", "http://x.com/banner/ad.gif", "https://site.org/", "image", ALLOW, "wildcard needs both parts" },
        { "ads^", "http://x.com/ads?x=1", "https://site.org/", "image", BLOCK, "separator" },
        { "ads^", "http://x.com/ads", "https://site.org/", "image", BLOCK, "end counts as separator" },
        { "ads^", "http://x.com/adsx", "https://site.org/", "image", ALLOW, "letter is no separator" },
        { "ads^", "http://x.com/ads.js", "https://site.org/", "image", ALLOW, "dot is no separator" },
        { "^ad^*^x^", "http://x.com/ad/y/x", "https://site.org/", "image", BLOCK, "separators around a wildcard" },
        { "/Ad/$match-case", "http://x.com/Ad/", "https://site.org/", "image", BLOCK, "match-case" },
        { "/Ad/$match-case", "http://x.com/ad/", "https://site.org/", "image", ALLOW, "match-case other case" },
        { "/ad/", "http://x.com/AD/", "https://site.org/", "image", BLOCK, "case-insensitive by default" },
        { "/banner\\d+\\.gif/", "http://x.com/banner42.gif", "https://site.org/", "image", BLOCK, "regex" },
        { "/banner\\d+\\.gif/", "http://x.com/banner.gif", "https://site.org/", "image", ALLOW, "regex no match" },
        { "/^https?:\\/\\/[a-z]{8}\\.[a-z]+\\//", "https://abcdefgh.com/", "https://site.org/", "image", BLOCK, "regex without a token" },
        { "/(/", "http://x.com/(", "https://site.org/", "image", ALLOW, "a regex that does not compile matches nothing" },
        { "/addyn|*;adtech;", "http://x.com/addyn|3.0|5;adtech;x", "https://site.org/", "script", BLOCK, "inner bar" },
        { "||google.*/ads/", "https://www.google.co.uk/ads/x", "https://site.org/", "image", BLOCK, "wildcard in host" },
    };
    for (const Case& c : cases)
        run(c);
}

TEST(RequestMatching, Options)
{
    const Case cases[] = {
        { "||t.com^$third-party", "https://t.com/p", "https://site.org/", "script", BLOCK, "third-party" },
        { "||t.com^$third-party", "https://t.com/p", "https://www.t.com/", "script", ALLOW, "same site is first-party" },
        { "||t.co.uk^$third-party", "https://a.t.co.uk/p", "https://b.t.co.uk/", "script", ALLOW, "registrable domain under a public suffix" },
        { "||co.uk^$third-party", "https://a.co.uk/p", "https://b.co.uk/", "script", BLOCK, "different sites under one suffix" },
        { "||t.com^$third-party", "https://t.com/p", "", "script", BLOCK, "no page: third-party" },
        { "||t.com^$~third-party", "https://t.com/p", "https://t.com/", "script", BLOCK, "first-party" },
        { "||t.com^$first-party", "https://t.com/p", "https://o.com/", "script", ALLOW, "first-party alias" },
        { "/ad.$domain=example.com", "https://x.com/ad.js", "https://www.example.com/", "script", BLOCK, "domain includes subdomains" },
        { "/ad.$domain=example.com", "https://x.com/ad.js", "https://example.org/", "script", ALLOW, "other domain" },
        { "/ad.$domain=example.com|~sub.example.com", "https://x.com/ad.js", "https://a.sub.example.com/", "script", ALLOW, "more specific exclusion" },
        { "/ad.$domain=~example.com", "https://x.com/ad.js", "https://other.net/", "script", BLOCK, "exclusion only" },
        { "/ad.$domain=~example.com", "https://x.com/ad.js", "https://example.com/", "script", ALLOW, "excluded" },
        { "/ad.$domain=google.*", "https://x.com/ad.js", "https://www.google.co.uk/", "script", BLOCK, "any public suffix" },
        { "/ad.$domain=google.*", "https://x.com/ad.js", "https://google.example.com/", "script", ALLOW, "name must lead the site" },
        { "/ad.$script", "https://x.com/ad.js", "https://o.com/", "script", BLOCK, "type" },
        { "/ad.$script", "https://x.com/ad.png", "https://o.com/", "image", ALLOW, "other type" },
        { "/ad.$~script", "https://x.com/ad.png", "https://o.com/", "image", BLOCK, "negated type" },
        { "/ad.$~script", "https://x.com/ad.js", "https://o.com/", "script", ALLOW, "negated type excluded" },
        { "||a.com^$document", "https://a.com/", "https://a.com/", "document", BLOCK, "document" },
        { "||a.com^$script", "https://a.com/", "https://a.com/", "document", ALLOW, "document is a type of its own" },
        { "||a.com^$popup,script", "https://a.com/x", "https://o.com/", "script", BLOCK, "popup beside another type" },
        { "||a.com^$redirect=noop.js", "https://a.com/x.js", "https://o.com/", "script", ALLOW, "redirect filters are left out" },
        { "||a.com^\n||a.com^$badfilter", "https://a.com/x", "https://o.com/", "script", ALLOW, "badfilter" },
        { "||a.com^$script,image\n||a.com^$image,script,badfilter", "https://a.com/x", "https://o.com/", "script", ALLOW, "badfilter ignores option order" },
        { "||a.com^$script\n||a.com^$badfilter", "https://a.com/x", "https://o.com/", "script", BLOCK, "badfilter needs the same options" },
    };
    for (const Case& c : cases)
        run(c);
}

TEST(RequestMatching, ExceptionsAndImportant)
{
    const Case cases[] = {
        { "||a.com^\n@@||a.com/ok^", "https://a.com/ok/x", "https://o.com/", "script", EXCEPTED, "exception" },
        { "||a.com^\n@@||a.com/ok^", "https://a.com/no", "https://o.com/", "script", BLOCK, "exception elsewhere" },
        { "||a.com^\n@@||a.com^$image", "https://a.com/x", "https://o.com/", "script", BLOCK, "exception for another type" },
        { "||a.com^$important\n@@||a.com^", "https://a.com/x", "https://o.com/", "script", IMPORTANT, "important beats exceptions" },
        { "@@||a.com^", "https://a.com/x", "https://o.com/", "script", ALLOW, "an exception alone blocks nothing" },
    };
    for (const Case& c : cases)
        run(c);
}

TEST(RequestMatching, HostsFilesBlockHostsAndTheirSubdomains)
{
    const Case cases[] = {
        { "0.0.0.0 ads.example.com\n0.0.0.0 t.net", "https://x.ads.example.com/p", "https://o.com/", "image", BLOCK, "subdomain" },
        { "0.0.0.0 ads.example.com\n0.0.0.0 t.net", "https://t.net/", "https://o.com/", "document", BLOCK, "every type" },
        { "0.0.0.0 ads.example.com\n0.0.0.0 t.net", "https://example.com/ads", "https://o.com/", "image", ALLOW, "parent" },
    };
    for (const Case& c : cases)
        run(c, ListFormat::Hosts);
}

TEST(RequestMatching, SubsetCheckLooksOnlyAtImportantFiltersAndExceptions)
{
    Engine engine = engine_of("||a.com^\n@@||a.com/ok^\n||b.com^$important");
    CheckResult plain = engine.check_subset(request("https://a.com/x", "https://o.com/", "script"), true, false);
    EXPECT_FALSE(plain.matched) << "ordinary blocking filters do not take part";
    EXPECT_FALSE(plain.exception);

    CheckResult lifted = engine.check_subset(request("https://a.com/ok/", "https://o.com/", "script"), true, false);
    EXPECT_FALSE(lifted.matched);
    EXPECT_TRUE(lifted.exception);

    CheckResult important = engine.check_subset(request("https://b.com/", "https://o.com/", "script"), true, false);
    EXPECT_TRUE(important.matched);
    EXPECT_TRUE(important.important);

    CheckResult forced = engine.check_subset(request("https://o.com/x", "https://o.com/", "script"), false, true);
    EXPECT_FALSE(forced.exception);
    CheckResult forced_hit = engine.check_subset(request("https://a.com/ok/", "https://o.com/", "image"), false, true);
    EXPECT_TRUE(forced_hit.exception);
}

TEST(RequestMatching, ResultsNameTheirFilters)
{
    Engine engine = engine_of("||a.com^\n@@||a.com/ok^$script");
    CheckResult r = engine.check(request("https://a.com/ok/", "https://o.com/", "script"));
    ASSERT_TRUE(r.matched && r.exception);
    EXPECT_EQ(engine.filter_text(r.filter), "||a.com^");
    EXPECT_EQ(engine.filter_text(r.exception_filter), "@@||a.com/ok^$script");
    EXPECT_EQ(engine.filter_text(NO_FILTER), std::nullopt);

    FilterSet quiet;
    quiet.add_list("||a.com^", ListFormat::Standard);
    Engine without_texts(quiet);
    CheckResult q = without_texts.check(request("https://a.com/", "", "script"));
    EXPECT_TRUE(q.matched);
    EXPECT_EQ(without_texts.filter_text(q.filter), std::nullopt);
}

TEST(Requests, AddressesAndTypes)
{
    struct HostCase {
        std::string_view address;
        std::string_view host;
    } hosts[] = {
        { "HTTPS://user:pa@ss@Sub.A.B:8080/p?q#f", "sub.a.b" },
        { "http://[::1]:80/", "[::1]" },
        { "https://a.com", "a.com" },
        { "https://a.com?x", "a.com" },
        { "https://a.com.:443/", "a.com" },
        { "https://B\u00fccher.example/", "xn--bcher-kva.example" },
        { "http://0x7f.1/", "127.0.0.1" },
        { "data:image/png;base64,AAAA", "" },
    };
    for (const HostCase& c : hosts) {
        std::string address(c.address);
        if (auto at = address.find("\\u00fc"); at != std::string::npos)
            address.replace(at, 6, "\xc3\xbc");
        auto made = Request::make(address, "", "image");
        ASSERT_TRUE(made) << address;
        EXPECT_EQ(made->host(), c.host) << address;
    }

    EXPECT_EQ(Request::make("a.com/x", "", "script").error(), RequestError::NotAnAddress);
    EXPECT_EQ(Request::make("https://", "", "script").error(), RequestError::NotAnAddress);
    EXPECT_EQ(Request::make("https://a.com/", "", "xhr").error(), RequestError::UnknownType);
    for (std::string_view type : { "document", "subdocument", "script", "stylesheet", "image", "font", "media",
                                   "xmlhttprequest", "websocket", "ping", "object", "other" })
        EXPECT_TRUE(Request::make("https://a.com/", "", type)) << type;

    auto unparsable_page = Request::make("https://a.com/", "not an address", "script");
    ASSERT_TRUE(unparsable_page);
    EXPECT_TRUE(unparsable_page->third_party()) << "a page without a host has no first party";
    EXPECT_FALSE(Request::make("https://a.com/x", "https://www.a.com/", "script")->third_party());
}

} // namespace
} // namespace velto_filters
