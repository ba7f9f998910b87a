#include <gtest/gtest.h>

#include <velto_model/search.hpp>

#include <set>

using namespace velto_model::search;

TEST(SearchTable, FourteenRowsInSettingsOrder)
{
    const char* ids[] = { "duckduckgo", "kagi",    "google", "bing",  "ecosia", "qwant",   "startpage",
                          "swisscows",  "yahoo",   "searx",  "yandex", "baidu", "dogpile", "gigablast" };
    auto table = engines();
    ASSERT_EQ(table.size(), std::size(ids));
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(table[i].id, ids[i]);
    EXPECT_EQ(&default_engine(), &table[0]);
    EXPECT_EQ(table[8].name, "Yahoo!");
    EXPECT_EQ(table[9].name, "SearXNG");

    for (const SearchEngine& row : table) {
        EXPECT_TRUE(row.home.starts_with("https://")) << row.id;
        EXPECT_TRUE(row.home.ends_with("/")) << row.id;
        EXPECT_TRUE(row.query.starts_with(row.home)) << row.id << ": the query is on the web host";
        EXPECT_NE(row.query.find(PLACEHOLDER), std::string_view::npos) << row.id;
        EXPECT_EQ(row.suggest.has_value(), row.format.has_value()) << row.id;
        if (row.suggest) {
            EXPECT_TRUE(row.suggest->starts_with("https://")) << row.id;
            EXPECT_NE(row.suggest->find(PLACEHOLDER), std::string_view::npos) << row.id;
        }
    }
    for (const char* none : { "searx", "baidu", "dogpile", "gigablast" })
        EXPECT_FALSE(engine(none)->suggest) << none;
    EXPECT_EQ(engine("qwant")->format, SuggestFormat::Items);
    EXPECT_EQ(engine("swisscows")->format, SuggestFormat::Plain);
    EXPECT_EQ(engine("google")->format, SuggestFormat::OpenSearch);
    for (const char* same : { "duckduckgo", "kagi", "startpage", "yahoo" })
        EXPECT_TRUE(engine(same)->suggest->starts_with(engine(same)->home)) << same << " suggests on its web host";
    EXPECT_EQ(engine("Google"), nullptr) << "ids are case-sensitive";
    EXPECT_EQ(engine(""), nullptr);
}

TEST(SearchTemplates, FillEncodesTermsInEveryPlaceholder)
{
    struct Case {
        const char* templ;
        const char* terms;
        const char* filled;
        const char* why;
    };
    const Case cases[] = {
        { "https://s.test/?q={searchTerms}", "  fish & chips  ", "https://s.test/?q=fish+%26+chips", "trim, +, %26" },
        { "https://s.test/?q={searchTerms}", "caf\xC3\xA9", "https://s.test/?q=caf%C3%A9", "UTF-8 bytes" },
        { "https://s.test/?q={searchTerms}", "", "https://s.test/?q=", "empty terms" },
        { "https://s.test/?q={searchTerms}", "*-._~!'()+/", "https://s.test/?q=*-._%7E%21%27%28%29%2B%2F",
          "the form set" },
        { "https://s.test/{searchTerms}?again={searchTerms}", "a b", "https://s.test/a+b?again=a+b", "twice" },
        { "https://s.test/?q=%s", "x", "https://s.test/?q=%s", "nothing else changes" },
        { "https://s.test/?q={searchTerms}", "\xE2\x80\x83 x\tq \xE3\x80\x80", "https://s.test/?q=x%09q",
          "Unicode white space trimmed" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(fill(c.templ, c.terms), c.filled) << c.why;
    EXPECT_EQ(encode_terms("  fish & chips  "), "fish+%26+chips");
}

TEST(SearchTemplates, BuiltinQueryAndSuggestionAddresses)
{
    Engine google = Engine::builtin(*engine("google"));
    EXPECT_EQ(google.query_url("a b"), "https://www.google.com/search?q=a+b");
    EXPECT_EQ(google.suggestion_url("a b"),
              (SuggestionUrl { "https://suggestqueries.google.com/complete/search?client=firefox&q=a+b",
                               SuggestFormat::OpenSearch }));
    EXPECT_EQ(Engine::builtin(*engine("baidu")).suggestion_url("x"), std::nullopt);
    EXPECT_EQ(Engine::builtin(*engine("qwant")).suggestion_url("x")->format, SuggestFormat::Items);
}

TEST(SuggestionAnswers, ReadsTheThreeForms)
{
    struct Case {
        SuggestFormat format;
        const char* body;
        std::size_t max;
        std::vector<std::string> expected;
        const char* why;
    };
    const Case cases[] = {
        { SuggestFormat::OpenSearch, R"(["alp",[" Alpha ","alpha","",5,"beta"]])", 6, { "Alpha", "beta" },
          "trim, case duplicates, empty and non-strings skipped" },
        { SuggestFormat::OpenSearch, R"(["alp",["a","b"],["ignored"],{"x":1}])", 6, { "a", "b" }, "extra elements" },
        { SuggestFormat::OpenSearch, R"(["only"])", 6, {}, "one element" },
        { SuggestFormat::OpenSearch, R"(["q","not an array"])", 6, {}, "second element not an array" },
        { SuggestFormat::OpenSearch, R"({"q":["a"]})", 6, {}, "object" },
        { SuggestFormat::Plain, R"(["x"," y ","X",null])", 6, { "x", "y" }, "plain" },
        { SuggestFormat::Plain, R"({"a":"b"})", 6, {}, "plain object" },
        { SuggestFormat::Items, R"({"data":{"items":[{"value":"a"},{"v":"b"},{"value":3},"c",{"value":" d "}]}})", 6,
          { "a", "d" }, "items without a string value skipped" },
        { SuggestFormat::Items, R"({"data":{"items":{}}})", 6, {}, "items not an array" },
        { SuggestFormat::Items, R"({"data":[]})", 6, {}, "data not an object" },
        { SuggestFormat::Items, R"([{"value":"a"}])", 6, {}, "top level array" },
        { SuggestFormat::Plain, R"(["1","2","3","4","5","6","7","8","9","10"])", 6, { "1", "2", "3", "4", "5", "6" },
          "first six" },
        { SuggestFormat::Plain, R"(["a","A","b"])", 2, { "a", "b" }, "duplicates do not count toward max" },
        { SuggestFormat::Plain, R"(["\u00c9t\u00e9","\u00e9t\u00e9"])", 6, { "\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9" },
          "only ASCII letters fold" },
        { SuggestFormat::Plain, "not json", 6, {}, "invalid JSON" },
        { SuggestFormat::Plain, "", 6, {}, "empty body" },
        { SuggestFormat::Plain, "[\"a\"] trailing", 6, {}, "trailing text" },
        { SuggestFormat::Plain, "[\"\xFF\"]", 6, {}, "invalid UTF-8" },
        { SuggestFormat::Plain, R"(["a"])", 0, {}, "max 0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_suggestions(c.format, c.body, c.max), c.expected) << c.why;
}
