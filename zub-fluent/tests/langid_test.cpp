#include <gtest/gtest.h>

#include <zub_fluent/langid.hpp>

namespace zub_fluent {
namespace {

std::vector<LanguageIdentifier> ids(std::initializer_list<const char*> tags)
{
    std::vector<LanguageIdentifier> out;
    for (const char* tag : tags)
        out.push_back(LanguageIdentifier::parse(tag).value());
    return out;
}

std::vector<std::string> tags(const std::vector<LanguageIdentifier>& list)
{
    std::vector<std::string> out;
    for (const auto& id : list)
        out.push_back(id.to_string());
    return out;
}

TEST(LanguageIdentifier, ParsesAndCanonicalises)
{
    struct Case {
        const char* input;
        const char* canonical;
    };
    const Case cases[] = {
        { "en", "en" },           { "EN_us", "en-US" },         { "zh-hans-cn", "zh-Hans-CN" },
        { "es-419", "es-419" },   { "und", "und" },             { "de-DE-1996-fonipa", "de-DE-1996-fonipa" },
        { "sl-rozaj-biske", "sl-biske-rozaj" },
    };
    for (const auto& c : cases) {
        auto id = LanguageIdentifier::parse(c.input);
        ASSERT_TRUE(id) << c.input;
        EXPECT_EQ(id->to_string(), c.canonical);
    }
    for (const char* bad : { "", "e", "en-toolongvariant", "en--US", "en-US-u-ca-gregory", "12", "en-" })
        EXPECT_FALSE(LanguageIdentifier::parse(bad)) << bad;
}

TEST(LanguageIdentifier, NegotiatesByStrategy)
{
    auto available = ids({ "en", "en-GB", "de", "fr-CA", "zh-Hant-TW" });
    struct Case {
        std::vector<LanguageIdentifier> requested;
        NegotiationStrategy strategy;
        std::vector<std::string> expected;
        const char* why;
    };
    const Case cases[] = {
        { ids({ "en-GB" }), NegotiationStrategy::Matching, { "en-GB", "en" }, "exact match first, then the default" },
        { ids({ "en-US" }), NegotiationStrategy::Filtering, { "en", "en-GB" }, "range, then any region" },
        { ids({ "de-AT", "fr" }), NegotiationStrategy::Matching, { "de", "fr-CA", "en" }, "one per request" },
        { ids({ "zh-TW" }), NegotiationStrategy::Lookup, { "zh-Hant-TW" }, "likely script added" },
        { ids({ "ja" }), NegotiationStrategy::Lookup, { "en" }, "nothing matches: the default" },
    };
    auto fallback = LanguageIdentifier::parse("en").value();
    for (const auto& c : cases)
        EXPECT_EQ(tags(negotiate_languages(c.requested, available, fallback, c.strategy)), c.expected) << c.why;
}

} // namespace
} // namespace zub_fluent
