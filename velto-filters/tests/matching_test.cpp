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

// "b\xc3\xbc" "cher" is "bücher", "\xe5\xb9\xbf\xe5\x91\x8a" two CJK characters.
TEST(RequestMatching, FiltersWrittenInUnicodeMatchTheAddressesRequestsCarry)
{
    const Case cases[] = {
        { "||b\xc3\xbc" "cher.example^", "https://www.B\xc3\xbc" "cher.example/x", "https://o.com/", "script", BLOCK, "Unicode host" },
        { "||b\xc3\xbc" "cher.example^", "https://xn--bcher-kva.example/", "https://o.com/", "script", BLOCK, "punycode address" },
        { "||b\xc3\xbc" "cher.example^", "https://bucher.example/", "https://o.com/", "script", ALLOW, "another host" },
        { "||b\xc3\xbc" "cher.example/stra\xc3\x9f" "e", "https://b\xc3\xbc" "cher.example/stra\xc3\x9f" "e/1", "https://o.com/", "image", BLOCK, "host and path" },
        { "|https://b\xc3\xbc" "cher.example/", "https://b\xc3\xbc" "cher.example/a", "https://o.com/", "image", BLOCK, "scheme and host" },
        { "\xe5\xb9\xbf\xe5\x91\x8a/", "https://a.com/\xe5\xb9\xbf\xe5\x91\x8a/x.png", "https://o.com/", "image", BLOCK, "CJK path" },
        { "/\xe5\xb9\xbf\xe5\x91\x8a/", "https://a.com/x.png?\xe5\xb9\xbf\xe5\x91\x8a/", "https://o.com/", "image", BLOCK, "CJK regular expression, query" },
        { "/Stra\xc3\x9f" "e$match-case", "https://a.com/Stra\xc3\x9f" "e", "https://o.com/", "image", BLOCK, "match-case" },
        { "/\xe5\xb9\xbf+\xe5\x91\x8a/", "https://a.com/\xe5\xb9\xbf\xe5\xb9\xbf\xe5\x91\x8a", "https://o.com/", "image", BLOCK, "regex repeating a character" },
        { "/\xe5\xb9\xbf+\xe5\x91\x8a/", "https://a.com/\xe5\x91\x8a", "https://o.com/", "image", ALLOW, "regex needs the first character" },
        { "/ad.$domain=b\xc3\xbc" "cher.example", "https://x.com/ad.js", "https://www.b\xc3\xbc" "cher.example/", "script", BLOCK, "Unicode domain option" },
        { "/ad.$domain=~b\xc3\xbc" "cher.example", "https://x.com/ad.js", "https://b\xc3\xbc" "cher.example/", "script", ALLOW, "Unicode exclusion" },
        { "||x.com^\n@@||x.com^$domain=b\xc3\xbc" "cher.example", "https://x.com/", "https://b\xc3\xbc" "cher.example/", "script", EXCEPTED, "Unicode domain of an exception" },
    };
    for (const Case& c : cases)
        run(c);
    run({ "0.0.0.0 b\xc3\xbc" "cher.example", "https://cdn.b\xc3\xbc" "cher.example/", "https://o.com/", "image", BLOCK, "hosts file" },
        ListFormat::Hosts);
}

TEST(RequestMatching, DocumentExceptionsAllowTheWholePage)
{
    const Case cases[] = {
        { "||ads.net^\n@@||site.org^$document", "https://ads.net/x.js", "https://site.org/a", "script", EXCEPTED, "the page's loads" },
        { "||ads.net^\n@@||site.org^$document", "https://ads.net/x.js", "https://www.site.org/", "script", EXCEPTED, "a subdomain's page" },
        { "||ads.net^\n@@||site.org^$document", "https://ads.net/x.js", "https://other.org/", "script", BLOCK, "another page" },
        { "||ads.net^\n@@||site.org^$document", "https://ads.net/x.js", "", "script", BLOCK, "no page" },
        { "||ads.net^\n@@||site.org^$doc", "https://ads.net/x.png", "https://site.org/", "image", EXCEPTED, "short name" },
        { "||ads.net^$important\n@@||site.org^$document", "https://ads.net/x.js", "https://site.org/", "script", EXCEPTED, "even important filters" },
        { "||ads.net^\n@@||site.org^", "https://ads.net/x.js", "https://site.org/", "script", BLOCK, "without $document only the site's own loads" },
        { "||ads.net^\n@@||site.org^$document,script", "https://ads.net/x.png", "https://site.org/", "image", EXCEPTED, "beside another type" },
        { "||ads.net^\n@@||site.org^$~document", "https://ads.net/x.js", "https://site.org/", "script", BLOCK, "negated" },
        { "||ads.net^\n@@|https://site.org/free/$document", "https://ads.net/x", "https://site.org/free/1", "script", EXCEPTED, "an address pattern" },
        { "||ads.net^\n@@|https://site.org/free/$document", "https://ads.net/x", "https://site.org/paid/", "script", BLOCK, "outside the pattern" },
        { "||ads.net^\n@@/^https:\\/\\/site\\.org\\/f/$document", "https://ads.net/x", "https://site.org/f", "script", EXCEPTED, "a regular expression" },
        { "||ads.net^\n@@||site.org^$document,domain=~site.org", "https://ads.net/x", "https://site.org/", "script", BLOCK, "its domain option" },
        { "||ads.net^\n@@||b\xc3\xbc" "cher.example^$document", "https://ads.net/x", "https://b\xc3\xbc" "cher.example/", "script", EXCEPTED, "Unicode host" },
        { "||site.org^\n@@||site.org^$document", "https://site.org/", "https://site.org/", "document", EXCEPTED, "the page itself" },
    };
    for (const Case& c : cases)
        run(c);

    // Another list's exception lifts a match found elsewhere.
    Engine allow = engine_of("@@||site.org^$document");
    CheckResult lifted = allow.check_subset(request("https://ads.net/x", "https://site.org/", "script"),
                                            Engine::EarlierMatch::Found, Engine::ExceptionSearch::WhenBlocked);
    EXPECT_TRUE(lifted.exception);
    EXPECT_EQ(allow.filter_text(lifted.exception_filter), "@@||site.org^$document");
    EXPECT_FALSE(allow.check(request("https://ads.net/x", "https://site.org/", "script")).matched);

    // Nothing is hidden on such a page.
    Engine hiding = engine_of("##div.ad\nsite.org##.local\n@@||site.org^$document");
    CosmeticResources page = hiding.cosmetic_resources("https://site.org/");
    EXPECT_TRUE(page.hide_selectors.empty());
    EXPECT_TRUE(page.generichide);
    EXPECT_EQ(hiding.cosmetic_resources("https://other.org/").hide_selectors, std::set<std::string> { "div.ad" });
}

// The matcher never backtracks: a pattern that takes exponential time in a
// backtracking engine answers at once, whatever the address's length.
TEST(RequestMatching, RegularExpressionsMatchInLinearTime)
{
    Engine engine = engine_of("/(a+)+b/\n/^https?:\\/\\/([a-z0-9-]+\\.)+[a-z]+\\/(.*\\/)*(.*)*x$/");
    for (std::size_t n : { 30, 4000, 100000 }) {
        std::string as(n, 'a');
        EXPECT_FALSE(engine.check(request("https://x.com/" + as, "https://o.com/", "script")).matched) << n;
        EXPECT_TRUE(engine.check(request("https://x.com/" + as + "b", "https://o.com/", "script")).matched) << n;
        std::string slashes;
        for (std::size_t i = 0; i < n / 2; ++i)
            slashes += "a/";
        EXPECT_FALSE(engine.check(request("https://x.com/" + slashes + "y", "https://o.com/", "script")).matched) << n;
    }
}

TEST(RequestMatching, SubsetCheckLooksOnlyAtImportantFiltersAndExceptions)
{
    Engine engine = engine_of("||a.com^\n@@||a.com/ok^\n||b.com^$important");
    CheckResult plain = engine.check_subset(request("https://a.com/x", "https://o.com/", "script"),
                                            Engine::EarlierMatch::Found, Engine::ExceptionSearch::WhenBlocked);
    EXPECT_FALSE(plain.matched) << "ordinary blocking filters do not take part";
    EXPECT_FALSE(plain.exception);

    CheckResult lifted = engine.check_subset(request("https://a.com/ok/", "https://o.com/", "script"),
                                             Engine::EarlierMatch::Found, Engine::ExceptionSearch::WhenBlocked);
    EXPECT_FALSE(lifted.matched);
    EXPECT_TRUE(lifted.exception);

    CheckResult important = engine.check_subset(request("https://b.com/", "https://o.com/", "script"),
                                                Engine::EarlierMatch::Found, Engine::ExceptionSearch::WhenBlocked);
    EXPECT_TRUE(important.matched);
    EXPECT_TRUE(important.important);

    CheckResult forced = engine.check_subset(request("https://o.com/x", "https://o.com/", "script"),
                                             Engine::EarlierMatch::None, Engine::ExceptionSearch::Always);
    EXPECT_FALSE(forced.exception);
    CheckResult forced_hit = engine.check_subset(request("https://a.com/ok/", "https://o.com/", "image"),
                                                 Engine::EarlierMatch::None, Engine::ExceptionSearch::Always);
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
