// The stock windows of the application menu: their slots, the menu actions
// registered once, and the open operations behind them.

#include <gtest/gtest.h>

#include <zub_core/menu/menu.hpp>

#include "windows_support.hpp"

namespace {

using namespace windows_support;
namespace windows = zub_core::windows;

class StockWindows : public WindowsFixture {
protected:
    void TearDown() override
    {
        windows::reset_windows();
        WindowsFixture::TearDown();
    }

    static zub_spec::WindowOptions sized(double width, double height)
    {
        zub_spec::WindowOptions options;
        options.title = "Preferences";
        options.width = width;
        options.height = height;
        return options;
    }
};

TEST_F(StockWindows, OpeningWithoutARegistrationWarnsAndAnswersFalse)
{
    LogCapture log;
    EXPECT_FALSE(windows::open_preferences());
    EXPECT_FALSE(windows::open_about());
    EXPECT_FALSE(windows::open_about());
    EXPECT_FALSE(windows::check_for_updates());
    EXPECT_EQ(log.count_containing("WARN zub_core::windows: open_preferences without register_preferences — ignored"), 1u);
    EXPECT_EQ(log.count_containing("WARN zub_core::windows: open_about without register_about — ignored"), 2u)
        << "once per call";
    EXPECT_EQ(log.lines.size(), 3u) << "the update check says nothing";
    EXPECT_EQ(windows::open_window_count(), 1u);
}

TEST_F(StockWindows, PreferencesOpenOnceAsAnAuxiliaryWindowUnderTheirKey)
{
    int builds = 0;
    windows::register_preferences_with(sized(560, 640), [&] {
        ++builds;
        return label_piece("prefs");
    });
    std::uint64_t action = windows::preferences_action_id();
    ASSERT_NE(action, 0u);
    ASSERT_TRUE(zub_core::menu::has_action(action));

    kit->clear_calls();
    zub_core::menu::dispatch_menu_action(action);
    auto opened = windows::window_by_key("zub.preferences");
    ASSERT_TRUE(opened.has_value()) << "the menu action opens the window";
    EXPECT_EQ(windows::window_kind_of(opened->root()), windows::WindowKind::Auxiliary);
    EXPECT_EQ(windows::primary_window_count(), 1u) << "it never counts as a primary window";
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(kit->count("open_window"), 1u);

    // A second request focuses the open window and builds nothing.
    emit(root, zub_spec::events::WindowKey { true });
    EXPECT_TRUE(windows::open_preferences());
    EXPECT_EQ(kit->count("open_window"), 1u);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(windows::focused_window(), opened);

    // Registering again replaces the content and keeps the action.
    opened->close();
    emit(opened->root(), zub_spec::events::WindowClosing {});
    platform.run_posted();
    int newer = 0;
    windows::register_preferences_with(sized(480, 640), [&] {
        ++newer;
        return label_piece("other");
    });
    EXPECT_EQ(windows::preferences_action_id(), action);
    EXPECT_TRUE(windows::open_preferences());
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(newer, 1) << "the newer content was built";
    EXPECT_EQ(kit->count("open_window"), 2u);
}

TEST_F(StockWindows, AboutKeepsItsFirstActionAndRunsTheLatestRegistration)
{
    std::vector<std::string> ran;
    windows::register_about([&] { ran.push_back("first"); });
    std::uint64_t action = windows::about_action_id();
    ASSERT_NE(action, 0u);
    windows::register_about([&] { ran.push_back("second"); });
    EXPECT_EQ(windows::about_action_id(), action);
    EXPECT_TRUE(windows::open_about());
    zub_core::menu::dispatch_menu_action(action);
    EXPECT_EQ(ran, (std::vector<std::string> { "second", "second" }));
}

TEST_F(StockWindows, TheAboutWindowOpensOnceUnderItsKey)
{
    int builds = 0;
    zub_spec::WindowOptions options = sized(320, 480);
    options.title = "About Velto";
    windows::register_about_window(options, [&] {
        ++builds;
        return label_piece("about");
    });
    ASSERT_TRUE(windows::open_about());
    ASSERT_TRUE(windows::open_about());
    auto about = windows::window_by_key("zub.about");
    ASSERT_TRUE(about.has_value());
    EXPECT_EQ(windows::window_kind_of(about->root()), windows::WindowKind::Auxiliary);
    EXPECT_EQ(builds, 1) << "the second request focuses the open window";
    EXPECT_EQ(windows::open_window_count(), 2u);
}

TEST_F(StockWindows, ResetEmptiesTheSlotsAndKeepsTheActionIds)
{
    windows::register_preferences_with(sized(560, 640), [] { return label_piece(); });
    windows::register_about([] {});
    std::uint64_t prefs = windows::preferences_action_id();
    std::uint64_t about = windows::about_action_id();
    windows::reset_windows();
    LogCapture log;
    EXPECT_FALSE(windows::open_preferences());
    EXPECT_FALSE(windows::open_about());
    EXPECT_EQ(windows::preferences_action_id(), prefs);
    EXPECT_EQ(windows::about_action_id(), about);
    EXPECT_EQ(log.lines.size(), 2u);
}

// The menu service forgets its handlers when the menus are reset; the next
// registration gives the command a working action again.
TEST_F(StockWindows, ARegistrationAfterTheMenusWereResetRegistersTheActionAgain)
{
    windows::register_about([] {});
    std::uint64_t first = windows::about_action_id();
    zub_core::menu::reset_menus();
    int ran = 0;
    windows::register_about([&] { ++ran; });
    std::uint64_t second = windows::about_action_id();
    EXPECT_NE(second, first);
    zub_core::menu::dispatch_menu_action(second);
    EXPECT_EQ(ran, 1);
}

} // namespace
