// The decision module is loaded as a web process would load it, and must
// answer as the blocker does.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <velto_adblock/adblock.hpp>
#include <velto_adblock/decider.h>

#include "support.hpp"

namespace velto_adblock {
namespace {

namespace fs = std::filesystem;
using testing::run;

struct Module {
    void* handle = nullptr;
    decltype(&velto_decider_new) make = nullptr;
    decltype(&velto_decider_free) free = nullptr;
    decltype(&velto_decider_configure) configure = nullptr;
    decltype(&velto_decider_decide) decide = nullptr;

    Module()
    {
        handle = ::dlopen(VELTO_DECIDER_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        make = reinterpret_cast<decltype(make)>(::dlsym(handle, "velto_decider_new"));
        free = reinterpret_cast<decltype(free)>(::dlsym(handle, "velto_decider_free"));
        configure = reinterpret_cast<decltype(configure)>(::dlsym(handle, "velto_decider_configure"));
        decide = reinterpret_cast<decltype(decide)>(::dlsym(handle, "velto_decider_decide"));
    }
    ~Module()
    {
        if (handle)
            ::dlclose(handle);
    }
};

zub_part_http::Client offline_client()
{
    zub_part_http::Simulation sim;
    sim.set_strict(true);
    return zub_part_http::ClientBuilder().transport(sim.transport()).build();
}

TEST(DecisionModule, ExportsOnlyItsEntryPoints)
{
    Module m;
    ASSERT_NE(m.handle, nullptr) << ::dlerror();
    EXPECT_TRUE(m.make && m.free && m.configure && m.decide);
    EXPECT_EQ(::dlsym(m.handle, "_ZN13velto_adblock5fnv1aESt17basic_string_viewIcSt11char_traitsIcEE"), nullptr);
}

TEST(DecisionModule, AnswersLikeTheBlocker)
{
    Module m;
    ASSERT_NE(m.handle, nullptr) << ::dlerror();
    testing::TempDir dir;
    ListStates states;
    testing::store_list(dir.path(), states, SourceId("easylist"),
                        "||ads.example^\n||imp.example^$important\n##.x\n");
    testing::store_list(dir.path(), states, SourceId("easyprivacy"),
                        "||track.example^\n@@||ads.example/ok/\n@@||free.example^$document\n");
    ASSERT_TRUE(write_state(dir.path(), states));
    Settings settings;
    settings.level = Level::strong();
    settings.sites.set("quiet.example", Level::off());
    settings.sites.set("all.example", Level::aggressive());
    auto built = AdBlock::builder().with_dir(dir.path()).with_settings(settings).with_client(offline_client()).build();
    ASSERT_TRUE(built);
    AdBlock blocker = std::move(built).value();
    ASSERT_TRUE(run(blocker.prepare()));

    velto_decider* d = m.make();
    ASSERT_NE(d, nullptr);
    char list[64];
    EXPECT_EQ(m.decide(d, "https://ads.example/a.js", "https://page.example/", "script", 0, list, sizeof list), 0)
        << "allows everything before it is configured";
    std::string config = blocker.decider_config();
    EXPECT_EQ(m.configure(d, config.data(), config.size()), 1);
    for (const fs::path& f : blocker.decider_files())
        EXPECT_TRUE(fs::exists(f));

    struct Case {
        const char* url;
        const char* page;
        const char* kind;
        bool main_frame;
    } cases[] = {
        { "https://ads.example/a.js", "https://page.example/", "script", false },
        { "https://ads.example/ok/a.js", "https://page.example/", "script", false },
        { "https://track.example/p.gif", "https://www.page.example/", nullptr, false },
        { "https://imp.example/x", "https://page.example/", "xhr", false },
        { "https://imp.example/x", "https://free.example/", "xhr", false },
        { "https://ads.example/a.js", "https://quiet.example/", "script", false },
        { "https://ads.example/a.js", "https://sub.all.example/", "unknown", false },
        { "https://ads.example/", nullptr, "document", true },
        { "https://all.example/ads.js", "https://all.example/", "script", false },
        { "https://ads.example/a.js", "https://page.example/", "web-socket", false },
        { "not an address", "https://page.example/", "image", false },
    };
    for (const Case& c : cases) {
        std::optional<ResourceKind> kind;
        if (c.kind)
            if (auto k = zub_piece_webview::content::resource_kind_from_name(c.kind))
                kind = blocker_kind(*k);
        Decision expected = blocker.decide(RequestInfo { c.url, c.page ? c.page : "", kind, c.main_frame });
        int got = m.decide(d, c.url, c.page, c.kind, c.main_frame ? 1 : 0, list, sizeof list);
        EXPECT_EQ(got == 1, expected.blocked) << c.url << " on " << (c.page ? c.page : "");
        EXPECT_EQ(std::string(list), expected.list ? expected.list->text() : "") << c.url;
    }
    char tiny[4];
    EXPECT_EQ(m.decide(d, "https://ads.example/a.js", "https://page.example/", "script", 0, tiny, sizeof tiny), 1);
    EXPECT_STREQ(tiny, "eas");

    // Fixture mode: web views load the sample sites under the provider's base,
    // and the module decides on the public addresses.
    std::string fixture_text = blocker.decider_config("zub-resource://p4/");
    EXPECT_EQ(m.configure(d, fixture_text.data(), fixture_text.size()), 1);
    EXPECT_EQ(m.decide(d, "zub-resource://p4/https/ads.example/a.js", "zub-resource://p4/https/page.example/", "script", 0, list,
                       sizeof list),
              1);
    EXPECT_EQ(m.decide(d, "zub-resource://p4/https/ads.example/ok/a.js", "zub-resource://p4/https/page.example/", "script", 0,
                       list, sizeof list),
              blocker.decide(RequestInfo { "https://ads.example/ok/a.js", "https://page.example/", ResourceKind::Script, false }).blocked
                  ? 1
                  : 0);
    EXPECT_EQ(m.decide(d, "zub-resource://p4/https/ads.example/a.js", "zub-resource://p4/https/quiet.example/", "script", 0, list,
                       sizeof list),
              blocker.decide(RequestInfo { "https://ads.example/a.js", "https://quiet.example/", ResourceKind::Script, false }).blocked
                  ? 1
                  : 0)
        << "the page's level is found by its public host";
    EXPECT_EQ(m.configure(d, config.data(), config.size()), 1);

    // Damaged or missing data: allow, and say so.
    for (const fs::path& f : blocker.decider_files())
        testing::write_text(f, "damaged");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(m.configure(d, config.data(), config.size()), 0);
    std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("velto-adblock: the engine file"), std::string::npos) << logged;
    EXPECT_EQ(m.decide(d, "https://ads.example/a.js", "https://page.example/", "script", 0, list, sizeof list), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(m.configure(d, "{not json", 9), 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("nothing is filtered"), std::string::npos);
    EXPECT_EQ(m.decide(d, "https://ads.example/a.js", "https://page.example/", "script", 0, list, sizeof list), 0);
    EXPECT_EQ(m.configure(d, nullptr, 0), 0);
    EXPECT_EQ(m.decide(d, nullptr, nullptr, nullptr, 0, nullptr, 0), 0);
    m.free(d);
}

TEST(DecisionModule, ALevelWhoseEngineFileCouldNotBeWrittenIsStillDecidedInTheWebProcess)
{
    Module m;
    ASSERT_NE(m.handle, nullptr) << ::dlerror();
    testing::TempDir dir;
    ListStates states;
    testing::store_list(dir.path(), states, SourceId("easylist"), "||ads.example^\n");
    ASSERT_TRUE(write_state(dir.path(), states));
    Settings settings;
    settings.level = Level::strong();
    auto built = AdBlock::builder().with_dir(dir.path()).with_settings(settings).with_client(offline_client()).build();
    ASSERT_TRUE(built);
    AdBlock blocker = std::move(built).value();
    // Every engine file's place is taken by a folder: each write fails.
    for (const auto& level : settings.active_levels()) {
        std::vector<Input> inputs;
        for (const SourceId& id : settings.sources_for(level))
            if (auto it = states.find(id); it != states.end())
                inputs.push_back(Input { list_path(dir.path(), id), *it->second.content_hash, id, settings.source(id)->format,
                                         settings.source(id)->purpose });
        fs::create_directories(dir.path() / engine_file_name(level, inputs_hash(level, inputs)) / "taken");
    }
    ASSERT_TRUE(run(blocker.prepare()));
    ASSERT_TRUE(blocker.decide(RequestInfo { "https://ads.example/a.js", "https://page.example/", ResourceKind::Script, false }).blocked);

    velto_decider* d = m.make();
    std::string config = blocker.decider_config();
    EXPECT_EQ(m.configure(d, config.data(), config.size()), 1) << "nothing of the configuration is missing";
    char list[64];
    EXPECT_EQ(m.decide(d, "https://ads.example/a.js", "https://page.example/", "script", 0, list, sizeof list), 1)
        << "the level's requests are decided, not let through";
    EXPECT_EQ(std::string(list), "easylist");
    EXPECT_EQ(m.decide(d, "https://fine.example/a.js", "https://page.example/", "script", 0, list, sizeof list), 0);
    m.free(d);
}

} // namespace
} // namespace velto_adblock
