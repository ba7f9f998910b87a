// Loading in the current tab and what the page view reports back: the HTTPS
// upgrade and its fallback, load errors, crashes, visits and titles.

#include <gtest/gtest.h>

#include <zubapp/settings.hpp>
#include <zubapp/store.hpp>

#include "support/window.hpp"

using namespace zubapp;
using namespace zubapp::browser;
using test_window::WindowTest;
using zub_piece_webview::browsing::LoadErrorKind;

namespace {

class LoadingTest : public WindowTest {
protected:
    std::optional<store::HistoryPage> stored(std::string url)
    {
        return store::read<std::optional<store::HistoryPage>>([url](store::ModelContainer& c) { return store::page_by_url(c, url); })
            .wait()
            .value();
    }
    static LoadError failure(LoadErrorKind kind, std::string url = "")
    {
        return LoadError { std::move(url), kind, -1001, "it failed" };
    }
};

} // namespace

TEST_F(LoadingTest, GoUpgradesTypedHttpAndRemembersThePlainForm)
{
    browser->go(velto_model::address::classify("http://upgrade.test/path"));
    auto t = current();
    EXPECT_EQ(t.url.get_untracked(), "https://upgrade.test/path");
    EXPECT_EQ(t.http_fallback.get_untracked(), "http://upgrade.test/path");
    EXPECT_TRUE(t.typed.get_untracked());
    EXPECT_FALSE(t.start_page.get_untracked());

    settings::UPGRADE_HTTPS.set(false);
    browser->go(velto_model::address::classify("http://plain.test/"));
    EXPECT_EQ(t.url.get_untracked(), "http://plain.test/");
    EXPECT_EQ(t.http_fallback.get_untracked(), std::nullopt);

    browser->go(velto_model::address::classify("two words"));
    EXPECT_EQ(t.url.get_untracked(), settings::engine().query_url("two words")) << "a search loads the engine's results";
}

TEST_F(LoadingTest, SomeFailuresOfAnUpgradedLoadFallBackToHttp)
{
    struct Case {
        LoadErrorKind kind;
        bool falls_back;
    };
    const Case cases[] = { { LoadErrorKind::Timeout, true },     { LoadErrorKind::Connection, true },
                           { LoadErrorKind::Certificate, true }, { LoadErrorKind::Secure, true },
                           { LoadErrorKind::HostNotFound, false }, { LoadErrorKind::Offline, false } };
    test_loop::LogLines log({ "zubapp::browser" });
    for (const auto& c : cases) {
        browser->go(velto_model::address::classify("http://fallback.test/"));
        auto t = current();
        browser->load_failed(t, failure(c.kind, "https://fallback.test/"));
        auto name = std::string(zub_piece_webview::browsing::text_name(c.kind));
        if (c.falls_back) {
            EXPECT_EQ(t.url.get_untracked(), "http://fallback.test/") << name;
            EXPECT_EQ(t.error.get_untracked(), std::nullopt) << name << ": no error page";
            // The fallback load cleared the fallback: its own failure shows the error.
            browser->load_failed(t, failure(c.kind));
            EXPECT_EQ(t.error.get_untracked(), (PageError { "http://fallback.test/", PageError::of(c.kind) })) << name;
        } else {
            EXPECT_EQ(t.error.get_untracked(), (PageError { "https://fallback.test/", PageError::of(c.kind) })) << name;
            EXPECT_EQ(t.progress.get_untracked(), (LoadProgress { 1.0, false })) << name;
        }
    }
    auto lines = log.take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "WARN zubapp::browser: load failed (Timeout, -1001): it failed") << "every failure is logged, also a fallback";
    EXPECT_EQ(lines.size(), 10u);
}

TEST_F(LoadingTest, AFirstCrashReloadsASecondShowsTheError)
{
    auto t = tab(open("https://crash.test/"));
    ASSERT_TRUE(t.live.get_untracked());
    t.scroll.set(ScrollState { 640.4, 5000, 800, false });
    browser->renderer_gone(t);
    EXPECT_FALSE(t.live.get_untracked());
    EXPECT_DOUBLE_EQ(t.restore_scroll.get_untracked(), 640.4) << "the offset is kept for the reload";
    loop().advance(0);
    EXPECT_TRUE(t.live.get_untracked()) << "reloaded one turn later";
    EXPECT_EQ(t.error.get_untracked(), std::nullopt);

    browser->renderer_gone(t);
    loop().advance(0);
    EXPECT_FALSE(t.live.get_untracked());
    EXPECT_EQ(t.error.get_untracked(), (PageError { "https://crash.test/", PageError::Kind::Crashed }));

    // Long enough after the last crash it reloads again.
    t.retry();
    t.last_crash.set(t.last_crash.get_untracked() - 15000);
    browser->renderer_gone(t);
    loop().advance(0);
    EXPECT_TRUE(t.live.get_untracked());

    // A background tab only loses its web view.
    auto background = tab(open("https://background.test/", false));
    browser->renderer_gone(background);
    loop().advance(0);
    EXPECT_FALSE(background.live.get_untracked());
    EXPECT_EQ(background.error.get_untracked(), std::nullopt);
}

TEST_F(LoadingTest, APageEndedForItsMemoryIsShownSoAtOnceAndNotLoadedAgain)
{
    for (bool current : { true, false }) {
        SCOPED_TRACE(current ? "current tab" : "background tab");
        auto t = tab(open(current ? "https://grows.test/" : "https://grows.test/behind", current));
        browser->renderer_gone(t, true);
        loop().advance(0);
        EXPECT_FALSE(t.live.get_untracked()) << "a first end for memory does not load the page again";
        EXPECT_EQ(t.error.get_untracked(), (PageError { t.url_untracked(), PageError::Kind::Memory }));
    }
}

TEST_F(LoadingTest, VisitsAreRecordedUnderTheirHistoryKey)
{
    auto t = current();
    browser->load_in_current("https://visits.test/page#part", true);
    t.title.set("  Visited  ");
    browser->loaded(t);
    ASSERT_TRUE(settle([&] { return stored("https://visits.test/page").has_value(); }));
    auto first = *stored("https://visits.test/page");
    EXPECT_EQ(first.visits, 1);
    EXPECT_EQ(first.typed, 1) << "a typed first visit";
    EXPECT_EQ(first.title, "Visited");
    EXPECT_EQ(first.first_visit, first.last_visit);
    EXPECT_FALSE(t.typed.get_untracked()) << "consumed by the finished load";

    t.load("https://visits.test/page#other");
    browser->loaded(t);
    ASSERT_TRUE(settle([&] { return stored("https://visits.test/page")->visits == 2; }));
    EXPECT_EQ(stored("https://visits.test/page")->typed, 1) << "a later untyped visit";

    // Credentials never reach the history.
    t.load("https://user:secret@visits.test/login");
    browser->loaded(t);
    ASSERT_TRUE(settle([&] { return stored("https://visits.test/login").has_value(); }));

    // Nothing for other schemes or private tabs.
    t.load("ftp://files.test/");
    browser->loaded(t);
    browser->new_tab(browser::Privacy::Private);
    build();
    auto priv = current();
    priv.load("https://private-visit.test/");
    priv.title.set("Private");
    browser->loaded(priv);
    apply_state(priv, PageState { "https://private-visit.test/", "Secret title", 1.0, false, false, false });
    EXPECT_EQ(priv.title.get_untracked(), "Secret title") << "the tab's title changes";
    // A later write proves the earlier ones have run: the worker takes jobs in order.
    auto marker = tab(open("https://marker.test/"));
    browser->loaded(marker);
    ASSERT_TRUE(settle([&] { return stored("https://marker.test/").has_value(); }));
    EXPECT_FALSE(stored("ftp://files.test/").has_value());
    EXPECT_FALSE(stored("https://private-visit.test/").has_value());
}

TEST_F(LoadingTest, TitlesFromThePageState)
{
    auto t = current();
    t.load("https://titled.test/");
    browser->loaded(t);
    ASSERT_TRUE(settle([&] { return stored("https://titled.test/").has_value(); }));
    t.page.set(PageState { "https://titled.test/", "  Fresh title ", 0.5, true, true, false });
    loop().run_ready();
    EXPECT_EQ(t.title.get_untracked(), "Fresh title");
    EXPECT_TRUE(t.page_back.get_untracked());
    ASSERT_TRUE(settle([&] { return stored("https://titled.test/")->title == "Fresh title"; }));

    t.page.set(PageState { "https://titled.test/", "   ", 0.6, true, true, false });
    loop().run_ready();
    EXPECT_EQ(t.title.get_untracked(), "Fresh title") << "a blank title is ignored";

    t.error.set(PageError { "https://titled.test/", PageError::Kind::Other });
    t.page.set(PageState { "https://titled.test/", "While failing", 0.7, true, true, false });
    loop().run_ready();
    EXPECT_EQ(t.title.get_untracked(), "Fresh title") << "ignored while an error is shown";
}

TEST_F(LoadingTest, ClosingATabRightAfterItsLoadIsHarmless)
{
    for (int i = 0; i < 5; ++i) {
        auto id = open("https://short-lived" + std::to_string(i) + ".test/");
        auto t = tab(id);
        t.title.set("Short");
        browser->loaded(t);
        browser->close(id);
        build(); // the tab's scope is disposed while its after-load task waits
    }
    ASSERT_TRUE(settle([&] { return stored("https://short-lived4.test/").has_value(); }));
    loop().advance(1000);
    EXPECT_EQ(order().size(), 1u);
}

TEST_F(LoadingTest, PagesOpenTabsAfterTheirOpener)
{
    auto opener = current();
    browser->open_from_page(opener, "https://child.test/", false);
    build();
    EXPECT_EQ(current().url.get_untracked(), "https://child.test/");
    EXPECT_EQ(current().opener, opener.id);

    browser->select(1);
    build();
    browser->open_from_page(opener, "https://quiet.test/", true);
    build();
    EXPECT_EQ(selected(), TabKey { 1 }) << "a background request";
    settings::OPEN_IN_BACKGROUND.set(true);
    browser->open_from_page(opener, "https://also-quiet.test/", false);
    build();
    EXPECT_EQ(selected(), TabKey { 1 });
}

TEST_F(LoadingTest, FailedWebsiteDataClearingIsLogged)
{
    test_loop::LogLines log({ "zubapp::browser" });
    browser->clear_website_data();
    ASSERT_TRUE(settle([&] { return true; }));
    EXPECT_EQ(log.take(), (std::vector<std::string> { "WARN zubapp::browser: clearing website data failed: the web view is gone" }));
}

TEST_F(LoadingTest, AFindBarStaysThroughAFinishedLoadAndGoesWithTheAddress)
{
    auto t = current();
    t.load("https://find.test/page");
    t.finding.set(true);
    browser->loaded(t);
    // Everything after the load has run: the visit is stored and the thumbnail's pause is over.
    ASSERT_TRUE(settle([&] { return stored("https://find.test/page").has_value(); }));
    loop().advance(1000);
    EXPECT_TRUE(t.finding.get_untracked()) << "the finished load leaves the bar open";

    // The page writes its address back as it is: still the same page.
    t.url.set("https://find.test/page");
    loop().run_ready();
    EXPECT_TRUE(t.finding.get_untracked());

    // A link inside the page takes the tab elsewhere: the page the bar searched is gone.
    t.url.set("https://find.test/elsewhere");
    loop().run_ready();
    EXPECT_FALSE(t.finding.get_untracked());
}
