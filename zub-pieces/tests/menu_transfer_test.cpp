// Context menus (fixed and computed, their host and their action scopes),
// drag sources and drop targets (their layer and their scoped callbacks).

#include "modifier_support.hpp"

#include <zub_core/menu/menu.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_reactive/signal.hpp>

using namespace modifier_support;
using namespace zub_pieces::decorators;
using zub_pieces::menus::menu_entry;
using zub_pieces::menus::MenuEntry;
using zub_pieces::menus::menu_separator;
using zub_spec::MenuItem;
using zub_spec::transfer::Drop;
using zub_spec::transfer::Location;
using zub_spec::transfer::Offer;
using zub_spec::transfer::Operation;

namespace {

std::vector<std::string> titles(const std::vector<MenuItem>& items)
{
    std::vector<std::string> out;
    for (const MenuItem& item : items) {
        if (const auto* i = std::get_if<MenuItem::Item>(&item.value))
            out.push_back(i->title);
        else if (std::holds_alternative<MenuItem::Separator>(item.value))
            out.emplace_back("-");
        else
            out.push_back(std::get<MenuItem::Submenu>(item.value).title + "/");
    }
    return out;
}

std::uint64_t action_of(const MenuItem& item) { return std::get<MenuItem::Item>(item.value).action; }

class MenuTransfer : public ModifierFixture {
protected:
    std::vector<MenuItem> request(RNode node, zub_geometry::Point at = {})
    {
        return view(node).context_menu_fn(at);
    }
};

TEST_F(MenuTransfer, AFixedMenuSitsInAHostAndIsLoweredOnce)
{
    int opened = 0;
    auto label = scope.enter([] { return zub_reactive::Signal<std::string>::create("Open"); });
    std::vector<MenuEntry> entries;
    entries.push_back(menu_entry(label).action([&] { ++opened; }));
    entries.push_back(menu_separator());
    entries.push_back(zub_pieces::menus::sub_menu("More", { menu_entry("Deeper") }));
    RNode n = build(Tile().context_menu(std::move(entries)));
    EXPECT_EQ(kind(n), "zub.label");
    RNode host = parent(n);
    EXPECT_EQ(kind(host), "zub.layout");
    EXPECT_EQ(parent(host), root);
    std::vector<RNode> in_host = children(host);
    ASSERT_EQ(in_host.size(), 2u); // the piece, then the composed menu's host
    EXPECT_EQ(in_host[0], n);
    const std::vector<MenuItem>& items = view(n).context_menu;
    EXPECT_EQ(titles(items), (std::vector<std::string> { "Open", "-", "More/" }));
    // Lowered at build: a later change of the title does not reach it.
    label.set("Changed");
    flush();
    EXPECT_EQ(titles(view(n).context_menu).front(), "Open");
    zub_core::menu::dispatch_menu_action(action_of(items[0]));
    EXPECT_EQ(opened, 1);
}

TEST_F(MenuTransfer, AComputedMenuIsAskedPerRequestAndDropsTheLastRequestsActions)
{
    int calls = 0;
    std::vector<zub_geometry::Point> points;
    RNode n = build(Tile().context_menu([&](zub_geometry::Point p) {
        ++calls;
        points.push_back(p);
        std::vector<MenuEntry> out;
        out.push_back(menu_entry("Item").action([] {}));
        return out;
    }));
    EXPECT_EQ(calls, 0);
    std::uint64_t first = action_of(request(n, { 1, 2 }).at(0));
    EXPECT_TRUE(zub_core::menu::has_action(first));
    std::uint64_t second = action_of(request(n, { 3, 4 }).at(0));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(points, (std::vector<zub_geometry::Point> { { 1, 2 }, { 3, 4 } }));
    EXPECT_FALSE(zub_core::menu::has_action(first));
    EXPECT_TRUE(zub_core::menu::has_action(second));
    // The build scope's end takes the last request's scope with it.
    scope.dispose();
    scope = zub_reactive::Scope::child();
    EXPECT_FALSE(zub_core::menu::has_action(second));
}

TEST_F(MenuTransfer, ACallbackWithoutArgumentsIsCalledOnEveryRequest)
{
    int calls = 0;
    RNode n = build(Tile().context_menu([&] {
        ++calls;
        std::vector<MenuEntry> out;
        out.push_back(menu_entry("Again"));
        return out;
    }));
    request(n);
    EXPECT_EQ(titles(request(n)), std::vector<std::string> { "Again" });
    EXPECT_EQ(calls, 2);
}

TEST_F(MenuTransfer, WithoutANativeViewTheMenuIsDroppedWithAWarning)
{
    Warnings warnings;
    build(Bare().context_menu(std::vector<MenuEntry> {}));
    build(Bare().context_menu([] { return std::vector<MenuEntry> {}; }));
    EXPECT_EQ(warnings.messages, (std::vector<std::string> { "context_menu on a subtree with no native view — menu dropped",
                                                             "context_menu_fn on a subtree with no native view — menu "
                                                             "dropped" }));
}

TEST_F(MenuTransfer, ModifiersAfterAContextMenuWrapTheHostOrActOnThePiece)
{
    RNode pad = build(Tile().context_menu(std::vector<MenuEntry> {}).padding(1.0));
    EXPECT_EQ(kind(children(pad).at(0)), "zub.layout"); // the host
    int taps = 0;
    RNode n = build(Tile().context_menu(std::vector<MenuEntry> {}).on_tap([&] { ++taps; }));
    EXPECT_EQ(kind(n), "zub.label");
    EXPECT_EQ(view(n).gestures, std::vector<zub_spec::GestureKind> { zub_spec::GestureKind::Tap });
}

TEST_F(MenuTransfer, TheHostCarriesTheWholeRowMarkOfThePiece)
{
    struct WholeRow : Decorate<WholeRow> {
        RNode build(BuildCx& cx) &&
        {
            Flex flex;
            flex.whole_row = true;
            return cx.leaf("zub.label", zub_spec::props::LabelProps {}, flex);
        }
    };
    RNode n = build(WholeRow().context_menu(std::vector<MenuEntry> {}));
    EXPECT_TRUE(data(parent(n)).flex.whole_row);
}

TEST_F(MenuTransfer, ADragSourceWrapsThePieceInALayerAndAnswersInItsScope)
{
    std::vector<zub_geometry::Point> asked;
    bool offer = true;
    RNode layer = build(Tile().drag_source([&](zub_geometry::Point p) -> std::optional<Offer> {
        asked.push_back(p);
        EXPECT_EQ(zub_reactive::Scope::current(), scope);
        if (!offer)
            return std::nullopt;
        return Offer {};
    }));
    EXPECT_EQ(kind(layer), "zub.container");
    EXPECT_EQ(kind(children(layer).at(0)), "zub.label");
    const zub_spec::DragSource& source = view(layer).drag_source;
    EXPECT_TRUE(source({ 1, 1 }).has_value());
    offer = false;
    EXPECT_FALSE(source({ 2, 2 }).has_value());
    scope.dispose();
    scope = zub_reactive::Scope::child();
    EXPECT_FALSE(source({ 3, 3 }).has_value());
    EXPECT_EQ(asked.size(), 2u); // the last press never reached the callback
}

TEST_F(MenuTransfer, ADropTargetRefusesWhatItsProposalOrTheDragDoesNotAllow)
{
    Operation answer = Operation::Copy;
    int delivered = 0;
    zub_spec::transfer::Target target;
    target.types = { "text/plain", "text/uri-list" };
    target.propose = [&](const Location&) { return answer; };
    target.accept = [&](Drop) {
        ++delivered;
        return true;
    };
    RNode layer = build(Tile().drop_target(target));
    EXPECT_EQ(kind(layer), "zub.container");
    const zub_spec::transfer::Target& held = *view(layer).drop_target;
    EXPECT_EQ(held.types, target.types);

    Location copy_only { { "text/plain" }, { Operation::Copy }, {}, false };
    EXPECT_EQ(held.proposal(copy_only), Operation::Copy);
    EXPECT_TRUE(held.deliver(copy_only, Offer {}));
    answer = Operation::Move; // not allowed by the drag
    EXPECT_EQ(held.proposal(copy_only), Operation::None);
    EXPECT_FALSE(held.deliver(copy_only, Offer {}));
    answer = Operation::None;
    EXPECT_FALSE(held.deliver(copy_only, Offer {}));
    EXPECT_EQ(delivered, 1);

    answer = Operation::Copy;
    scope.dispose();
    scope = zub_reactive::Scope::child();
    EXPECT_EQ(held.proposal(copy_only), Operation::None);
    EXPECT_FALSE(held.deliver(copy_only, Offer {}));
    EXPECT_EQ(delivered, 1);
}

} // namespace
