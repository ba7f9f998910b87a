#include <thread>

#include <gtest/gtest.h>

#include <zub_part_preferences/store.hpp>
#include <zub_reactive/flush.hpp>

#include <velto_adblock/prefs.hpp>

namespace velto_adblock::prefs {
namespace {

using zub_part_preferences::typed::MemoryStore;

// Preference signals are per thread: each case gets a thread and a store of its own.
template <class F>
void with_store(F&& body)
{
    std::thread thread([&] {
        auto store = std::make_shared<MemoryStore>();
        zub_part_preferences::typed::install_store(store);
        body(*store);
        set_run_level(std::nullopt);
    });
    thread.join();
}

void turn(const std::function<void()>& f) { zub_reactive::batch(f); }

std::vector<std::string> ids(const std::vector<SourceId>& list)
{
    std::vector<std::string> out;
    for (const auto& id : list)
        out.push_back(id.text());
    return out;
}

TEST(BlockingPrefs, LevelTextsAndDefaults)
{
    with_store([](MemoryStore& store) {
        EXPECT_EQ(LEVEL.signal().get(), "light");
        EXPECT_EQ(global_level(), Level::light());
        (void)store;
    });
    for (const char* text : { "Strong", " strong", "nonsense" })
        with_store([&](MemoryStore& store) {
            store.set("velto.blocking.level", text);
            EXPECT_EQ(global_level(), Level::light()) << text;
        });
    with_store([](MemoryStore& store) {
        store.set("velto.blocking.level", "custom");
        EXPECT_EQ(global_level(), Level::custom({}, DocumentBlocking::Off, SameSiteBlocking::Off));
        EXPECT_EQ(level_label("strong"), "Strong");
        EXPECT_EQ(level_label("whatever"), "Light");
    });
}

TEST(BlockingPrefs, CustomRecordForm)
{
    CustomLists r;
    r.sources = { SourceId("easylist") };
    r.same_site_blocking = true;
    r.added = { Source::custom("https://x.example/l") };
    std::string text = r.to_json();
    EXPECT_TRUE(text.starts_with(R"({"sources":["easylist"],"document_blocking":false,"same_site_blocking":true,"added":[{"id":)"));
    EXPECT_EQ(CustomLists::parse(text), r);
    EXPECT_EQ(CustomLists::parse("{}"), CustomLists {});
    for (const char* bad : { "nope", R"({"sources":"easylist"})", R"({"sources":[],"sources":["a"]})",
                             R"({"added":[{"id":"x"}]})", R"({"document_blocking":1})" })
        EXPECT_EQ(CustomLists::parse(bad), CustomLists {}) << bad;
}

TEST(BlockingPrefs, ListsAndPolicies)
{
    with_store([](MemoryStore& store) {
        turn([] { set_list_enabled(SourceId("easylist"), true); });
        EXPECT_EQ(store.get("velto.blocking.level"), "custom");
        CustomLists r = CustomLists::get_untracked();
        EXPECT_EQ(ids(r.sources), (std::vector<std::string> { "easyprivacy", "torvik-social", "easylist" }));
        EXPECT_FALSE(r.document_blocking || r.same_site_blocking);
        turn([] { set_list_enabled(SourceId("easyprivacy"), true); });
        EXPECT_EQ(ids(CustomLists::get_untracked().sources),
                  (std::vector<std::string> { "torvik-social", "easylist", "easyprivacy" }));

        turn([] { set_policy(std::nullopt, true); });
        r = CustomLists::get_untracked();
        EXPECT_TRUE(r.same_site_blocking);
        EXPECT_FALSE(r.document_blocking);
        EXPECT_EQ(r.sources.size(), 3u);
    });
    with_store([](MemoryStore&) {
        turn([] { LEVEL.signal().set("aggressive"); });
        turn([] { set_policy(false, std::nullopt); });
        CustomLists r = CustomLists::get_untracked();
        EXPECT_EQ(r.sources, Level::aggressive().sources());
        EXPECT_FALSE(r.document_blocking);
        EXPECT_TRUE(r.same_site_blocking);
    });
}

TEST(BlockingPrefs, RemovingAddedLists)
{
    with_store([](MemoryStore& store) {
        Source mine = Source::custom("https://mine.example/l");
        CustomLists r;
        r.added = { mine };
        turn([&] { CustomLists::save(r); });
        turn([&] { set_list_enabled(mine.id, true); });
        turn([&] { remove_list(mine.id); });
        EXPECT_EQ(store.get("velto.blocking.level"), "custom");
        EXPECT_TRUE(CustomLists::get_untracked().added.empty());
        EXPECT_EQ(ids(CustomLists::get_untracked().sources), (std::vector<std::string> { "easyprivacy", "torvik-social" }));
    });
    with_store([](MemoryStore& store) {
        Source mine = Source::custom("https://mine.example/l");
        CustomLists r;
        r.added = { mine };
        turn([&] { CustomLists::save(r); });
        turn([&] { remove_list(mine.id); });
        EXPECT_EQ(store.get("velto.blocking.level"), std::nullopt) << "the level stays light";
        EXPECT_TRUE(CustomLists::get_untracked().added.empty());
    });
}

TEST(BlockingPrefs, SiteLevelsAndRestore)
{
    with_store([](MemoryStore& store) {
        turn([] { set_site_level("https://www.A.example/x", Level::off()); });
        turn([] { set_site_level("https://b.example/", Level::strong()); });
        turn([] { set_site_level("about:blank", Level::off()); });
        EXPECT_EQ(store.get("velto.blocking.sites"), R"({"a.example":{"level":"off"},"b.example":{"level":"strong"}})");
        turn([] { set_site_level("https://a.example/", std::nullopt); });
        EXPECT_EQ(store.get("velto.blocking.sites"), R"({"b.example":{"level":"strong"}})");

        CustomLists r;
        r.added = { Source::custom("https://mine.example/l") };
        turn([&] { CustomLists::save(r); });
        Settings s;
        s.level = Level::strong();
        turn([&] { restore_prefs(s); });
        EXPECT_EQ(store.get("velto.blocking.level"), "strong");
        EXPECT_EQ(CustomLists::get_untracked(), r);
        s.level = Level::custom({ SourceId("easylist") }, DocumentBlocking::On, SameSiteBlocking::Off);
        turn([&] { restore_prefs(s); });
        EXPECT_EQ(store.get("velto.blocking.level"), "custom");
        CustomLists restored = CustomLists::get_untracked();
        EXPECT_EQ(ids(restored.sources), std::vector<std::string> { "easylist" });
        EXPECT_TRUE(restored.document_blocking);
        EXPECT_EQ(restored.added, r.added);
        EXPECT_EQ(store.get("velto.blocking.sites"), "{}");
    });
}

TEST(BlockingPrefs, DesiredSettingsAdmitOnlyHttpsAddresses)
{
    with_store([](MemoryStore& store) {
        Source safe = Source::custom("https://mine.example/l");
        Source plain = Source::custom("http://mine.example/plain");
        Source mixed = Source::custom("https://mine.example/m");
        mixed.urls.push_back("file:///etc/passwd");
        store.set("velto.blocking.custom", CustomLists { {}, false, false, { safe, plain, mixed } }.to_json());
        store.set("velto.blocking.sites", "not json");
        Settings s = desired_settings();
        EXPECT_EQ(s.level, Level::light());
        EXPECT_TRUE(s.sites.empty());
        EXPECT_TRUE(s.extra.empty());
        ASSERT_EQ(s.custom.size(), 3u) << "added lists are carried whether in use or not";
        EXPECT_EQ(s.custom[0].urls, safe.urls);
        EXPECT_TRUE(s.custom[1].urls.empty());
        EXPECT_EQ(s.custom[2].urls, std::vector<std::string> { "https://mine.example/m" });
    });
}

TEST(BlockingPrefs, FixtureLevelNeverTouchesTheStoredPreference)
{
    EXPECT_EQ(blocking_override(false, "off"), std::nullopt);
    EXPECT_EQ(blocking_override(true, "Off"), std::nullopt);
    EXPECT_EQ(blocking_override(true, "custom"), std::nullopt);
    EXPECT_EQ(blocking_override(true, nullptr), std::nullopt);
    EXPECT_EQ(blocking_override(true, "aggressive"), Level::aggressive());
    with_store([](MemoryStore& store) {
        store.set("velto.blocking.level", "strong");
        set_run_level(blocking_override(true, "off"));
        EXPECT_EQ(global_level(), Level::off());
        EXPECT_EQ(desired_settings().level, Level::off());
        zub_reactive::batch([] {});
        EXPECT_EQ(store.get("velto.blocking.level"), "strong");
        set_run_level(std::nullopt);
        EXPECT_EQ(global_level(), Level::strong());
    });
}

TEST(BlockingPrefs, BuiltinListsSplitByRegion)
{
    EXPECT_EQ(builtin_lists(true).size(), 8u);
    EXPECT_EQ(builtin_lists(false).size(), 8u);
    EXPECT_EQ(builtin_lists(false).front().id.text(), "easylist");
}

} // namespace
} // namespace velto_adblock::prefs
