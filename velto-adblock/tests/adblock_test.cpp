#include <fstream>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <velto_adblock/adblock.hpp>

#include <zub_base/log.hpp>

#include "support.hpp"

namespace velto_adblock {
namespace {

namespace fs = std::filesystem;
using testing::run;
using testing::TempDir;

zub_part_http::Client offline_client()
{
    zub_part_http::Simulation sim;
    sim.set_strict(true);
    return zub_part_http::ClientBuilder().transport(sim.transport()).build();
}

struct Blocker {
    TempDir dir;
    ListStates states;
    std::optional<AdBlock> blocker;

    void store(std::string id, std::string_view text) { testing::store_list(dir.path(), states, SourceId(std::move(id)), text); }
    AdBlock& make(Settings settings, std::uint64_t max_download = AdBlock::Builder {}.max_download)
    {
        EXPECT_TRUE(write_state(dir.path(), states));
        auto builder
            = AdBlock::builder().with_dir(dir.path()).with_settings(std::move(settings)).with_client(offline_client());
        builder.max_download = max_download;
        auto built = builder.build();
        EXPECT_TRUE(built);
        blocker.emplace(std::move(built).value());
        return *blocker;
    }
};

Settings at(Level level)
{
    Settings s;
    s.level = std::move(level);
    return s;
}

TEST(Blocker, NoCacheDirectory)
{
    const char* saved_home = std::getenv("HOME");
    std::string home = saved_home ? saved_home : "";
    ::unsetenv("HOME");
    ::unsetenv("ZUB_CACHE_DIR");
    ::unsetenv("XDG_CACHE_HOME");
    auto built = AdBlock::builder().with_client(offline_client()).build();
    if (saved_home)
        ::setenv("HOME", home.c_str(), 1);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().text(), "no cache directory is available");
}

TEST(Blocker, StatusFollowsThePreparation)
{
    Blocker b;
    AdBlock& a = b.make(at(Level::off()));
    a.set_site_level("x.example", Level::strong());
    EXPECT_EQ(a.status().kind, Status::Kind::Off);

    a.set_level(Level::strong());
    EXPECT_EQ(a.status().kind, Status::Kind::WaitingForLists);

    b.store("easylist", "||ads.example^\n");
    Blocker c;
    c.store("easylist", "||ads.example^\n");
    AdBlock& ready = c.make(at(Level::strong()));
    EXPECT_EQ(ready.status().kind, Status::Kind::Loading);
    EXPECT_TRUE(run(ready.prepare()));
    Status s = ready.status();
    EXPECT_EQ(s.kind, Status::Kind::Ready);
    EXPECT_EQ(s.lists, 1u);
    EXPECT_EQ(s.missing.size(), 4u);

    // A folder where a list file should be is no list.
    Blocker d;
    d.store("easylist", "||ads.example^\n");
    AdBlock& folder = d.make(at(Level::strong()));
    fs::remove(list_path(d.dir.path(), SourceId("easylist")));
    fs::create_directories(list_path(d.dir.path(), SourceId("easylist")));
    EXPECT_TRUE(run(folder.prepare()));
    EXPECT_EQ(folder.status().kind, Status::Kind::WaitingForLists);
}

TEST(Blocker, ListsAndNextUpdate)
{
    Blocker b;
    auto fixed = std::make_shared<testing::FixedClock>(5000);
    EXPECT_TRUE(write_state(b.dir.path(), {}));
    auto built = AdBlock::builder().with_dir(b.dir.path()).with_settings(at(Level::strong())).with_clock(fixed).with_client(offline_client()).build();
    ASSERT_TRUE(built);
    AdBlock a = std::move(built).value();
    auto lists = a.lists();
    ASSERT_EQ(lists.size(), 5u);
    for (const ListInfo& l : lists) {
        EXPECT_FALSE(l.state);
        EXPECT_FALSE(l.downloaded);
    }
    EXPECT_EQ(a.next_update(), std::chrono::system_clock::time_point(std::chrono::seconds(5000)));
    a.set_level(Level::off());
    EXPECT_EQ(a.next_update(), std::nullopt);

    Blocker c;
    c.store("easylist", "||a.example^\n");
    c.store("easyprivacy", "||b.example^\n");
    AdBlock& light = c.make(at(Level::light()));
    std::vector<std::string> ids;
    for (const ListInfo& l : light.lists())
        ids.push_back(l.source.id.text());
    EXPECT_EQ(ids, (std::vector<std::string> { "easyprivacy", "torvik-social", "easylist" }))
        << "lists with download state that no level uses come last";
}

TEST(Blocker, SettingsChangesNotifyEveryTime)
{
    Blocker b;
    AdBlock& a = b.make(at(Level::light()));
    int calls = 0;
    a.on_change([&] { ++calls; });
    a.set_settings(a.settings());
    a.set_level(Level::light());
    a.set_site_level("WWW.A.B", Level::off());
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(a.level_for("x.a.b"), Level::off());
    a.stop();
    a.stop();
}

TEST(Blocker, DecisionsAreCountedUnderThePage)
{
    Blocker b;
    b.store("easylist", "||ads.example^\n");
    b.store("easyprivacy", "||track.example^\n");
    Settings s = at(Level::strong());
    s.sites.set("quiet.example", Level::off());
    s.sites.set("ads.example", Level::aggressive());
    AdBlock& a = b.make(s);
    ASSERT_TRUE(run(a.prepare()));

    Decision d = a.decide(RequestInfo { "https://ads.example/a.js", "https://WWW.Page.example/", std::nullopt, false });
    EXPECT_EQ(d, (Decision { true, SourceId("easylist") }));
    (void)a.decide(RequestInfo { "https://track.example/p.gif", "https://page.example/x", std::nullopt, false });
    (void)a.decide(RequestInfo { "https://fine.example/p.gif", "https://page.example/x", std::nullopt, false });
    EXPECT_FALSE(a.decide(RequestInfo { "https://ads.example/a.js", "https://quiet.example/", std::nullopt, false }).blocked);
    (void)a.decide(RequestInfo { "https://ads.example/x.js", "", std::nullopt, false });

    BlockedCounts page = a.blocked("page.example");
    EXPECT_EQ(page.total, 2u);
    EXPECT_EQ(page.by_purpose[static_cast<int>(Purpose::Ads)], 1u);
    EXPECT_EQ(page.by_purpose[static_cast<int>(Purpose::Privacy)], 1u);
    EXPECT_EQ(a.blocked("quiet.example"), BlockedCounts {});
    EXPECT_EQ(a.blocked("ads.example").total, 1u) << "no page: counted under its own host";
    EXPECT_EQ(a.blocked_total().total, 3u);
    auto hosts = a.blocked_by_host();
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].first, "ads.example");
    a.reset_stats("ads.example");
    EXPECT_EQ(a.blocked_by_host().size(), 1u);
    a.reset_stats();
    EXPECT_EQ(a.blocked_total(), BlockedCounts {});
}

TEST(Blocker, PreparationKeepsWhatIsNeeded)
{
    Blocker b;
    b.store("easylist", "||ads.example^\n");
    b.store("easyprivacy", "||track.example^\n");
    AdBlock& a = b.make(at(Level::strong()));
    ASSERT_TRUE(run(a.prepare()));
    ASSERT_TRUE(a.compiled_for("x.example"));
    int calls = 0;
    a.on_change([&] { ++calls; });
    EXPECT_TRUE(run(a.compile_level(a.settings(), Level::strong())));
    EXPECT_EQ(calls, 0) << "an unchanged level is not built again";

    a.set_level(Level::light());
    calls = 0;
    ASSERT_TRUE(run(a.prepare()));
    EXPECT_TRUE(a.compiled_for("x.example"));
    a.set_level(Level::strong());
    EXPECT_EQ(a.compiled_for("x.example"), nullptr) << "strong was dropped when light was prepared";

    // Without inputs a level has no engine, and that is no error.
    fs::remove(list_path(b.dir.path(), SourceId("easyprivacy")));
    fs::remove(list_path(b.dir.path(), SourceId("easylist")));
    a.set_level(Level::light());
    EXPECT_TRUE(run(a.compile_level(a.settings(), Level::light())));
    EXPECT_EQ(a.compiled_for("x.example"), nullptr);

    auto off = run(a.content_rules_for(a.settings(), Level::off()));
    ASSERT_TRUE(off);
    EXPECT_EQ(off.value().version, "empty");
    EXPECT_TRUE(off.value().lists.empty());
}

// The bytes the process has read through read(2) and its kin so far.
std::uint64_t bytes_read()
{
    std::ifstream io("/proc/self/io");
    std::string field;
    std::uint64_t value = 0;
    while (io >> field >> value)
        if (field == "rchar:")
            return value;
    ADD_FAILURE() << "rchar is missing from /proc/self/io";
    return 0;
}

// A list in the cache larger than a download may bring, as an older build
// could leave one: set aside at the start without being read whole, said,
// and the level blocks with its other lists.
TEST(Blocker, AStoredListLargerThanADownloadIsSetAsideAndTheOthersBlock)
{
    constexpr std::uint64_t most = 65536;
    Blocker b;
    b.store("easylist", "||ads.example^\n");
    std::string large;
    for (int i = 0; large.size() <= 64 * most; ++i)
        large += "||track" + std::to_string(i) + ".example^\n";
    b.store("easyprivacy", large);
    const fs::path path = list_path(b.dir.path(), SourceId("easyprivacy"));
    std::vector<std::string> warnings;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        if (r.level == zub_base::log::Level::Warn)
            warnings.emplace_back(r.message);
    });

    std::uint64_t before = bytes_read();
    AdBlock& a = b.make(at(Level::strong()), most);
    ASSERT_TRUE(run(a.prepare()));
    auto rules = run(a.content_rules_for(a.settings(), Level::strong()));
    std::uint64_t read = bytes_read() - before;
    EXPECT_LT(read, large.size() / 4) << "the large list is not read whole";

    RequestInfo ad { "https://ads.example/a.js", "https://page.example/", std::nullopt, false };
    EXPECT_TRUE(a.decide(ad).blocked) << "the other list blocks";
    RequestInfo tracker { "https://track0.example/p.gif", "https://page.example/", std::nullopt, false };
    EXPECT_FALSE(a.decide(tracker).blocked) << "the large list is left out";
    ASSERT_TRUE(rules) << rules.error().text();
    EXPECT_FALSE(rules.value().lists.empty()) << "the level keeps its content rules";
    std::vector<SourceId> missing = a.status().missing;
    EXPECT_NE(std::find(missing.begin(), missing.end(), SourceId("easyprivacy")), missing.end());

    EXPECT_FALSE(fs::exists(path));
    fs::path aside = path;
    aside += ".corrupt";
    EXPECT_TRUE(testing::read_text(aside) == large) << "moved aside whole, not deleted";
    ListState state = read_state(b.dir.path())[SourceId("easyprivacy")];
    EXPECT_EQ(state.content_hash, std::nullopt);
    ASSERT_TRUE(state.last_result);
    EXPECT_EQ(state.last_result->error,
              "the stored list is larger than 65536 bytes, the most a download may bring; it was set aside");
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& w) {
                                return w.find("list easyprivacy on disk is larger than 65536 bytes")
                                    != std::string::npos;
                            }),
              1);
}

TEST(Blocker, ElementHidingMessages)
{
    Blocker b;
    b.store("easylist", "site.example##.ad-box\n##.banner\n@@||nohide.example^$generichide\n"
                        "nohide.example##.only-here\n");
    AdBlock& a = b.make(at(Level::strong()));
    ASSERT_TRUE(run(a.prepare()));

    EXPECT_EQ(a.handle_script_message(R"({"v":1,"url":"https://site.example/","type":"page"})"),
              std::optional<std::string>(R"({"generichide":false,"hide":[".ad-box"]})"));
    EXPECT_EQ(a.handle_script_message(R"({"v":1,"url":"https://other.example/","type":"page"})"), std::nullopt);
    EXPECT_EQ(a.handle_script_message(R"({"url":"https://nohide.example/","type":"page"})"),
              std::optional<std::string>(R"({"generichide":true,"hide":[".only-here"]})"));

    EXPECT_EQ(a.handle_script_message(R"({"url":"https://other.example/","type":"ids","classes":["banner","x"]})"),
              std::optional<std::string>(R"({"hide":[".banner"]})"));
    EXPECT_EQ(a.handle_script_message(R"({"url":"https://nohide.example/","type":"ids","classes":["banner"]})"), std::nullopt);
    EXPECT_EQ(a.handle_script_message(R"({"url":"https://other.example/","type":"ids"})"), std::nullopt);

    // Only the first 2000 class names count.
    nlohmann::json many = { { "url", "https://other.example/" }, { "type", "ids" } };
    std::vector<std::string> classes(2000, "filler");
    classes.push_back("banner");
    many["classes"] = classes;
    EXPECT_EQ(a.handle_script_message(many.dump()), std::nullopt);
    classes[1999] = "banner";
    many["classes"] = classes;
    EXPECT_TRUE(a.handle_script_message(many.dump()));

    // A page can send anything: oversized or malformed text gets no answer, and
    // a class name of the page's own never comes back as a selector.
    std::string huge = R"({"url":"https://other.example/","type":"ids","classes":["banner"],"pad":")"
        + std::string(MESSAGE_BYTES_LIMIT, 'x') + "\"}";
    EXPECT_EQ(a.handle_script_message(huge), std::nullopt);
    for (const char* bad : { "not json", R"({"url":"https://site.example/"})", R"({"url":"https://site.example/","type":"other"})",
                             R"({"type":"page"})", R"({"url":"https://o.example/","type":"ids","classes":[1]})" })
        EXPECT_EQ(a.handle_script_message(bad), std::nullopt) << bad;
    auto reply = a.handle_script_message(
        R"({"url":"https://other.example/","type":"ids","classes":["banner","}body{display:none"],"ids":["a{b"]})");
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, R"({"hide":[".banner"]})");

    EXPECT_NE(element_hiding_script().find("__zubAdblock"), std::string_view::npos);
    EXPECT_NE(element_hiding_script().find("'zubAdblock'"), std::string_view::npos);
}

// Where blocking is off for the site nothing can be hidden, and the page is
// told so in the generichide the script stops on; a level whose engine is
// still to come leaves the page watched.
TEST(Blocker, ElementHidingWhereNothingCanBeHidden)
{
    Blocker b;
    b.store("easylist", "site.example##.ad-box\n##.banner\nallowed.example##.promo\n");
    AdBlock& a = b.make(at(Level::strong()));
    const std::optional<std::string> nothing(R"({"generichide":true,"hide":[]})");
    const char* page_allowed = R"({"v":1,"url":"https://allowed.example/","type":"page"})";
    const char* ids_allowed = R"({"v":1,"url":"https://allowed.example/","type":"ids","classes":["banner"]})";
    const char* page_site = R"({"v":1,"url":"https://site.example/","type":"page"})";
    const char* ids_site = R"({"v":1,"url":"https://site.example/","type":"ids","classes":["banner"]})";

    EXPECT_EQ(a.handle_script_message(page_site), std::nullopt) << "not compiled yet: the engine may still come";
    ASSERT_TRUE(run(a.prepare()));
    EXPECT_EQ(a.handle_script_message(page_allowed),
              std::optional<std::string>(R"({"generichide":false,"hide":[".promo"]})"));

    a.set_site_level("allowed.example", Level::off());
    EXPECT_EQ(a.handle_script_message(page_allowed), nothing);
    EXPECT_EQ(a.handle_script_message(ids_allowed), std::nullopt);
    EXPECT_EQ(a.handle_script_message(page_site),
              std::optional<std::string>(R"({"generichide":false,"hide":[".ad-box"]})"))
        << "only the allowed site";
    EXPECT_EQ(a.handle_script_message(ids_site), std::optional<std::string>(R"({"hide":[".banner"]})"));

    a.set_level(Level::off());
    EXPECT_EQ(a.handle_script_message(page_site), nothing);
    EXPECT_EQ(a.handle_script_message(ids_site), std::nullopt);
    EXPECT_EQ(a.handle_script_message(R"({"v":1,"url":"https://site.example/","type":"other"})"), std::nullopt)
        << "only the page's own question is answered";

    a.set_site_level("allowed.example", Level::strong());
    EXPECT_EQ(a.handle_script_message(page_allowed),
              std::optional<std::string>(R"({"generichide":false,"hide":[".promo"]})"))
        << "a site blocked with blocking off elsewhere";
}

} // namespace
} // namespace velto_adblock
