#include <gtest/gtest.h>

#include <zub_core/edit/edit.hpp>
#include <zub_core/edit/undo_bridge.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/toolbar/page_context.hpp>
#include <zub_core/toolbar/toolbar.hpp>
#include <zub_core/layout/pass_through.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/scope.hpp>

#include "menu_services_support.hpp"

namespace {

using namespace menu_services_support;
using zub_spec::EditOp;

class Edit : public ServicesFixture {
protected:
    void TearDown() override
    {
        zub_core::set_undo_handler({});
        ServicesFixture::TearDown();
    }
};

TEST_F(Edit, EachOperationHasOnePermanentId)
{
    std::uint64_t copy = zub_core::edit_action_id(EditOp::Copy);
    EXPECT_NE(copy, 0u);
    EXPECT_EQ(zub_core::edit_action_id(EditOp::Copy), copy);
    std::uint64_t paste = zub_core::edit_action_id(EditOp::Paste);
    EXPECT_NE(paste, copy);
    EXPECT_EQ(zub_core::tree::tls_root().edit_action_ids[0], 0u);
    EXPECT_EQ(zub_core::tree::tls_root().edit_action_ids[3], 0u);
    EXPECT_NE(zub_core::undo_action_id(false), zub_core::undo_action_id(true));

    Warnings warnings("zub_core::menu");
    EXPECT_FALSE(zub_core::invoke_edit(EditOp::Cut));
    zub_core::menu::dispatch_menu_action(zub_core::edit_action_id(EditOp::Cut));
    EXPECT_TRUE(warnings.messages.empty());
}

TEST_F(Edit, TheUndoBridgeRunsTheStackAndDeliversEachStateOnce)
{
    auto stack = zub_model::UndoStack::create(10);
    zub_reactive::Scope scope = zub_reactive::Scope::root().create_child();
    scope.enter([&] { zub_core::install_undo(stack); });
    EXPECT_EQ(kit->count("set_undo_state"), 1u);
    stack.can_undo().set(false);
    zub_reactive::flush_sync();
    EXPECT_EQ(kit->count("set_undo_state"), 1u);
    stack.can_undo().set(true);
    stack.undo_title().set("Typing");
    zub_reactive::flush_sync();
    EXPECT_EQ(kit->count("set_undo_state"), 2u);
    EXPECT_TRUE(kit->undo_state().can_undo);
    EXPECT_EQ(kit->undo_state().undo_title, "Typing");

    // Redo with nothing to redo changes nothing but still finds the handler.
    EXPECT_TRUE(zub_core::invoke_undo(true));
    zub_core::menu::dispatch_menu_action(zub_core::undo_action_id(false));
    EXPECT_EQ(stack.undo_count(), 0u);
    scope.dispose();
}

TEST_F(Edit, SearchGoesToTheToolbarFirstThenTheNewestInlineHost)
{
    auto make = [&] {
        return zub_core::tree::with_tree([](zub_core::tree::TreeOps& t) {
            return t.create_node("zub.nav", zub_spec::props::NavProps {},
                                 std::make_shared<zub_core::layout::LeafLayout>(), {}, true, false, {});
        });
    };
    // The search patch that asks a host to focus its field.
    auto focus_asks = [&](RNode host) {
        auto handle = zub_core::tree::with_tree([&](zub_core::tree::TreeOps& t) { return t.node_handle_any(host); });
        return handle ? MockToolkit::view(*handle).search_focus_requests : std::size_t { 0 };
    };
    RNode other = make();
    RNode first = make();
    RNode second = make();
    zub_core::register_search_host(first);
    zub_core::toolbar::with_window(other, [&] { zub_core::register_search_host(second); });
    EXPECT_EQ(zub_core::inline_search_host(), first);
    zub_core::register_search_host(second);
    EXPECT_EQ(zub_core::inline_search_host(), second);
    kit->clear_calls();
    zub_core::focus_search();
    EXPECT_EQ(focus_asks(second), 1u);
    EXPECT_EQ(focus_asks(first), 0u);
    EXPECT_EQ(kit->count("focus"), 0u) << "the host's field takes the focus, not the host";
    zub_core::unregister_search_host(second);
    EXPECT_EQ(zub_core::inline_search_host(), first);

    // With a search item in the bar, the bar is focused and the host left alone.
    zub_spec::ToolbarItem search = button("zub::search");
    search.kind.value = zub_spec::ToolbarItemKind::Search {};
    zub_core::toolbar::register_contribution(zub_core::toolbar::Chrome::window(root), { search });
    kit->clear_calls();
    zub_core::focus_search();
    EXPECT_EQ(focus_asks(first), 0u);
    EXPECT_EQ(kit->count("update_toolbar"), 1u);
    // When the bar cannot focus it, the page's own field is used.
    tree->refuse_patches = true;
    zub_core::focus_search();
    EXPECT_EQ(focus_asks(first), 1u);
}

} // namespace
