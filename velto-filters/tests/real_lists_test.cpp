#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support.hpp"

namespace velto_filters {
namespace {

using testing::testdata_file;

// The request set names its types a little differently.
std::string request_type(const std::string& type)
{
    if (type == "xhr" || type == "fetch")
        return "xmlhttprequest";
    return type;
}

// Cases of the set that the filter syntax itself rules out: a fetch is an
// xmlhttprequest to this engine, so "~xmlhttprequest" excludes it.
struct Divergent {
    std::string_view filter;
    std::string_view url;
};
constexpr Divergent DIVERGENT[] = {
    { "||tcog.news.com.au^$~xmlhttprequest", "https://a.tcog.news.com.au" },
};

bool is_divergent(std::string_view filter, std::string_view url)
{
    for (const Divergent& d : DIVERGENT)
        if (d.filter == filter && d.url == url)
            return true;
    return false;
}

bool uses_unsupported_option(std::string_view filter)
{
    auto dollar = filter.rfind('$');
    if (dollar == std::string_view::npos)
        return false;
    std::string_view options = filter.substr(dollar);
    return options.find("redirect") != std::string_view::npos;
}

TEST(RealRequests, EveryListedFilterMatchesItsRequestAlone)
{
    auto text = testdata_file("adblock/matching-test-requests.json");
    if (!text)
        GTEST_SKIP() << "the shared test data is absent";
    auto cases = nlohmann::json::parse(*text);
    std::size_t checked = 0, left_out = 0, divergent = 0, not_addresses = 0;
    for (const auto& c : cases) {
        std::string url = c.at("url"), page = c.at("sourceUrl"), type = request_type(c.at("type"));
        auto made = Request::make(url, page, type);
        if (!made) {
            // "http://" and the like: no browser makes such a request.
            EXPECT_EQ(made.error(), RequestError::NotAnAddress) << url;
            EXPECT_EQ(url.find("://") + 3, url.size()) << "only addresses without a host fail: " << url;
            ++not_addresses;
            continue;
        }
        for (const auto& item : c.at("filters")) {
            std::string filter = item;
            FilterSet set(DebugTexts::Keep);
            ParseStats stats = set.add_filter(filter);
            if (uses_unsupported_option(filter)) {
                // Redirecting filters are understood and deliberately left out.
                EXPECT_EQ(stats.unsupported, 1u) << filter;
                ++left_out;
                continue;
            }
            ASSERT_EQ(stats.network, 1u) << filter;
            Engine engine(set);
            bool exception = filter.rfind("@@", 0) == 0;
            CheckResult r = engine.check_subset(*made, Engine::EarlierMatch::None,
                                                exception ? Engine::ExceptionSearch::Always
                                                          : Engine::ExceptionSearch::WhenBlocked);
            if (is_divergent(filter, url)) {
                EXPECT_FALSE(r.matched || r.exception) << filter;
                ++divergent;
                continue;
            }
            if (exception)
                EXPECT_TRUE(r.exception) << filter << "\n  " << url << "\n  from " << page << " (" << type << ")";
            else
                EXPECT_TRUE(r.matched) << filter << "\n  " << url << "\n  from " << page << " (" << type << ")";
            ++checked;
        }
    }
    EXPECT_GT(checked, 9000u);
    EXPECT_LT(left_out, 100u);
    EXPECT_EQ(divergent, std::size(DIVERGENT));
    EXPECT_LT(not_addresses, 60u);
}

TEST(RealLists, EasyListAndEasyPrivacyParseAndAnswer)
{
    auto easylist = testdata_file("easylist/easylist.txt");
    auto easyprivacy = testdata_file("easylist/easyprivacy.txt");
    if (!easylist || !easyprivacy)
        GTEST_SKIP() << "the shared test data is absent";
    FilterSet set;
    ParseStats stats = set.add_list(*easylist, ListFormat::Standard);
    stats += set.add_list(*easyprivacy, ListFormat::Standard);
    EXPECT_GT(stats.network, 60000u);
    EXPECT_GT(stats.cosmetic, 20000u);
    EXPECT_LT(stats.invalid, 200u) << "almost every line of the real lists is understood";
    Engine engine(set);

    struct Case {
        std::string_view url, page, type;
        bool blocked;
    } cases[] = {
        { "https://www.google-analytics.com/analytics.js", "https://news.example/", "script", true },
        { "https://securepubads.g.doubleclick.net/tag/js/gpt.js", "https://news.example/", "script", true },
        { "https://news.example/static/app.js", "https://news.example/", "script", false },
        { "https://fonts.gstatic.com/s/roboto/v30/x.woff2", "https://news.example/", "font", false },
    };
    for (const Case& c : cases) {
        CheckResult r = engine.check(testing::request(c.url, c.page, c.type));
        EXPECT_EQ(r.matched && !r.exception, c.blocked) << c.url;
    }

    Engine loaded;
    ASSERT_TRUE(loaded.deserialize(engine.serialize()));
    auto requests = testdata_file("adblock/matching-test-requests.json");
    if (!requests)
        return;
    for (const auto& c : nlohmann::json::parse(*requests)) {
        auto made = Request::make(c.at("url").get<std::string>(), c.at("sourceUrl").get<std::string>(),
                                  request_type(c.at("type")));
        if (!made)
            continue;
        CheckResult a = engine.check(*made), b = loaded.check(*made);
        ASSERT_EQ(a.matched, b.matched) << c.at("url");
        ASSERT_EQ(a.exception, b.exception) << c.at("url");
        ASSERT_EQ(a.filter, b.filter) << c.at("url");
    }
}

} // namespace
} // namespace velto_filters
