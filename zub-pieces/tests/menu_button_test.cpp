#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/menu/menu.hpp>
#include <zub_pieces/menus/composed_menu.hpp>
#include <zub_pieces/menus/menu_button.hpp>

#include "modifier_support.hpp"

namespace menus = zub_pieces::menus;
namespace props = zub_spec::props;
namespace rx = zub_reactive;
using modifier_support::Rect;
using zub_core::tree::RNode;
using modifier_support::Tile;
using zub_spec::MenuItem;

namespace {

class MenuButtonTest : public modifier_support::ModifierFixture {
protected:
    // The items the native menu of the button would show now.
    std::vector<MenuItem> native_menu(RNode button) { return view(button).button_menu(zub_geometry::Point {}); }
    static std::uint64_t action_of(const MenuItem& item) { return std::get<MenuItem::Item>(item.value).action; }

    // Every node below `node`, depth first.
    std::vector<RNode> descendants(RNode node)
    {
        std::vector<RNode> out;
        for (RNode child : children(node)) {
            out.push_back(child);
            for (RNode below : descendants(child))
                out.push_back(below);
        }
        return out;
    }
    std::vector<std::string> label_texts(RNode node)
    {
        std::vector<std::string> out;
        for (RNode n : descendants(node))
            if (kind(n) == "zub.label")
                out.push_back(props_of<props::LabelProps>(n).text);
        return out;
    }
    std::optional<std::string> id_of(RNode node)
    {
        return with([&](modifier_support::Tree& t) { return t.node_id(node); });
    }
};

TEST_F(MenuButtonTest, ADisabledButtonShowsNoMenu)
{
    auto entries = [] { return std::vector<menus::MenuEntry> { menus::menu_entry("Open").action([] {}) }; };
    RNode on = build(menus::menu_button("More", entries));
    RNode off = build(menus::menu_button("More", entries).enabled(false));
    EXPECT_EQ(native_menu(on).size(), 1u);
    EXPECT_TRUE(native_menu(off).empty());
    EXPECT_FALSE(props_of<props::ButtonProps>(off).enabled);

    // The composed popup stays closed for a disabled button.
    RNode wrapper = parent(off);
    const std::size_t before = descendants(wrapper).size();
    emit(off, zub_spec::events::MenuRequested { 1, 1, 10, 10 });
    settle();
    EXPECT_EQ(descendants(wrapper).size(), before);
}

TEST_F(MenuButtonTest, AnotherOpeningReleasesTheFirstOpeningsActions)
{
    auto ran = std::make_shared<int>(0);
    RNode button = build(menus::menu_button("More", [ran] {
        return std::vector<menus::MenuEntry> { menus::menu_entry("Count").action([ran] { ++*ran; }) };
    }));
    const std::uint64_t first = action_of(native_menu(button).at(0));
    const std::uint64_t second = action_of(native_menu(button).at(0));
    EXPECT_FALSE(zub_core::menu::menu_action(first).has_value());
    zub_core::menu::dispatch_menu_action(first);
    EXPECT_EQ(*ran, 0);
    zub_core::menu::dispatch_menu_action(second);
    EXPECT_EQ(*ran, 1);
}

TEST_F(MenuButtonTest, ComposedRowsNumberItemsAcrossSubmenus)
{
    MenuItem checked = MenuItem::item("Bold", 7);
    std::get<MenuItem::Item>(checked.value).checked = true;
    MenuItem unchecked = MenuItem::item("Italic", 8);
    std::get<MenuItem::Item>(unchecked.value).checked = false;
    MenuItem named = MenuItem::item("Close", 9);
    std::get<MenuItem::Item>(named.value).id = std::string("close_item");
    std::vector<MenuItem> items { MenuItem::submenu("Style", { checked, unchecked }), MenuItem::separator(),
                                  named, MenuItem::item("Inert", 0) };

    auto key = scope.enter([] { return rx::Signal<std::optional<std::string>>::create(std::string("menu")); });
    std::vector<zub_core::build::AnyPiece> rows;
    std::size_t counter = 0;
    menus::composed_menu_rows(items, counter, key, rows, 0);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(counter, 4u);
    std::vector<RNode> built;
    for (auto& row : rows)
        built.push_back(build(std::move(row), root));

    const std::u8string check = u8"\u2713\u2002Bold";
    const std::u8string blank = u8"\u2002\u2002Italic";
    EXPECT_EQ(label_texts(built[1]), std::vector<std::string> { std::string(check.begin(), check.end()) });
    EXPECT_EQ(label_texts(built[2]), std::vector<std::string> { std::string(blank.begin(), blank.end()) });
    // The header has no identifier; items take theirs or the numbered one.
    EXPECT_EQ(id_of(built[0]), std::nullopt);
    EXPECT_EQ(id_of(built[1]), std::optional<std::string>("zub_menu_item:0"));
    EXPECT_EQ(id_of(built[2]), std::optional<std::string>("zub_menu_item:1"));
    EXPECT_EQ(id_of(built[4]), std::optional<std::string>("close_item"));
    EXPECT_EQ(id_of(built[5]), std::optional<std::string>("zub_menu_item:3"));
    // An inert row takes no taps.
    EXPECT_EQ(handler_count(built[5]), 0u);

    // Each nesting level adds 12 points at both sides of the 220-point rows.
    // The window lays out its first child only.
    with([&](modifier_support::Tree& t) {
        for (RNode n : built)
            t.remove_subtree(n);
    });
    RNode host = build(menus::composed_menu_host(items, key, 0, 0), root);
    layout_at(800, 600);
    // Where a row's label starts inside its row.
    auto inset = [&](const std::string& text) {
        for (RNode n : descendants(host))
            if (kind(n) == "zub.label" && props_of<props::LabelProps>(n).text.find(text) != std::string::npos)
                return frame(n).x;
        ADD_FAILURE() << "no row " << text;
        return 0.0;
    };
    EXPECT_EQ(inset("Style"), 12.0);
    EXPECT_EQ(inset("Bold"), 24.0);
    EXPECT_EQ(inset("Italic"), 24.0);
    EXPECT_EQ(inset("Close"), 12.0);

    // An enabled row with an action takes taps.
    auto ran = std::make_shared<int>(0);
    std::uint64_t id = zub_core::menu::register_menu_action([ran] { ++*ran; });
    std::vector<zub_core::build::AnyPiece> live;
    std::size_t n = 0;
    menus::composed_menu_rows(std::vector<MenuItem> { MenuItem::item("Run", id) }, n, key, live, 0);
    RNode run = build(std::move(live[0]), root);
    EXPECT_GT(handler_count(run), 0u);
}

TEST_F(MenuButtonTest, ThePanelStaysInsideItsHost)
{
    struct Case {
        const char* why;
        double x, y;
        double width, height;
        Rect panel;
    };
    const Case cases[] = {
        { "pushed back at the right and bottom", 700, 500, 800, 600, { 580, 300, 220, 300 } },
        { "never left of the host", -10, 20, 800, 600, { 0, 20, 220, 300 } },
        { "a host without a size yet", 700, 500, 1, 1, { 700, 500, 220, 300 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        menus::ComposedMenuHost host { zub_core::build::AnyPiece::make(Tile("10x10")),
                                       zub_core::build::AnyPiece::make(Tile("220x300")), c.x, c.y };
        RNode node = build(std::move(host), root);
        layout_at(c.width, c.height);
        ASSERT_EQ(children(node).size(), 2u);
        EXPECT_EQ(frame(children(node)[0]), (Rect { 0, 0, c.width, c.height }));
        EXPECT_EQ(frame(children(node)[1]), c.panel);
        with([&](modifier_support::Tree& t) { t.remove_subtree(node); });
    }
}

TEST_F(MenuButtonTest, AMenuRequestOpensTheComposedPopupAndATapClosesIt)
{
    auto ran = std::make_shared<int>(0);
    RNode button = build(menus::menu_button("More", [ran] {
        return std::vector<menus::MenuEntry> { menus::menu_entry("Count").action([ran] { ++*ran; }) };
    }));
    RNode wrapper = parent(button);
    emit(button, zub_spec::events::MenuRequested { 5, 5, 40, 30 });
    settle();
    std::vector<RNode> below = descendants(wrapper);
    RNode cover;
    for (RNode n : below)
        if (kind(n) == "zub.cover")
            cover = n;
    ASSERT_FALSE(cover.is_null());
    EXPECT_EQ(label_texts(cover), std::vector<std::string> { "Count" });
    const auto presents = patches<props::CoverPatch>(cover);
    ASSERT_FALSE(presents.empty());
    EXPECT_EQ(presents[0], (props::CoverPatch { props::CoverPatch::Present { zub_geometry::Color { 0, 0, 0, 0 } } }));

    // Tap the row: the popup is dismissed before the action runs.
    RNode row;
    for (RNode n : descendants(cover))
        if (id_of(n) == std::optional<std::string>("zub_menu_item:0"))
            row = n;
    ASSERT_FALSE(row.is_null());
    emit(row, zub_spec::events::Tap {});
    settle();
    EXPECT_EQ(*ran, 1);
    EXPECT_TRUE(std::holds_alternative<props::CoverPatch::Dismiss>(patches<props::CoverPatch>(cover).back().value));
}

} // namespace
