#include <gtest/gtest.h>

#include <velto_model/search.hpp>

using namespace velto_model::search;

TEST(SearchTemplates, NormalizeCustomTemplates)
{
    struct Case {
        const char* typed;
        std::optional<std::string> normalized;
        const char* why;
    };
    const Case cases[] = {
        { " search.test/?q=%s ", "https://search.test/?q={searchTerms}", "%s and https:// added" },
        { "http://search.test/{searchTerms}", "http://search.test/{searchTerms}", "unchanged" },
        { "https://search.test/?q=%s&again=%s", "https://search.test/?q={searchTerms}&again={searchTerms}", "twice" },
        { "https://search.test/?q=", std::nullopt, "no placeholder" },
        { "ftp://files.test/?q=%s", std::nullopt, "scheme" },
        { "mailto:%s", std::nullopt, "mailto has no :// and becomes https://mailto:x, a bad port" },
        { "https:///?q=%s", std::nullopt, "no host" },
        { "   ", std::nullopt, "blank" },
        { "", std::nullopt, "empty" },
        { "{searchTerms}.search.test", "https://{searchTerms}.search.test", "placeholder in the host" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalize_template(c.typed), c.normalized) << c.why;
}

TEST(SearchTemplates, ResolveFallsBackToTheDefault)
{
    struct Case {
        const char* id;
        const char* custom;
        const char* query_template;
    };
    const Case cases[] = {
        { "google", "", "https://www.google.com/search?q={searchTerms}" },
        { "Google", "", "https://duckduckgo.com/?q={searchTerms}" },
        { "nope", "", "https://duckduckgo.com/?q={searchTerms}" },
        { "custom", "  ", "https://duckduckgo.com/?q={searchTerms}" },
        { "custom", "ftp://x.test/%s", "https://duckduckgo.com/?q={searchTerms}" },
        { "custom", "my.test/find?w=%s", "https://my.test/find?w={searchTerms}" },
        { "google", "my.test/find?w=%s", "https://www.google.com/search?q={searchTerms}" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Engine::resolve(c.id, c.custom).query_template(), c.query_template) << c.id << " " << c.custom;

    Engine custom = Engine::resolve("custom", "my.test:8080/find?w=%s");
    EXPECT_EQ(custom.row(), nullptr);
    EXPECT_EQ(custom.query_url(" a&b "), "https://my.test:8080/find?w=a%26b");
    EXPECT_EQ(custom.suggestion_url("x"), std::nullopt) << "custom engines offer no suggestions";
    EXPECT_EQ(custom.home_url(), "https://my.test:8080/");
    EXPECT_EQ(custom.host(), "my.test");
    EXPECT_EQ(Engine::resolve("custom", "https://my.test:443/?q=%s").home_url(), "https://my.test/");
}

TEST(SearchTemplates, HostsAndHomes)
{
    EXPECT_EQ(Engine::builtin(*engine("google")).host(), "google.com");
    EXPECT_EQ(Engine::builtin(*engine("duckduckgo")).host(), "duckduckgo.com");
    EXPECT_EQ(Engine::resolve("custom", "https://www.www.find.test/?q=%s").host(), "find.test");
    EXPECT_EQ(Engine::resolve("custom", "https://wwwfind.test/?q=%s").host(), "wwwfind.test");
    for (const SearchEngine& row : engines()) {
        Engine builtin = Engine::builtin(row);
        EXPECT_EQ(builtin.home_url(), row.home) << row.id;
        ASSERT_TRUE(builtin.host()) << row.id;
        EXPECT_FALSE(builtin.host()->starts_with("www.")) << row.id;
        EXPECT_EQ(builtin.terms_in(builtin.query_url("round trip")), "round trip") << row.id;
    }
}

TEST(SearchTemplates, TermsInResultsAddresses)
{
    Engine google = Engine::builtin(*engine("google"));
    struct Case {
        const char* address;
        std::optional<std::string> terms;
        const char* why;
    };
    const Case cases[] = {
        { "https://www.google.com/search?q=fish+%26+chips", "fish & chips", "decoded" },
        { "https://google.com/search?q=a", "a", "host without www." },
        { "https://WWW.Google.COM/search?q=a", "a", "host letter case" },
        { "https://www.www.google.com/search?q=a", "a", "repeated www." },
        { "http://www.google.com/search?q=a", "a", "the scheme is not compared" },
        { "https://www.google.com/search?hl=en&q=b&q=c", "b", "extra pairs ignored, first wins" },
        { "https://www.google.com/search?q=+x+", " x ", "decoded value untrimmed" },
        { "https://www.google.com/search?q=%20%20", std::nullopt, "blank value" },
        { "https://www.google.com/search?q=", std::nullopt, "empty value" },
        { "https://www.google.com/search?hl=en", std::nullopt, "no terms key" },
        { "https://www.google.com/search", std::nullopt, "no query" },
        { "https://www.google.com/images?q=a", std::nullopt, "other path" },
        { "https://www.google.com/search/?q=a", std::nullopt, "path must match byte for byte" },
        { "https://www.bing.com/search?q=a", std::nullopt, "other host" },
        { "https://mail.google.com/search?q=a", std::nullopt, "other subdomain" },
        { "not an address", std::nullopt, "unparsable" },
        { "mailto:x?q=a", std::nullopt, "no host" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(google.terms_in(c.address), c.terms) << c.why;

    Engine custom = Engine::resolve("custom", "https://find.test/s/{searchTerms}?lang=en&w={searchTerms}");
    EXPECT_EQ(custom.terms_in("https://find.test/s/ignored?lang=de&w=z"), std::nullopt)
        << "the path holds the placeholder, so it differs";
    Engine only_path = Engine::resolve("custom", "https://find.test/s/{searchTerms}");
    EXPECT_EQ(only_path.terms_in("https://find.test/s/x"), std::nullopt) << "no query pair holds the marker";
    Engine keyed = Engine::resolve("custom", "https://find.test/s?lang=en&w={searchTerms}");
    EXPECT_EQ(keyed.terms_in("https://find.test/s?w=z&lang=de"), "z");
}
