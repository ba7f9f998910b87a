#include <gtest/gtest.h>

#include <velto_adblock/catalog.hpp>
#include <velto_adblock/records.hpp>
#include <velto_filters/request.hpp>

namespace velto_adblock {
namespace {

std::vector<std::string> texts(const std::vector<SourceId>& ids)
{
    std::vector<std::string> out;
    for (const auto& id : ids)
        out.push_back(id.text());
    return out;
}

TEST(Catalog, BuiltInRowsAndLevelLists)
{
    auto rows = catalog();
    ASSERT_EQ(rows.size(), 16u);
    std::vector<std::string> ids;
    for (const Source& s : rows) {
        ids.push_back(s.id.text());
        ASSERT_FALSE(s.urls.empty());
        for (const std::string& u : s.urls)
            EXPECT_TRUE(u.starts_with("https://")) << u;
        EXPECT_TRUE(s.homepage && s.homepage->starts_with("https://"));
        EXPECT_TRUE(s.license.has_value());
    }
    EXPECT_EQ(ids, (std::vector<std::string> { "easylist", "easyprivacy", "abp-anti-cv", "adblock-warning-removal",
                                               "torvik-social", "easylist-cookie", "torvik-annoyance", "medran",
                                               "easylist-germany", "easylist-dutch", "easylist-spanish", "easylist-italy",
                                               "easylist-portuguese", "easylist-china", "easylist-polish", "liste-fr" }));
    EXPECT_EQ(rows[0].urls.size(), 2u);
    EXPECT_EQ(rows[1].urls.size(), 2u);
    EXPECT_EQ(builtin_source(SourceId("medran"))->format, ListFormat::Hosts);
    EXPECT_EQ(builtin_source(SourceId("nope")), nullptr);

    EXPECT_TRUE(Level::off().sources().empty());
    EXPECT_EQ(texts(Level::light().sources()), (std::vector<std::string> { "easyprivacy", "torvik-social" }));
    EXPECT_EQ(texts(Level::strong().sources()), (std::vector<std::string> { "easylist", "abp-anti-cv",
                                                                            "adblock-warning-removal", "easyprivacy",
                                                                            "torvik-social" }));
    EXPECT_EQ(texts(Level::aggressive().sources()),
              (std::vector<std::string> { "easylist", "abp-anti-cv", "adblock-warning-removal", "easyprivacy",
                                          "torvik-social", "medran", "easylist-cookie" }));
    EXPECT_TRUE(Level::aggressive().document_blocking());
    EXPECT_TRUE(Level::aggressive().same_site_blocking());
    EXPECT_FALSE(Level::strong().document_blocking());
}

TEST(Catalog, ThePresetsInMenuOrderAndTheLevelANameStandsFor)
{
    std::vector<std::string> names;
    for (const Level& level : preset_levels())
        names.emplace_back(level.name());
    EXPECT_EQ(names, (std::vector<std::string> { "off", "light", "strong", "aggressive" }));
    for (const Level& level : preset_levels())
        EXPECT_EQ(preset_level(level.name()), level) << level.name();
    // Only the exact texts: the custom level has lists of its own, and stored texts are never guessed at.
    for (std::string_view other : { "custom", "", "Light", "strong ", " off", "aggressive\n", "custom-0000abcd" })
        EXPECT_EQ(preset_level(other), std::nullopt) << other;
}

TEST(Catalog, RegionalSourcesByLanguage)
{
    auto ids = [](std::string_view locale) {
        std::vector<std::string> out;
        for (const Source& s : regional_sources(locale))
            out.push_back(s.id.text());
        return out;
    };
    EXPECT_EQ(ids("de_CH"), std::vector<std::string> { "easylist-germany" });
    EXPECT_EQ(ids("pt-BR"), std::vector<std::string> { "easylist-portuguese" });
    EXPECT_EQ(ids("ZH-tw"), std::vector<std::string> { "easylist-china" });
    EXPECT_TRUE(ids("en").empty());
    EXPECT_TRUE(ids("").empty());
    EXPECT_TRUE(ids("_DE").empty());
}

TEST(Catalog, NormalizeHost)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = { { "  WWW.A.B.. ", "a.b" }, { "www.", "www" }, { "www.a", "a" }, { "wwwx.b", "wwwx.b" }, { "...", "" },
                  { "\xe2\x80\x83Sub.Ex\xc3\x84mple.", "sub.ex\xc3\x84mple" }, { "www.www.a", "www.a" } };
    for (const Case& c : cases)
        EXPECT_EQ(normalize_host(c.in), c.out) << c.in;
}

TEST(Catalog, HashesKeysAndStems)
{
    EXPECT_EQ(fnv1a(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(Level::strong().cache_key(), "strong");
    EXPECT_EQ(Level::off().cache_key(), "off");
    Level ab = Level::custom({ SourceId("a"), SourceId("b") }, DocumentBlocking::Off, SameSiteBlocking::Off);
    Level ba = Level::custom({ SourceId("b"), SourceId("a") }, DocumentBlocking::Off, SameSiteBlocking::Off);
    EXPECT_NE(ab.cache_key(), ba.cache_key());
    EXPECT_NE(Level::custom({ SourceId("a") }, DocumentBlocking::On, SameSiteBlocking::Off).cache_key(),
              Level::custom({ SourceId("a") }, DocumentBlocking::Off, SameSiteBlocking::On).cache_key());
    EXPECT_TRUE(ab.cache_key().starts_with("custom-"));
    EXPECT_EQ(ab.cache_key().size(), 15u);

    EXPECT_EQ(SourceId::custom("https://x.example/l.txt"), SourceId::custom("  https://x.example/l.txt\t"));
    EXPECT_EQ(SourceId::custom("https://x.example/l.txt").text(), "custom-" + hex(fnv1a("https://x.example/l.txt")));
    EXPECT_EQ(SourceId("a/b.c").file_stem(), "a_b_c");
    EXPECT_EQ(SourceId("caf\xc3\xa9-1").file_stem(), "caf_-1");

    Source s = Source::custom("  https://x.example/l.txt ");
    EXPECT_EQ(s.title, "https://x.example/l.txt");
    EXPECT_EQ(s.urls, std::vector<std::string> { "https://x.example/l.txt" });
    EXPECT_EQ(s.purpose, Purpose::Ads);
    EXPECT_EQ(s.with_title("Mine").title, "Mine");
}

TEST(Catalog, SiteLevelsThroughParentDomains)
{
    SiteLevels sites;
    sites.set("  ", Level::off());
    sites.set("...", Level::off());
    EXPECT_TRUE(sites.empty());
    sites.set(" WWW.A.B ", Level::strong());
    EXPECT_EQ(sites.entries().begin()->first, "a.b");

    SiteLevels parent;
    parent.set("b.c", Level::off());
    EXPECT_EQ(parent.get("a.b.c"), Level::off());
    EXPECT_EQ(parent.get("www.b.c"), Level::off());
    EXPECT_EQ(parent.get("c"), std::nullopt);

    SiteLevels child;
    child.set("a.b.c", Level::strong());
    EXPECT_EQ(child.get("b.c"), std::nullopt);

    SiteLevels label;
    label.set("c", Level::aggressive());
    EXPECT_EQ(label.get("x.y.c"), Level::aggressive());
    label.set("c", std::nullopt);
    EXPECT_TRUE(label.empty());
}

TEST(Catalog, JsonForms)
{
    EXPECT_EQ(Level::strong().to_json(), R"({"level":"strong"})");
    Level c = Level::custom({ SourceId("easylist") }, DocumentBlocking::Off, SameSiteBlocking::On);
    EXPECT_EQ(c.to_json(), R"({"level":"custom","sources":["easylist"],"document_blocking":false,"same_site_blocking":true})");
    EXPECT_EQ(Level::from_json(c.to_json()).value(), c);
    auto empty = Level::from_json(R"({"level":"custom","sources":[]})");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, Level::custom({}, DocumentBlocking::Off, SameSiteBlocking::Off));
    EXPECT_FALSE(Level::from_json(R"({"level":"custom"})"));
    EXPECT_FALSE(Level::from_json(R"({"level":"Strong"})"));
    EXPECT_FALSE(Level::from_json(R"({})"));

    SiteLevels sites;
    EXPECT_EQ(sites.to_json(), "{}");
    sites.set("b.example", Level::off());
    sites.set("a.example", c);
    std::string text = sites.to_json();
    EXPECT_EQ(text, R"({"a.example":{"level":"custom","sources":["easylist"],"document_blocking":false,"same_site_blocking":true},"b.example":{"level":"off"}})");
    EXPECT_EQ(SiteLevels::from_json(text).value(), sites);

    Source s = *builtin_source(SourceId("easylist-germany"));
    std::string st = s.to_json();
    EXPECT_TRUE(st.starts_with(R"({"id":"easylist-germany","title":"EasyList Germany","purpose":"regional","format":"adblock","urls":[)"));
    EXPECT_EQ(Source::from_json(st).value(), s);
    Source custom = Source::custom("https://x.example/l");
    EXPECT_NE(custom.to_json().find(R"("homepage":null,"license":null,"languages":[])"), std::string::npos);
    auto minimal = Source::from_json(R"({"id":"x","title":"X","purpose":"ads","urls":[]})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->format, ListFormat::Adblock);
    EXPECT_EQ(minimal->homepage, std::nullopt);
    auto missing = Source::from_json(R"({"id":"x","purpose":"ads","urls":[]})");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing field"), std::string::npos);
    auto unknown = Source::from_json(R"({"id":"x","title":"X","purpose":"ads","format":"csv","urls":[]})");
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().find("unknown variant"), std::string::npos);
}

TEST(Catalog, SettingsLevelsAndSources)
{
    Settings s;
    s.level = Level::strong();
    s.sites.set("a.example", Level::strong());
    s.sites.set("b.example", Level::off());
    s.sites.set("c.example", Level::custom({ SourceId("easylist") }, DocumentBlocking::Off, SameSiteBlocking::Off));
    EXPECT_EQ(
        s.active_levels(),
        (std::vector<Level> { Level::strong(),
                              Level::custom({ SourceId("easylist") }, DocumentBlocking::Off, SameSiteBlocking::Off) }));
    s.extra = { SourceId("easylist"), SourceId("medran") };
    EXPECT_TRUE(s.sources_for(Level::off()).empty());
    auto strong = texts(s.sources_for(Level::strong()));
    EXPECT_EQ(strong.size(), 6u);
    EXPECT_EQ(strong.back(), "medran");
    EXPECT_EQ(s.level_for("x.b.example"), Level::off());
    EXPECT_EQ(s.level_for("other.example"), Level::strong());

    Settings off;
    off.level = Level::off();
    EXPECT_TRUE(off.active_levels().empty());
}

TEST(Catalog, UserListsNeverTakeAnotherListsFile)
{
    Settings s;
    Source fake = Source::custom("https://x.example/easylist");
    fake.id = SourceId("easylist");
    Source dotted = Source::custom("https://x.example/a");
    dotted.id = SourceId("my.list");
    Source clash = Source::custom("https://x.example/b");
    clash.id = SourceId("my_list");
    Source fine = Source::custom("https://x.example/d");
    s.custom = { fake, dotted, clash, fine };
    // A description never replaces a built-in row.
    EXPECT_EQ(s.source(SourceId("easylist"))->title, "EasyList");
    EXPECT_EQ(s.source(SourceId("my.list"))->id.text(), "my.list");
    EXPECT_EQ(s.source(SourceId("my_list")), std::nullopt);
    EXPECT_EQ(s.source(fine.id), fine);
}

TEST(Records, ErrorsHostsAndKinds)
{
    EXPECT_EQ(Error::no_cache_dir().text(), "no cache directory is available");
    EXPECT_EQ(Error::cache_file("x").text(), "cache file error: x");
    EXPECT_EQ(Error::compiler("content blocking export failed").text(),
              "filter compiler error: content blocking export failed");
    EXPECT_EQ(Error::job_not_run().text(), "the background job did not run");

    EXPECT_EQ(url_host("HTTPS://user:pw@Sub.A.B:8080/p?q#f"), "Sub.A.B");
    EXPECT_EQ(url_host("http://[::1]:8080/x"), "::1");
    EXPECT_EQ(url_host("a.b/c"), "a.b");
    EXPECT_EQ(url_host(""), "");

    EXPECT_EQ(kind_from_url("https://a.b/x/LIB.JS?v=1"), ResourceKind::Script);
    EXPECT_EQ(kind_from_url("https://a.b.c"), ResourceKind::Other);
    EXPECT_EQ(kind_from_url("https://a.b/file."), ResourceKind::Other);
    EXPECT_EQ(kind_from_url("https://a.b/f/c.WOFF2"), ResourceKind::Font);
    EXPECT_EQ(kind_from_url("https://a.b/f.m3u8#t"), ResourceKind::Media);
    EXPECT_EQ(kind_from_url("https://a.b/d.json"), ResourceKind::Xhr);
    EXPECT_EQ(engine_type(ResourceKind::Fetch), "xmlhttprequest");
    EXPECT_EQ(engine_type(ResourceKind::WebSocket), "websocket");

    RequestInfo doc { "https://a.b/page", "", std::nullopt, true };
    EXPECT_EQ(doc.resolved_kind(), ResourceKind::Document);
    RequestInfo sub { "https://c.d/x.png", "https://a.b/page", std::nullopt, false };
    EXPECT_EQ(sub.resolved_kind(), ResourceKind::Image);
    EXPECT_EQ(sub.page_host(), "a.b");
    EXPECT_EQ(doc.page_host(), "a.b");

    namespace content = zub_piece_webview::content;
    EXPECT_EQ(blocker_kind(content::ResourceKind::Unknown), std::nullopt);
    EXPECT_EQ(blocker_kind(*content::resource_kind_from_name("fetch")), ResourceKind::Fetch);
    EXPECT_EQ(blocker_kind(content::ResourceKind::WebSocket), ResourceKind::WebSocket);

    // Every kind a web view reports reaches the engine as a request type it knows.
    for (const auto& [reported, name] : content::RESOURCE_KIND_NAMES) {
        auto kind = blocker_kind(reported);
        if (name == "unknown") {
            EXPECT_EQ(kind, std::nullopt);
            continue;
        }
        ASSERT_TRUE(kind.has_value()) << name;
        EXPECT_TRUE(velto_filters::request_type_from_text(engine_type(*kind)).has_value()) << name;
        if (name != "xhr" && name != "fetch") {
            EXPECT_EQ(engine_type(*kind), name == "web-socket" ? "websocket" : name) << "the same kind by name";
        }
    }
}

} // namespace
} // namespace velto_adblock
