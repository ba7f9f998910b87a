#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/element_id/element_id.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_pieces/menus/menus.hpp>
#include <zub_reactive/signal.hpp>

#include <zub_pieces/testing/pieces_fixture.hpp>

namespace menus = zub_pieces::menus;
namespace rx = zub_reactive;
using zub_core::element_id::Declaration;
using zub_core::element_id::ElementId;
using zub_spec::Symbol;

namespace {

constexpr Declaration SHARE_BUTTON { "share_button", "zub-pieces", "0", "", 0, zub_core::element_id::STATIC };

class Sharing : public pieces_support::PiecesTest {};

TEST_F(Sharing, TheRequestReachesTheToolkitWithItsActionsInOrder)
{
    std::vector<std::string> ran;
    auto label = scope.enter([] { return rx::Signal<std::string>::create("Copy Link"); });
    bool shown = scope.enter([&] {
        return menus::Share::create("https://example.com/a")
            .title("Example")
            .action(menus::share_action(label).action([&ran] { ran.push_back("copy"); }))
            .action(menus::share_action("Mail").icon(Symbol::Star).action([&ran] { ran.push_back("mail"); }))
            .anchor(ElementId::of(SHARE_BUTTON))
            .present();
    });
    EXPECT_FALSE(shown) << "the recording toolkit shows no picker outside a window";
    ASSERT_TRUE(kit->last_share());
    const zub_spec::ShareSpec first = *kit->last_share();
    EXPECT_EQ(first.url, "https://example.com/a");
    EXPECT_EQ(first.subject, "Example");
    ASSERT_EQ(first.actions.size(), 2u);
    EXPECT_EQ(first.actions[0].title, "Copy Link") << "a function title is read when presenting";
    EXPECT_EQ(first.actions[0].symbol, Symbol::Share) << "no icon of its own";
    EXPECT_EQ(first.actions[1].title, "Mail");
    EXPECT_EQ(first.actions[1].symbol, Symbol::Star);
    EXPECT_NE(first.actions[0].action, 0u);
    EXPECT_NE(first.actions[0].action, first.actions[1].action);
    label.set("Copy Address");
    EXPECT_EQ(kit->last_share()->actions[0].title, "Copy Link") << "read once";

    zub_core::menu::dispatch_menu_action(first.actions[1].action);
    zub_core::menu::dispatch_menu_action(first.actions[0].action);
    EXPECT_EQ(ran, (std::vector<std::string> { "mail", "copy" }));

    // The next share releases the actions of this one.
    scope.enter([] { return menus::Share::create("https://example.com/b").present(); });
    EXPECT_EQ(kit->last_share()->subject, "") << "no title until one is set";
    EXPECT_TRUE(kit->last_share()->actions.empty());
    pieces_support::LogCapture log;
    zub_core::menu::dispatch_menu_action(first.actions[0].action);
    EXPECT_EQ(ran.size(), 2u) << "a released share action does nothing";
}

TEST_F(Sharing, SupportIsTheToolkitsAnswer)
{
    EXPECT_FALSE(menus::share_support());
    kit->set_share_support(true);
    EXPECT_TRUE(menus::share_support());
}

} // namespace
