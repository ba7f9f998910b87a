#include <zubapp/fixtures.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <velto_adblock/catalog.hpp>
#include <velto_filters/engine.hpp>
#include <velto_filters/filter_set.hpp>
#include <velto_filters/request.hpp>
#include <velto_model/search.hpp>
#include <zub_base/log.hpp>

namespace {

namespace fx = zubapp::fixtures;
namespace vf = velto_model::fixtures;
namespace wr = zub_piece_webview::resources;

const vf::FixtureUrls URLS("zub-resource://p9/");

wr::ResourceResponse get(std::string_view path, std::optional<std::string> query = std::nullopt)
{
    return fx::serve(URLS, wr::ResourceRequest { std::string(path), std::move(query), "GET" });
}

zub_part_http::Reply fetch(std::string url)
{
    zub_part_http::Prepared request;
    request.method = "GET";
    request.url = std::move(url);
    auto reply = fx::respond(request);
    EXPECT_TRUE(reply.is_ok());
    return std::move(reply).value();
}

std::string body_of(const zub_part_http::Reply& reply)
{
    std::string out;
    for (const auto& chunk : reply.chunks)
        out.append(chunk.begin(), chunk.end());
    return out;
}

std::optional<std::string> header_of(const zub_part_http::Reply& reply, std::string_view name)
{
    for (const auto& [key, value] : reply.headers)
        if (key == name)
            return value;
    return std::nullopt;
}

TEST(FixtureTable, IsSortedUniqueAndHoldsEverySiteItsPagesNeed)
{
    auto files = fx::files();
    ASSERT_EQ(files.size(), 102u);
    for (std::size_t i = 1; i < files.size(); ++i)
        EXPECT_LT(files[i - 1].path, files[i].path) << "lookups bisect the table";
    for (const char* host : { "gazette.example.com", "recipes.example.org", "harbour.example.net", "gallery.example.com",
                              "sky.example.org" })
        for (const char* file : { "index.html", "assets/site.css", "favicon.png", "favicon.svg", "apple-touch-icon.png" }) {
            std::string path = std::string(host) + "/" + file;
            auto bytes = fx::file(path);
            ASSERT_TRUE(bytes.has_value()) << path;
            EXPECT_FALSE(bytes->empty()) << path;
        }
    EXPECT_FALSE(fx::file("gazette.example.com").has_value()) << "a host is not a file";
    EXPECT_FALSE(fx::file("gazette.example.com/index.htm").has_value());
    // PNG icons are real PNG files.
    auto icon = fx::file("example.org/favicon.png");
    ASSERT_TRUE(icon.has_value());
    ASSERT_GT(icon->size(), 8u);
    EXPECT_EQ((*icon)[1], 'P');
    EXPECT_EQ((*icon)[2], 'N');
}

TEST(FixtureServe, AnswersTheProviderRequestsOfEachKind)
{
    struct Case {
        const char* path;
        std::uint16_t status;
        const char* mime_prefix;
        const char* contains; // in the body, empty for none
        const char* why;
    };
    const Case cases[] = {
        { "https/gazette.example.com/", 200, "text/html", "The Harbor Gazette", "a site's home page" },
        { "https/www.gazette.example.com/", 200, "text/html", "The Harbor Gazette", "www. is the same site" },
        { "https/example.com/about", 200, "text/html", "<h1 id=\"title\">About</h1>", "about is looked up as about.html" },
        { "https/recipes.example.org/recipes/bread", 200, "text/html", "Simple country bread", "a page without .html" },
        { "https/gazette.example.com/assets/site.css", 200, "text/css", ".lead", "a style sheet as it is" },
        { "http/gallery.example.com/works/13.jpg", 200, "image/jpeg", "", "a photograph" },
        { "https/example.com/notes.txt", 404, "", "", "a missing file with an extension" },
        { "https/example.com/notes", 200, "text/html", "<code>/notes</code>", "a missing page is generated" },
        { "https/example.com/notes.html", 200, "text/html", "id=\"generic-title\">example.com</h1>", "also with .html" },
        { "ftp/example.com/", 404, "", "", "only http and https" },
        { "https/", 404, "", "", "no host" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto response = get(c.path);
        EXPECT_EQ(response.status, c.status);
        if (c.status != 200)
            continue;
        EXPECT_TRUE(response.mime.starts_with(c.mime_prefix)) << response.mime;
        EXPECT_NE(response.body_text().find(c.contains), std::string_view::npos);
    }
}

TEST(FixtureServe, MovesPageAddressesUnderTheBaseAndLeavesOtherFilesAlone)
{
    auto response = get("https/gazette.example.com/");
    std::string_view page = response.body_text();
    EXPECT_NE(page.find("\"zub-resource://p9/https/ads.example.net/frame.html\""), std::string_view::npos);
    EXPECT_EQ(page.find("\"https://"), std::string_view::npos) << "every absolute address is rewritten";
    auto list = fx::file("easylist-downloads.adblockplus.org/easylist.txt");
    ASSERT_TRUE(list.has_value());
    auto served = get("https/easylist-downloads.adblockplus.org/easylist.txt");
    EXPECT_EQ(served.body_size(), list->size()) << "only HTML is rewritten";
}

TEST(FixtureServe, DownloadsAreAttachmentsAndPagesBesideThemAreNot)
{
    auto file = get("https/downloads.example.net/download/sample.txt");
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.mime, "application/octet-stream");
    EXPECT_EQ(file.header("Content-Disposition"), std::optional<std::string_view>("attachment; filename=\"sample.txt\""));
    auto page = get("https/downloads.example.net/download/");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.mime.starts_with("text/html"));
    EXPECT_FALSE(page.header("Content-Disposition").has_value());
}

TEST(FixtureServe, SearchesOfEveryEngineShowTheResultsTable)
{
    const auto& engine = velto_model::search::default_engine();
    auto results = [&](std::string_view terms) {
        std::string address = velto_model::search::Engine::builtin(engine).query_url(terms);
        auto at = address.find("://");
        std::string path = address.substr(0, at) + "/" + address.substr(at + 3);
        std::optional<std::string> query;
        if (auto mark = path.find('?'); mark != std::string::npos) {
            query = path.substr(mark + 1);
            path.resize(mark);
        }
        return std::string(get(path, query).body_text());
    };
    std::string weather = results("weather");
    EXPECT_NE(weather.find(std::string("<title>weather – ") + std::string(engine.name) + "</title>"), std::string::npos);
    EXPECT_NE(weather.find("Example Domain"), std::string::npos) << "the first entry is always listed";
    EXPECT_NE(weather.find("Example News"), std::string::npos) << "its snippet has the word";
    EXPECT_EQ(weather.find("Example Organization"), std::string::npos);
    std::string nothing = results("zeppelin");
    EXPECT_NE(nothing.find("Example Domain"), std::string::npos);
    EXPECT_EQ(nothing.find("Example News"), std::string::npos);
    std::string all = results("Example");
    for (const char* title : { "Example Domain", "Example News", "Example Organization", "Example Network" })
        EXPECT_NE(all.find(title), std::string::npos) << title;
    EXPECT_NE(results("<b>").find("Results for “&lt;b&gt;”"), std::string::npos) << "terms are escaped";
}

TEST(FixtureHttp, AnswersFilesSuggestionsAndNothingElse)
{
    auto icon = fetch("https://www.example.com/favicon.png");
    EXPECT_EQ(icon.status, 200);
    EXPECT_EQ(header_of(icon, "Content-Type"), std::optional<std::string>("image/png"));

    // An engine whose suggestions take their terms in "query".
    const velto_model::search::SearchEngine* by_query = nullptr;
    for (const auto& row : velto_model::search::engines())
        if (row.suggest && row.suggest->find("query={searchTerms}") != std::string_view::npos)
            by_query = &row;
    ASSERT_NE(by_query, nullptr);
    std::string address = velto_model::search::fill(*by_query->suggest, "fire");
    EXPECT_EQ(fx::suggestion_terms(address), std::optional<std::string>("fire"));
    auto suggestions = fetch(address);
    EXPECT_EQ(suggestions.status, 200);
    EXPECT_EQ(header_of(suggestions, "Content-Type"), std::optional<std::string>("application/x-suggestions+json"));
    EXPECT_EQ(nlohmann::json::parse(body_of(suggestions)),
              nlohmann::json::parse(R"(["fire",["fire news","fire weather","fire history","fire recipes"]])"));

    std::string other_name = address.substr(0, address.find("query=")) + "p=fire";
    EXPECT_EQ(fx::suggestion_terms(other_name), std::nullopt);
    EXPECT_EQ(fetch(other_name).status, 404);
    EXPECT_EQ(fetch("https://example.com/missing.png").status, 404);
    EXPECT_EQ(fetch("not an address").status, 400);
}

// What the blocker downloads in fixture mode: each list of a level at its first address.
velto_filters::Engine engine_for(const velto_adblock::Level& level)
{
    velto_filters::FilterSet set;
    for (const auto& id : level.sources()) {
        const velto_adblock::Source* source = velto_adblock::builtin_source(id);
        EXPECT_NE(source, nullptr);
        if (!source)
            continue;
        auto reply = fetch(source->urls.front());
        EXPECT_EQ(reply.status, 200) << source->urls.front();
        set.add_list(body_of(reply), source->format == velto_adblock::ListFormat::Hosts ? velto_filters::ListFormat::Hosts
                                                                                   : velto_filters::ListFormat::Standard);
    }
    return velto_filters::Engine(set);
}

TEST(FixtureLists, BlockTheSampleAdvertisingAndTrackersAndNothingOfTheSites)
{
    struct Case {
        const char* url;
        const char* type;
        bool light;
        bool strong;
    };
    const Case cases[] = {
        { "https://tracker.example.com/pixel.gif", "image", true, true },
        { "https://analytics.example.org/analytics.js", "script", true, true },
        { "https://ads.example.net/frame.html", "subdocument", false, true },
        { "https://gazette.example.com/assets/app.js", "script", false, false },
        { "https://gazette.example.com/assets/story-1.svg", "image", false, false },
    };
    auto light = engine_for(velto_adblock::Level::light());
    auto strong = engine_for(velto_adblock::Level::strong());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto request = velto_filters::Request::make(c.url, "https://gazette.example.com/", c.type);
        ASSERT_TRUE(request.is_ok());
        auto blocked = [&](const velto_filters::Engine& engine) {
            auto result = engine.check(request.value());
            return result.matched && !result.exception;
        };
        EXPECT_EQ(blocked(light), c.light);
        EXPECT_EQ(blocked(strong), c.strong);
    }
}

// Install reads the environment once per process, so each case runs in a child.
TEST(FixtureInstall, OnlyExactlyOneTurnsItOn)
{
    for (const char* value : { "true", "01", "" })
        EXPECT_EXIT(
            {
                ::setenv("VELTO_FIXTURES", value, 1);
                fx::install();
                std::exit(fx::active() || fx::provider() || fx::downloads_dir() ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), "")
            << value;
    EXPECT_EXIT(
        {
            ::setenv("VELTO_FIXTURES", "1", 1);
            bool logged = false;
            zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
                logged |= r.target == "zubapp::fixtures" && r.message == "fixture mode: pages come from tests/fixtures/web";
            });
            fx::install();
            fx::install();
            auto provider = fx::provider();
            std::string physical = fx::to_physical("https://gazette.example.com/");
            bool ok = logged && fx::active() && provider && physical == provider->base_url() + "https/gazette.example.com/"
                      && fx::to_logical(physical) == "https://gazette.example.com/";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FixtureInstall, DownloadsGoToAFolderEmptiedOncePerRun)
{
    EXPECT_EXIT(
        {
            ::setenv("VELTO_FIXTURES", "1", 1);
            auto cache = std::filesystem::path(std::getenv("ZUB_CACHE_DIR"));
            std::filesystem::create_directories(cache / "fixture-downloads");
            std::ofstream(cache / "fixture-downloads" / "old.txt") << "left by an earlier run";
            fx::install();
            auto dir = fx::downloads_dir();
            if (!dir || std::filesystem::exists(*dir / "old.txt"))
                std::exit(1);
            std::ofstream(*dir / "new.txt") << "this run";
            std::exit(fx::downloads_dir() == dir && std::filesystem::exists(*dir / "new.txt") ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
