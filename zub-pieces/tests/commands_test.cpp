#include <gtest/gtest.h>

#include <algorithm>

#include <zub_core/menu/menu.hpp>
#include <zub_core/toolbar/page_context.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_pieces/commands/commands.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/signal.hpp>

#include <zub_pieces/testing/pieces_fixture.hpp>

namespace {

using namespace zub_pieces::commands;
using zub_core::element_id::Declaration;
using zub_reactive::Signal;
namespace props = zub_spec::props;
using pieces_support::RNode;
using pieces_support::TreeOps;

constexpr Declaration SAVE { "save_command", "zub-pieces", "0", "", 0, zub_core::element_id::STATIC };

class Commands : public pieces_support::PiecesTest {
protected:
    template <class T>
    Signal<T> signal(T value)
    {
        return scope.enter([&] { return Signal<T>::create(std::move(value)); });
    }
    // A command made in a scope of its own, which the test may dispose.
    Command make(zub_reactive::Scope owner, Signal<std::string> title, Signal<bool> enabled)
    {
        return owner.enter([&] {
            return Command(ElementId::of(SAVE), [title] { return title.get(); }, [this] { ++ran; })
                .enabled([enabled] { return enabled.get(); })
                .shortcut(zub_spec::Shortcut::primary("s"))
                .icon(zub_spec::Symbol::Save);
        });
    }
    zub_spec::MenuItem::Item lowered(const Command& command)
    {
        auto items = scope.enter([&] { return zub_pieces::menus::lower_menu_scoped({ command.menu_item() }); });
        EXPECT_EQ(items.size(), 1u);
        return std::get<zub_spec::MenuItem::Item>(items.at(0).value);
    }
    int ran = 0;
};

TEST_F(Commands, ADisposedScopeLeavesADeadCommand)
{
    auto title = signal<std::string>("Save");
    auto enabled = signal(true);
    zub_reactive::Scope owner = scope.create_child();
    Command plain = make(owner, title, enabled);
    Command toggle = owner.enter([&] { return Command(ElementId::of(SAVE), "Wrap", [] {}).checked(true); });
    EXPECT_EQ(plain.label(), "Save");
    EXPECT_TRUE(plain.is_enabled());
    EXPECT_EQ(toggle.is_checked(), true);
    EXPECT_EQ(plain.is_checked(), std::nullopt);

    owner.dispose();
    EXPECT_EQ(plain.label(), "");
    EXPECT_FALSE(plain.is_enabled());
    EXPECT_EQ(toggle.is_checked(), false);
    EXPECT_EQ(plain.is_checked(), std::nullopt);
    EXPECT_FALSE(plain.invoke());
    EXPECT_EQ(ran, 0);
}

TEST_F(Commands, InvokeRunsOnlyWhenEnabledAndTracksNothing)
{
    auto title = signal<std::string>("Save");
    auto enabled = signal(false);
    Command command = make(scope, title, enabled);
    EXPECT_FALSE(command.invoke());
    EXPECT_EQ(ran, 0);
    enabled.set(true);
    int runs = 0;
    scope.enter([&] {
        zub_reactive::Effect::create([&] {
            ++runs;
            command.invoke();
        });
    });
    EXPECT_EQ(ran, 1);
    enabled.set(false);
    settle();
    EXPECT_EQ(runs, 1) << "invoke inside a reaction adds no dependency";
}

TEST_F(Commands, TheButtonFollowsLabelAndEnablement)
{
    auto title = signal<std::string>("Save");
    auto enabled = signal(true);
    Command command = make(scope, title, enabled);
    RNode node = build(command.button());
    const auto& p = props_of<props::ButtonProps>(node);
    EXPECT_EQ(p.title, "Save");
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.image, zub_spec::Icon::symbol(zub_spec::Symbol::Save));
    EXPECT_EQ(zub_core::tree::with_tree([&](TreeOps& t) { return t.node_id(node); }),
              "save_command");

    title.set("Save As");
    enabled.set(false);
    settle();
    std::vector<props::ButtonPatch> sent = patches<props::ButtonPatch>(node);
    auto has = [&](const props::ButtonPatch& patch) { return std::find(sent.begin(), sent.end(), patch) != sent.end(); };
    // The title travels with the icon.
    EXPECT_TRUE(has({ props::ButtonPatch::Content { { "Save As", zub_spec::Icon::symbol(zub_spec::Symbol::Save) } } }));
    EXPECT_TRUE(has({ props::ButtonPatch::Enabled { false } }));
    emit(node, zub_spec::events::Tap {});
    settle();
    EXPECT_EQ(ran, 0) << "a disabled command does not run from its button";
}

TEST_F(Commands, TheMenuEntryCarriesShortcutEnablementAndCheckedState)
{
    auto title = signal<std::string>("Save");
    auto enabled = signal(true);
    Command command = make(scope, title, enabled);
    zub_spec::MenuItem::Item item = lowered(command);
    EXPECT_EQ(item.title, "Save");
    EXPECT_EQ(item.id, "save_command");
    EXPECT_EQ(item.shortcut, zub_spec::Shortcut::primary("s"));
    EXPECT_EQ(item.icon, zub_spec::Icon::symbol(zub_spec::Symbol::Save));
    EXPECT_TRUE(item.enabled);
    EXPECT_EQ(item.checked, std::nullopt) << "a command without a checked state";
    EXPECT_EQ(item.role, std::nullopt);
    zub_core::menu::dispatch_menu_action(item.action);
    EXPECT_EQ(ran, 1);

    title.set("Save All");
    enabled.set(false);
    item = lowered(command);
    EXPECT_EQ(item.title, "Save All");
    EXPECT_FALSE(item.enabled);
    zub_core::menu::dispatch_menu_action(item.action);
    EXPECT_EQ(ran, 1) << "choosing a disabled entry does nothing";

    auto on = signal(true);
    Command toggle = scope.enter([&] { return Command(ElementId::of(SAVE), "Wrap", [] {}).checked(on); });
    EXPECT_EQ(lowered(toggle).checked, true);
    on.set(false);
    EXPECT_EQ(lowered(toggle).checked, false);
}

TEST_F(Commands, TheToolbarEntryKeepsItsTitleAndFollowsEnablement)
{
    auto title = signal<std::string>("Save");
    auto enabled = signal(true);
    Command command = make(scope, title, enabled);
    zub_pieces::toolbar::ToolbarEntry entry = command.toolbar_item();
    title.set("Save As");
    auto chrome = zub_core::toolbar::Chrome::window(root);
    std::vector<zub_spec::ToolbarItem> items
        = scope.enter([&] { return zub_pieces::toolbar::lower({ std::move(entry) }, chrome, 0); });
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, "save_command");
    EXPECT_EQ(items[0].title, "Save") << "the title is fixed when the entry is made";
    EXPECT_EQ(items[0].icon, zub_spec::Icon::symbol(zub_spec::Symbol::Save));
    EXPECT_TRUE(std::holds_alternative<zub_spec::ToolbarItemKind::Button>(items[0].kind.value));
    EXPECT_TRUE(items[0].enabled);
    enabled.set(false);
    EXPECT_FALSE(scope.enter([&] { return zub_pieces::toolbar::lower({ command.toolbar_item() }, chrome, 0); })[0].enabled);

    auto on = signal(true);
    Command toggle = scope.enter([&] { return Command(ElementId::of(SAVE), "Wrap", [] {}).checked(on); });
    auto checked = scope.enter([&] { return zub_pieces::toolbar::lower({ toggle.toolbar_item() }, chrome, 0); });
    EXPECT_FALSE(std::holds_alternative<zub_spec::ToolbarItemKind::Button>(checked[0].kind.value))
        << "an on/off command is a checked entry";
}

} // namespace
