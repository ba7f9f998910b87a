// Tabs of a window: keys, opening places, selection after closing, the
// recently closed tabs, the bound on live web views, and zoom.

#include <functional>

#include <gtest/gtest.h>

#include <zub_base/testing/temp_dir.hpp>
#include <zubapp/library_pages.hpp>
#include <zubapp/settings.hpp>

#include "support/window.hpp"

using namespace zubapp;
using namespace zubapp::browser;
using test_window::WindowTest;

namespace {

using TabsTest = WindowTest;

} // namespace

TEST_F(TabsTest, KeysCountUpAndAreNeverReused)
{
    EXPECT_EQ(order(), (std::vector<TabKey> { 1 })) << "a new window opens one start-page tab";
    auto first = tab(1);
    EXPECT_TRUE(first.start_page.get_untracked());
    EXPECT_EQ(first.url.get_untracked(), "about:blank");
    EXPECT_FALSE(first.live.get_untracked());

    browser->close(1);
    build();
    EXPECT_EQ(order(), (std::vector<TabKey> { 2 })) << "the replacement of the only tab is a new key";
    EXPECT_EQ(selected(), TabKey { 2 });
    EXPECT_EQ(open("https://a.test/"), TabKey { 3 });

    for (TabKey gone : { TabKey { 1 }, TabKey { 4 }, TabKey { 0 } })
        EXPECT_FALSE(zub_reactive::untrack([&] { return browser->tab(gone); }).has_value()) << gone;
    browser->close(1);
    browser->select(1);
    EXPECT_EQ(order(), (std::vector<TabKey> { 2, 3 })) << "a closed tab's key closes and selects nothing";
    EXPECT_EQ(selected(), TabKey { 3 });
}

TEST_F(TabsTest, BackgroundTabsLineUpAfterTheirOpener)
{
    TabKey a = 1;
    auto key_a = a;
    auto b1 = open("https://one.test/", false, key_a);
    auto b2 = open("https://two.test/", false, key_a);
    auto b3 = open("https://three.test/", false, key_a);
    auto x = open("https://x.test/", false);
    EXPECT_EQ(order(), (std::vector<TabKey> { a, b1, b2, b3, x }));
    EXPECT_EQ(selected(), a);

    browser->select(x);
    build();
    browser->select(a);
    build();
    auto after = open("https://after.test/", false, key_a);
    EXPECT_EQ(order()[1], after) << "the run ended with the selection change";

    auto fore = open("https://fore.test/", true, key_a);
    EXPECT_EQ(order()[2], fore) << "a selected tab from A goes after its run, and ends it";
    EXPECT_EQ(browser->opener_run.get_untracked()->opener(), std::nullopt);
}

TEST_F(TabsTest, ClosingTheSelectedTabFollowsOpeners)
{
    // A, C, D, E with C and D opened from A.
    TabKey key_a = 1;
    auto c = open("https://c.test/", false, key_a);
    auto d = open("https://d.test/", false, key_a);
    auto e = open("https://e.test/", false);
    browser->select(c);
    build();
    browser->close(c);
    build();
    EXPECT_EQ(selected(), d) << "the sibling from the same opener";

    browser->close(d);
    build();
    EXPECT_EQ(selected(), key_a) << "no sibling left: the opener, although not next to it";

    browser->select(e);
    build();
    browser->close(key_a);
    build();
    EXPECT_EQ(selected(), e) << "closing a tab that is not selected leaves the selection";
}

TEST_F(TabsTest, ClosedTabsKeepTheNewestTwentyFive)
{
    for (int i = 0; i < 26; ++i) {
        auto id = open("https://closed" + std::to_string(i) + ".test/");
        browser->close(id);
        build();
    }
    EXPECT_EQ(browser->closed_count.get_untracked(), 25u);
    auto listed = zub_reactive::untrack([&] { return browser->recently_closed(); });
    ASSERT_EQ(listed.size(), 25u);
    EXPECT_EQ(listed.front().second, "https://closed25.test/");
    EXPECT_EQ(listed.back().second, "https://closed1.test/");

    // Start pages, blank tabs and private tabs leave nothing.
    browser->new_tab(browser::Privacy::Private);
    build();
    auto priv = selected().value();
    tab(priv).load("https://secret.test/");
    browser->close(priv);
    build();
    EXPECT_EQ(browser->closed_count.get_untracked(), 25u);

    for (int i = 0; i < 25; ++i)
        browser->reopen_closed();
    build();
    EXPECT_EQ(browser->closed_count.get_untracked(), 0u);
    EXPECT_FALSE(zub_reactive::untrack([&] { return browser->has_closed(); }));
    browser->reopen_closed();
    EXPECT_EQ(browser->closed_count.get_untracked(), 0u) << "an empty list reopens nothing";
}

TEST_F(TabsTest, ReopenedAtTheSmallerOfPositionAndCount)
{
    for (int i = 0; i < 7; ++i)
        open("https://p" + std::to_string(i) + ".test/");
    auto seventh = order()[7];
    auto url = tab(seventh).url.get_untracked();
    browser->close(seventh);
    build();
    while (order().size() > 3)
        browser->close(order()[1]);
    build();
    ASSERT_EQ(order().size(), 3u);
    browser->reopen_closed_at(browser->closed_count.get_untracked() - 1);
    build();
    ASSERT_EQ(order().size(), 4u);
    EXPECT_EQ(tab(order()[3]).url.get_untracked(), url) << "position 7 in a window of 3 tabs is the end";
    EXPECT_EQ(selected(), order()[3]);

    browser->forget_closed_tabs();
    EXPECT_EQ(browser->closed_count.get_untracked(), 0u);
    EXPECT_TRUE(zub_reactive::untrack([&] { return browser->recently_closed(); }).empty());
}

TEST_F(TabsTest, MoreThanThirtyTwoLiveViewsUnloadTheOldest)
{
    auto live = [&] {
        std::size_t n = 0;
        for (const auto& t : zub_reactive::untrack([&] { return browser->all(); }))
            n += t.live.get_untracked() ? 1 : 0;
        return n;
    };
    std::vector<TabKey> ids;
    for (int i = 0; i < 32; ++i) {
        ids.push_back(open("https://live" + std::to_string(i) + ".test/", false));
        tab(ids.back()).viewed.set(1000 + i); // distinct viewed times, oldest first
    }
    EXPECT_EQ(live(), 32u);
    ids.push_back(open("https://live32.test/", false));
    EXPECT_EQ(live(), 32u) << "the 33rd live web view unloads one";
    EXPECT_FALSE(tab(ids[0]).live.get_untracked()) << "the least recently viewed";
    EXPECT_EQ(tab(ids[0]).progress.get_untracked(), LoadProgress {});
    EXPECT_TRUE(tab(ids[1]).live.get_untracked());
    EXPECT_TRUE(tab(ids[32]).live.get_untracked());

    browser->trim_views(0);
    EXPECT_EQ(live(), 1u) << "the current tab has no web view: the most recently viewed one stays";
    EXPECT_TRUE(tab(ids[32]).live.get_untracked());
    browser->select(ids[5]);
    build();
    EXPECT_TRUE(tab(ids[5]).live.get_untracked()) << "selecting wakes it";
    EXPECT_EQ(live(), 2u);
}

TEST_F(TabsTest, ZoomIsClampedAndRememberedPerSite)
{
    auto id = open("https://www.zoom.test/page");
    auto t = tab(id);
    EXPECT_EQ(t.zoom.get_untracked(), 100);
    struct Case {
        std::int64_t asked;
        std::int64_t stored;
    };
    for (const auto& c : { Case { 20, 50 }, Case { 500, 300 }, Case { 50, 50 }, Case { 300, 300 }, Case { 175, 175 } }) {
        t.set_zoom(c.asked);
        EXPECT_EQ(t.zoom.get_untracked(), c.stored) << c.asked;
    }
    EXPECT_EQ(settings::SITE_ZOOM.signal().get_untracked(), "zoom.test=175");

    // Another tab on the site takes the zoom when its load finishes.
    auto other = tab(open("https://zoom.test/other"));
    EXPECT_EQ(other.zoom.get_untracked(), 100);
    browser->loaded(other);
    ASSERT_TRUE(settle([&] { return other.zoom.get_untracked() == 175; }));

    // A private tab changes only itself.
    browser->new_tab(browser::Privacy::Private);
    build();
    auto priv = current();
    priv.load("https://private-zoom.test/");
    priv.set_zoom(250);
    EXPECT_EQ(priv.zoom.get_untracked(), 250);
    EXPECT_EQ(settings::SITE_ZOOM.signal().get_untracked(), "zoom.test=175") << "a private tab remembers no site zoom";
}

TEST_F(TabsTest, ForgettingAllHistoryEmptiesEveryWindowsClosedTabs)
{
    browser->close(open("https://remembered.test/"));
    build();
    auto second_scope = scope.create_child();
    auto second = second_scope.enter([] { return Browser::create(); });
    second_scope.enter([&] { second.make_tab(second.tabs.tabs.get_untracked().front()); });
    auto extra = second.open("https://other-window.test/", Selection::Selected, Privacy::Normal, std::nullopt);
    second_scope.enter([&] { second.make_tab(extra); });
    second.close(extra);
    EXPECT_EQ(second.closed_count.get_untracked(), 1u);
    ASSERT_EQ(browser->closed_count.get_untracked(), 1u);

    settings::clear_history(velto_model::history::ClearRange::Today);
    EXPECT_EQ(browser->closed_count.get_untracked(), 1u) << "only all history forgets closed tabs";
    settings::clear_history(velto_model::history::ClearRange::All);
    EXPECT_EQ(browser->closed_count.get_untracked(), 0u);
    EXPECT_EQ(second.closed_count.get_untracked(), 0u) << "every window, not only the current one";
    second_scope.dispose();
    settle([] { return true; });
}

TEST_F(TabsTest, NavigationKnowsTheStartPage)
{
    auto t = current();
    ASSERT_TRUE(t.start_page.get_untracked());
    t.load("https://page.test/");
    EXPECT_TRUE(t.back_to_start.get_untracked());
    EXPECT_TRUE(zub_reactive::untrack([&] { return t.can_go_back(); }));
    EXPECT_EQ(t.progress.get_untracked(), (LoadProgress { 0.1, true }));

    // No web view answers the navigation request: the start page returns, the address stays.
    t.go_back();
    ASSERT_TRUE(settle([&] { return t.start_page.get_untracked(); }));
    EXPECT_EQ(t.url.get_untracked(), "https://page.test/");
    EXPECT_TRUE(zub_reactive::untrack([&] { return t.can_go_forward(); }));
    t.unload();
    t.go_forward();
    EXPECT_FALSE(t.start_page.get_untracked());
    EXPECT_TRUE(t.live.get_untracked()) << "forward rebuilds the dropped web view";

    t.reload_or_stop();
    EXPECT_EQ(t.progress.get_untracked(), (LoadProgress { 1.0, false })) << "a running load stops at 1.0";
    t.title.set("   ");
    EXPECT_EQ(zub_reactive::untrack([&] { return t.label(); }), "page.test");
    // The page's title cannot reorder what the window shows beside it, nor be cut.
    t.title.set("\u202Egnp.exe\u202C evil");
    EXPECT_EQ(zub_reactive::untrack([&] { return t.label(); }), "gnp.exe evil") << "a closed override is dropped too";
    t.title.set("\u202Egnp.exe");
    EXPECT_EQ(zub_reactive::untrack([&] { return t.label(); }), "gnp.exe") << "an override left open is dropped";
    t.title.set(std::string("cut\0here", 8));
    EXPECT_EQ(zub_reactive::untrack([&] { return t.label(); }), "cut\uFFFDhere");
    EXPECT_EQ(library::shown_title("\u202Egnp.exe", "https://page.test/"), "gnp.exe")
        << "the library's rows and tiles too";

    auto blank = tab(open(""));
    blank.wake();
    EXPECT_FALSE(blank.live.get_untracked()) << "nothing to wake on about:blank";
}

TEST_F(TabsTest, OverviewWaitsForTheThumbnailAtMostOnce)
{
    browser->show_overview();
    EXPECT_TRUE(browser->overview.get_untracked()) << "the start page has no thumbnail to wait for";
    auto t = tab(open("https://overview.test/"));
    EXPECT_FALSE(browser->overview.get_untracked()) << "opening a selected tab leaves the overview";
    browser->show_overview();
    // No web view answers the snapshot: the overview opens as soon as that fails.
    ASSERT_TRUE(settle([&] { return browser->overview.get_untracked(); }));
    EXPECT_EQ(t.thumbnail.get_untracked(), std::nullopt) << "a failed snapshot leaves the thumbnail";
    browser->overview.set(false);
    loop().advance(400);
    EXPECT_FALSE(browser->overview.get_untracked()) << "the time-out finds the overview opened once already";
}

// Leaving a tab takes a new thumbnail only when its page may look different.
TEST_F(TabsTest, AThumbnailStaysCurrentUntilThePageChangesOrStaysShown)
{
    auto t = tab(open("https://thumb.test/"));
    const std::int64_t shown = 1'000'000;
    t.viewed.set(shown);
    EXPECT_FALSE(thumbnail_current(t, shown)) << "no thumbnail yet";
    Icon icon { std::make_shared<const std::vector<std::uint8_t>>(3, 7) };
    struct Case {
        const char* what;
        std::function<void(const Tab&)> change;
        std::int64_t later;
        bool current;
    };
    const Case cases[] = {
        { "nothing changed", [](const Tab&) {}, 0, true },
        { "shown a little longer", [](const Tab&) {}, THUMBNAIL_FRESH_MS - 1, true },
        { "shown long enough to change by itself", [](const Tab&) {}, THUMBNAIL_FRESH_MS, false },
        { "scrolled",
          [](const Tab& t) {
              t.scroll.set(ScrollState { 120, 2000, 600, false });
          },
          0, false },
        { "zoomed", [](const Tab& t) { t.zoom.set(150); }, 0, false },
        { "desktop layout", [](const Tab& t) { t.desktop.set(!t.desktop.get_untracked()); }, 0, false },
        { "finding on the page", [](const Tab& t) { t.finding.set(true); }, 0, false },
        { "another needle", [](const Tab& t) { t.find_query.set("needle"); }, 0, false },
        { "a navigation", [](const Tab& t) { t.navigations.set(t.navigations.get_untracked() + 1); }, 0, false },
        { "another address", [](const Tab& t) { t.url.set("https://other.test/"); }, 0, false },
    };
    for (const auto& c : cases) {
        set_thumbnail(t, icon, seen_now(t));
        EXPECT_EQ(t.thumbnail.get_untracked(), icon);
        c.change(t);
        EXPECT_EQ(thumbnail_current(t, shown + c.later), c.current) << c.what;
    }
    auto page = t.page.get_untracked();
    page.loading = !page.loading;
    set_thumbnail(t, icon, seen_now(t));
    t.page.set(page);
    EXPECT_FALSE(thumbnail_current(t, shown)) << "the page's state changed";
    auto other = tab(open("https://other-thumb.test/"));
    EXPECT_FALSE(thumbnail_current(other, shown)) << "another tab's thumbnail is its own";
}

TEST_F(TabsTest, AWindowOpensTheStartAddressOrTheHomePage)
{
    struct Case {
        const char* start;
        const char* home;
        const char* url;
        bool start_page;
    };
    const Case cases[] = {
        { "https://start.test/", "home.test", "https://start.test/", false },
        { "", "home.test", "about:blank", true },
        { nullptr, "home.test", "https://home.test/", false },
        { nullptr, "not an address", "about:blank", true },
    };
    for (const auto& c : cases) {
        zub_base::testing::ScopedEnv env("VELTO_START_URL", c.start);
        settings::HOME_PAGE.set(c.home);
        auto other_scope = scope.create_child();
        auto other = other_scope.enter([] { return Browser::create(); });
        EXPECT_FALSE(other.primary) << "only the first window of the thread";
        auto first = other_scope.enter([&] { return other.make_tab(other.tabs.tabs.get_untracked().front()); });
        EXPECT_EQ(first.url.get_untracked(), c.url) << (c.start ? c.start : "unset");
        EXPECT_EQ(first.start_page.get_untracked(), c.start_page);
        other_scope.dispose();
    }
}
