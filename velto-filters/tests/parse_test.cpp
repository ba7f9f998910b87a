#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <velto_filters/filter_set.hpp>
#include <velto_filters/request.hpp>

#include "../src/parsed.hpp"
#include "../src/regex.hpp"
#include "support.hpp"

namespace velto_filters {
namespace {

enum class Kind { Network, Cosmetic, Comment, Unsupported, Invalid, Unsafe };

Kind kind_of(const ParseStats& s)
{
    if (s.unsafe)
        return Kind::Unsafe;
    if (s.network)
        return Kind::Network;
    if (s.cosmetic)
        return Kind::Cosmetic;
    if (s.comments)
        return Kind::Comment;
    if (s.unsupported)
        return Kind::Unsupported;
    return Kind::Invalid;
}

TEST(ListParsing, EachLineIsFiledAsItsKind)
{
    struct Case {
        std::string_view line;
        Kind kind;
        std::string_view why;
    } cases[] = {
        { "", Kind::Comment, "empty line" },
        { "! Title: EasyList", Kind::Comment, "comment" },
        { "[Adblock Plus 2.0]", Kind::Comment, "header" },
        { "# a hosts-style comment", Kind::Comment, "hash comment" },
        { "||ads.example.com^", Kind::Network, "host filter" },
        { "@@||example.com/ok^$script", Kind::Network, "exception" },
        { "/banner/*/ad.$image,third-party,domain=a.com|~b.a.com", Kind::Network, "options" },
        { "/ad[0-9]+\\.js/$script", Kind::Network, "regular expression" },
        { "/foo$/", Kind::Network, "a regular expression ending in $ has no options" },
        { "||a.com^$important,match-case,~third-party", Kind::Network, "flags" },
        { "@@||a.com^$generichide", Kind::Network, "hiding switch" },
        { "||a.com^$badfilter", Kind::Network, "cancelling filter" },
        { "||a.com^$redirect=noop.js", Kind::Unsupported, "redirect is not applied" },
        { "||a.com^$removeparam=utm", Kind::Unsupported, "removeparam" },
        { "||a.com^$csp=script-src 'none'", Kind::Unsupported, "csp" },
        { "||a.com^$~redirect=x", Kind::Unsupported, "negated unsupported option" },
        { "||a.com^$popup", Kind::Unsupported, "popups are never checked" },
        { "||a.com^$frobnicate", Kind::Unsupported, "unknown option" },
        { "||a.com^$generichide", Kind::Invalid, "hiding switch on a blocking filter" },
        { "||a.com^$third-party,first-party", Kind::Invalid, "contradictory party options" },
        { "||a.com^$domain=", Kind::Invalid, "empty domain option" },
        { "||a.com^$script,", Kind::Invalid, "empty option" },
        { "@@", Kind::Invalid, "would match everything" },
        { "foo bar", Kind::Invalid, "space inside a pattern" },
        { "/stra\xc3\x9f"
          "e\tx",
          Kind::Invalid, "a tab after a non-ASCII character" },
        { "/ad banner/", Kind::Invalid, "space inside a regular expression" },
        { "##.ad-banner", Kind::Cosmetic, "generic hiding" },
        { "example.com,~sub.example.com##div#ad > span", Kind::Cosmetic, "specific hiding" },
        { "example.com#@#.ad", Kind::Cosmetic, "hiding exception" },
        { "google.*##.ad", Kind::Cosmetic, "any public suffix" },
        { "example.com##+js(abort-on-property-read, x)", Kind::Unsupported, "scriptlet" },
        { "example.com#?#div:-abp-has(.ad)", Kind::Unsupported, "extended selector syntax" },
        { "example.com#$#abort-on-property-read x", Kind::Unsupported, "snippet" },
        { "example.com#@?#div:-abp-has(.ad)", Kind::Unsupported, "extended selector exception" },
        { "example.com#@$#abort-on-property-read x", Kind::Unsupported, "snippet exception" },
        { "example.com#%#window.x = 1", Kind::Unsupported, "script" },
        { "example.com#@%#window.x = 1", Kind::Unsupported, "script exception" },
        { "||a.com/#@?x", Kind::Network, "a \"#\" that begins no marker" },
        { "||a.com/#x#@#.ad", Kind::Invalid, "a later \"#\" may begin one" },
        { "example.com##^script:has-text(ad)", Kind::Unsupported, "HTML filter" },
        { "exa mple.com##.ad", Kind::Invalid, "bad domain" },
        { "example.com##", Kind::Invalid, "empty selector" },
        { "example.com##.bar {top:0 !important}", Kind::Unsupported, "a style rule, not hiding" },
        { "example.com##body:style(opacity: 1 !important;)", Kind::Unsupported, "style injection" },
        { "||[::1]^$domain=~[::1]|~localhost", Kind::Network, "IPv6 literals in a domain list" },
        { "/addyn|*;adtech;", Kind::Network, "a bar inside a pattern is a plain character" },
        { "##.ad{color:red}", Kind::Unsafe, "brace" },
        { "##.ad;x", Kind::Unsafe, "semicolon" },
        { "##@import url(x)", Kind::Unsafe, "at-rule" },
        { "##.ad/*x*/", Kind::Unsafe, "comment" },
        { "##a[title=\"x]", Kind::Unsafe, "unclosed string" },
        { "##a[title=x", Kind::Unsafe, "unclosed bracket would swallow the rules after it" },
        { "##a:not(.b", Kind::Unsafe, "unclosed parenthesis" },
        { "##a)", Kind::Unsafe, "closing what was never opened" },
        { "##.a\\", Kind::Unsafe, "escape at the end" },
        { "##.a\x7f", Kind::Unsafe, "a delete byte" },
        { "##.a[title=\"\x01\"]", Kind::Unsafe, "a control byte, even inside a string" },
        { "##a[href=\"x;{}\"]", Kind::Cosmetic, "braces and semicolons inside a string are safe" },
        { "/ad.$domain=b\xc3\xbc"
          "cher.example|~caf\xc3\xa9.b\xc3\xbc"
          "cher.example",
          Kind::Network, "Unicode domain option" },
        { "b\xc3\xbc"
          "cher.example,~caf\xc3\xa9.example##.ad",
          Kind::Cosmetic, "Unicode hiding domains" },
        { "\xe4\xbe\x8b\xe3\x81\x88.*##.ad", Kind::Cosmetic, "Unicode name under any public suffix" },
        { "/[\xe5\xb9\xbf\xe5\x91\x8a]/", Kind::Unsupported, "a class of non-ASCII characters cannot be encoded" },
        { "/(?=ad)banner/", Kind::Unsupported, "look-ahead" },
        { "/(ad)\\1/", Kind::Unsupported, "back-reference" },
        { "/ad{2000}/", Kind::Unsupported, "repetition too large to compile" },
        { "/(ad/", Kind::Invalid, "unbalanced group" },
        { "/ad[0-9/", Kind::Invalid, "unclosed class" },
    };
    for (const Case& c : cases) {
        FilterSet set;
        ParseStats stats = set.add_filter(c.line);
        EXPECT_EQ(kind_of(stats), c.kind) << c.why << ": " << c.line;
        std::size_t total = stats.network + stats.cosmetic + stats.comments + stats.unsupported + stats.invalid;
        EXPECT_EQ(total, 1u) << "one line is counted once: " << c.line;
    }
}

TEST(ListParsing, NetworkPatternsAreNormalised)
{
    using namespace detail;
    struct Case {
        std::string_view line;
        std::string_view pattern;
        std::uint32_t flags;
    } cases[] = {
        { "||Ads.Example.COM^", "ads.example.com^", HOST_ANCHOR | HOST_ONLY },
        { "||a.com/x^", "a.com/x^", HOST_ANCHOR },
        { "|https://A.com/|", "https://a.com/", LEFT_ANCHOR | RIGHT_ANCHOR },
        { "*ad**banner*", "ad*banner", 0 },
        { "|*ad|", "ad", RIGHT_ANCHOR }, // a leading "*" outweighs the anchor
        { "/Path$match-case", "/Path", MATCH_CASE },
        { "/A[bc]+/", "A[bc]+", REGEX },
        // Requests carry punycode hosts and percent-encoded text (upper-case hex).
        { "||B\xc3\xbc"
          "cher.example^",
          "xn--bcher-kva.example^", HOST_ANCHOR | HOST_ONLY },
        { "||b\xc3\xbc"
          "cher.example/stra\xc3\x9f"
          "e^",
          "xn--bcher-kva.example/stra%c3%9fe^", HOST_ANCHOR },
        { "|https://B\xc3\xbc"
          "cher.example/x|",
          "https://xn--bcher-kva.example/x", LEFT_ANCHOR | RIGHT_ANCHOR },
        { "\xe5\xb9\xbf\xe5\x91\x8a/", "%e5%b9%bf%e5%91%8a/", 0 },
        { "\xc3\xa9**X*", "%c3%a9*x", 0 }, // "**" and the case after an encoded character
        { "/Stra\xc3\x9f"
          "e$match-case",
          "/Stra%C3%9Fe", MATCH_CASE },
        { "/\xe5\xb9\xbf+\xe5\x91\x8a/", "(%E5%B9%BF)+%E5%91%8A", REGEX },
        { "/a\\\xc3\xa9/", "a%C3%A9", REGEX },
    };
    for (const Case& c : cases) {
        FilterSet set;
        set.add_filter(c.line);
        ASSERT_EQ(set.data().network.size(), 1u) << c.line;
        const NetworkFilter& f = set.data().network[0];
        EXPECT_EQ(f.pattern(), c.pattern) << c.line;
        EXPECT_EQ(f.flags, c.flags) << c.line;
    }
}

// Long patterns are copied several bytes at a time: a byte that needs care
// must be seen wherever it falls, on either side of a step.
TEST(ListParsing, EveryPositionOfALongPatternIsNormalised)
{
    const std::string base = "/abcdefghijklmnopqrstuvw"; // 24 bytes: three steps
    struct Case {
        std::string_view insert;
        std::string_view expected; // what the pattern holds in its place; empty: the line is invalid
        std::string_view options;
        std::string_view why;
    } cases[] = {
        { " ", "", "", "a space" },
        { "\t", "", "", "a tab" },
        { "Q", "q", "", "an upper-case letter is lowered" },
        { "Q", "Q", "$match-case", "unless the case matters" },
        { "**", "*", "", "\"**\" is one \"*\"" },
        { "*Z*", "*z*", "", "a letter between stars" },
        { "\xc3\xa9", "%c3%a9", "", "a non-ASCII character is encoded" },
        { "\xc3\xa9", "%C3%A9", "$match-case", "in upper-case hex when the case matters" },
    };
    for (const Case& c : cases) {
        for (std::size_t at = 1; at < base.size(); ++at) {
            std::string line = base.substr(0, at) + std::string(c.insert) + base.substr(at) + std::string(c.options);
            FilterSet set;
            ParseStats stats = set.add_filter(line);
            if (c.expected.empty()) {
                EXPECT_EQ(stats.invalid, 1u) << c.why << " at " << at;
                continue;
            }
            ASSERT_EQ(set.data().network.size(), 1u) << c.why << " at " << at;
            std::string expected = base.substr(0, at) + std::string(c.expected) + base.substr(at);
            EXPECT_EQ(set.data().network[0].pattern(), expected) << c.why << " at " << at;
        }
    }
}

TEST(ListParsing, ResourceTypesAndTheirNegations)
{
    using namespace detail;
    auto types_of = [](std::string_view line) {
        FilterSet set;
        set.add_filter(line);
        return set.data().network.at(0).types;
    };
    auto bit = [](RequestType t) { return static_cast<std::uint16_t>(1u << static_cast<unsigned>(t)); };
    EXPECT_EQ(types_of("/ad$script"), bit(RequestType::Script));
    EXPECT_EQ(types_of("/ad$image,css,xhr"),
              bit(RequestType::Image) | bit(RequestType::Stylesheet) | bit(RequestType::XmlHttpRequest));
    EXPECT_EQ(types_of("/ad$~script"), ALL_TYPES & ~bit(RequestType::Script));
    EXPECT_EQ(types_of("/ad$script,image,~image"), bit(RequestType::Script));
    EXPECT_EQ(types_of("/ad"), ALL_TYPES);
}

TEST(ListParsing, HostsFileLines)
{
    struct Case {
        std::string_view line;
        std::size_t network;
        std::size_t invalid;
        std::string_view host;
    } cases[] = {
        { "0.0.0.0 ads.example.com", 1, 0, "ads.example.com" },
        { "127.0.0.1\tTracker.Example.NET.  # trailing comment", 1, 0, "tracker.example.net" },
        { "::1 ads.example.org", 1, 0, "ads.example.org" },
        { "plain.example.com", 1, 0, "plain.example.com" },
        { "0.0.0.0 a.com b.com", 0, 1, "" },
        { "127.0.0.1 localhost", 0, 0, "" },
        { "# comment", 0, 0, "" },
        { "0.0.0.0 bad..name", 0, 1, "" },
        { "0.0.0.0 b@d.com", 0, 1, "" },
        { "0.0.0.0 B\xc3\xbc" "cher.example", 1, 0, "xn--bcher-kva.example" },
        { "0.0.0.0 \xe4\xbe\x8b\xe3\x81\x88.\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88", 1, 0, "xn--r8jz45g.xn--zckzah" },
    };
    for (const Case& c : cases) {
        FilterSet set;
        ParseStats stats = set.add_list(c.line, ListFormat::Hosts);
        EXPECT_EQ(stats.network, c.network) << c.line;
        EXPECT_EQ(stats.invalid, c.invalid) << c.line;
        if (c.network) {
            EXPECT_EQ(set.data().network.at(0).host(), c.host) << c.line;
        }
    }
}

TEST(ListParsing, UnicodeDomainListsTakeTheirAsciiForm)
{
    FilterSet set;
    set.add_filter("/ad.$domain=B\xc3\xbc" "cher.example|~caf\xc3\xa9.example");
    set.add_filter("b\xc3\xbc" "cher.example,\xe4\xbe\x8b\xe3\x81\x88.*##.ad");
    const auto& data = set.data();
    ASSERT_EQ(data.network.size(), 1u);
    ASSERT_EQ(data.cosmetic.size(), 1u);
    auto listed = [](std::span<const std::string_view> domains) {
        return std::vector<std::string>(domains.begin(), domains.end());
    };
    EXPECT_EQ(listed(data.network[0].include_domains()), std::vector<std::string> { "xn--bcher-kva.example" });
    EXPECT_EQ(listed(data.network[0].exclude_domains()), std::vector<std::string> { "xn--caf-dma.example" });
    EXPECT_EQ(listed(data.cosmetic[0].include_domains()),
              (std::vector<std::string> { "xn--bcher-kva.example", "xn--r8jz45g.*" }));
}

// The parse keeps its buffers from line to line: each line must come out as it
// does alone, whatever the line before it left in them.
TEST(ListParsing, ALineParsesAsItDoesAloneWhateverCameBefore)
{
    using namespace detail;
    const std::vector<std::string_view> lines = {
        "||a-rather-long-host-name.example/with/a/longer/path^$domain=a.com|~b.a.com,script",
        "||b.com^", // shorter pattern, no domains
        "/x$domain=c.com|~d.c.com,redirect=y.js", // domains parsed, then left out
        "/y", // none of them inherited
        "*$image,domain=e.com",
        "*", // no options left over: it would match every load
        "/ad[0-9]+\\.js/$domain=f.com",
        "/banner/",
        "g.com,~h.g.com##.a-rather-long-selector > .inside-it",
        "##.x", // generic: no domains
        "i.com#@#.y",
        "@@||j.com^$generichide,domain=k.com",
        "@@||j.com^",
    };
    auto domains
        = [](std::span<const std::string_view> d) { return std::vector<std::string_view>(d.begin(), d.end()); };
    FilterSet together;
    ParseStats together_stats;
    std::vector<NetworkFilter> network;
    std::vector<CosmeticFilter> cosmetic;
    std::vector<FilterSet> alone(lines.size());
    ParseStats alone_stats;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        together_stats += together.add_filter(lines[i]);
        alone_stats += alone[i].add_filter(lines[i]);
        for (const NetworkFilter& f : alone[i].data().network)
            network.push_back(f);
        for (const CosmeticFilter& f : alone[i].data().cosmetic)
            cosmetic.push_back(f);
    }
    EXPECT_EQ(together_stats.network, alone_stats.network);
    EXPECT_EQ(together_stats.cosmetic, alone_stats.cosmetic);
    EXPECT_EQ(together_stats.unsupported, alone_stats.unsupported);
    EXPECT_EQ(together_stats.invalid, alone_stats.invalid);
    EXPECT_EQ(together_stats.invalid, 1u) << "the lone \"*\"";
    ASSERT_EQ(together.data().network.size(), network.size());
    ASSERT_EQ(together.data().cosmetic.size(), cosmetic.size());
    for (std::size_t i = 0; i < network.size(); ++i) {
        const NetworkFilter& t = together.data().network[i];
        const NetworkFilter& a = network[i];
        EXPECT_EQ(t.pattern(), a.pattern()) << i;
        EXPECT_EQ(t.flags, a.flags) << a.pattern();
        EXPECT_EQ(t.types, a.types) << a.pattern();
        EXPECT_EQ(t.identity, a.identity) << a.pattern();
        EXPECT_EQ(domains(t.include_domains()), domains(a.include_domains())) << a.pattern();
        EXPECT_EQ(domains(t.exclude_domains()), domains(a.exclude_domains())) << a.pattern();
    }
    for (std::size_t i = 0; i < cosmetic.size(); ++i) {
        const CosmeticFilter& t = together.data().cosmetic[i];
        const CosmeticFilter& a = cosmetic[i];
        EXPECT_EQ(t.selector(), a.selector()) << i;
        EXPECT_EQ(t.exception, a.exception) << a.selector();
        EXPECT_EQ(domains(t.include_domains()), domains(a.include_domains())) << a.selector();
        EXPECT_EQ(domains(t.exclude_domains()), domains(a.exclude_domains())) << a.selector();
    }
}

TEST(ListParsing, ARegularExpressionTooLongIsRefusedUncompiled)
{
    // An alternation RE2 would compile, one byte past the length allowed, and
    // one at the length; then a line of megabytes beside good ones.
    auto alternation = [](std::size_t length) {
        std::string body;
        while (body.size() + 2 < length)
            body += "a|";
        body.resize(length - 1, 'a');
        return "/" + body + "b/";
    };
    struct Case {
        std::string line;
        Kind kind;
    } cases[] = {
        { alternation(detail::MAX_REGEX_LENGTH + 1), Kind::Unsupported },
        { alternation(detail::MAX_REGEX_LENGTH), Kind::Network },
    };
    for (const Case& c : cases) {
        FilterSet set;
        EXPECT_EQ(kind_of(set.add_filter(c.line)), c.kind) << c.line.size() - 2 << " bytes";
    }
    FilterSet set;
    ParseStats stats = set.add_list("||a.com^\n/" + std::string(50 << 20, 'x') + "/\n||b.com^\n", ListFormat::Standard);
    EXPECT_EQ(stats.unsupported, 1u);
    EXPECT_EQ(stats.network, 2u);
    EXPECT_EQ(set.network_count(), 2u);
}

TEST(ListParsing, AListIsNeverRefusedForItsBadLines)
{
    FilterSet set;
    ParseStats stats = set.add_list("\xEF\xBB\xBF[Adblock Plus 2.0]\r\n||a.com^\r\n$$$\r\n##.x{}\r\n\r\n||b.com^$image\n", ListFormat::Standard);
    EXPECT_EQ(stats.network, 2u);
    EXPECT_EQ(stats.invalid, 2u);
    EXPECT_EQ(stats.unsafe, 1u);
    EXPECT_EQ(stats.comments, 2u);
    EXPECT_EQ(set.network_count(), 2u);
}

// A list takes its plain host lines, most of it, without looking for their
// ends: every line must come out as it does alone, the near misses too.
TEST(ListParsing, AListParsesAsItsLinesDoAlone)
{
    using namespace detail;
    const std::vector<std::string_view> lines = {
        "||a.com^",
        "@@||a.com^",
        "||a_b-c.d9^",
        "||A.com^",
        "||a.com^ ",
        "  ||a.com^",
        "||a.com^|",
        "||^",
        "@@||^",
        "||a.com^$third-party",
        "||a.com^^",
        "@@@||a.com^",
        "|a.com^",
        "||a.com",
        "||a.com/^",
        "||b\xc3\xbc"
        "cher.example^",
        "||a.com^\t",
        "@@||b.com^$document",
        "||c.com^*",
        "||d.com^\r",
        "",
        "! ||e.com^",
        "||z.com^",
    };
    auto same = [](const FilterSet& a, const FilterSet& b, const std::string& why) {
        const SetData& x = a.data();
        const SetData& y = b.data();
        ASSERT_EQ(x.network.size(), y.network.size()) << why;
        for (std::size_t i = 0; i < x.network.size(); ++i) {
            const NetworkFilter& f = x.network[i];
            const NetworkFilter& g = y.network[i];
            EXPECT_EQ(f.pattern(), g.pattern()) << why;
            EXPECT_EQ(f.flags, g.flags) << f.pattern() << why;
            EXPECT_EQ(f.types, g.types) << f.pattern() << why;
            EXPECT_EQ(f.identity, g.identity) << f.pattern() << why;
            EXPECT_EQ(f.include_count + f.exclude_count, g.include_count + g.exclude_count) << f.pattern() << why;
        }
    };
    for (std::string_view newline : { "\n", "\r\n" }) {
        std::string text;
        FilterSet alone(DebugTexts::Keep);
        ParseStats alone_stats;
        for (std::string_view line : lines) {
            if (!text.empty())
                text += newline;
            text += line;
            alone_stats += alone.add_filter(line);
        }
        FilterSet listed(DebugTexts::Keep);
        ParseStats listed_stats = listed.add_list(text, ListFormat::Standard);
        EXPECT_EQ(listed_stats.network, alone_stats.network);
        EXPECT_EQ(listed_stats.comments, alone_stats.comments);
        EXPECT_EQ(listed_stats.invalid, alone_stats.invalid);
        EXPECT_EQ(listed_stats.unsupported, alone_stats.unsupported);
        same(listed, alone, newline == "\n" ? " (newlines)" : " (CR LF)");
        EXPECT_EQ(listed.data().texts, alone.data().texts);
    }
}

// The verdict on a regular expression skips compiling it where a bound on its
// program shows it fits: it must be the verdict of a compile for every body,
// whichever way it is reached, in either case mode.
TEST(ListParsing, RegexVerdictsAreThoseOfACompile)
{
    auto repeated = [](std::string_view part, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += part;
        return out;
    };
    std::vector<std::string> bodies {
        "ad[0-9]+\\.js",
        "^https?:\\/\\/",
        ".{100,}",
        "(https?:\\/\\/)104\\.154\\..{100,}",
        "(https?:\\/\\/)\\w{30,}\\.me\\/\\w{30,}\\.",
        "^https:\\/\\/cdn\\.example\\/npm\\/[-a-z_]{4,22}@latest\\/",
        // Broken, or beyond what RE2 has.
        "(abc",
        "abc)",
        "[abc",
        "a\\",
        "*a",
        "a{2000}",
        "(?<n>x)",
        "(?=x)",
        "a\\1",
        "a**",
        "a{2}{3}",
        "x{1001}",
        "(?:(?:a{10}){10}){11}",
        "[z-a]",
        "\\8",
        "(?P<n>a)(?P<n>b)",
        // Unicode classes, which are never bounded.
        "\\pL{10}",
        "\\p{Greek}+",
        "[\\p{Lu}]{3}",
        "\\PL",
        "[^\\PN]",
        // Forms the bound must read as RE2 does.
        "\\Q(a{99}\\E{3}",
        "(?i)[a-z]{999}",
        "(?P<x>a){5}",
        "[]a]{9}",
        "[^]a]+",
        "[[:alpha:]]{20}",
        "[[:^alpha:]]{300}",
        "\\x{10FFFF}{100}",
        "a{,5}",
        "a{5",
        "{3}",
        "a|b|c{2}",
        "(?s).{500}",
        "(?i:\\W){600}",
        "(?:(?:a{10}){10}){10}",
        "a{0}",
        "a{2,1}",
        "(?U)a+?b{3,}?",
        "[\\]\\[]{7}",
        "\\\\{2}",
        "x{1000}{0}",
        // Near the size RE2 refuses, far beyond the bound.
        repeated("(?:[^x]{1000})", 40),
        repeated("(?:[^x]{1000})", 50),
        repeated("(?:\\W{1000})", 20),
        repeated("(?:a|b|c|d)", 2000),
        repeated("[^a]", 2700),
    };
    if (auto list = testing::testdata_file("easylist/easylist.txt"))
        for (std::string_view rest = *list; !rest.empty();) {
            std::string_view line = rest.substr(0, rest.find('\n'));
            rest.remove_prefix(std::min(rest.size(), line.size() + 1));
            if (line.size() > 2 && line.front() == '/' && line.substr(1).find('/') != std::string_view::npos)
                bodies.emplace_back(line.substr(1, line.rfind('/') - 1));
        }
    std::set<detail::RegexVerdict> seen;
    for (const std::string& body : bodies)
        for (bool match_case : { false, true }) {
            detail::RegexVerdict verdict = detail::regex_verdict(body, match_case);
            EXPECT_EQ(verdict, detail::compiled_regex_verdict(body, match_case))
                << body << " match case " << match_case;
            seen.insert(verdict);
        }
    EXPECT_EQ(seen.size(), 3u) << "every verdict is met";
}

} // namespace
} // namespace velto_filters
