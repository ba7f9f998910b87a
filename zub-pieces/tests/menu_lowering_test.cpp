#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/edit/edit.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_pieces/menus/menus.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_reactive/signal.hpp>

namespace menus = zub_pieces::menus;
namespace rx = zub_reactive;
using menus::MenuEntry;
using zub_spec::MenuBarRole;
using zub_spec::MenuItem;
using zub_spec::Shortcut;

namespace {

const MenuItem::Item& item_of(const MenuItem& lowered)
{
    const auto* item = std::get_if<MenuItem::Item>(&lowered.value);
    EXPECT_NE(item, nullptr);
    static const MenuItem::Item none {};
    return item ? *item : none;
}

MenuItem::Item lower_one(MenuEntry entry)
{
    std::vector<MenuEntry> entries;
    entries.push_back(std::move(entry));
    std::vector<MenuItem> lowered = menus::lower_menu(std::move(entries));
    return item_of(lowered.at(0));
}

Shortcut shifted(std::string key)
{
    Shortcut s = Shortcut::primary(std::move(key));
    s.shift = true;
    return s;
}

TEST(MenuLowering, StandardRolesSupplyTitleActionAndShortcut)
{
    using zub_spec::EditOp;
    struct Case {
        MenuBarRole role;
        const char* title_key;
        std::uint64_t action;
        std::optional<Shortcut> shortcut;
        bool enabled;
    };
    const std::vector<Case> cases {
        { MenuBarRole::Cut, "zub_cut", zub_core::edit_action_id(EditOp::Cut), Shortcut::primary("x"), true },
        { MenuBarRole::Copy, "zub_copy", zub_core::edit_action_id(EditOp::Copy), Shortcut::primary("c"), true },
        { MenuBarRole::Paste, "zub_paste", zub_core::edit_action_id(EditOp::Paste), Shortcut::primary("v"), true },
        { MenuBarRole::SelectAll, "zub_select_all", zub_core::edit_action_id(EditOp::SelectAll), Shortcut::primary("a"), true },
        { MenuBarRole::Undo, "zub_undo", zub_core::undo_action_id(false), Shortcut::primary("z"), true },
        { MenuBarRole::Redo, "zub_redo", zub_core::undo_action_id(true), shifted("z"), true },
        { MenuBarRole::Delete, "zub_delete", 0, std::nullopt, true },
        { MenuBarRole::About, "zub_about", 0, std::nullopt, true },
        { MenuBarRole::Quit, "zub_quit", 0, std::nullopt, true },
        { MenuBarRole::Settings, "zub_preferences", 0, Shortcut::primary(","), true },
        { MenuBarRole::Minimize, "zub_minimize", 0, std::nullopt, true },
        { MenuBarRole::Close, "zub_close", 0, std::nullopt, true },
        { MenuBarRole::FullScreen, "zub_fullscreen", 0, std::nullopt, true },
        // Without a registered stock command these two are disabled.
        { MenuBarRole::NewWindow, "zub_new_window", 0, Shortcut::primary("n"), false },
        { MenuBarRole::CheckForUpdates, "zub_check_for_updates", 0, std::nullopt, false },
    };
    ASSERT_EQ(cases.size(), zub_spec::MENU_BAR_ROLE_COUNT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title_key);
        MenuItem::Item item = lower_one(MenuEntry::standard(c.role));
        EXPECT_EQ(item.title, zub_localization::t(c.title_key));
        EXPECT_FALSE(item.title.empty());
        EXPECT_EQ(item.action, c.action);
        EXPECT_EQ(item.shortcut, c.shortcut);
        EXPECT_EQ(item.enabled, c.enabled);
        EXPECT_EQ(item.role, c.role);
    }
    // The stock edit ids exist and are the same on every lowering.
    EXPECT_NE(zub_core::edit_action_id(EditOp::Cut), 0u);
    EXPECT_EQ(lower_one(MenuEntry::standard(MenuBarRole::Cut)).action, lower_one(MenuEntry::standard(MenuBarRole::Cut)).action);
}

TEST(MenuLowering, OwnActionTitleAndShortcutWinOverTheRole)
{
    // Its own shortcut stays; the stock id is still given.
    MenuItem::Item redo = lower_one(menus::menu_entry("").role(MenuBarRole::Redo).shortcut(Shortcut::primary("y")));
    EXPECT_EQ(redo.shortcut, Shortcut::primary("y"));
    EXPECT_EQ(redo.action, zub_core::undo_action_id(true));

    // Its own action: its own id, no role shortcut, but the role's title.
    MenuItem::Item cut = lower_one(MenuEntry::standard(MenuBarRole::Cut).action([] {}));
    EXPECT_NE(cut.action, zub_core::edit_action_id(zub_spec::EditOp::Cut));
    EXPECT_NE(cut.action, 0u);
    EXPECT_EQ(cut.shortcut, std::nullopt);
    EXPECT_EQ(cut.title, zub_localization::t("zub_cut"));

    MenuItem::Item titled = lower_one(menus::menu_entry("Duplicate").role(MenuBarRole::Copy));
    EXPECT_EQ(titled.title, "Duplicate");
    zub_core::menu::forget_action(cut.action);
}

TEST(MenuLowering, AFurtherKeyWithACommandOfItsOwnGetsItsOwnActionAndState)
{
    rx::Scope owner = rx::Scope::root().create_child();
    auto loading = owner.enter([] { return rx::Signal<bool>::create(false); });
    std::vector<std::string> ran;
    std::vector<std::vector<MenuItem>> applied;
    menus::MenuSlot slot;
    menus::install_menu(slot, menus::MenuSource { menus::MenuSource::Derived([&ran, loading] {
                            std::vector<MenuEntry> list;
                            list.push_back(menus::menu_entry("Stop")
                                               .shortcut(Shortcut::primary("."))
                                               .also_shortcut(Shortcut::primary("s"))
                                               .also_shortcut(shifted("r"), [&ran] { ran.push_back("from origin"); })
                                               .also_shortcut(
                                                   Shortcut::primary("e"), [&ran] { ran.push_back("escape"); },
                                                   [loading] { return loading.get(); })
                                               .action([&ran] { ran.push_back("stop"); }));
                            return list;
                        }) },
                        [&](std::vector<MenuItem> items) { applied.push_back(std::move(items)); });
    ASSERT_EQ(applied.size(), 1u);
    MenuItem::Item stop = item_of(applied[0].at(0));
    EXPECT_EQ(stop.also_shortcuts, (std::vector<Shortcut> { Shortcut::primary("s") })) << "the plain further key stays";
    ASSERT_EQ(stop.key_commands.size(), 2u);
    EXPECT_EQ(stop.key_commands[0].shortcut, shifted("r"));
    EXPECT_TRUE(stop.key_commands[0].enabled) << "enabled unless told otherwise";
    EXPECT_EQ(stop.key_commands[1].shortcut, Shortcut::primary("e"));
    EXPECT_FALSE(stop.key_commands[1].enabled);
    std::vector<std::uint64_t> actions { stop.action, stop.key_commands[0].action, stop.key_commands[1].action };
    for (std::uint64_t a : actions)
        EXPECT_NE(a, 0u);
    EXPECT_NE(actions[0], actions[1]);
    EXPECT_NE(actions[1], actions[2]);
    EXPECT_NE(actions[0], actions[2]);
    for (std::uint64_t a : actions)
        zub_core::menu::dispatch_menu_action(a);
    rx::flush_sync();
    EXPECT_EQ(ran, (std::vector<std::string> { "stop", "from origin", "escape" })) << "each key runs its own command";

    // Only the command's state follows its source.
    loading.set(true);
    rx::flush_sync();
    ASSERT_EQ(applied.size(), 2u);
    MenuItem::Item again = item_of(applied[1].at(0));
    ASSERT_EQ(again.key_commands.size(), 2u);
    EXPECT_TRUE(again.key_commands[1].enabled);
    EXPECT_TRUE(again.enabled);
    menus::install_menu(slot, menus::MenuSource { std::vector<MenuEntry> {} }, [](std::vector<MenuItem>) {});
}

TEST(MenuLowering, SeparatorsAndSubmenus)
{
    std::vector<MenuEntry> entries;
    MenuEntry both = menus::sub_menu("Sub", { menus::menu_entry("x") });
    both.separator = true;
    entries.push_back(std::move(both));
    entries.push_back(menus::sub_menu("", { MenuEntry::standard(MenuBarRole::Copy) }).menu_role(MenuBarRole::Copy));
    std::vector<MenuItem> lowered = menus::lower_menu(std::move(entries));
    ASSERT_EQ(lowered.size(), 2u);
    EXPECT_EQ(lowered[0], MenuItem::separator());
    const auto* sub = std::get_if<MenuItem::Submenu>(&lowered[1].value);
    ASSERT_NE(sub, nullptr);
    // A submenu never gets a role title.
    EXPECT_EQ(sub->title, "");
    EXPECT_EQ(sub->role, MenuBarRole::Copy);
    ASSERT_EQ(sub->children.size(), 1u);
    EXPECT_EQ(item_of(sub->children[0]).title, zub_localization::t("zub_copy"));
}

TEST(MenuInstallation, AnEqualListIsNotAppliedAgain)
{
    rx::Scope owner = rx::Scope::root().create_child();
    auto enabled = owner.enter([] { return rx::Signal<bool>::create(true); });
    auto other = owner.enter([] { return rx::Signal<int>::create(0); });
    std::vector<std::vector<MenuItem>> applied;
    menus::MenuSlot slot;
    menus::install_menu(slot,
                        menus::MenuSource { menus::MenuSource::Derived([enabled, other] {
                            static_cast<void>(other.get());
                            std::vector<MenuEntry> list;
                            list.push_back(MenuEntry::standard(MenuBarRole::Copy).enabled(enabled));
                            return list;
                        }) },
                        [&](std::vector<MenuItem> items) { applied.push_back(std::move(items)); });
    ASSERT_EQ(applied.size(), 1u);
    // Re-run with equal items: nothing applied.
    other.set(1);
    rx::flush_sync();
    EXPECT_EQ(applied.size(), 1u);
    enabled.set(false);
    rx::flush_sync();
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_FALSE(item_of(applied[1][0]).enabled);

    // A second installation into the slot ends the first.
    menus::install_menu(slot, menus::MenuSource { std::vector<MenuEntry> {} },
                        [&](std::vector<MenuItem> items) { applied.push_back(std::move(items)); });
    ASSERT_EQ(applied.size(), 3u);
    enabled.set(true);
    rx::flush_sync();
    EXPECT_EQ(applied.size(), 3u);
    if (slot && slot->is_alive())
        slot->dispose();
    owner.dispose();
    rx::flush_sync();
}

} // namespace
