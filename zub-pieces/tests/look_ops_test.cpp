// Background, surface, corner radius, opacity and cursor: the containers
// they make, what they bind, and the order of modifiers around a piece.

#include "modifier_support.hpp"

#include <zub_pieces/decorators/decorated.hpp>
#include <zub_reactive/signal.hpp>

using namespace modifier_support;
using namespace zub_pieces::decorators;
using zub_geometry::Color;
using zub_spec::Cursor;
using zub_spec::props::ContainerPatch;
using zub_spec::props::ContainerProps;

namespace {

constexpr Color RED = Color::rgb(1, 0, 0);
constexpr Color BLUE = Color::rgb(0, 0, 1);

class LookOps : public ModifierFixture {
protected:
    ContainerProps props(RNode node)
    {
        const ContainerProps* p = view(node).props_as<ContainerProps>();
        if (!p) {
            ADD_FAILURE() << "not a container";
            return {};
        }
        return *p;
    }
    std::vector<ContainerPatch> patches(RNode node) { return view(node).patches_as<ContainerPatch>(); }
    std::vector<zub_spec::testing::Call> cursor_calls() { return kit->calls_named("set_cursor"); }
};

TEST_F(LookOps, BackgroundAroundPaddingAroundThePieceWithTheOuterReported)
{
    RNode inner_node = RNode::null();
    RNode outer = build(Tile("10x10").padding(4.0).background(RED).tweak([&](RNode n) { inner_node = n; }));
    EXPECT_EQ(kind(outer), "zub.container");
    EXPECT_EQ(parent(outer), root);
    RNode pad = children(outer).at(0);
    EXPECT_EQ(kind(pad), "zub.layout");
    RNode label = children(pad).at(0);
    EXPECT_EQ(kind(label), "zub.label");
    EXPECT_EQ(inner_node, outer); // the tweak came after the background
    // The fill covers the padded area.
    layout_at(18, 18);
    EXPECT_EQ(frame(outer), (Rect { 0, 0, 18, 18 }));
    EXPECT_EQ(frame(label), (Rect { 4, 4, 10, 10 }));
    // The tree routes a tap aimed at the label to the background it enabled.
    std::optional<RNode> target = with([&](Tree& t) {
        t.enable_gesture(outer, zub_spec::GestureKind::Tap);
        return t.gesture_target(label, zub_spec::GestureKind::Tap);
    });
    EXPECT_EQ(target, outer);
}

TEST_F(LookOps, AFixedBackgroundIsOneContainerNeverPatched)
{
    RNode bg = build(Tile().background(RED));
    EXPECT_EQ(props(bg).background, RED);
    EXPECT_EQ(props(bg).corner_radius, 0);
    EXPECT_FALSE(props(bg).clip);
    EXPECT_EQ(props(bg).surface_style, 255); // a plain surface, not a card
    EXPECT_EQ(children(bg).size(), 1u);
    EXPECT_EQ(data(bg).flex, Flex {});
    EXPECT_TRUE(patches(bg).empty());
    // A transparent colour still makes the container.
    RNode clear = build(Tile().background(Color::rgba(0, 0, 0, 0)));
    EXPECT_EQ(props(clear).background, Color::rgba(0, 0, 0, 0));
}

TEST_F(LookOps, AComputedBackgroundPatchesOnceAtBuildAndThenOnlyOnChange)
{
    auto color = scope.enter([] { return zub_reactive::Signal<Color>::create(RED); });
    RNode bg = build(Tile().background(color));
    EXPECT_EQ(props(bg).background, RED);
    ASSERT_EQ(patches(bg).size(), 1u);
    EXPECT_EQ(patches(bg)[0].surface.background, RED);
    layout_at(800, 600);

    color.set(BLUE);
    flush();
    ASSERT_EQ(patches(bg).size(), 2u);
    EXPECT_EQ(patches(bg)[1].surface.background, BLUE);
    color.set(Color::rgb(0, 0, 1));
    flush();
    EXPECT_EQ(patches(bg).size(), 2u);
    // The patch asks for no new measurement.
    EXPECT_FALSE(data(bg).needs_measure);
}

TEST_F(LookOps, CornerRadiusAndSurfaceClipTheirContainer)
{
    RNode zero = build(Tile().corner_radius(0));
    EXPECT_TRUE(props(zero).clip);
    EXPECT_EQ(props(zero).corner_radius, 0);
    EXPECT_EQ(props(zero).background, std::nullopt);
    EXPECT_EQ(props(zero).surface_style, 255);

    RNode card = build(Tile().surface(SurfaceStyle::SectionCard, 10));
    EXPECT_EQ(props(card).background, std::nullopt);
    EXPECT_EQ(props(card).corner_radius, 10);
    EXPECT_TRUE(props(card).clip);
    EXPECT_EQ(props(card).surface_style, 0); // drawn as the section card
}

TEST_F(LookOps, OpacityIsSetOnItsLayerOnceAndPassedOnUnchanged)
{
    RNode faded = build(Tile().opacity(0.45));
    EXPECT_EQ(kind(faded), "zub.container");
    EXPECT_EQ(kind(children(faded).at(0)), "zub.label");
    EXPECT_EQ(view(faded).opacity, 0.45);
    EXPECT_EQ(kit->count("set_opacity"), 1u);
    flush();
    EXPECT_EQ(kit->count("set_opacity"), 1u);

    RNode over = build(Tile().opacity(1.5));
    EXPECT_EQ(view(over).opacity, 1.5);

    auto alpha = scope.enter([] { return zub_reactive::Signal<double>::create(0.2); });
    RNode followed = build(Tile().opacity(alpha));
    alpha.set(0.7);
    flush();
    EXPECT_EQ(view(followed).opacity, 0.7);
}

TEST_F(LookOps, AFixedCursorIsSetOnceOnTheInnerNodeAndAddsNoNode)
{
    RNode n = build(Tile().cursor(Cursor { Cursor::Standard::Pointer }));
    EXPECT_EQ(kind(n), "zub.label");
    ASSERT_EQ(cursor_calls().size(), 1u);
    EXPECT_EQ(view(n).cursor, Cursor { Cursor::Standard::Pointer });
}

TEST_F(LookOps, AComputedCursorIsSetTwiceAtBuildThenOncePerChange)
{
    auto resizing_columns = scope.enter([] { return zub_reactive::Signal<bool>::create(true); });
    auto extra = scope.enter([] { return zub_reactive::Signal<int>::create(0); });
    RNode n = build(Tile().cursor([resizing_columns, extra] {
        (void)extra.get();
        return resizing_columns.get() ? Cursor { Cursor::Standard::ColumnResize } : Cursor { Cursor::Standard::RowResize };
    }));
    EXPECT_EQ(cursor_calls().size(), 2u);
    resizing_columns.set(false);
    flush();
    EXPECT_EQ(cursor_calls().size(), 3u);
    EXPECT_EQ(view(n).cursor, Cursor { Cursor::Standard::RowResize });
    extra.set(1); // the callback runs again and gives the same cursor
    flush();
    EXPECT_EQ(cursor_calls().size(), 3u);

    // Two named cursors of one text count as unchanged.
    auto named = scope.enter([] { return zub_reactive::Signal<std::string>::create("dragCopy"); });
    build(Tile().cursor([named] { return Cursor { Cursor::Named { named.get() } }; }));
    kit->clear_calls();
    named.set("dragCopy");
    flush();
    EXPECT_TRUE(cursor_calls().empty());
}

TEST_F(LookOps, ACursorAfterPaddingLandsOnTheInnerView)
{
    RNode pad = build(Tile().padding(10.0).cursor(Cursor { Cursor::Standard::Text }));
    EXPECT_EQ(kind(pad), "zub.layout");
    RNode label = children(pad).at(0);
    EXPECT_EQ(view(label).cursor, Cursor { Cursor::Standard::Text });
}

TEST_F(LookOps, BackgroundThenPaddingLeavesThePaddingOutsideTheFill)
{
    RNode pad = build(Tile("10x10").background(RED).padding(4.0));
    EXPECT_EQ(kind(pad), "zub.layout");
    RNode bg = children(pad).at(0);
    EXPECT_EQ(kind(bg), "zub.container");
    layout_at(18, 18);
    EXPECT_EQ(frame(bg), (Rect { 4, 4, 10, 10 }));
}

} // namespace
