#include <limits>

#include <gtest/gtest.h>

#include <zub_base/testing/fresh_thread.hpp>
#include <zub_core/edit/edit.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/shortcuts/shortcuts.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/signal.hpp>

#include "menu/state.hpp"
#include "menu_services_support.hpp"

namespace {

using namespace menu_services_support;
namespace menu = zub_core::menu;
using menu::BarRole;
using zub_spec::MenuItem;

MenuItem with_role(MenuItem m, BarRole role)
{
    std::get<MenuItem::Submenu>(m.value).role = static_cast<zub_spec::MenuBarRole>(role);
    return m;
}

std::vector<std::string> titles(const std::vector<MenuItem>& bar)
{
    std::vector<std::string> out;
    for (const auto& m : bar)
        out.push_back(std::get<MenuItem::Submenu>(m.value).title);
    return out;
}

TEST(MenuIds, TheCounterStartsAtOneAndWrapsPastZero)
{
    zub_base::testing::on_fresh_thread([] {
        EXPECT_EQ(menu::register_menu_action([] {}), 1u);
        EXPECT_EQ(menu::register_menu_action([] {}), 2u);
        menu::detail::state().next_id = std::numeric_limits<std::uint64_t>::max();
        EXPECT_EQ(menu::next_action_id(), std::numeric_limits<std::uint64_t>::max());
        EXPECT_EQ(menu::next_action_id(), 1u);
        // A handler under a wrapped id is replaced.
        int ran = 0;
        EXPECT_EQ(menu::register_menu_action([&] { ++ran; }), 2u);
        menu::dispatch_menu_action(2);
        EXPECT_EQ(ran, 1);
    });
}

TEST(MenuIds, RebindMovesAHandlerOnlyBetweenTwoRealIds)
{
    zub_base::testing::on_fresh_thread([] {
        int ran = 0;
        std::uint64_t five = menu::register_menu_action([&] { ++ran; });
        menu::rebind_action(five, five);
        menu::rebind_action(0, five);
        menu::rebind_action(five, 0);
        EXPECT_TRUE(menu::has_action(five));
        menu::rebind_action(five, 9);
        EXPECT_FALSE(menu::has_action(five));
        menu::dispatch_menu_action(9);
        EXPECT_EQ(ran, 1);
    });
}

TEST(MenuIds, AHandlerRunsInOneBatchAndAMissingOneWarns)
{
    zub_base::testing::on_fresh_thread([] {
        auto a = zub_reactive::Signal<int>::global(0);
        auto b = zub_reactive::Signal<int>::global(0);
        int runs = 0;
        zub_reactive::Effect::create([&] {
            a.get();
            b.get();
            ++runs;
        });
        std::uint64_t id = menu::register_menu_action([&] {
            a.set(1);
            b.set(2);
        });
        menu::dispatch_menu_action(id);
        EXPECT_EQ(runs, 2);
        Warnings warnings("zub_core::menu");
        menu::forget_action(id);
        menu::dispatch_menu_action(id);
        ASSERT_EQ(warnings.messages.size(), 1u);
        EXPECT_EQ(warnings.messages[0].rfind("menu action " + std::to_string(id) + " has no handler — ", 0), 0u);
    });
}

TEST(MenuTitles, MatchIgnoresMarkersBlanksAndCase)
{
    EXPECT_TRUE(menu::menu_titles_match(" &File ", "file"));
    EXPECT_TRUE(menu::menu_titles_match("\u00C9DITION", "&édition"));
    EXPECT_FALSE(menu::menu_titles_match("File…", "File"));
    EXPECT_FALSE(menu::menu_titles_match("Fi le", "file"));
}

TEST(MenuBar, TheStandardBarMergesByRoleAndTitle)
{
    std::vector<MenuItem> app {
        MenuItem::submenu("&" + *menu::role_title(BarRole::File), { MenuItem::item("Open", 0) }),
        MenuItem::submenu("History", {}),
        with_role(MenuItem::submenu("Aide", { MenuItem::item("Guide", 0) }), BarRole::Help),
    };
    auto bar = menu::standard_menu_bar_for(0, app);
    EXPECT_EQ(titles(bar), (std::vector<std::string> { "&File", "Edit", "View", "History", "Aide" }));
    EXPECT_EQ(bar[0], app[0]);
    EXPECT_EQ(bar[4], app[2]);
    const auto& edit = std::get<MenuItem::Submenu>(bar[1].value).children;
    ASSERT_EQ(edit.size(), 8u);
    EXPECT_EQ(std::get<MenuItem::Item>(edit[0].value).role, zub_spec::MenuBarRole::Undo);
    EXPECT_TRUE(std::holds_alternative<MenuItem::Separator>(edit[2].value));
    EXPECT_EQ(std::get<MenuItem::Item>(edit[7].value).role, zub_spec::MenuBarRole::SelectAll);
    const auto& view = std::get<MenuItem::Submenu>(bar[2].value).children;
    ASSERT_EQ(view.size(), 1u);
    EXPECT_EQ(std::get<MenuItem::Item>(view[0].value).role, zub_spec::MenuBarRole::FullScreen);

    // Style 0 gives a stock Help menu without entries; a second Edit goes last.
    auto two_edits = menu::standard_menu_bar_for(
        0, { with_role(MenuItem::submenu("E1", {}), BarRole::Edit), with_role(MenuItem::submenu("E2", {}), BarRole::Edit) });
    EXPECT_EQ(titles(two_edits), (std::vector<std::string> { "E1", "View", "Help", "E2" }));
    EXPECT_TRUE(std::get<MenuItem::Submenu>(two_edits[2].value).children.empty());
    // Style 2 closes with the Extra slot before Help.
    auto extra = menu::standard_menu_bar_for(2, { with_role(MenuItem::submenu("X", {}), BarRole::Extra) });
    EXPECT_EQ(titles(extra), (std::vector<std::string> { "Edit", "View", "X", "Help" }));
}

// A menu of the application's own holding the role's standard items is that
// menu, whatever its title says in a language the framework words differently.
TEST(MenuBar, AMenuHoldingTheStandardItemsIsTheRolesMenuWhateverItsTitle)
{
    auto role_entry = [](zub_spec::MenuBarRole role) {
        MenuItem::Item item;
        item.role = role;
        return MenuItem { item };
    };
    struct Case {
        std::vector<MenuItem> app;
        std::vector<std::string> bar;
    };
    const Case cases[] = {
        { { MenuItem::submenu("Правка",
                              { role_entry(zub_spec::MenuBarRole::Undo), role_entry(zub_spec::MenuBarRole::Copy) }) },
          { "Правка", "View", "Help" } },
        { { MenuItem::submenu("Vista", { role_entry(zub_spec::MenuBarRole::FullScreen) }) },
          { "Edit", "Vista", "Help" } },
        // Other roles do not make a menu the Edit one.
        { { MenuItem::submenu("Tools", { role_entry(zub_spec::MenuBarRole::Quit) }) },
          { "Edit", "View", "Tools", "Help" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(menu::standard_menu_bar_for(0, c.app)), c.bar);
}

class AppMenu : public ServicesFixture {};

TEST_F(AppMenu, AnIdenticalMenuWithFreshIdsSendsNothing)
{
    int first = 0, second = 0;
    std::uint64_t a = menu::register_menu_action([&] { ++first; });
    menu::set_app_menu({ MenuItem::submenu("File", { MenuItem::item("Open", a) }) });
    EXPECT_EQ(kit->count("set_app_menu"), 1u);
    EXPECT_TRUE(menu::has_app_menu());

    std::uint64_t b = menu::register_menu_action([&] { ++second; });
    menu::set_app_menu({ MenuItem::submenu("File", { MenuItem::item("Open", b) }) });
    EXPECT_EQ(kit->count("set_app_menu"), 1u);
    // The new handler answers the installed id.
    menu::dispatch_menu_action(a);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(menu::has_action(b));

    // A changed title is sent; the ids it dropped are forgotten, the framework's kept.
    std::uint64_t copy = zub_core::edit_action_id(zub_spec::EditOp::Copy);
    std::uint64_t c = menu::register_menu_action([] {});
    menu::set_app_menu({ MenuItem::submenu("Fichier", { MenuItem::item("Close", c), MenuItem::item("Copy", copy) }) });
    EXPECT_EQ(kit->count("set_app_menu"), 2u);
    menu::set_app_menu({ MenuItem::submenu("Fichier", {}) });
    EXPECT_EQ(kit->count("set_app_menu"), 3u);
    EXPECT_FALSE(menu::has_action(a));
    EXPECT_FALSE(menu::has_action(c));
    EXPECT_TRUE(menu::has_action(copy));
    EXPECT_EQ(kit->app_menu(), menu::app_menu_model());
}

TEST_F(AppMenu, AChangeOfStatesAloneIsSentUnderTheInstalledIds)
{
    int first = 0, second = 0;
    std::uint64_t a = menu::register_menu_action([&] { ++first; });
    menu::set_app_menu({ MenuItem::submenu("View", { MenuItem::item("Stop", a) }) });
    ASSERT_EQ(kit->count("set_app_menu"), 1u);

    // A page load ends: the same menus with Stop disabled, under fresh ids.
    std::uint64_t b = menu::register_menu_action([&] { ++second; });
    MenuItem stop = MenuItem::item("Stop", b);
    std::get<MenuItem::Item>(stop.value).enabled = false;
    menu::set_app_menu({ MenuItem::submenu("View", { stop }) });
    EXPECT_EQ(kit->count("set_app_menu"), 2u) << "the new state reaches the toolkit";
    const MenuItem::Item* sent = nullptr;
    for (const auto& entry : kit->app_menu())
        if (const auto* sub = std::get_if<MenuItem::Submenu>(&entry.value); sub && sub->title == "View" && !sub->children.empty())
            sent = std::get_if<MenuItem::Item>(&sub->children[0].value);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->action, a) << "under the installed id, so the native entry can stay";
    EXPECT_FALSE(sent->enabled);
    menu::dispatch_menu_action(a);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1) << "the new handler answers";
    EXPECT_FALSE(menu::has_action(b));
    EXPECT_EQ(kit->app_menu(), menu::app_menu_model());
}

// A key with a command of its own comes with a fresh id at every derivation
// too: it keeps the installed one, and only its state goes out.
TEST_F(AppMenu, AKeysOwnCommandKeepsItsInstalledIdAndOnlyItsStateIsSent)
{
    std::vector<std::string> ran;
    auto stop_menu = [&](const std::string& tag, bool escape_enabled) {
        MenuItem stop
            = MenuItem::item("Stop", menu::register_menu_action([&ran, tag] { ran.push_back("stop " + tag); }));
        auto& item = std::get<MenuItem::Item>(stop.value);
        zub_spec::Shortcut escape;
        escape.key = "Escape";
        item.key_commands.push_back(
            { escape, menu::register_menu_action([&ran, tag] { ran.push_back("escape " + tag); }), escape_enabled });
        return std::vector<MenuItem> { MenuItem::submenu("View", { stop }) };
    };
    auto sent = [&]() -> MenuItem::Item {
        for (const auto& entry : kit->app_menu())
            if (const auto* sub = std::get_if<MenuItem::Submenu>(&entry.value); sub && sub->title == "View")
                return std::get<MenuItem::Item>(sub->children.at(0).value);
        ADD_FAILURE() << "no View menu sent";
        return {};
    };
    menu::set_app_menu(stop_menu("first", false));
    ASSERT_EQ(kit->count("set_app_menu"), 1u);
    const MenuItem::Item installed = sent();
    ASSERT_EQ(installed.key_commands.size(), 1u);
    std::uint64_t escape_id = installed.key_commands[0].action;

    menu::set_app_menu(stop_menu("same", false));
    EXPECT_EQ(kit->count("set_app_menu"), 1u) << "the same menu with fresh ids sends nothing";

    menu::set_app_menu(stop_menu("enabled", true));
    EXPECT_EQ(kit->count("set_app_menu"), 2u) << "the key's new state reaches the toolkit";
    MenuItem::Item now = sent();
    ASSERT_EQ(now.key_commands.size(), 1u);
    EXPECT_EQ(now.key_commands[0].action, escape_id) << "under the installed id";
    EXPECT_TRUE(now.key_commands[0].enabled);
    menu::dispatch_menu_action(escape_id);
    menu::dispatch_menu_action(installed.action);
    EXPECT_EQ(ran, (std::vector<std::string> { "escape enabled", "stop enabled" })) << "the newest handlers answer";

    // A menu without the key forgets its command.
    menu::set_app_menu({ MenuItem::submenu("View", { MenuItem::item("Reload", menu::register_menu_action([] {})) }) });
    EXPECT_FALSE(menu::has_action(escape_id));
    EXPECT_EQ(kit->app_menu(), menu::app_menu_model());
}

TEST_F(AppMenu, TheDockMenuForgetsDroppedIdsAndClearsOnce)
{
    std::uint64_t a = menu::register_menu_action([] {});
    std::uint64_t b = menu::register_menu_action([] {});
    menu::set_dock_menu({ MenuItem::item("A", a), MenuItem::item("B", b) });
    menu::set_dock_menu({ MenuItem::item("A", a) });
    EXPECT_TRUE(menu::has_action(a));
    EXPECT_FALSE(menu::has_action(b));
    menu::set_dock_menu({});
    menu::set_dock_menu({});
    EXPECT_EQ(kit->count("set_dock_menu"), 3u);
    EXPECT_TRUE(kit->dock_menu().empty());
}

TEST_F(AppMenu, LauncherShortcutsLeadTheDockMenu)
{
    zub_spec::LauncherShortcut one { "https://a.example/", "A", "", std::nullopt };
    zub_spec::LauncherShortcut same { "https://a.example/", "Other title", "", std::nullopt };
    zub_core::shortcuts::set_launcher_shortcuts({ one, same });
    ASSERT_EQ(zub_core::shortcuts::dynamic_shortcuts().size(), 2u);
    EXPECT_EQ(zub_core::shortcuts::dynamic_shortcuts()[1].title, "Other title");
    std::uint64_t d = menu::register_menu_action([] {});
    menu::set_dock_menu({ MenuItem::item("Dock", d) });
    const auto& dock = kit->dock_menu();
    ASSERT_EQ(dock.size(), 4u);
    const auto& first = std::get<MenuItem::Item>(dock[0].value);
    const auto& second = std::get<MenuItem::Item>(dock[1].value);
    EXPECT_EQ(first.id, "shortcut:https://a.example/");
    EXPECT_EQ(first.action, second.action);
    EXPECT_EQ(second.title, "Other title");
    EXPECT_TRUE(std::holds_alternative<MenuItem::Separator>(dock[2].value));
    EXPECT_EQ(std::get<MenuItem::Item>(dock[3].value).action, d);
    std::uint64_t opens = first.action;
    zub_core::shortcuts::set_launcher_shortcuts({});
    EXPECT_TRUE(zub_core::shortcuts::dynamic_shortcuts().empty());
    EXPECT_EQ(kit->dock_menu().size(), 1u);
    EXPECT_EQ(zub_core::shortcuts::action_for("https://a.example/"), opens);
    menu::set_dock_menu({});
}

} // namespace
