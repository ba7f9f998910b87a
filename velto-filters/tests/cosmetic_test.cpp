#include <gtest/gtest.h>

#include "support.hpp"

namespace velto_filters {
namespace {

using testing::engine_of;

std::set<std::string> S(std::initializer_list<const char*> items) { return { items.begin(), items.end() }; }

const char* LIST = R"(##.ad-banner
###sponsor
##.ad-box > img
##div[id^="google_ads"]
##.a, .b
example.com##.site-ad
example.com,~shop.example.com##.promo
~news.org##.ad-banner
news.org#@#div[id^="google_ads"]
google.*##.gad
)";

TEST(ElementHiding, PageResourcesFollowTheirDomains)
{
    Engine engine = engine_of(LIST);
    struct Case {
        std::string_view page;
        std::set<std::string> hide;
        std::set<std::string> exceptions;
    } cases[] = {
        { "https://www.example.com/a", S({ ".site-ad", ".promo", "div[id^=\"google_ads\"]", ".a, .b" }), {} },
        { "https://shop.example.com/", S({ ".site-ad", "div[id^=\"google_ads\"]", ".a, .b" }), {} },
        { "https://news.org/", S({ ".a, .b" }), S({ "div[id^=\"google_ads\"]", ".ad-banner" }) },
        { "https://www.google.de/", S({ ".gad", "div[id^=\"google_ads\"]", ".a, .b" }), {} },
        { "about:blank", S({ "div[id^=\"google_ads\"]", ".a, .b" }), {} },
    };
    for (const auto& c : cases) {
        CosmeticResources r = engine.cosmetic_resources(c.page);
        EXPECT_EQ(r.hide_selectors, c.hide) << c.page;
        EXPECT_EQ(r.exceptions, c.exceptions) << c.page;
        EXPECT_FALSE(r.generichide) << c.page;
    }
}

TEST(ElementHiding, TheSetAndTheEngineCountTheRulesAdded)
{
    FilterSet set;
    ParseStats stats = set.add_list("example.com##.b\nnews.org##.c\n||ads.example^\nshop.example.com##div.x\n", ListFormat::Standard);
    EXPECT_EQ(stats.cosmetic, 3u);
    EXPECT_EQ(set.cosmetic_count(), 3u);
    EXPECT_EQ(set.network_count(), 1u);
    Engine engine(set);
    EXPECT_EQ(engine.cosmetic_filter_count(), 3u);
    EXPECT_EQ(engine.network_filter_count(), 1u);
    EXPECT_EQ(Engine().cosmetic_filter_count(), 0u);
}

TEST(ElementHiding, ClassAndIdSelectors)
{
    Engine engine = engine_of(LIST);
    std::vector<std::string> classes { "ad-box", "ad-banner", "unrelated", "a" };
    std::vector<std::string> ids { "sponsor", "ad-banner" };
    auto got = engine.hidden_class_id_selectors(classes, ids, {});
    EXPECT_EQ(got, (std::vector<std::string> { ".ad-box > img", ".ad-banner", "#sponsor" }))
        << "selector lists are not led by one name, so they are served with the page";

    SelectorSet exceptions { ".ad-banner" };
    EXPECT_EQ(engine.hidden_class_id_selectors(classes, ids, exceptions),
              (std::vector<std::string> { ".ad-box > img", "#sponsor" }));
    std::vector<std::string> near { "ad-bo", "sponsor2", "ad-box-x" };
    EXPECT_TRUE(engine.hidden_class_id_selectors(near, near, {}).empty()) << "whole names only";
}

TEST(ElementHiding, SwitchesAndGenericExceptions)
{
    Engine engine = engine_of(R"(##.ad
##div.ad-wide
example.com##.local
@@||quiet.com^$generichide
@@||bare.com^$elemhide
@@||both.com^$ghide,domain=both.com
#@#.never
##.never
)");
    CosmeticResources quiet = engine.cosmetic_resources("https://www.quiet.com/");
    EXPECT_TRUE(quiet.generichide);
    EXPECT_TRUE(quiet.hide_selectors.empty()) << "generic selectors are switched off";

    CosmeticResources bare = engine.cosmetic_resources("https://bare.com/x");
    EXPECT_TRUE(bare.generichide);
    EXPECT_TRUE(bare.hide_selectors.empty());

    CosmeticResources other = engine.cosmetic_resources("https://other.com/");
    EXPECT_FALSE(other.generichide);
    EXPECT_EQ(other.hide_selectors, S({ "div.ad-wide" }));
    EXPECT_EQ(other.exceptions, S({ ".never" }));

    EXPECT_TRUE(engine.cosmetic_resources("https://both.com/").generichide);
    std::vector<std::string> classes { "ad", "never" };
    EXPECT_EQ(engine.hidden_class_id_selectors(classes, {}, {}), (std::vector<std::string> { ".ad" }));
}

TEST(ElementHiding, UnsafeSelectorsNeverReachAnAnswer)
{
    FilterSet set;
    ParseStats stats = set.add_list("##.x{}\n##.y;}\nexample.com##body{background:red}\n##.ok\n", ListFormat::Standard);
    EXPECT_EQ(stats.unsafe, 3u);
    Engine engine(set);
    EXPECT_EQ(engine.cosmetic_resources("https://example.com/").hide_selectors, S({}));
    std::vector<std::string> classes { "x", "y", "ok" };
    EXPECT_EQ(engine.hidden_class_id_selectors(classes, {}, {}), (std::vector<std::string> { ".ok" }));
}

} // namespace
} // namespace velto_filters
