// Installation and the opening operations: which windows are registered,
// what open and open_at do in each presentation, the deep links the routes
// take, and a second installation replacing the first.

#include <gtest/gtest.h>

#include <zub_core/menu/menu.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_piece_settings/install.hpp>
#include <zub_piece_settings/rows.hpp>
#include <zub_pieces/leaves/label.hpp>

#include "harness.hpp"

namespace {

using namespace zub_piece_settings;
using settings_test::Harness;
using settings_test::LogLines;
using settings_test::MockToolkit;
using settings_test::on_fresh_thread;
using zub_spec::Cap;
using zub_spec::Support;

Prefs install_browserlike(std::optional<Signal<bool>> search_shown = std::nullopt)
{
    Group search("search", "Search");
    if (search_shown)
        search = std::move(search).visible_when([shown = *search_shown] { return shown.get_untracked(); });
    return Preferences()
        .group(Group("general", "General").row(Row("Changes apply at once.", RowKind::Note {})))
        .group(std::move(search).row(Row("Engines", RowKind::Note {})))
        .group(Group("privacy", "Privacy").row(Row("Nothing leaves.", RowKind::Note {})))
        .about(About::from_manifest())
        .install();
}

TEST(SettingsInstall, TheDesktopPresentationRegistersBothWindowsAndTheirCommands)
{
    on_fresh_thread([](Harness& h) {
        Prefs prefs = install_browserlike();
        EXPECT_FALSE(prefs.installed->navigation);
        EXPECT_FALSE(prefs.in_nav());
        EXPECT_EQ(prefs.title(), "Settings") << "the default title of a toolkit other than gtk or qt";
        EXPECT_NE(zub_core::windows::preferences_action_id(), 0u);
        EXPECT_NE(zub_core::windows::about_action_id(), 0u);

        EXPECT_TRUE(open());
        h.settle();
        auto window = zub_core::windows::window_by_key("zub.preferences");
        ASSERT_TRUE(window.has_value());
        EXPECT_EQ(prefs.installed->selected.get_untracked(), "general") << "the first visible group is selected";
        EXPECT_TRUE(h.find("prefs_nav").has_value());
        std::size_t opened = h.kit->count("open_window");
        EXPECT_TRUE(open());
        EXPECT_EQ(h.kit->count("open_window"), opened) << "a second request raises the open window";
    });
}

TEST(SettingsInstall, OpenAtTakesTheFirstSegment)
{
    on_fresh_thread([](Harness& h) {
        Prefs prefs = install_browserlike();
        EXPECT_TRUE(open_at("privacy/filters/extra"));
        EXPECT_EQ(prefs.installed->selected.get_untracked(), "privacy");
        EXPECT_TRUE(zub_core::windows::window_by_key("zub.preferences").has_value());
        EXPECT_TRUE(open_at("about"));
        EXPECT_TRUE(zub_core::windows::window_by_key("zub.about").has_value());
        EXPECT_FALSE(open_at(""));
        EXPECT_FALSE(open_at("nowhere"));
        h.settle();
    });
}

TEST(SettingsInstall, OpeningBeforeInstallation)
{
    on_fresh_thread([](Harness&) {
        LogLines log;
        EXPECT_FALSE(open());
        EXPECT_FALSE(open_at("general"));
        EXPECT_EQ(log.lines, (std::vector<std::string> { "zub_piece_settings: zub-piece-settings: open() before Preferences::install()" }))
            << "open_at says nothing";
    });
}

TEST(SettingsInstall, DeepLinksReachTheWindowAndVisibleGroupsOnly)
{
    on_fresh_thread([](Harness& h) {
        auto shown = Signal<bool>::create(true);
        Prefs prefs = install_browserlike(shown);
        EXPECT_TRUE(zub_core::nav::navigate("settings"));
        EXPECT_TRUE(zub_core::windows::window_by_key("zub.preferences").has_value());
        EXPECT_TRUE(zub_core::nav::navigate("search"));
        EXPECT_EQ(prefs.installed->selected.get_untracked(), "search");
        shown.set(false);
        EXPECT_FALSE(zub_core::nav::navigate("search")) << "refused while the group is hidden";
        EXPECT_TRUE(zub_core::nav::navigate("about"));
        EXPECT_TRUE(zub_core::windows::window_by_key("zub.about").has_value());
        h.settle();
    });
}

TEST(SettingsInstall, ASecondInstallationReplacesTheFirst)
{
    on_fresh_thread([](Harness& h) {
        Prefs first = install_browserlike();
        Prefs second = Preferences().group(Group("only", "Only")).group(Group("other", "Other")).install();
        EXPECT_EQ(installed(), second.installed);
        EXPECT_FALSE(open_at("privacy"));
        EXPECT_TRUE(open_at("other"));
        EXPECT_EQ(second.installed->selected.get_untracked(), "other");
        h.settle();
    });
}

// Without several windows the settings are one stack; without an application
// menu only the cover shows it.
TEST(SettingsInstall, TheNavigationPresentationOpensTheStackInACover)
{
    on_fresh_thread(
        [](MockToolkit& kit) {
            kit.set_capability(Cap::MultiWindow, Support::Unsupported);
            kit.set_capability(Cap::AppMenu, Support::Unsupported);
        },
        [](Harness& h) {
            Prefs prefs = install_browserlike();
            EXPECT_TRUE(prefs.installed->navigation);
            EXPECT_TRUE(prefs.in_nav());
            EXPECT_EQ(zub_core::windows::preferences_action_id(), 0u) << "no preferences window is registered";
            prefs.installed->routes.set({ SettingsRoute::keyed("privacy") });
            EXPECT_TRUE(open());
            h.settle();
            EXPECT_TRUE(zub_core::windows::window_by_key("zub.preferences").has_value());
            EXPECT_TRUE(prefs.installed->routes.get_untracked().empty()) << "a new cover starts at the root page";
            EXPECT_TRUE(h.find("settings_stack").has_value());
            EXPECT_TRUE(h.find("settings_about").has_value());
            EXPECT_TRUE(h.find("prefs_group:privacy").has_value()) << "the root page lists the groups";

            EXPECT_TRUE(zub_core::nav::navigate("privacy"));
            EXPECT_EQ(prefs.installed->routes.get_untracked(), (std::vector { SettingsRoute::keyed("privacy") }));
        });
}

TEST(SettingsRoutes, KeysAndTitles)
{
    on_fresh_thread([](Harness&) {
        Prefs prefs = install_browserlike();
        struct Case {
            SettingsRoute route;
            std::string key;
            std::string title;
        };
        const Case cases[] = {
            { SettingsRoute::from_key("about"), "about", "About" },
            { SettingsRoute::from_key("page:Filter Lists"), "page:Filter Lists", "Filter Lists" },
            { SettingsRoute::from_key("privacy"), "privacy", "Privacy" },
            { SettingsRoute::from_key("nowhere"), "nowhere", "nowhere" },
        };
        for (const Case& c : cases) {
            EXPECT_EQ(c.route.key(), c.key);
            EXPECT_EQ(c.route.title(), c.title) << c.key;
        }
        EXPECT_EQ(SettingsRoute::from_key("about"), SettingsRoute::about());
    });
}

TEST(SettingsRoutes, SubPagesPushedTwiceShowTheNewerBuilder)
{
    on_fresh_thread(
        [](MockToolkit& kit) { kit.set_capability(Cap::MultiWindow, Support::Unsupported); },
        [](Harness& h) {
            Prefs prefs = install_browserlike();
            int first = 0;
            int second = 0;
            push_subpage(prefs.installed, "Lists", [&] {
                ++first;
                return AnyPiece(zub_pieces::leaves::Label(TextSource::fixed("one")));
            });
            push_subpage(prefs.installed, "Lists", [&] {
                ++second;
                return AnyPiece(zub_pieces::leaves::Label(TextSource::fixed("two")));
            });
            EXPECT_EQ(prefs.installed->routes.get_untracked().size(), 2u);
            static_cast<void>((*subpage("Lists"))());
            EXPECT_EQ(first, 0);
            EXPECT_EQ(second, 1);
            h.settle();
        });
}

TEST(SettingsRoutes, ADesktopSubPageOpensOnceInAWindowOfItsOwn)
{
    on_fresh_thread([](Harness& h) {
        Prefs prefs = install_browserlike();
        int built = 0;
        auto builder = [&] {
            ++built;
            return AnyPiece(zub_pieces::leaves::Label(TextSource::fixed("lists")));
        };
        push_subpage(prefs.installed, "Lists", builder);
        push_subpage(prefs.installed, "Lists", builder);
        EXPECT_TRUE(zub_core::windows::window_by_key("zub.settings.Lists").has_value());
        EXPECT_EQ(built, 1) << "the open window is focused";
        EXPECT_TRUE(prefs.installed->routes.get_untracked().empty());
        h.settle();
    });
}

} // namespace
