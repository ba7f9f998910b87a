#include <gtest/gtest.h>

#include <zub_base/testing/fresh_thread.hpp>
#include <zub_core/system/system.hpp>
#include <zub_core/testing/switches.hpp>
#include <zub_reactive/reaction.hpp>

#include "windows_support.hpp"

namespace {

using namespace windows_support;
using zub_core::LayoutDirection;
using zub_spec::SystemColor;

void fresh(const std::function<void()>& body) { zub_base::testing::on_fresh_thread(body); }

// A tree on the recording toolkit for the length of one case.
MockToolkit* install()
{
    auto toolkit = std::make_unique<MockToolkit>();
    MockToolkit* kit = toolkit.get();
    zub_spec::Handle view = toolkit->open_window(zub_spec::NodeId::none(), {}, false);
    zub_core::tree::install_tree(std::make_unique<zub_core::tree::Tree>(std::move(toolkit), view, 100, 100));
    return kit;
}

TEST(SystemSignals, WithoutATreeTheFallbackPaletteAnswers)
{
    fresh([] {
        zub_geometry::Color accent = zub_core::system_color(SystemColor::Accent);
        EXPECT_EQ(accent, (zub_geometry::Color { 10 / 255.0, 102 / 255.0, 1.0, 1.0 }));
        EXPECT_EQ(zub_core::system_color(SystemColor::ControlBackground),
                  (zub_geometry::Color { 0xF3 / 255.0, 0xF2 / 255.0, 0xF7 / 255.0, 1.0 }));
        EXPECT_FALSE(zub_core::reduce_motion()) << "nothing reported yet";
        zub_core::note_motion_changed(); // no tree: nothing refreshed
        zub_core::note_text_size_changed();
    });
}

TEST(SystemSignals, DirectionOfLocale)
{
    struct Case {
        const char* locale;
        LayoutDirection direction;
    };
    for (Case c : { Case { "he-IL", LayoutDirection::RightToLeft }, Case { "ar", LayoutDirection::RightToLeft },
                    Case { "KU_TR", LayoutDirection::RightToLeft }, Case { "iw", LayoutDirection::RightToLeft },
                    Case { "ckb", LayoutDirection::LeftToRight }, Case { "en-US", LayoutDirection::LeftToRight },
                    Case { "", LayoutDirection::LeftToRight }, Case { "arab", LayoutDirection::LeftToRight } })
        EXPECT_EQ(zub_core::direction_of_locale(c.locale), c.direction) << '"' << c.locale << '"';
}

TEST(SystemSignals, LayoutDirectionComesFromZubLocaleOnceUnlessSet)
{
    fresh([] {
        zub_base::testing::ScopedEnv locale("ZUB_LOCALE", "fa_IR");
        EXPECT_TRUE(zub_core::is_rtl());
        zub_core::set_layout_direction(LayoutDirection::LeftToRight);
        EXPECT_FALSE(zub_core::is_rtl());
    });
}

TEST(SystemSignals, AppearanceChangeReadsThePaletteAgainOnlyOnceItWasRead)
{
    fresh([] {
        MockToolkit* kit = install();
        EXPECT_FALSE(zub_core::dark_mode());
        int palette_reads = 0;
        zub_reactive::Effect::create([&] {
            zub_core::system_color(SystemColor::Label);
            ++palette_reads;
        });
        int dark_reads = 0;
        zub_reactive::Effect::create([&] {
            zub_core::dark_mode();
            ++dark_reads;
        });
        kit->set_dark_mode(true);
        kit->clear_calls();
        zub_core::note_appearance_changed();
        zub_reactive::flush_sync();
        EXPECT_TRUE(zub_core::dark_mode());
        EXPECT_EQ(dark_reads, 2);
        EXPECT_EQ(palette_reads, 2) << "the palette readers run again";
        EXPECT_EQ(kit->count("system_color"), 5u);

        zub_core::set_appearance(zub_spec::Appearance::Light);
        EXPECT_EQ(kit->appearance(), zub_spec::Appearance::Light);
        zub_core::tree::uninstall_tree();
    });
}

TEST(SystemSignals, MotionFollowsThePlatformAndReachesTheEngine)
{
    fresh([] {
        if (zub_core::testing::forced_reduce_motion())
            GTEST_SKIP() << "reduced motion is forced for this run";
        MockToolkit* kit = install();
        int runs = 0;
        zub_reactive::Effect::create([&] {
            zub_core::reduce_motion();
            ++runs;
        });
        kit->set_reduce_motion(true);
        zub_core::note_motion_changed();
        zub_reactive::flush_sync();
        EXPECT_TRUE(zub_core::reduce_motion());
        EXPECT_TRUE(zub_core::reduce_motion_now());
        EXPECT_TRUE(zub_core::testing::fast_animations()) << "the engine's switch reads the platform's report";
        EXPECT_EQ(runs, 2);
        zub_core::tree::uninstall_tree();
    });
}

TEST(SystemSignals, BadgeAndModifiers)
{
    fresh([] {
        MockToolkit* kit = install();
        zub_core::set_app_badge(zub_spec::Badge { zub_spec::Badge::Count { 0 } });
        EXPECT_EQ(kit->badge().shown_text(), std::nullopt) << "a count of 0 shows no badge";
        kit->set_modifiers({ true, false, false });
        EXPECT_TRUE(zub_core::modifiers().shift);
        zub_core::set_modifier_override(zub_spec::Modifiers { false, true, false });
        EXPECT_TRUE(zub_core::modifiers().command);
        EXPECT_FALSE(zub_core::modifiers().shift);
        zub_core::set_modifier_override(std::nullopt);
        EXPECT_TRUE(zub_core::modifiers().shift);
        EXPECT_EQ(zub_core::decorate_window_title("Velto"), "Velto");
        zub_core::tree::uninstall_tree();
    });
}

} // namespace
