// Padding, frames and width bounds; grow, alignment, aspect ratio and
// overlays; the context-menu host's layout. Labels whose text is "WxH"
// measure W by H (see the fixture). The window's root gives its one child
// the size it measures under the window's size.

#include "modifier_support.hpp"

#include <cmath>
#include <limits>

#include <zub_pieces/decorators/decorated.hpp>
#include <zub_reactive/signal.hpp>

using namespace modifier_support;
using namespace zub_pieces::decorators;
using zub_core::build::AnyPiece;
using zub_core::build::PieceFn;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

class LayoutOps_ : public ModifierFixture {
protected:
    // The outer node of a piece laid out at its own size at the window's top left.
    template <class P>
    RNode at_own_size(P&& piece)
    {
        RNode outer = build(std::forward<P>(piece));
        layout_at(800, 600);
        return outer;
    }
    Size size(RNode node) { return frame(node).size(); }
    void remove(RNode node)
    {
        with([&](Tree& t) { t.remove_subtree(node); });
    }
};

TEST_F(LayoutOps_, PaddingTakesInsetsOneLengthOrASpacingToken)
{
    struct Case {
        const char* what;
        Decorated<Tile> piece;
        Rect child;
        Size padded;
    };
    Case cases[] = {
        { "insets", Tile("10x10").padding(Insets { 1, 2, 3, 4 }), { 2, 1, 10, 10 }, { 16, 14 } },
        { "one length", Tile("10x10").padding(8.0), { 8, 8, 10, 10 }, { 26, 26 } },
        { "third token", Tile("10x10").padding(zub_pieces::Space::Medium), { 12, 12, 10, 10 }, { 34, 34 } },
        { "fifth token", Tile("10x10").padding(zub_pieces::Space::XLarge), { 24, 24, 10, 10 }, { 58, 58 } },
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        RNode pad = at_own_size(std::move(c.piece));
        EXPECT_EQ(kind(pad), "zub.layout");
        EXPECT_FALSE(data(pad).measure_barrier);
        EXPECT_EQ(size(pad), c.padded);
        EXPECT_EQ(frame(children(pad).at(0)), c.child);
        remove(pad);
    }
}

TEST_F(LayoutOps_, AFrameWithBothLengthsFixedIsOneMeasurementBoundary)
{
    RNode f = at_own_size(Tile("10x10").frame(100.0, 50.0));
    EXPECT_TRUE(data(f).measure_barrier);
    EXPECT_EQ(size(f), (Size { 100, 50 }));
    EXPECT_EQ(frame(children(f).at(0)), (Rect { 0, 0, 100, 50 }));
}

TEST_F(LayoutOps_, WidthThenHeightNestsTwoFramesThatAreNoBoundaries)
{
    RNode outer = at_own_size(Tile("10x10").width(100.0).height(50.0));
    RNode inner = children(outer).at(0);
    EXPECT_EQ(kind(inner), "zub.layout");
    EXPECT_EQ(kind(children(inner).at(0)), "zub.label");
    EXPECT_FALSE(data(outer).measure_barrier);
    EXPECT_FALSE(data(inner).measure_barrier);
    EXPECT_EQ(size(outer), (Size { 100, 50 }));
    EXPECT_EQ(size(inner), (Size { 100, 50 }));
    remove(outer);
    // A width alone keeps the content's height.
    EXPECT_EQ(size(at_own_size(Tile("10x10").width(100.0))), (Size { 100, 10 }));
}

TEST_F(LayoutOps_, BadFrameLengthsReadAsZero)
{
    EXPECT_EQ(size(at_own_size(Tile("10x10").frame(-5.0, NaN))), (Size { 0, 0 }));
    EXPECT_EQ(sanitised_length(Inf), 0);
    EXPECT_EQ(sanitised_length(-Inf), 0);
    EXPECT_TRUE(std::signbit(-0.0));
    EXPECT_FALSE(std::signbit(sanitised_length(-0.0)));
    EXPECT_EQ(sanitised_length(12.5), 12.5);
}

TEST_F(LayoutOps_, AComputedWidthFollowsItsSignalAndMarksOnlyRealChanges)
{
    auto width = scope.enter([] { return zub_reactive::Signal<double>::create(10); });
    int calls = 0;
    RNode f = at_own_size(Tile("10x10").width([width, &calls] {
        ++calls;
        return width.get();
    }));
    // Once untracked for the seed, once in the binding's first run.
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(data(f).measure_barrier);
    EXPECT_EQ(size(f).width, 10);

    width.set(20);
    flush();
    EXPECT_TRUE(data(f).needs_measure);
    layout_at(800, 600);
    EXPECT_EQ(size(f).width, 20);

    struct Step {
        double value;
        bool marks;
    };
    // 20 again, then two negatives that both read as 0.
    for (Step step : { Step { 20, false }, Step { -3, true }, Step { -7, false } }) {
        SCOPED_TRACE(step.value);
        width.set(step.value);
        flush();
        EXPECT_EQ(data(f).needs_measure, step.marks);
        layout_at(800, 600);
    }
    EXPECT_EQ(size(f).width, 0);
}

TEST_F(LayoutOps_, AFixedWidthWithAComputedHeightIsReactiveAndNoBoundary)
{
    RNode f = at_own_size(Tile("10x10").frame(100.0, [] { return 30.0; }));
    EXPECT_FALSE(data(f).measure_barrier);
    EXPECT_EQ(size(f), (Size { 100, 30 }));
}

TEST_F(LayoutOps_, WidthBoundsWidenAndNarrow)
{
    RNode min = at_own_size(Tile("50x10").min_width(200));
    EXPECT_EQ(size(min), (Size { 200, 10 }));
    remove(min);
    EXPECT_EQ(size(at_own_size(Tile("500x10").max_width(300))), (Size { 300, 10 }));
}

TEST_F(LayoutOps_, GrowingChildrenShareARowsFreeWidthEqually)
{
    std::vector<AnyPiece> kids;
    kids.emplace_back(Tile("100x10"));
    kids.emplace_back(Tile("30x10").grow(GrowAxis::Horizontal));
    kids.emplace_back(Tile("40x10").grow(GrowAxis::Horizontal));
    // Padding after grow hides the flag from the row.
    kids.emplace_back(Tile("20x10").grow(GrowAxis::Horizontal).padding(0.0));
    RNode row = build(Stack(zub_core::layout::Axis::Horizontal, 10, std::move(kids)));
    layout_at(340, 100);
    std::vector<RNode> c = children(row);
    EXPECT_TRUE(data(c[1]).flex.grows_horizontally);
    EXPECT_FALSE(data(c[1]).flex.grows_vertically);
    EXPECT_FALSE(data(c[3]).flex.grows_horizontally);
    // 340 - 100 - 20 - 3 × 10 leaves 190: two equal shares of 95.
    EXPECT_EQ(size(c[1]).width, 95);
    EXPECT_EQ(size(c[2]).width, 95);
    EXPECT_EQ(size(c[3]).width, 20);
}

TEST_F(LayoutOps_, GrowInAColumnWidensWithoutTakingTheFreeHeight)
{
    std::vector<AnyPiece> kids;
    kids.emplace_back(Tile("30x10").grow(GrowAxis::Horizontal));
    kids.emplace_back(Tile("30x10").grow(GrowAxis::Vertical));
    RNode column = build(Stack(zub_core::layout::Axis::Vertical, 0, std::move(kids)));
    layout_at(200, 400);
    std::vector<RNode> c = children(column);
    EXPECT_EQ(size(c[0]), (Size { 200, 10 }));
    EXPECT_EQ(size(c[1]), (Size { 30, 390 }));
    EXPECT_TRUE(data(c[1]).flex.grows_vertically);
}

TEST_F(LayoutOps_, AlignedPlacesTheContentAtItsOwnSize)
{
    struct Case {
        Alignment alignment;
        const char* text;
        Rect content;
    };
    const Case cases[] = {
        { Alignment::Center, "40x20", { 30, 40, 40, 20 } },
        { Alignment::BottomTrailing, "40x20", { 60, 80, 40, 20 } },
        { Alignment::Leading, "40x20", { 0, 40, 40, 20 } },
        { Alignment::Center, "150x20", { 0, 40, 150, 20 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        RNode box = build(Tile(c.text).aligned(c.alignment).frame(100.0, 100.0));
        layout_at(800, 600);
        EXPECT_EQ(frame(children(children(box).at(0)).at(0)), c.content);
        remove(box);
    }
}

TEST_F(LayoutOps_, AspectRatioSizesFromTheOfferAndAnInvalidRatioAddsNothing)
{
    RNode fitted = build(Tile("10x10").aspect_ratio(2.0).aligned(Alignment::Center).frame(300.0, 100.0));
    layout_at(800, 600);
    RNode ratio = children(children(fitted).at(0)).at(0);
    EXPECT_EQ(kind(ratio), "zub.layout");
    EXPECT_EQ(size(ratio), (Size { 200, 100 }));
    EXPECT_EQ(size(children(ratio).at(0)), (Size { 200, 100 }));

    for (double bad : { 0.0, -1.0, Inf, NaN }) {
        SCOPED_TRACE(bad);
        RNode n = build(Tile().aspect_ratio(bad));
        EXPECT_EQ(kind(n), "zub.label");
        EXPECT_EQ(parent(n), root);
    }
}

TEST_F(LayoutOps_, AnOverlayIsAlignedOverTheBaseWithoutClamping)
{
    struct Case {
        Alignment alignment;
        Rect overlay;
    };
    const Case cases[] = {
        { Alignment::Center, { -10, -10, 60, 60 } },
        { Alignment::TopLeading, { 0, 0, 60, 60 } },
        { Alignment::BottomTrailing, { -20, -20, 60, 60 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        RNode container = at_own_size(Tile("40x40").overlay_aligned(Tile("60x60"), c.alignment));
        EXPECT_EQ(kind(container), "zub.container");
        EXPECT_TRUE(has_view(container));
        EXPECT_EQ(size(container), (Size { 40, 40 }));
        std::vector<RNode> c2 = children(container);
        ASSERT_EQ(c2.size(), 2u);
        EXPECT_EQ(frame(c2[0]), (Rect { 0, 0, 40, 40 }));
        EXPECT_EQ(frame(c2[1]), c.overlay);
        remove(container);
    }
}

TEST_F(LayoutOps_, GivenMoreRoomTheOverlayContainerAlignsItsBaseToo)
{
    RNode f = at_own_size(Tile("60x40").overlay_aligned(Tile("10x10"), Alignment::TopTrailing).frame(100.0, 40.0));
    RNode container = children(f).at(0);
    EXPECT_EQ(frame(children(container).at(0)), (Rect { 40, 0, 60, 40 }));
}

TEST_F(LayoutOps_, AnOverlayOverAnEmptyConditionalBaseTakesTheOverlaysSize)
{
    RNode container = at_own_size(Bare().overlay_aligned(Tile("30x20"), Alignment::Center));
    EXPECT_EQ(size(container), (Size { 30, 20 }));
}

TEST_F(LayoutOps_, ModifierOrderDecidesWhatTheOverlayCovers)
{
    // Overlay after padding covers the padded box …
    RNode over = at_own_size(Tile("10x10").padding(5.0).overlay_aligned(Tile("5x5"), Alignment::Center));
    EXPECT_EQ(kind(over), "zub.container");
    EXPECT_EQ(size(over), (Size { 20, 20 }));
    remove(over);
    // … padding after the overlay surrounds the container.
    RNode pad = at_own_size(Tile("10x10").overlay_aligned(Tile("5x5"), Alignment::Center).padding(5.0));
    EXPECT_EQ(kind(pad), "zub.layout");
    EXPECT_EQ(kind(children(pad).at(0)), "zub.container");
    EXPECT_EQ(size(children(pad).at(0)), (Size { 10, 10 }));
}

TEST_F(LayoutOps_, TheMenuHostFillsWithItsFirstChildAndHidesTheRest)
{
    auto host_of = [](std::vector<const char*> texts) {
        return Decorated(PieceFn([texts](BuildCx& cx) {
            RNode h = cx.layout_only(std::make_shared<OverlayHost>(), Flex {}, false);
            BuildCx in(h);
            for (const char* text : texts)
                zub_core::build::build(Tile(text), in);
            return h;
        }));
    };
    RNode host = at_own_size(host_of({ "30x20", "50x50", "5x5" }));
    std::vector<RNode> c = children(host);
    EXPECT_EQ(size(host), (Size { 30, 20 }));
    EXPECT_EQ(frame(c[0]), (Rect { 0, 0, 30, 20 }));
    EXPECT_EQ(frame(c[1]), (Rect {}));
    EXPECT_EQ(frame(c[2]), (Rect {}));
    remove(host);
    EXPECT_EQ(size(at_own_size(host_of({}))), (Size { 0, 0 }));
}

} // namespace
