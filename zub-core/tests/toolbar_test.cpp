#include <gtest/gtest.h>

#include <zub_core/layout/pass_through.hpp>
#include <zub_core/toolbar/page_context.hpp>
#include <zub_core/toolbar/toolbar.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_reactive/signal.hpp>

#include "menu_services_support.hpp"

namespace {

using namespace menu_services_support;
namespace tb = zub_core::toolbar;
using tb::Chrome;
using zub_spec::ToolbarItem;
using zub_spec::ToolbarOp;
using zub_spec::ToolbarPatch;
using zub_spec::ToolbarValue;
using Kind = zub_spec::ToolbarItemKind;

class Toolbar : public ServicesFixture {};

TEST_F(Toolbar, RegistrationsInOneBatchRecomposeOnceAtTurnEnd)
{
    zub_reactive::batch([&] {
        tb::register_contribution(Chrome::window(root), { button("a") });
        tb::register_contribution(Chrome::window(root), { button("b") });
        tb::register_contribution(Chrome::window(root), { button("c") });
        EXPECT_EQ(tree->edit_calls, 0);
    });
    EXPECT_EQ(tree->edit_calls, 1);
    EXPECT_EQ(bar_ids(), (std::vector<std::string> { "a", "b", "c" }));
    // Outside a batch each registration recomposes at once.
    tb::register_contribution(Chrome::window(root), { button("d") });
    EXPECT_EQ(tree->edit_calls, 2);
}

TEST_F(Toolbar, PlacementRanksOrderTheBarAndTokensBreakTies)
{
    EXPECT_EQ(tb::placement_rank(1), 0);
    EXPECT_EQ(tb::placement_rank(2), 1);
    EXPECT_EQ(tb::placement_rank(0), 2);
    EXPECT_EQ(tb::placement_rank(3), 3);
    EXPECT_EQ(tb::placement_rank(4), 4);
    EXPECT_EQ(tb::placement_rank(5), 4);
    zub_reactive::batch([&] {
        tb::register_contribution(Chrome::window(root), { button("a0", 0), button("a3", 3) });
        tb::register_contribution(Chrome::window(root), { button("b1", 1), button("b0", 0), button("b5", 5) });
        tb::register_contribution(Chrome::window(root), { button("c4", 4), button("c2", 2) });
    });
    EXPECT_EQ(bar_ids(), (std::vector<std::string> { "b1", "c2", "a0", "b0", "a3", "b5", "c4" }));
}

TEST(ToolbarDiff, AMovedItemIsOneRemovalAndOneInsertion)
{
    std::vector<ToolbarItem> old { button("a"), button("b"), button("c"), button("d") };
    std::vector<ToolbarItem> now { button("b"), button("c"), button("d"), button("a") };
    tb::BarDiff diff = tb::diff_bar(old, now);
    ASSERT_EQ(diff.edits.size(), 2u);
    EXPECT_EQ(diff.edits[0], (ToolbarOp { ToolbarOp::Remove { "a" } }));
    EXPECT_EQ(diff.edits[1], (ToolbarOp { ToolbarOp::Insert { button("a"), 3 } }));
    EXPECT_TRUE(diff.patches.empty());
    for (const auto& op : diff.edits)
        op.apply_to(old);
    EXPECT_EQ(old, now);
}

TEST(ToolbarDiff, StateChangesArePatchesAndKindChangesAreEdits)
{
    ToolbarItem toggle = button("t");
    toggle.kind.value = Kind::Toggle { false };
    ToolbarItem search = button("s");
    search.kind.value = Kind::Search { "", "Find", {} };
    std::vector<ToolbarItem> old { button("a"), toggle, search };

    ToolbarItem relabelled = button("a");
    relabelled.title = "Other";
    relabelled.enabled = false;
    ToolbarItem on = toggle;
    std::get<Kind::Toggle>(on.kind.value).on = true;
    ToolbarItem typed = search;
    typed.kind.value = Kind::Search { "abc", "Find", { "abcd" } };
    tb::BarDiff diff = tb::diff_bar(old, { relabelled, on, typed });
    EXPECT_TRUE(diff.edits.empty());
    EXPECT_EQ(diff.patches, (std::vector<ToolbarPatch> {
                                { ToolbarPatch::Relabel { "a", "Other", std::nullopt } },
                                { ToolbarPatch::Enabled { "a", false } },
                                { ToolbarPatch::On { "t", true } },
                                { ToolbarPatch::Text { "s", "abc" } },
                                { ToolbarPatch::Suggestions { "s", { "abcd" } } },
                            }));

    // A toggle that became a button under the same id is rebuilt.
    tb::BarDiff rebuilt = tb::diff_bar(old, { button("a"), button("t"), search });
    EXPECT_EQ(rebuilt.edits, (std::vector<ToolbarOp> { { ToolbarOp::Remove { "t" } },
                                                       { ToolbarOp::Insert { button("t"), 1 } } }));
}

TEST_F(Toolbar, ADuplicateIdIsShownOnceAndWarnedAtEveryPass)
{
    Warnings warnings("zub_core::toolbar");
    tb::register_contribution(Chrome::window(root), { button("x"), button("y") });
    tb::register_contribution(Chrome::window(root), { button("x") });
    EXPECT_EQ(bar_ids(), (std::vector<std::string> { "x", "y" }));
    ASSERT_EQ(warnings.messages.size(), 1u);
    EXPECT_EQ(warnings.messages[0], "toolbar item id \"x\" appears twice in one window's bar; only the first is shown "
                                    "(ids are unique within a bar)");
    tb::chrome_changed();
    EXPECT_EQ(warnings.messages.size(), 2u);
}

TEST_F(Toolbar, MenuEntriesGetSlotsByPathAndClicksReachTheActions)
{
    int picked = 0;
    std::uint64_t first = zub_core::menu::register_menu_action([&] { picked += 1; });
    std::uint64_t nested = zub_core::menu::register_menu_action([&] { picked += 10; });
    ToolbarItem menu = button("m");
    menu.kind.value = Kind::Menu { {
        zub_spec::MenuItem::item("First", first),
        zub_spec::MenuItem::separator(),
        zub_spec::MenuItem::submenu("More", { zub_spec::MenuItem::item("None", 0),
                                              zub_spec::MenuItem::item("Nested", nested) }),
    } };
    tb::register_contribution(Chrome::window(root), { menu });
    auto bar = tb::delivered(root);
    ASSERT_EQ(bar.size(), 1u);
    const auto& entries = std::get<Kind::Menu>(bar[0].kind.value).items;
    std::uint64_t slot0 = std::get<zub_spec::MenuItem::Item>(entries[0].value).action;
    const auto& sub = std::get<zub_spec::MenuItem::Submenu>(entries[2].value);
    EXPECT_EQ(std::get<zub_spec::MenuItem::Item>(sub.children[0].value).action, 0u);
    std::uint64_t slot21 = std::get<zub_spec::MenuItem::Item>(sub.children[1].value).action;
    EXPECT_NE(slot0, first);
    EXPECT_NE(slot21, nested);
    EXPECT_EQ(tb::resolve_slot(slot0), first);
    EXPECT_EQ(tb::resolve_slot(slot21), nested);
    zub_core::menu::dispatch_menu_action(slot21);
    zub_core::menu::dispatch_menu_action(slot0);
    EXPECT_EQ(picked, 11);
}

TEST_F(Toolbar, ReRegisteredCallbacksKeepTheSlotAndSendNothing)
{
    std::vector<std::string> got;
    ToolbarItem toggle = button("t");
    toggle.kind.value = Kind::Toggle { false };
    toggle.action = tb::register_toolbar_value([&](const ToolbarValue&) { got.push_back("old"); });
    std::uint64_t token = tb::register_contribution(Chrome::window(root), { toggle });
    std::uint64_t slot = tb::delivered(root).at(0).action;
    int edits = tree->edit_calls, patches = tree->patch_calls;

    toggle.action = tb::register_toolbar_value([&](const ToolbarValue&) { got.push_back("new"); });
    tb::update_contribution(token, { toggle });
    EXPECT_EQ(tree->edit_calls, edits);
    EXPECT_EQ(tree->patch_calls, patches);
    EXPECT_EQ(tb::delivered(root).at(0).action, slot);
    kit->emit(zub_spec::NodeId::none(), zub_spec::events::ToolbarChanged { { ToolbarValue::Toggle { true } }, slot });
    EXPECT_EQ(got, (std::vector<std::string> { "new" }));
    // The value was mirrored: the next pass has nothing to send.
    tb::chrome_changed();
    EXPECT_EQ(tree->patch_calls, patches);
}

TEST_F(Toolbar, TypingIsMirroredAndSubmittingIsNot)
{
    std::vector<std::string> got;
    ToolbarItem search = button("zub::search");
    search.kind.value = Kind::Search { "", "Find", {} };
    search.action = tb::register_toolbar_value([&](const ToolbarValue& v) {
        if (const auto* t = std::get_if<ToolbarValue::Text>(&v.value))
            got.push_back("text " + t->text);
        if (const auto* s = std::get_if<ToolbarValue::Submit>(&v.value))
            got.push_back("submit " + s->text);
    });
    tb::register_contribution(Chrome::window(root), { search });
    std::uint64_t slot = tb::delivered(root).at(0).action;
    int patches = tree->patch_calls;
    tb::dispatch_toolbar_value(slot, { ToolbarValue::Text { "abc" } });
    tb::dispatch_toolbar_value(slot, { ToolbarValue::Submit { "abc" } });
    EXPECT_EQ(std::get<Kind::Search>(tb::delivered(root).at(0).kind.value).text, "abc");
    tb::chrome_changed();
    EXPECT_EQ(tree->patch_calls, patches);
    EXPECT_EQ(got, (std::vector<std::string> { "text abc", "submit abc" }));
}

TEST_F(Toolbar, RefusedEditsAndPatchesAreSentAgain)
{
    tree->refuse_edits = true;
    std::uint64_t token = tb::register_contribution(Chrome::window(root), { button("a") });
    EXPECT_TRUE(bar_ids().empty());
    tree->refuse_edits = false;
    tb::chrome_changed();
    EXPECT_EQ(bar_ids(), (std::vector<std::string> { "a" }));

    // A relabel the native bar refuses is not counted as delivered.
    tree->refuse_patches = true;
    tb::relabel_contribution(token, { { "Renamed", std::string("tip") } });
    EXPECT_EQ(tb::delivered(root).at(0).title, "a");
    tree->refuse_patches = false;
    kit->clear_calls();
    tb::chrome_changed();
    EXPECT_EQ(kit->count("update_toolbar"), 1u);
    EXPECT_EQ(tb::delivered(root).at(0).title, "Renamed");
    EXPECT_EQ(tb::delivered(root).at(0).tooltip, "tip");
    tb::chrome_changed();
    EXPECT_EQ(kit->count("update_toolbar"), 1u);

    // patch_chrome records only what the bar took as well.
    tree->refuse_patches = true;
    tb::patch_chrome(Chrome::window(root), { ToolbarPatch::Enabled { "a", false } });
    EXPECT_TRUE(tb::delivered(root).at(0).enabled);
    EXPECT_FALSE(tb::toolbar_model().at(0).enabled);
    tree->refuse_patches = false;
    tb::chrome_changed();
    EXPECT_FALSE(tb::delivered(root).at(0).enabled);
}

TEST_F(Toolbar, FocusingTheSearchItemAnswersWhatTheToolkitDid)
{
    EXPECT_FALSE(tb::focus_toolbar_search());
    ToolbarItem search = button("zub::search");
    search.kind.value = Kind::Search {};
    tb::register_contribution(Chrome::window(root), { search });
    EXPECT_TRUE(tb::focus_toolbar_search());
    tree->refuse_patches = true;
    EXPECT_FALSE(tb::focus_toolbar_search());
}

TEST_F(Toolbar, GatesHideItemsAndSharedValueIdsSurvive)
{
    auto shown = zub_reactive::Signal<bool>::global(true);
    int calls = 0;
    std::uint64_t value = tb::register_toolbar_value([&](const ToolbarValue&) { ++calls; });
    ToolbarItem toggle = button("t");
    toggle.kind.value = Kind::Toggle { false };
    toggle.action = value;
    std::uint64_t first = tb::register_contribution(Chrome::window(root), { toggle, button("b", 3) });
    tb::register_contribution_gated(Chrome::page(root), { button("g", 1) }, [shown] { return shown.get_untracked(); });
    EXPECT_EQ(bar_ids(), (std::vector<std::string> { "g", "t", "b" }));
    std::uint64_t slot = tb::delivered(root).at(1).action;
    shown.set(false);
    tb::chrome_changed();
    EXPECT_EQ(bar_ids(), (std::vector<std::string> { "t", "b" }));

    std::uint64_t second = tb::register_contribution(Chrome::window(root), { toggle });
    tb::unregister_contribution(first);
    tb::dispatch_toolbar_value(slot, { ToolbarValue::Toggle { true } });
    EXPECT_EQ(calls, 1);
    tb::unregister_contribution(second);
    tb::dispatch_toolbar_value(value, { ToolbarValue::Toggle { true } });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(bar_ids().empty());
    EXPECT_TRUE(tb::toolbar_model().empty());
}

TEST_F(Toolbar, DocumentWindowsMoveTheirItems)
{
    RNode other = zub_core::tree::with_tree([](zub_core::tree::TreeOps& t) {
        return t.create_node("zub.container", zub_spec::props::ContainerProps {},
                             std::make_shared<zub_core::layout::LeafLayout>(), {}, true, false, {});
    });
    auto document = tb::DocumentWindow::create(root);
    zub_reactive::Scope scope = zub_reactive::Scope::root().create_child();
    scope.provide(document);
    scope.enter([&] { tb::register_contribution(Chrome::page(root), { button("doc") }); });
    EXPECT_EQ(bar_ids(), (std::vector<std::string> { "doc" }));
    int edits = tree->edit_calls;
    document.set(root);
    EXPECT_EQ(tree->edit_calls, edits);
    document.set(other);
    EXPECT_TRUE(bar_ids().empty());
    ASSERT_EQ(tb::delivered(other).size(), 1u);
    tb::forget_window(other);
    EXPECT_TRUE(tb::delivered(other).empty());
    scope.dispose();
}

} // namespace
