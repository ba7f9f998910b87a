// The browser's settings content: the groups and rows handed to the settings
// surface, their visibility, the rows that say a value is not used, the
// filter-lists page and the faults of adding a list by address.

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include <velto_adblock/prefs.hpp>
#include <zub_base/files.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_localization/state.hpp>
#include <zub_part_http/simulation.hpp>
#include <zub_piece_settings/installed.hpp>
#include <zub_piece_settings/render.hpp>
#include <zub_reactive/flush.hpp>
#include <zubapp/adblock.hpp>
#include <zubapp/settings.hpp>

#include "adblock/page.hpp"
#include "adblock/rules.hpp"
#include "settings/checks.hpp"
#include "support/chrome_window.hpp"

using namespace zubapp;
namespace fs = std::filesystem;
using zub_piece_settings::resolve_text;

namespace {

class ContentTest : public test_chrome::ChromeWindowTest {
protected:
    void SetUp() override
    {
        ChromeWindowTest::SetUp();
        zub_localization::set_locale("en");
        adblock::signals().reload_offer.set(false);
        in_scope([] { settings::install(); });
        installed = zub_piece_settings::installed();
        ASSERT_TRUE(installed);
    }
    void TearDown() override
    {
        zub_piece_settings::set_installed(nullptr);
        ChromeWindowTest::TearDown();
    }
    const zub_piece_settings::Group& group(std::string_view id)
    {
        auto found = std::find_if(installed->groups.begin(), installed->groups.end(), [&](const auto& g) { return g.id == id; });
        EXPECT_NE(found, installed->groups.end()) << id;
        return *found;
    }
    // Each row's title, " (hidden)" after the rows not shown now.
    std::vector<std::string> titles(std::string_view id)
    {
        std::vector<std::string> out;
        for (const auto& section : group(id).sections)
            for (const auto& row : section.rows)
                out.push_back(resolve_text(row.title) + (row.shown() ? "" : " (hidden)"));
        return out;
    }

    zub_piece_settings::InstalledRef installed;
};

} // namespace

TEST_F(ContentTest, AboutThenGeneralSearchBrowsingAndPrivacy)
{
    std::vector<std::string> ids;
    for (const auto& g : installed->groups)
        ids.push_back(g.id);
    EXPECT_EQ(ids, (std::vector<std::string> { "general", "search", "browsing", "privacy" }));
    ASSERT_TRUE(installed->about.has_value());
    EXPECT_EQ(installed->about->tagline_text(), "A web browser that keeps out of the way.");
    EXPECT_EQ(installed->about->links.size(), 2u);
    EXPECT_TRUE(installed->about->privacy.has_value());

    EXPECT_EQ(titles("search"), (std::vector<std::string> { "Search engine", "Search address", "Search suggestions", "Velto suggestions" }));
    EXPECT_EQ(titles("browsing"),
              (std::vector<std::string> { "Home page", "Show frequently visited sites", "Reopen tabs from last time", "Address bar at top",
                                          "Open links in background", "Close tabs", "Show full website address", "Upgrade to HTTPS", "Page zoom",
                                          "User Agent", "Custom User Agent" }))
        << "the English catalog's titles";
    auto privacy = titles("privacy");
    ASSERT_EQ(privacy.size(), 8u);
    EXPECT_EQ(privacy[0], "Blocking");
    EXPECT_EQ(privacy[1], "Filter Lists");
    EXPECT_EQ(privacy[3], "Reload Page");
    EXPECT_EQ(std::vector<std::string>(privacy.begin() + 5, privacy.end()),
              (std::vector<std::string> { "Clear History", "Clear Website Data", "Delete All Bookmarks" }));

    // The clearing rows ask first, with their own confirming buttons.
    for (const auto& row : group("privacy").sections.back().rows) {
        const auto* action = row.kind.get_if<zub_piece_settings::RowKind::Action>();
        ASSERT_NE(action, nullptr) << resolve_text(row.title);
        ASSERT_TRUE(action->confirm.has_value()) << resolve_text(row.title);
        EXPECT_EQ(resolve_text(*action->confirm_label), resolve_text(row.title));
    }
}

TEST_F(ContentTest, TheCustomRowsShowOnlyWhileCustomIsChosenAndFollowTheChoice)
{
    struct Case {
        const zub_piece_settings::Row* row;
        const settings::Pref<std::string>* choice;
        std::string control;
    };
    const Case cases[] = {
        { &group("search").sections.front().rows[1], &settings::SEARCH_ENGINE, "pref:velto.search.custom" },
        { &group("browsing").sections.back().rows.back(), &settings::USER_AGENT, "pref:velto.sites.user_agent.custom" },
    };
    for (const Case& c : cases) {
        in_scope([&] {
            zub_core::build::BuildCx cx(root);
            static_cast<void>(zub_core::build::build(zub_piece_settings::row_piece(installed, *c.row), cx));
        });
        turn();
        EXPECT_FALSE(find(c.control).has_value()) << c.control << " before Custom is picked";
        c.choice->set("custom");
        turn();
        EXPECT_TRUE(find(c.control).has_value()) << c.control << " once Custom is picked, on the page already open";
        c.choice->set("kagi");
        turn();
        EXPECT_FALSE(find(c.control).has_value()) << c.control << " after another choice";
    }
    // The reload row follows the blocker's offer the same way.
    in_scope([&] {
        zub_core::build::BuildCx cx(root);
        static_cast<void>(zub_core::build::build(zub_piece_settings::row_piece(installed, group("privacy").sections.front().rows[3]), cx));
    });
    turn();
    EXPECT_FALSE(find("blocking_reload").has_value());
    adblock::signals().reload_offer.set(true);
    turn();
    EXPECT_TRUE(find("blocking_reload").has_value());
    adblock::signals().reload_offer.set(false);
}

TEST_F(ContentTest, ChoiceRowsWriteTheirPreference)
{
    // The engine picker: fourteen engines, then Custom.
    const auto& engine = group("search").sections.front().rows.front();
    const auto* choice = engine.kind.get_if<zub_piece_settings::RowKind::Choice>();
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->labels.size(), 15u);
    EXPECT_EQ(resolve_text(choice->labels[1]), "Kagi");
    EXPECT_EQ(resolve_text(choice->labels[14]), "Custom");
    choice->selected.set(1);
    zub_reactive::flush_sync();
    EXPECT_EQ(settings::SEARCH_ENGINE.signal().get_untracked(), "kagi");
    EXPECT_EQ(settings::engine_name(zub_reactive::untrack([] { return settings::engine(); })), "Kagi");

    // Zoom labels are percentages; picking 125 sets the default zoom.
    const auto& zoom = group("browsing").sections[2].rows[2];
    const auto* zooms = zoom.kind.get_if<zub_piece_settings::RowKind::Choice>();
    ASSERT_NE(zooms, nullptr);
    ASSERT_EQ(zooms->labels.size(), 11u);
    EXPECT_EQ(resolve_text(zooms->labels[5]), "125%");
    zooms->selected.set(5);
    zub_reactive::flush_sync();
    EXPECT_EQ(settings::PAGE_ZOOM.signal().get_untracked(), 125);
}

TEST_F(ContentTest, EverySettingsTextIsTranslatedInEveryLanguage)
{
    // A message missing from a catalog would show as its key, which always holds an underscore.
    for (std::string_view tag : { "ar", "de", "en", "es", "fr", "hi", "id", "it", "ja", "ko", "pt-BR", "ru", "zh-CN" }) {
        zub_localization::set_locale(tag);
        for (const auto& g : installed->groups) {
            EXPECT_EQ(resolve_text(g.title).find('_'), std::string::npos) << tag << ": " << g.id;
            for (const auto& section : g.sections) {
                if (section.title_text) {
                    EXPECT_EQ(resolve_text(*section.title_text).find('_'), std::string::npos) << tag << " in " << g.id;
                }
                for (const auto& row : section.rows) {
                    std::string title = resolve_text(row.title);
                    EXPECT_FALSE(title.empty()) << tag << " in " << g.id;
                    EXPECT_EQ(title.find('_'), std::string::npos) << tag << ": " << title;
                    if (row.caption) {
                        EXPECT_EQ(resolve_text(*row.caption).find('_'), std::string::npos) << tag << ": the caption of " << title;
                    }
                }
            }
        }
    }
    zub_localization::set_locale("de");
    EXPECT_EQ(resolve_text(group("browsing").sections[1].title_text.value()), "Tabs");
    zub_localization::set_locale("en");
}

TEST_F(ContentTest, TheHomePageRowSaysWhenItsTextIsNotUsed)
{
    const auto& home = group("browsing").sections.front().rows.front();
    ASSERT_TRUE(home.caption.has_value());
    struct Case {
        const char* stored;
        bool refused;
    };
    for (const Case& c : { Case { "", false }, Case { "   ", false }, Case { "example.org", false }, Case { "https://example.org/start", false },
                           Case { "not an address", true }, Case { "http://", true } }) {
        settings::HOME_PAGE.set(c.stored);
        EXPECT_EQ(settings::detail::home_page_refused(c.stored), c.refused) << c.stored;
        EXPECT_EQ(resolve_text(*home.caption).empty(), !c.refused) << c.stored;
        if (c.refused) {
            EXPECT_EQ(settings::home_url(), std::nullopt) << "the start page shows for " << c.stored;
        }
    }
    settings::HOME_PAGE.set("example.org");
    EXPECT_TRUE(settings::home_url().has_value());
}

TEST_F(ContentTest, ACustomUserAgentIsTrimmedAndRefusedWithAControlCharacter)
{
    using zub_piece_webview::browsing::UserAgent;
    settings::USER_AGENT.set("custom");
    struct Case {
        std::string stored;
        UserAgent sent;
    };
    const Case cases[] = {
        { "  Mozilla/5.0 (Test)  ", UserAgent::custom("Mozilla/5.0 (Test)") },
        { "\tabc\n", UserAgent::custom("abc") },
        { "abc\ndef", UserAgent::default_agent() },
        { std::string("ab\0c", 4), UserAgent::default_agent() },
        { "ab\x7f", UserAgent::default_agent() },
        { "   ", UserAgent::default_agent() },
    };
    for (const Case& c : cases) {
        settings::USER_AGENT_CUSTOM.set(c.stored);
        EXPECT_EQ(zub_reactive::untrack([] { return settings::user_agent(); }), c.sent) << c.stored;
        bool refused = c.sent == UserAgent::default_agent() && c.stored.find_first_not_of(' ') != std::string::npos;
        EXPECT_EQ(settings::detail::custom_agent_refused(c.stored), refused) << "the row says so: " << c.stored;
    }
}

TEST_F(ContentTest, TheFilterListsPageShowsEveryListWithItsSwitch)
{
    in_scope([&] {
        zub_core::build::BuildCx cx(root);
        static_cast<void>(zub_core::build::build(adblock::filter_lists_page(), cx));
    });
    turn();
    for (const char* id : { "filter_lists_status", "filter_lists_update", "filter_lists_restore", "add_list_url", "add_list", "add_list_status",
                            "document_blocking", "same_site_blocking" })
        EXPECT_TRUE(find(id).has_value()) << id;
    EXPECT_FALSE(find("filter_lists_reload").has_value()) << "no reload offered";
    std::size_t lists = 0;
    for (bool regional : { false, true })
        for (const auto& source : velto_adblock::prefs::builtin_lists(regional)) {
            ++lists;
            EXPECT_TRUE(find("filter_list:" + source.id.text()).has_value()) << source.id.text();
            EXPECT_FALSE(find("remove_list:" + source.id.text()).has_value()) << "built-in lists stay";
        }
    EXPECT_GT(lists, 0u);
    EXPECT_FALSE(enabled("add_list")) << "nothing typed yet";
}

TEST_F(ContentTest, ASyncedToggleWritesOnlyTheUsersChanges)
{
    auto stored = zub_reactive::Signal<bool>::new_in(zub_reactive::Scope::root(), false);
    int writes = 0;
    auto shown = in_scope([&] { return adblock::synced_toggle([stored] { return stored.get(); }, [&writes, stored](bool v) {
        ++writes;
        stored.set(v);
    }); });
    stored.set(true);
    zub_reactive::flush_sync();
    EXPECT_TRUE(shown.get_untracked());
    EXPECT_EQ(writes, 0) << "the preference moved the switch";
    shown.set(false);
    zub_reactive::flush_sync();
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(stored.get_untracked());
}

// ---- Adding a list by address

namespace {

class AddListTest : public test_loop::LoopTest {
protected:
    void SetUp() override
    {
        LoopTest::SetUp();
        test_catalogs::install();
        zub_localization::set_locale("en");
        auto base = zub_base::private_temp_dir();
        ASSERT_TRUE(base.is_ok());
        dir = base.value() / ("addlist-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        sim.set_strict(true);
        sim.handle([](std::string_view, std::string_view url) { return url == "https://lists.test/list.txt"; },
                   [](const auto&) { return zub_part_http::Reply::of(200, "! Title: Test list\n||ads.example^\n||tracker.example^\n"); });
        sim.handle([](std::string_view, std::string_view url) { return url == "https://lists.test/empty.txt"; },
                   [](const auto&) { return zub_part_http::Reply::of(200, "! Title: Nothing\n"); });
        sim.handle([](std::string_view, std::string_view url) { return url == "https://lists.test/page.html"; },
                   [](const auto&) { return zub_part_http::Reply::of(200, "<!doctype html><html><head><title>Lists</title></head><body><p>Hello</p></body></html>\n"); });
        auto built = adblock::AdBlock::builder()
                         .with_dir(dir)
                         .with_client(zub_part_http::ClientBuilder().transport(sim.transport()).build())
                         .build();
        ASSERT_TRUE(built.is_ok());
        adblock::detail::replace_engine(std::move(built).value());
        adblock::signals().adding.set(adblock::AddState {});
    }
    void TearDown() override
    {
        adblock::detail::replace_engine(std::nullopt);
        LoopTest::TearDown();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    adblock::AddState add(const std::string& address)
    {
        adblock::add_list(address);
        EXPECT_TRUE(settle([] { return !std::holds_alternative<adblock::AddState::Checking>(adblock::signals().adding.get_untracked().value); }));
        return adblock::signals().adding.get_untracked();
    }

    fs::path dir;
    zub_part_http::Simulation sim;
};

} // namespace

TEST_F(AddListTest, AnAddressThatIsNotAFilterListIsRefusedAndNothingIsStored)
{
    struct Case {
        std::string address;
        std::string message;
    };
    const Case cases[] = {
        { "http://lists.test/list.txt", "Couldn't add this list: the address must start with https://" },
        { "ftp://lists.test/list.txt", "Couldn't add this list: the address must start with https://" },
        { "https:///list.txt", "Couldn't add this list: the address must start with https://" },
        { "https://lists.test/" + std::string(2100, 'a'), "Couldn't add this list: the address is too long" },
        { "https://lists.test/page.html", "Couldn't add this list: https://lists.test/page.html: the response is an HTML page, not a filter list" },
        { "https://lists.test/empty.txt", "Couldn't add this list: https://lists.test/empty.txt: the list has no rules" },
    };
    std::string before = velto_adblock::prefs::CUSTOM.signal().get_untracked();
    for (const Case& c : cases) {
        auto state = add(c.address);
        const auto* failed = std::get_if<adblock::AddState::Failed>(&state.value);
        ASSERT_NE(failed, nullptr) << c.address;
        EXPECT_EQ(zub_localization::strip_isolates(res::str::blocking_add_failed(failed->error).format()), c.message) << c.address;
        EXPECT_EQ(velto_adblock::prefs::CUSTOM.signal().get_untracked(), before) << c.address;
    }
}

TEST_F(AddListTest, AListAddedTwiceIsAddedOnce)
{
    for (const char* address : { "https://lists.test/list.txt", "  https://lists.test/list.txt " }) {
        auto state = add(address);
        const auto* added = std::get_if<adblock::AddState::Added>(&state.value);
        ASSERT_NE(added, nullptr) << address;
        EXPECT_EQ(added->rules, 2u);
    }
    auto record = velto_adblock::prefs::CustomLists::get_untracked();
    ASSERT_EQ(record.added.size(), 1u);
    EXPECT_EQ(record.added.front().title, "Test list");
    EXPECT_EQ(std::count(record.sources.begin(), record.sources.end(), record.added.front().id), 1);
}
