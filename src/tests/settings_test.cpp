// The browser's preferences and what is resolved from them.

#include <gtest/gtest.h>

#include <zubapp/settings.hpp>

#include "support/loop.hpp"

using namespace zubapp;

namespace {

using SettingsTest = test_loop::LoopTest;

} // namespace

TEST_F(SettingsTest, EngineFallsBackToTheFirstRow)
{
    EXPECT_EQ(settings::engine().row()->id, "duckduckgo");
    settings::SEARCH_ENGINE.set("custom");
    EXPECT_EQ(settings::engine().row()->id, "duckduckgo") << "custom without a template";
    settings::CUSTOM_SEARCH.set("search.example.org/find?q=%s");
    auto custom = settings::engine();
    EXPECT_EQ(custom.row(), nullptr);
    EXPECT_EQ(settings::engine_name(custom), "search.example.org");
    settings::SEARCH_ENGINE.set("kagi");
    EXPECT_EQ(settings::engine_name(settings::engine()), "Kagi");
    settings::SEARCH_ENGINE.set("nonesuch");
    EXPECT_EQ(settings::engine().row()->id, "duckduckgo");
}

TEST_F(SettingsTest, EngineIsTracked)
{
    int runs = 0;
    in_scope([&] { zub_reactive::Effect::create([&] { (void)settings::engine(); ++runs; }); });
    settings::CUSTOM_SEARCH.set("x.test/?q=%s");
    loop().run_ready();
    settings::SEARCH_ENGINE.set("bing");
    loop().run_ready();
    EXPECT_EQ(runs, 3);
}

TEST_F(SettingsTest, HomeUrlKeepsOnlyAddresses)
{
    EXPECT_EQ(settings::home_url(), std::nullopt);
    settings::HOME_PAGE.set("example.com");
    EXPECT_EQ(settings::home_url(), "https://example.com/");
    settings::HOME_PAGE.set("two words");
    EXPECT_EQ(settings::home_url(), std::nullopt);
}

TEST_F(SettingsTest, SiteZoomReadsTheFirstCountingLine)
{
    settings::SITE_ZOOM.set("alpha=110\nbeta=x\r\nbeta=90\ndelta=+120\nepsilon=-\nzeta=\neta=99999999999999999999");
    struct Case {
        const char* site;
        std::int64_t zoom;
        const char* why;
    };
    const Case cases[] = {
        { "alpha", 110, "plain line" },
        { "beta", 90, "an unparsable line does not count" },
        { "gamma", 100, "no line: the default zoom" },
        { "delta", 120, "a leading plus" },
        { "epsilon", 100, "a lone sign" },
        { "zeta", 100, "nothing after the equals sign" },
        { "eta", 100, "overflow" },
        { "alph", 100, "a prefix of a site is another site" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings::site_zoom(c.site), c.zoom) << c.why;
    settings::PAGE_ZOOM.set(125);
    EXPECT_EQ(settings::site_zoom("gamma"), 125);
}

TEST_F(SettingsTest, RememberingReplacesTheSitesLines)
{
    settings::remember_site_zoom("alpha", 125);
    EXPECT_EQ(settings::SITE_ZOOM.signal().get_untracked(), "alpha=125") << "no empty first line";
    settings::SITE_ZOOM.set("alpha=110\nnoise\nbeta=90\nalpha=120");
    settings::remember_site_zoom("alpha", 100);
    EXPECT_EQ(settings::SITE_ZOOM.signal().get_untracked(), "noise\nbeta=90") << "the default zoom adds no line";
    settings::remember_site_zoom("alpha", 150);
    EXPECT_EQ(settings::SITE_ZOOM.signal().get_untracked(), "noise\nbeta=90\nalpha=150");

    // A write that changes nothing notifies nobody.
    int runs = 0;
    in_scope([&] { zub_reactive::Effect::create([&] { (void)settings::SITE_ZOOM.signal().get(); ++runs; }); });
    settings::remember_site_zoom("alpha", 150);
    loop().run_ready();
    EXPECT_EQ(runs, 1);

    // A line feed ends a line: a final one leaves no empty line behind it,
    // while empty lines between entries stay where they are.
    struct Case {
        const char* stored;
        const char* written;
    };
    for (const Case& c :
         { Case { "a.test=120\n", "a.test=120\nb.test=130" }, Case { "a.test=120\r\n", "a.test=120\nb.test=130" },
           Case { "a.test=120\n\n", "a.test=120\n\nb.test=130" }, Case { "\n", "\nb.test=130" },
           Case { "a.test=120\n\nc.test=90", "a.test=120\n\nc.test=90\nb.test=130" } }) {
        settings::SITE_ZOOM.set(c.stored);
        settings::remember_site_zoom("b.test", 130);
        EXPECT_EQ(settings::SITE_ZOOM.signal().get_untracked(), c.written) << c.stored;
    }
}
