#include <gtest/gtest.h>

#include <zub_spec/toolbar.hpp>

using namespace zub_spec;

namespace {
ToolbarItem button(std::string id, std::uint64_t action = 0, ToolbarPlacement placement = 0)
{
    ToolbarItem item;
    item.id = std::move(id);
    item.title = item.id;
    item.kind = { ToolbarItemKind::Button {} };
    item.action = action;
    item.placement = placement;
    return item;
}
ToolbarItem search(std::string id)
{
    ToolbarItem item = button(std::move(id));
    item.kind = { ToolbarItemKind::Search { "", "Search", {} } };
    return item;
}
ToolbarItem segmented(std::string id, std::size_t segments)
{
    ToolbarItem item = button(std::move(id));
    item.kind = { ToolbarItemKind::Segmented { std::vector<ToolbarSegment>(segments), 0 } };
    return item;
}
} // namespace

TEST(ToolbarPatch, KindMustFit)
{
    std::vector<ToolbarItem> items { button("back", 1), search("find"), segmented("mode", 3) };
    auto before = items;
    struct Case {
        ToolbarPatch patch;
        bool applies;
        const char* why;
    } refused[] = {
        { { ToolbarPatch::Text { "missing", "x" } }, false, "id not in the list" },
        { { ToolbarPatch::Select { "mode", 3 } }, false, "index equal to the segment count" },
        { { ToolbarPatch::On { "back", true } }, false, "On addressed to a Button" },
        { { ToolbarPatch::Focus { "back" } }, false, "Focus needs a Search item" },
        { { ToolbarPatch::Placeholder { "mode", "x" } }, false, "Placeholder needs a Search item" },
    };
    for (const auto& c : refused) {
        EXPECT_EQ(c.patch.apply_to(items), c.applies) << c.why;
        EXPECT_EQ(items, before) << c.why;
    }
    EXPECT_TRUE((ToolbarPatch { ToolbarPatch::Focus { "find" } }).apply_to(items));
    EXPECT_EQ(items, before) << "Focus changes no data";

    EXPECT_TRUE((ToolbarPatch { ToolbarPatch::Select { "mode", 2 } }).apply_to(items));
    EXPECT_EQ(std::get<ToolbarItemKind::Segmented>(items[2].kind.value).selected, 2u);
    EXPECT_TRUE((ToolbarPatch { ToolbarPatch::Text { "find", "cats" } }).apply_to(items));
    EXPECT_TRUE((ToolbarPatch { ToolbarPatch::Suggestions { "find", { "cats", "catsup" } } }).apply_to(items));
    const auto& s = std::get<ToolbarItemKind::Search>(items[1].kind.value);
    EXPECT_EQ(s.text, "cats");
    EXPECT_EQ(s.suggestions.size(), 2u);
    EXPECT_TRUE((ToolbarPatch { ToolbarPatch::Enabled { "mode", false } }).apply_to(items)) << "any kind";
    EXPECT_FALSE(items[2].enabled);
}

TEST(ToolbarPatch, RelabelClearsAnEarlierTooltipAndOnlyTheFirstMatchChanges)
{
    std::vector<ToolbarItem> items { button("a"), button("a") };
    items[0].tooltip = "old help";
    EXPECT_TRUE((ToolbarPatch { ToolbarPatch::Relabel { "a", "New", std::nullopt } }).apply_to(items));
    EXPECT_EQ(items[0].title, "New");
    EXPECT_FALSE(items[0].tooltip);
    EXPECT_EQ(items[1].title, "a") << "a later item with the same id is left alone";

    items[1].kind = { ToolbarItemKind::Toggle { false } };
    EXPECT_FALSE((ToolbarPatch { ToolbarPatch::On { "a", true } }).apply_to(items))
        << "only the first item is considered, and it is a Button";
}

TEST(ToolbarOp, RemoveAllAndInsertClamped)
{
    std::vector<ToolbarItem> items { button("x"), button("y"), button("x") };
    ToolbarOp remove { ToolbarOp::Remove { "x" } };
    remove.apply_to(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, "y");

    items.push_back(button("z"));
    ToolbarOp insert { ToolbarOp::Insert { button("w"), 10 } };
    insert.apply_to(items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].id, "w") << "index beyond the end appends";
    ToolbarOp front { ToolbarOp::Insert { button("v"), 0 } };
    front.apply_to(items);
    EXPECT_EQ(items[0].id, "v");
    EXPECT_EQ(std::get<ToolbarOp::Insert>(insert.value).item.id, "w") << "the operation is left unchanged";
}

TEST(ToolbarMirror, LookupsAndRemoval)
{
    ToolbarMirror mirror;
    mirror.insert(5, button("a", 0));
    mirror.insert(5, button("b", 9));
    mirror.insert(0, button("b", 8));
    ASSERT_EQ(mirror.items().size(), 3u);
    EXPECT_EQ(mirror.get("b")->action, 8u) << "the first with the id";
    EXPECT_FALSE(mirror.by_action(0)) << "even though an item has action 0";
    EXPECT_EQ(mirror.by_action(9)->id, "b");
    auto removed = mirror.remove("b");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->action, 8u);
    EXPECT_EQ(mirror.items().size(), 2u) << "only the first removed";
    EXPECT_FALSE(mirror.remove("zzz"));
    mirror.apply({ ToolbarOp::Remove { "b" } });
    EXPECT_EQ(mirror.items().size(), 1u);
    EXPECT_TRUE(mirror.patch({ ToolbarPatch::Enabled { "a", false } }));
    EXPECT_FALSE(mirror.get("a")->enabled);
}

TEST(ToolbarMirror, NativeOrderOfOneColumn)
{
    ToolbarMirror mirror;
    ToolbarItem toggle = button(std::string(SIDEBAR_TOGGLE_ID), 0, 0);
    ToolbarItem space = button("gap", 0, 4);
    space.kind = { ToolbarItemKind::Space {} };
    ToolbarItem other_column = button("elsewhere", 0, 0);
    other_column.column = 1;
    for (auto item : { toggle, button("title", 0, 2), button("share", 0, 3), space, other_column, button("back", 0, 1) })
        mirror.insert(100, item);

    using V = std::vector<std::string>;
    EXPECT_EQ(mirror.native_order(0, true),
              (V { std::string(TOGGLE_SIDEBAR_ENTRY), "back", std::string(FLEXIBLE_SPACE_ENTRY), "title", "share",
                   std::string(SPACE_ENTRY) }));
    EXPECT_EQ(mirror.native_order(0, false),
              (V { std::string(TOGGLE_SIDEBAR_ENTRY), "back", "title", "share", std::string(SPACE_ENTRY) }));
    EXPECT_EQ(mirror.native_order(1, true), (V { "elsewhere" })) << "leading only: no flexible space";

    ToolbarMirror trailing_only;
    trailing_only.insert(0, button("centre", 0, 2));
    trailing_only.insert(1, button("end", 0, 5));
    EXPECT_EQ(trailing_only.native_order(0, true), (V { "centre", std::string(FLEXIBLE_SPACE_ENTRY), "end" }));
    EXPECT_EQ(placement_group(1), PlacementGroup::Leading);
    EXPECT_EQ(placement_group(2), PlacementGroup::Centre);
    EXPECT_EQ(placement_group(3), PlacementGroup::Trailing);
}
