#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_pieces/structure/list_item.hpp>
#include <zub_reactive/flush.hpp>

#include "pieces_support.hpp"

using namespace pieces_support;
using namespace zub_pieces::structure;
using zub_core::layout::Across;
using zub_core::layout::Axis;
namespace rx = zub_reactive;
namespace props = zub_spec::props;

namespace {

class ListItemTest : public PieceTest {
protected:
    void native(bool on)
    {
        kit->set_capability(zub_spec::Cap::ListItem, on ? zub_spec::Support::Native : zub_spec::Support::Emulated);
    }
    // The kinds of the node's subtree, depth first.
    std::vector<std::string> kinds(RNode node)
    {
        std::vector<std::string> out { kind(node) };
        for (RNode child : children(node))
            for (auto& k : kinds(child))
                out.push_back(k);
        return out;
    }
};

} // namespace

TEST_F(ListItemTest, NativeItemPatchesOnlyRealChanges)
{
    native(true);
    auto title = scope.enter([] { return rx::Signal<std::string>::create("Inbox"); });
    auto checked = scope.enter([] { return rx::Signal<bool>::create(false); });
    RNode node = build(list_item(title).symbol(zub_spec::Symbol(43)).tint(zub_geometry::Color { 1, 0, 0, 1 }).check_mark(checked));
    EXPECT_EQ(kind(node), "zub.list_item");
    const auto& p = props_of<props::ListItemProps>(node);
    EXPECT_EQ(p.title, "Inbox");
    EXPECT_EQ(p.subtitle, "");
    EXPECT_EQ(p.image, zub_spec::Icon::symbol(zub_spec::Symbol(43)));
    EXPECT_TRUE(p.tint.has_value()) << "a symbol's tint still reaches the native item";
    EXPECT_FALSE(p.selected);

    title.set("Inbox");
    settle();
    EXPECT_TRUE(patches<props::ListItemPatch>(node).empty()) << "the same text sends nothing";
    title.set("Archive");
    checked.set(true);
    settle();
    auto sent = patches<props::ListItemPatch>(node);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(std::get<props::ListItemPatch::Title>(sent[0].value).text, "Archive");
    EXPECT_TRUE(std::get<props::ListItemPatch::Selected>(sent[1].value).selected);

    RNode plain = build(list_item("Plain"));
    const auto& q = props_of<props::ListItemProps>(plain);
    EXPECT_EQ(q.detail, "");
    EXPECT_FALSE(q.image.has_value());
    EXPECT_FALSE(q.tint.has_value());
    EXPECT_FALSE(q.selected);
}

TEST_F(ListItemTest, ComposedItemIsARowOfBasicPieces)
{
    native(false);
    RNode only_title = build(list_item("Title"));
    auto alone = kinds(only_title);
    EXPECT_EQ(std::count(alone.begin(), alone.end(), "zub.label"), 1) << "a row of the title column alone";
    EXPECT_EQ(std::count(alone.begin(), alone.end(), "zub.image"), 0);
    EXPECT_EQ(std::count(alone.begin(), alone.end(), "zub.list_item"), 0);

    auto checked = scope.enter([] { return rx::Signal<bool>::create(false); });
    RNode full = build(list_item("Title").subtitle("").detail("Detail").symbol(zub_spec::Symbol(43)).check_mark(checked));
    auto all = kinds(full);
    EXPECT_EQ(std::count(all.begin(), all.end(), "zub.label"), 3) << "an empty subtitle is still a label";
    EXPECT_EQ(std::count(all.begin(), all.end(), "zub.image"), 1) << "the check mark shows nothing while false";
    checked.set(true);
    settle();
    all = kinds(full);
    EXPECT_EQ(std::count(all.begin(), all.end(), "zub.image"), 2);
}

namespace {

// Children of 10 × 10 points whose frames are recorded.
class SquareOps final : public zub_core::layout::LayoutOps {
public:
    zub_geometry::Size measure_child(RNode, zub_spec::Proposal) override { return { 10, 10 }; }
    void place_child(RNode child, zub_geometry::Rect r) override { placed[child.index] = r; }
    void place_child_native(RNode child, zub_geometry::Rect r) override { placed[child.index] = r; }
    zub_core::layout::Flex flex_of(RNode) override { return {}; }
    std::vector<RNode> children_of(RNode) override { return {}; }
    zub_geometry::Size measure_leaf(zub_spec::Proposal) override { return {}; }
    std::optional<double> baseline_of(RNode, zub_geometry::Size) override { return std::nullopt; }
    void set_scroll_content(zub_geometry::Size) override {}
    double scroll_bar_inset(bool) override { return 0; }
    std::map<std::uint32_t, zub_geometry::Rect> placed;
};

} // namespace

TEST(AdaptiveLayoutAxis, VerticalStacksAlwaysStartAligned)
{
    const std::vector<RNode> two { RNode { 1, 1 }, RNode { 2, 1 } };
    SquareOps vertical_ops;
    AdaptiveLayout(4, Axis::Vertical, Across::Centre).place(vertical_ops, two, { 0, 0, 100, 100 });
    EXPECT_EQ(vertical_ops.placed.at(1).x, 0) << "centre alignment is ignored for a vertical stack";
    EXPECT_EQ(vertical_ops.placed.at(2).y, 14) << "spacing between the children";

    SquareOps horizontal_ops;
    AdaptiveLayout(4, Axis::Horizontal, Across::Centre).place(horizontal_ops, two, { 0, 0, 100, 30 });
    EXPECT_EQ(horizontal_ops.placed.at(1).y, 10) << "centred across a horizontal stack";
    EXPECT_EQ(horizontal_ops.placed.at(2).x, 14);
    SquareOps measure_ops;
    EXPECT_EQ(AdaptiveLayout(4, Axis::Horizontal, Across::Start).measure(measure_ops, two, { std::nullopt, std::nullopt }), (zub_geometry::Size { 24, 10 }));
}
