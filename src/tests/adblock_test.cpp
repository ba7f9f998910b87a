// The content blocker in the application: rule lists per level with their
// cache and refresh, the request filter, the blocked-load counter, and the
// apply of a changed level, taking effect or refused as a whole.

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <velto_adblock/update.hpp>
#include <zub_base/files.hpp>
#include <zub_base/log.hpp>
#include <zub_localization/datetime.hpp>
#include <zub_part_http/simulation.hpp>
#include <zub_reactive/flush.hpp>
#include <zubapp/adblock.hpp>
#include <zubapp/clock.hpp>
#include <zubapp/res.hpp>
#include <zubapp/start.hpp>

#include "adblock/page.hpp"
#include "adblock/rules.hpp"
#include "support/catalogs.hpp"
#include "support/loop.hpp"

using namespace zubapp;
using namespace zubapp::adblock;
namespace fs = std::filesystem;

namespace {

class BlockerTest : public test_loop::LoopTest {
protected:
    void SetUp() override
    {
        LoopTest::SetUp();
        // The status line is read in its words.
        test_catalogs::install();
        auto base = zub_base::private_temp_dir();
        ASSERT_TRUE(base.is_ok());
        dir = base.value() / ("adblock-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Past the start: the rules are exported when asked for.
        start::settled();
    }
    void TearDown() override
    {
        detail::replace_engine(std::nullopt);
        // The signals outlive the test; a refused change is not the next test's.
        signals().apply_error.set(std::nullopt);
        LoopTest::TearDown();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // The lists of a level on disk, as downloads would have left them.
    void store_level(const Level& level, const std::string& more_rules = {})
    {
        for (const auto& id : Settings {}.sources_for(level)) {
            const std::string text
                = "! Title: " + id.text() + "\n||ads.example^\n||tracker.example^$third-party\n" + more_rules;
            auto path = velto_adblock::list_path(dir, id);
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << text;
            velto_adblock::ListState s;
            s.content_hash = velto_adblock::content_hash(text);
            s.bytes = text.size();
            states[id] = s;
        }
        ASSERT_TRUE(velto_adblock::write_state(dir, states));
    }
    // Answers only what `sim` is told to; every other download fails.
    AdBlock offline(Level level, zub_part_http::Simulation sim = {}, std::vector<velto_adblock::Source> added = {})
    {
        sim.set_strict(true);
        Settings settings;
        settings.level = std::move(level);
        settings.custom = std::move(added);
        auto built = AdBlock::builder()
                         .with_dir(dir)
                         .with_settings(std::move(settings))
                         .with_client(zub_part_http::ClientBuilder().transport(sim.transport()).build())
                         .build();
        EXPECT_TRUE(built.is_ok());
        return std::move(built).value();
    }

    fs::path dir;
    velto_adblock::ListStates states;
};

} // namespace

TEST_F(BlockerTest, RuleListsComeFromTheCacheAndOneRefreshPerLevel)
{
    store_level(Level::strong());
    detail::replace_engine(offline(Level::strong()));
    velto_adblock::prefs::LEVEL.set("strong");
    test_loop::LogLines log({ "zubapp::adblock" });
    auto version = signals().version.get_untracked();

    auto first = in_scope([] { return content_rules("https://www.site.test/page"); });
    EXPECT_TRUE(first.empty()) << "the first call answers the empty cache";
    EXPECT_TRUE(settle([] { return !detail::building(Level::strong()); }));
    EXPECT_EQ(signals().version.get_untracked(), version + 1) << "new lists raise the version once";

    auto second = in_scope([] { return content_rules("https://site.test/"); });
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(second[0].identifier.starts_with("zub-adblock-"));
    EXPECT_FALSE(second[0].rules_text().empty());
    EXPECT_TRUE(settle([] { return !detail::building(Level::strong()); }));
    EXPECT_EQ(signals().version.get_untracked(), version + 1) << "the same export again raises nothing";
    // Every tab holds one copy of the rules: the same export again keeps the text in hand.
    auto third = in_scope([] { return content_rules("https://other.test/"); });
    ASSERT_EQ(third.size(), second.size());
    EXPECT_EQ(third[0].rules.get(), second[0].rules.get());
    EXPECT_TRUE(settle([] { return !detail::building(Level::strong()); }));
    bool logged = false;
    for (const auto& line : log.take())
        logged = logged || line.starts_with("INFO zubapp::adblock: content rules for strong: version ");
    EXPECT_TRUE(logged);

    velto_adblock::prefs::LEVEL.set("off");
    detail::replace_engine(offline(Level::off()));
    EXPECT_TRUE(in_scope([] { return content_rules("https://site.test/"); }).empty());
    EXPECT_FALSE(detail::building(Level::off())) << "no refresh for Off";
}

// The export of a start waits for its first page, or for LATEST_MS should the page never finish, while the
// request filter blocks alone; without that filter the rules are all there is and go at once.
TEST_F(BlockerTest, TheRulesOfAStartWaitForItsFirstPageWhileTheRequestFilterBlocksAlone)
{
    store_level(Level::strong());
    detail::replace_engine(offline(Level::strong()));
    velto_adblock::prefs::LEVEL.set("strong");
    auto ask = [this] { in_scope([] { static_cast<void>(content_rules("https://site.test/")); }); };
    auto exported = [](std::chrono::milliseconds limit) {
        return loop().run_until([] { return !detail::building(Level::strong()); }, limit);
    };
    // A pool job comes back in well under this when nothing holds it.
    constexpr auto HELD = std::chrono::milliseconds(300);

    start::detail::reset();
    signals().filter_failure.set("the request decider did not load");
    ask();
    EXPECT_TRUE(settle([] { return !detail::building(Level::strong()); })) << "no request filter: nothing waits";
    signals().filter_failure.set(std::nullopt);

    start::detail::reset();
    ask();
    EXPECT_TRUE(detail::building(Level::strong()));
    EXPECT_FALSE(exported(HELD)) << "held until the first page is up";
    start::settled();
    EXPECT_TRUE(settle([] { return !detail::building(Level::strong()); }));
    ask();
    EXPECT_TRUE(settle([] { return !detail::building(Level::strong()); })) << "once settled, asked again, at once";

    start::detail::reset();
    ask();
    loop().advance(start::LATEST_MS - 1);
    EXPECT_FALSE(exported(HELD)) << "held up to the latest";
    loop().advance(1);
    EXPECT_TRUE(settle([] { return !detail::building(Level::strong()); })) << "a first page that never finishes";
}

TEST_F(BlockerTest, TheStatusSaysReadyOnlyWhileTheRulesAreInHandAndTheRequestFilterDecides)
{
    store_level(Level::strong());
    AdBlock blocker = offline(Level::strong());
    ASSERT_TRUE(zub_async::block_on(blocker.prepare()).is_ok());
    ASSERT_EQ(blocker.status().kind, velto_adblock::Status::Kind::Ready);
    detail::replace_engine(blocker);
    detail::store_rules(Level::strong(), {});
    velto_adblock::prefs::LEVEL.set("strong");
    auto status = [this] { return in_scope([] { return status_text().resolve(); }); };
    namespace str = zubapp::res::str;
    EXPECT_EQ(status(), str::blocking_status_preparing().format()) << "the engine is ready, the views' rule lists are not";
    EXPECT_TRUE(settle([] { return !detail::building(Level::strong()); }));
    EXPECT_EQ(status(), str::blocking_status_ready(static_cast<std::int64_t>(blocker.status().lists)).format());
    signals().filter_failure.set("the request decider did not load");
    EXPECT_EQ(status(), str::blocking_filter_off().format()) << "without the request filter nothing is blocked";
    signals().filter_failure.set(std::nullopt);
}

TEST_F(BlockerTest, TheFilterBlocksWhatTheListsBlockAndTheCounterCounts)
{
    store_level(Level::strong());
    AdBlock blocker = offline(Level::strong());
    ASSERT_TRUE(zub_async::block_on(blocker.prepare()).is_ok());
    Filter filter(blocker);
    using zub_piece_webview::content::ResourceKind;
    using zub_piece_webview::content::SubresourceRequest;
    struct Case {
        const char* url;
        ResourceKind kind;
        bool blocked;
    };
    const Case cases[] = {
        { "https://ads.example/banner.png", ResourceKind::Image, true },
        { "https://cdn.site.test/app.js", ResourceKind::Script, false },
        { "https://tracker.example/t.js", ResourceKind::Script, true },
    };
    for (const auto& c : cases) {
        SubresourceRequest request { std::nullopt, std::string_view("https://site.test/"), c.url, std::nullopt, c.kind, false };
        EXPECT_EQ(filter.decide(request), c.blocked) << c.url;
    }

    auto counter = in_scope([] { return zub_reactive::Signal<std::size_t>::create(2); });
    note_blocked(counter, { { "a", "p", ResourceKind::Image }, { "b", "p", ResourceKind::Script }, { "c", "p", ResourceKind::Other } });
    EXPECT_EQ(counter.get_untracked(), 5u);
}

// A page names its own address in each message: it is answered only for an
// address of its own document's origin, never with another site's rules.
TEST_F(BlockerTest, TheHidingChannelAnswersAPageOnlyForItsOwnDocument)
{
    store_level(Level::strong(), "site.test##.promo\nother.test##.sponsor\n");
    AdBlock blocker = offline(Level::strong());
    ASSERT_TRUE(zub_async::block_on(blocker.prepare()).is_ok());
    detail::replace_engine(blocker);
    struct Case {
        std::string payload;
        std::string origin;
        std::optional<std::string> answer;
    };
    const std::string site = R"({"generichide":false,"hide":[".promo"]})";
    const std::string nothing = R"({"generichide":true,"hide":[]})";
    const Case cases[] = {
        { R"({"v":1,"url":"https://site.test/a?b","type":"page"})", "https://site.test", site },
        { R"({"v":1,"url":"https://other.test/","type":"page"})", "https://other.test",
          R"({"generichide":false,"hide":[".sponsor"]})" },
        // Another site's address, from this page.
        { R"({"v":1,"url":"https://other.test/","type":"page"})", "https://site.test", std::nullopt },
        { R"({"v":1,"url":"https://sub.site.test/","type":"page"})", "https://site.test", std::nullopt },
        { R"({"v":1,"url":"http://site.test/","type":"page"})", "https://site.test", std::nullopt },
        { R"({"v":1,"url":"https://site.test:8443/","type":"page"})", "https://site.test", std::nullopt },
        // The address read twice: the last one counts, and it is checked.
        { R"({"v":1,"url":"https://site.test/","url":"https://other.test/","type":"page"})", "https://site.test",
          std::nullopt },
        // A view that knows no document answers none.
        { R"({"v":1,"url":"https://site.test/","type":"page"})", "", std::nullopt },
        // A frame of no origin of its own is never answered: it is told to stop watching.
        { R"({"v":1,"url":"data:text/html,x","type":"page"})", "https://site.test", nothing },
        { R"({"v":1,"url":"about:blank","type":"page"})", "https://site.test", nothing },
        { R"({"v":1,"url":"about:blank","type":"page"})", "", nothing },
        { R"({"v":1,"url":"about:blank","type":"ids","classes":["promo"]})", "https://site.test", std::nullopt },
        { R"({"v":1,"type":"page"})", "https://site.test", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload + " from " + c.origin);
        EXPECT_EQ(script_message({ "zubAdblock", c.payload, c.origin, true }), c.answer);
    }
}

// The view's handler says there is nothing to hide wherever the blocker can
// hide nothing: blocking off, a site allowed, a site whose lists switch
// generic hiding off (the last with its own selectors).
TEST_F(BlockerTest, TheHidingChannelTellsAPageWithNothingToHide)
{
    store_level(Level::strong(), "site.test##.promo\n@@||plain.test^$generichide\nplain.test##.own\n");
    AdBlock blocker = offline(Level::strong());
    ASSERT_TRUE(zub_async::block_on(blocker.prepare()).is_ok());
    detail::replace_engine(blocker);
    auto page = [](const std::string& origin) {
        return script_message({ "zubAdblock", R"({"v":1,"url":")" + origin + R"(/","type":"page"})", origin, true });
    };
    const std::optional<std::string> nothing(R"({"generichide":true,"hide":[]})");
    EXPECT_EQ(page("https://site.test"), std::optional<std::string>(R"({"generichide":false,"hide":[".promo"]})"));
    EXPECT_EQ(page("https://other.test"), std::nullopt) << "generic hiding still works there";
    EXPECT_EQ(page("https://plain.test"), std::optional<std::string>(R"({"generichide":true,"hide":[".own"]})"));

    blocker.set_site_level("site.test", Level::off());
    EXPECT_EQ(page("https://site.test"), nothing);
    EXPECT_EQ(page("https://other.test"), std::nullopt);

    blocker.set_level(Level::off());
    EXPECT_EQ(page("https://other.test"), nothing);
}

TEST_F(BlockerTest, AChangedLevelTakesEffectWithItsRulesExportedFirst)
{
    store_level(Level::strong());
    detail::replace_engine(offline(Level::light()));
    velto_adblock::prefs::LEVEL.set("light");
    in_scope([] { install(); });
    const Signals& s = signals();
    auto applying = s.applying.get_untracked();
    auto version = s.version.get_untracked();

    velto_adblock::prefs::LEVEL.set("light");
    loop().run_ready();
    EXPECT_EQ(s.applying.get_untracked(), applying) << "the level in force starts no apply";

    velto_adblock::prefs::LEVEL.set("strong");
    loop().run_ready();
    EXPECT_EQ(s.applying.get_untracked(), applying + 1);
    EXPECT_TRUE(settle([&] { return s.applied.get_untracked() == s.applying.get_untracked(); }));
    EXPECT_EQ(engine()->settings().level, Level::strong());
    EXPECT_TRUE(s.reload_offer.get_untracked());
    EXPECT_EQ(s.apply_error.get_untracked(), std::nullopt);
    EXPECT_GT(s.version.get_untracked(), version);
    EXPECT_TRUE(in_scope([] { return reload_offered(); }));
}

TEST_F(BlockerTest, ALevelWhoseListsCannotBeHadIsRefusedAndThePreferenceReturns)
{
    detail::replace_engine(offline(Level::light()));
    velto_adblock::prefs::LEVEL.set("light");
    in_scope([] { install(); });
    const Signals& s = signals();
    velto_adblock::prefs::LEVEL.set("aggressive");
    loop().run_ready();
    EXPECT_TRUE(settle([&] { return s.applied.get_untracked() == s.applying.get_untracked(); }));
    EXPECT_EQ(engine()->settings().level, Level::light());
    ASSERT_TRUE(s.apply_error.get_untracked().has_value());
    EXPECT_FALSE(s.apply_error.get_untracked()->empty()) << "the titles of the lists that were not there";
    EXPECT_EQ(velto_adblock::prefs::LEVEL.signal().get_untracked(), "light");
}

TEST_F(BlockerTest, WithoutABlockerEveryHookIsInert)
{
    detail::replace_engine(std::nullopt);
    EXPECT_TRUE(in_scope([] { return content_rules("https://site.test/"); }).empty());
    EXPECT_EQ(script_message({ "zubAdblock", "{}", "https://site.test", true }), std::nullopt);
    // The page is told there is nothing to hide, so that it stops reporting; its reports get no answer.
    EXPECT_EQ(script_message(
                  { "zubAdblock", R"({"v":1,"url":"https://site.test/","type":"page"})", "https://site.test", true }),
              std::optional<std::string>(R"({"generichide":true,"hide":[]})"));
    EXPECT_EQ(script_message({ "zubAdblock", R"({"v":1,"url":"https://site.test/","type":"ids","classes":["a"]})",
                               "https://site.test", true }),
              std::nullopt);
    EXPECT_EQ(script_message({ "zubAdblock", R"({"v":1,"type":"page"})", "https://site.test", true }), std::nullopt);
    auto adding = signals().adding.get_untracked();
    add_list("https://lists.test/l.txt");
    EXPECT_EQ(signals().adding.get_untracked(), adding);
    EXPECT_EQ(in_scope([] { return level_for("about:blank"); }), velto_adblock::prefs::global_level());
}

namespace {

// The part of a failure's message after the list's address, as the status shows it.
std::string cause_of(const velto_adblock::ListInfo& info)
{
    std::string error = info.state && info.state->last_result ? info.state->last_result->error : std::string();
    for (const auto& url : info.source.urls)
        if (error.starts_with(url + ": "))
            return error.substr(url.size() + 2);
    return error;
}

std::string time_of_day(std::uint64_t at)
{
    return zub_localization::datetime::format_date(
        zub_localization::datetime::DateFields::HourMinute,
        static_cast<double>(static_cast<std::int64_t>(at) + zubapp::clock::utc_offset_secs()));
}

} // namespace

TEST_F(BlockerTest, ListsThatCouldNotBeDownloadedAreNamedWithTheCauseAndTheNextTry)
{
    AdBlock blocker = offline(Level::light());
    velto_adblock::UpdateReport report = zub_async::block_on(blocker.update(true));
    ASSERT_EQ(report.results.size(), 2u);
    ASSERT_EQ(blocker.status().kind, velto_adblock::Status::Kind::WaitingForLists);
    detail::replace_engine(blocker);
    velto_adblock::prefs::LEVEL.set("light");
    std::string line = in_scope([] { return status_text().resolve(); });
    namespace str = zubapp::res::str;
    EXPECT_NE(line, str::blocking_status_waiting().format()) << "nothing is being downloaded any more";
    auto lists = blocker.lists();
    ASSERT_EQ(lists.size(), 2u);
    std::uint64_t next = UINT64_MAX;
    for (const auto& info : lists) {
        ASSERT_TRUE(info.state && info.state->next_fetch);
        next = std::min(next, *info.state->next_fetch);
        EXPECT_NE(line.find(info.source.title), std::string::npos) << line;
    }
    // The cause is the transport's, without the list's address in front.
    std::string cause = cause_of(lists.front());
    EXPECT_FALSE(cause.empty());
    EXPECT_NE(line.find(": \u2068" + cause), std::string::npos) << "the cause: " << line;
    EXPECT_NE(line.find(time_of_day(next)), std::string::npos) << "the time of the next try: " << line;
    EXPECT_EQ(line,
              str::blocking_status_download_failed(lists[0].source.title + ", " + lists[1].source.title, cause,
                                                   time_of_day(next))
                  .format());
}

TEST_F(BlockerTest, TheStateIsSaidOnceAndWaitingStaysOffTheTerminal)
{
    AdBlock blocker = offline(Level::light());
    ASSERT_EQ(blocker.status().kind, velto_adblock::Status::Kind::WaitingForLists);
    std::vector<std::pair<zub_base::log::Level, std::string>> said;
    {
        zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
            if (std::string_view(r.message).starts_with("content blocking: WaitingForLists"))
                said.emplace_back(r.level, std::string(r.message));
        });
        detail::say_state(std::nullopt);
        // Every change of the blocker (a web process started, a download tried) says the state again.
        for (int change = 0; change < 17; ++change)
            detail::say_state(blocker);
    }
    ASSERT_EQ(said.size(), 1u) << "said once, when it was new";
    EXPECT_FALSE(zub_base::log::level_passes(said[0].first, zub_base::log::LevelFilter::Info))
        << "a state that waits is no news on the terminal at the default level";
}

TEST_F(BlockerTest, UpdateNowFetchesEveryListInUseAndTheStatusNamesTheOnesThatFailed)
{
    zub_part_http::Simulation sim;
    const std::string address = "https://lists.test/mine.txt";
    sim.handle([address](std::string_view, std::string_view url) { return url == address; },
               [](const zub_part_http::Prepared&) -> zub_base::Result<zub_part_http::Reply, zub_part_http::HttpError> {
                   return zub_part_http::Reply::of(200, "! Title: Mine\n||ads.example^\n");
               });
    velto_adblock::Source mine = velto_adblock::Source::custom(address).with_title("Mine");
    Level level = Level::custom({ velto_adblock::SourceId("easyprivacy"), mine.id },
                                velto_adblock::DocumentBlocking::Off, velto_adblock::SameSiteBlocking::Off);
    AdBlock blocker = offline(level, sim, { mine });
    detail::replace_engine(blocker);
    velto_adblock::prefs::CustomLists::save({ level.custom_sources(), false, false, { mine } });
    velto_adblock::prefs::LEVEL.set("custom");
    const Signals& s = signals();
    // What a change refused earlier left, for lists that are not in use.
    s.apply_error.set(std::string("EasyList, ABP Anti-Circumvention"));
    auto version = s.version.get_untracked();
    in_scope([] { update_now(); });
    EXPECT_TRUE(settle([&] { return s.version.get_untracked() > version && sim.request_count("GET", address) >= 1; }));
    EXPECT_EQ(s.apply_error.get_untracked(), std::nullopt) << "the refused change is no longer the news";
    // The level's rules for the views are exported once asked for.
    EXPECT_TRUE(settle([&] {
        in_scope([] { return status_text().resolve(); });
        return blocker.status().kind == velto_adblock::Status::Kind::Ready && !detail::building(level);
    }));
    std::string line = in_scope([] { return status_text().resolve(); });
    EXPECT_EQ(line.find("EasyList,"), std::string::npos) << line;
    EXPECT_EQ(line.find("ABP"), std::string::npos) << line;
    namespace str = zubapp::res::str;
    EXPECT_TRUE(line.starts_with(str::blocking_status_ready(1).format())) << "the list that came is in use: " << line;
    EXPECT_NE(line.find("EasyPrivacy"), std::string::npos) << "the one that did not is named: " << line;
}
