#include <algorithm>

#include <gtest/gtest.h>

#include <velto_filters/content_rules.hpp>

#include "support.hpp"

namespace velto_filters {
namespace {

// The rules of one filter, as JSON, without the first-party document rule.
std::string converted(std::string_view filter)
{
    FilterSet set(DebugTexts::Keep);
    set.add_list(filter, ListFormat::Standard);
    ContentRuleConversion c = to_content_rules(set);
    EXPECT_EQ(c.rules.back(), first_party_document_rule());
    c.rules.pop_back();
    return rules_to_json(c.rules);
}

TEST(ContentRules, FiltersBecomeWebKitRules)
{
    struct Case {
        std::string_view filter;
        std::string_view json;
    } cases[] = {
        { "||ads.example.com^",
          R"([{"action":{"type":"block"},"trigger":{"url-filter":"^[^:]+:(//)?([^/]+\\.)?ads\\.example\\.com[^a-zA-Z0-9_.%-]"}}])" },
        { "/ads^", R"([{"action":{"type":"block"},"trigger":{"url-filter":"/ads([^a-zA-Z0-9_.%-].*)?$"}}])" },
        { "|https://a.com/x?y|",
          R"([{"action":{"type":"block"},"trigger":{"url-filter":"^https://a\\.com/x\\?y$"}}])" },
        { "/ad^x*$third-party,script,image",
          R"([{"action":{"type":"block"},"trigger":{"load-type":["third-party"],"resource-type":["script","image"],"url-filter":"/ad[^a-zA-Z0-9_.%-]x"}}])" },
        { "ads^|", R"([{"action":{"type":"block"},"trigger":{"url-filter":"ads[^a-zA-Z0-9_.%-]?$"}}])" },
        { "@@||a.com/ok$~third-party,domain=b.com|c.com",
          R"([{"action":{"type":"ignore-previous-rules"},"trigger":{"if-domain":["b.com","c.com"],"load-type":["first-party"],"url-filter":"^[^:]+:(//)?([^/]+\\.)?a\\.com/ok"}}])" },
        { "/Ad$match-case,domain=~x.org,xmlhttprequest,subdocument",
          R"([{"action":{"type":"block"},"trigger":{"resource-type":["document","fetch"],"unless-domain":["x.org"],"url-filter":"/Ad","url-filter-is-case-sensitive":true}}])" },
        { "/banner[0-9]+\\.gif/", R"([{"action":{"type":"block"},"trigger":{"url-filter":"banner[0-9]+\\.gif"}}])" },
        { "example.com,b.org##.ad",
          R"([{"action":{"selector":".ad","type":"css-display-none"},"trigger":{"if-domain":["b.org","example.com"],"url-filter":".*"}}])" },
        { "##.generic", R"([{"action":{"selector":".generic","type":"css-display-none"},"trigger":{"url-filter":".*"}}])" },
        { "~x.org##.generic",
          R"([{"action":{"selector":".generic","type":"css-display-none"},"trigger":{"unless-domain":["x.org"],"url-filter":".*"}}])" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(converted(c.filter), c.json) << c.filter;
}

// Hosts in punycode, other text percent-encoded: WebKit matches the addresses
// as the URL parser writes them, and the rules stay ASCII.
TEST(ContentRules, UnicodeFiltersBecomeAsciiRules)
{
    struct Case {
        std::string_view filter;
        std::string_view json;
    } cases[] = {
        { "||b\xc3\xbc" "cher.example^",
          R"([{"action":{"type":"block"},"trigger":{"url-filter":"^[^:]+:(//)?([^/]+\\.)?xn--bcher-kva\\.example[^a-zA-Z0-9_.%-]"}}])" },
        { "\xe5\xb9\xbf\xe5\x91\x8a/",
          R"([{"action":{"type":"block"},"trigger":{"url-filter":"%e5%b9%bf%e5%91%8a/"}}])" },
        { "/caf\xc3\xa9+/", R"([{"action":{"type":"block"},"trigger":{"url-filter":"caf(%C3%A9)+"}}])" },
        { "/ad\xc3\xa9.js", R"([{"action":{"type":"block"},"trigger":{"url-filter":"/ad%c3%a9\\.js"}}])" },
        { "/ad.$domain=b\xc3\xbc" "cher.example",
          R"([{"action":{"type":"block"},"trigger":{"if-domain":["xn--bcher-kva.example"],"url-filter":"/ad\\."}}])" },
        { "b\xc3\xbc" "cher.example##.ad",
          R"([{"action":{"selector":".ad","type":"css-display-none"},"trigger":{"if-domain":["xn--bcher-kva.example"],"url-filter":".*"}}])" },
    };
    for (const Case& c : cases) {
        std::string json = converted(c.filter);
        EXPECT_EQ(json, c.json) << c.filter;
        EXPECT_TRUE(std::all_of(json.begin(), json.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
            << json;
    }
}

TEST(ContentRules, DocumentExceptionsLiftEveryRuleOnTheirPages)
{
    struct Case {
        std::string_view filter;
        std::string_view json;
    } cases[] = {
        { "@@||site.org^$document",
          R"([{"action":{"type":"ignore-previous-rules"},"trigger":{"resource-type":["document"],"url-filter":"^[^:]+:(//)?([^/]+\\.)?site\\.org[^a-zA-Z0-9_.%-]"}},)"
          R"({"action":{"type":"ignore-previous-rules"},"trigger":{"if-domain":["site.org"],"url-filter":".*"}}])" },
        { "@@|https://site.org/free/$document",
          R"([{"action":{"type":"ignore-previous-rules"},"trigger":{"resource-type":["document"],"url-filter":"^https://site\\.org/free/"}},)"
          R"({"action":{"type":"ignore-previous-rules"},"trigger":{"if-top-url":["^https://site\\.org/free/"],"url-filter":".*"}}])" },
        // With a domain option the page cannot be named beside it: only its own load is lifted.
        { "@@||site.org^$document,domain=a.com",
          R"([{"action":{"type":"ignore-previous-rules"},"trigger":{"if-domain":["a.com"],"resource-type":["document"],"url-filter":"^[^:]+:(//)?([^/]+\\.)?site\\.org[^a-zA-Z0-9_.%-]"}}])" },
        { "@@||site.org^",
          R"([{"action":{"type":"ignore-previous-rules"},"trigger":{"url-filter":"^[^:]+:(//)?([^/]+\\.)?site\\.org[^a-zA-Z0-9_.%-]"}}])" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(converted(c.filter), c.json) << c.filter;
}

TEST(ContentRules, WhatWebKitCannotExpressIsLeftOut)
{
    const std::string_view filters[] = {
        "/a|b/",                                  // alternation
        "/a{2,}/",                                // counted repetition
        "/\\d+\\.js/",                            // character-class escape
        "/(?!x)y/",                               // look-ahead
        "/[\xc3\xa9]/",                           // a class of non-ASCII characters
        "/ad.$domain=google.*",                   // any public suffix
        "/ad.$domain=a.com|~sub.a.com",           // if-domain and unless-domain in one trigger
        "@@||a.com^$generichide",                 // a switch of the page script
        "example.com##div:-abp-has(.ad)",         // not CSS
        "example.com##.x:has-text(Sponsored)",
        "||ads.com^$popup,third-party",           // never a request here; not even parsed
    };
    for (std::string_view f : filters)
        EXPECT_EQ(converted(f), "[]") << f;
}

TEST(ContentRules, HidingExceptionsAreAppliedBeforeWebKitSeesTheRules)
{
    EXPECT_EQ(converted("a.com,b.com##.ad\nb.com#@#.ad"),
              R"([{"action":{"selector":".ad","type":"css-display-none"},"trigger":{"if-domain":["a.com"],"url-filter":".*"}}])");
    EXPECT_EQ(converted("a.com##.ad\na.com#@#.ad"), "[]");
    EXPECT_EQ(converted("##.ad\n#@#.ad"), "[]");
    EXPECT_EQ(converted("a.com##.ad\nsub.a.com#@#.ad"), "[]") << "cannot say both if-domain and unless-domain";
    EXPECT_EQ(converted("##.ad\nx.org#@#.ad"),
              R"([{"action":{"selector":".ad","type":"css-display-none"},"trigger":{"unless-domain":["x.org"],"url-filter":".*"}}])");
}

TEST(ContentRules, RegexSubset)
{
    struct Case {
        std::string_view re;
        bool ok;
    } cases[] = {
        { "^https?://[a-z0-9.-]+/ads/", true }, { "a(bc)*d+", true }, { "[\\]x]+", true }, { "\\.js$", true },
        { "", false }, { "a|b", false }, { "a{3}", false }, { "\\w+", false }, { "[\\d]", false }, { "x^", false },
        { "$x", false }, { "(?:a)", false }, { "a*?", false }, { "*a", false }, { "(a", false }, { "a)", false },
        { "[abc", false }, { "\\1", false }, { "\xc3\xa9", false }, { "a\\", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_webkit_regex(c.re), c.ok) << c.re;
}

TEST(ContentRules, OrderAndConvertedTexts)
{
    FilterSet set(DebugTexts::Keep);
    set.add_list("@@||a.com/ok^\n||a.com^\na.com##.x\n/a|b/\n", ListFormat::Standard);
    ContentRuleConversion c = to_content_rules(set);
    ASSERT_EQ(c.rules.size(), 4u);
    EXPECT_EQ(c.rules[0].action.type, "block");
    EXPECT_EQ(c.rules[1].action.type, "css-display-none");
    EXPECT_EQ(c.rules[2].action.type, "ignore-previous-rules") << "exceptions lift only the rules before them";
    EXPECT_EQ(c.rules[3], first_party_document_rule());
    EXPECT_EQ(c.converted_filters, (std::vector<std::string> { "@@||a.com/ok^", "||a.com^", "a.com##.x" })) << "in list order";
    EXPECT_EQ(c.skipped, 1u);
    EXPECT_EQ(rule_to_json(first_party_document_rule()),
              R"({"action":{"type":"ignore-previous-rules"},"trigger":{"load-type":["first-party"],"resource-type":["document"],"url-filter":".*"}})");
}

std::vector<ContentRule> rules(std::size_t blocking, std::size_t exceptions)
{
    std::vector<ContentRule> out;
    auto add = [&](const char* type, std::string filter) {
        ContentRule r;
        r.action.type = type;
        r.trigger.url_filter = std::move(filter);
        out.push_back(std::move(r));
    };
    for (std::size_t i = 0; i < blocking; ++i)
        add("block", "b" + std::to_string(i));
    for (std::size_t i = 0; i < exceptions; ++i)
        add("ignore-previous-rules", "e" + std::to_string(i));
    return out;
}

TEST(ContentRules, SplittingRepeatsTheExceptionsInEveryList)
{
    auto big = split_rule_lists(rules(300000, 10), 150000);
    ASSERT_TRUE(big);
    ASSERT_EQ(big->size(), 3u);
    EXPECT_EQ((*big)[0].size(), 150000u);
    EXPECT_EQ((*big)[1].size(), 150000u);
    EXPECT_EQ((*big)[2].size(), 30u);
    EXPECT_EQ((*big)[1][0].trigger.url_filter, "b149990");
    EXPECT_EQ((*big)[2][20].trigger.url_filter, "e0");
    EXPECT_EQ((*big)[2][29].trigger.url_filter, "e9");

    auto tight = split_rule_lists(rules(3, 9), 10);
    ASSERT_TRUE(tight);
    EXPECT_EQ(tight->size(), 3u);
    EXPECT_EQ(tight->front().size(), 10u);

    auto full = split_rule_lists(rules(1, 150000), 150000);
    ASSERT_TRUE(full.is_error());
    EXPECT_EQ(full.error().message(), "150000 exception rules leave no room under the limit of 150000");
    auto only_exceptions = split_rule_lists(rules(0, 150000), 150000);
    ASSERT_TRUE(only_exceptions);
    EXPECT_TRUE(only_exceptions->empty());
}

} // namespace
} // namespace velto_filters
