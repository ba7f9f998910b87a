#include <memory>

#include <gtest/gtest.h>

#include <zub_core/layout/modifiers.hpp>
#include <zub_core/layout/pass_through.hpp>

#include "layout_fixture.hpp"

using namespace zub_core::layout;
using namespace zub_core::layout::fake;

namespace {

struct Named {
    const char* name;
    LayoutRef layout;
};

template <typename L, typename... Args>
Named make(const char* name, Args... args)
{
    return { name, std::make_shared<L>(args...) };
}

} // namespace

TEST(ModifierLayouts, MeasureWhatTheChildIsOfferedAndAnswer)
{
    struct Case {
        Named layout;
        SizeFn child;
        Proposal proposal;
        Proposal offered; // what the child saw
        Size expected;
    };
    const Case cases[] = {
        { make<PaddingLayout>("padding 8 around a label", 8.0, 8.0, 8.0, 8.0),
          fixed(100, 20),
          offer(ANY, ANY),
          offer(ANY, ANY),
          { 116, 36 } },
        { make<PaddingLayout>("padding under a width of 50", 8.0, 8.0, 8.0, 8.0),
          fixed(100, 20),
          offer(50, ANY),
          offer(34, ANY),
          { 116, 36 } },
        { make<PaddingLayout>("padding larger than the offer clamps at 0", 1.0, 2.0, 3.0, 4.0),
          fixed(10, 10),
          offer(5, 3),
          offer(0, 0),
          { 16, 14 } },
        { make<PassThrough>("pass-through"), fixed(10, 20), offer(50, ANY), offer(50, ANY), { 10, 20 } },
        { make<FillThrough>("fill-through"), fixed(10, 20), offer(50, 60), offer(50, 60), { 10, 20 } },
        { make<FrameLayout>("frame width 200, no height", 200.0, std::optional<double>()),
          fixed(30, 40),
          offer(ANY, 300),
          offer(200, 300),
          { 200, 40 } },
        { make<FrameLayout>("frame height only", std::optional<double>(), 50.0),
          fixed(30, 40),
          offer(80, ANY),
          offer(80, 50),
          { 30, 50 } },
        { make<MaxWidthLayout>("max width with no width proposed: wraps at the limit", 400.0),
          text(600, 10),
          offer(ANY, ANY),
          offer(400, ANY),
          { 400, 20 } },
        { make<MaxWidthLayout>("max width never answers wider", 400.0),
          fixed(500, 10),
          offer(600, 20),
          offer(400, 20),
          { 400, 10 } },
        { make<MaxWidthLayout>("max width under a narrower offer", 400.0),
          fixed(50, 10),
          offer(300, ANY),
          offer(300, ANY),
          { 50, 10 } },
        { make<MinWidthLayout>("min width with no width proposed", 44.0),
          fixed(20, 10),
          offer(ANY, ANY),
          offer(ANY, ANY),
          { 44, 10 } },
        { make<MinWidthLayout>("min width raises a narrow offer", 44.0),
          fixed(50, 10),
          offer(30, 5),
          offer(44, 5),
          { 50, 10 } },
        { make<MaxHeightLayout>("max height with no height proposed", 100.0),
          fixed(20, 150),
          offer(70, ANY),
          offer(70, 100),
          { 20, 100 } },
        { make<MaxHeightLayout>("max height under a lower offer", 100.0),
          fixed(20, 30),
          offer(ANY, 60),
          offer(ANY, 60),
          { 20, 30 } },
        { make<MinHeightLayout>("min height with no height proposed", 28.0),
          fixed(20, 14),
          offer(70, ANY),
          offer(70, ANY),
          { 20, 28 } },
        { make<MinHeightLayout>("min height raises a low offer", 28.0),
          fixed(20, 14),
          offer(ANY, 10),
          offer(ANY, 28),
          { 20, 28 } },
        { make<AlignmentLayout>("alignment", std::uint8_t { 8 }),
          fixed(40, 20),
          offer(100, 50),
          offer(100, 50),
          { 40, 20 } },
        { make<GrowLayout>("vertical grow offered 500", false, true),
          fixed(40, 20),
          offer(100, 500),
          offer(100, 500),
          { 40, 500 } },
        { make<GrowLayout>("vertical grow offered no height", false, true),
          fixed(40, 20),
          offer(100, ANY),
          offer(100, ANY),
          { 40, 20 } },
        { make<GrowLayout>("grow never shrinks the child", true, true),
          fixed(140, 20),
          offer(100, 10),
          offer(100, 10),
          { 140, 20 } },
        { make<ScrollLayout>("vertical scroll: content height unbounded", Axis::Vertical),
          fixed(150, 1000),
          offer(200, 300),
          offer(200, ANY),
          { 200, 300 } },
        { make<ScrollLayout>("vertical scroll with nothing proposed", Axis::Vertical),
          fixed(150, 1000),
          offer(ANY, ANY),
          offer(ANY, ANY),
          { 150, 1000 } },
        { make<ScrollLayout>("horizontal scroll", Axis::Horizontal),
          fixed(900, 40),
          offer(200, ANY),
          offer(ANY, ANY),
          { 200, 40 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout.name);
        FakeOps cx;
        const auto child = cx.leaf(c.child);
        EXPECT_EQ(c.layout.layout->measure(cx, { child }, c.proposal), c.expected);
        const auto seen = cx.proposals(child);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen.front(), c.offered);
    }
}

TEST(ModifierLayouts, PlaceTheChild)
{
    struct Case {
        Named layout;
        SizeFn child;
        Size bounds;
        Rect expected;
        std::optional<Proposal> measured_with; // absent: not measured at all
    };
    const Case cases[] = {
        { make<PassThrough>("pass-through: measured, at its own size"), fixed(10, 10), { 100, 50 },
            { 0, 0, 10, 10 }, offer(100, 50) },
        { make<FillThrough>("fill-through gives the whole bounds unmeasured"), fixed(10, 10), { 100, 50 },
            { 0, 0, 100, 50 }, std::nullopt },
        { make<PaddingLayout>("padding: at (leading, top), measured inside the insets", 1.0, 2.0, 3.0, 4.0),
            fixed(10, 10), { 100, 50 }, { 2, 1, 10, 10 }, offer(94, 46) },
        { make<PaddingLayout>("padding wider than the bounds", 10.0, 10.0, 10.0, 10.0), filling(5, 5), { 15, 15 },
            { 10, 10, 0, 0 }, offer(0, 0) },
        { make<FrameLayout>("frame", 200.0, 30.0), fixed(10, 10), { 200, 30 }, { 0, 0, 200, 30 }, std::nullopt },
        { make<MaxWidthLayout>("max width caps the child", 400.0), filling(10, 10), { 500, 30 }, { 0, 0, 400, 30 },
            offer(400, 30) },
        { make<MaxWidthLayout>("max width keeps a narrower child", 400.0), fixed(100, 10), { 500, 30 },
            { 0, 0, 100, 10 }, offer(400, 30) },
        { make<MinWidthLayout>("min width gives at least the limit", 44.0), fixed(20, 10), { 30, 40 },
            { 0, 0, 44, 10 }, offer(44, 40) },
        { make<MaxHeightLayout>("max height", 100.0), filling(10, 10), { 50, 300 }, { 0, 0, 50, 100 },
            offer(50, 100) },
        { make<MinHeightLayout>("min height", 28.0), fixed(20, 14), { 50, 10 }, { 0, 0, 20, 28 }, offer(50, 28) },
        { make<AspectRatioLayout>("aspect ratio", 2.0), fixed(10, 10), { 200, 100 }, { 0, 0, 200, 100 },
            std::nullopt },
        { make<AlignmentLayout>("bottom-trailing", std::uint8_t { 8 }), fixed(40, 20), { 100, 50 },
            { 60, 30, 40, 20 }, offer(100, 50) },
        { make<AlignmentLayout>("centre", std::uint8_t { 4 }), fixed(40, 20), { 100, 50 }, { 30, 15, 40, 20 },
            offer(100, 50) },
        { make<AlignmentLayout>("a child wider than the bounds starts at 0", std::uint8_t { 8 }), fixed(120, 20),
            { 100, 50 }, { 0, 30, 120, 20 }, offer(100, 50) },
        { make<GrowLayout>("vertical grow: full bounds height", false, true), fixed(40, 20), { 100, 500 },
            { 0, 0, 40, 500 }, offer(100, 500) },
        { make<GrowLayout>("horizontal grow: full bounds width", true, false), fixed(40, 20), { 100, 500 },
            { 0, 0, 100, 20 }, offer(100, 500) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout.name);
        FakeOps cx;
        const auto child = cx.leaf(c.child);
        c.layout.layout->place(cx, { child }, { 0, 0, c.bounds.width, c.bounds.height });
        ASSERT_EQ(cx.placements().size(), 1u);
        EXPECT_EQ(cx.placed(child), c.expected);
        EXPECT_FALSE(cx.placements().front().native);
        if (c.measured_with)
            EXPECT_EQ(cx.proposals(child), (std::vector<Proposal> { *c.measured_with }));
        else
            EXPECT_EQ(cx.measure_count(child), 0u);
    }
}

TEST(ModifierLayouts, Baselines)
{
    // The child is 40 x 20 and its baseline sits 5 above the bottom of
    // whatever size it is asked at, so each answer shows that size.
    struct Case {
        Named layout;
        std::optional<double> expected; // at 100 x 50
    };
    const Case cases[] = {
        { make<PassThrough>("pass-through: none"), std::nullopt },
        { make<FillThrough>("fill-through: the bounds"), 45 },
        { make<PaddingLayout>("padding: the inner size, plus top", 1.0, 2.0, 3.0, 4.0), 41 + 1 },
        { make<FrameLayout>("frame: the bounds", 100.0, 50.0), 45 },
        { make<MaxWidthLayout>("max width: the measured size", 30.0), 15 },
        { make<MinWidthLayout>("min width: the measured size", 30.0), 15 },
        { make<MaxHeightLayout>("max height: the measured size", 30.0), 15 },
        { make<MinHeightLayout>("min height: the raised height", 60.0), 55 },
        { make<AspectRatioLayout>("aspect ratio: the bounds", 2.0), 45 },
        { make<AlignmentLayout>("bottom: shifted by the free height", std::uint8_t { 7 }), 15 + 30 },
        { make<AlignmentLayout>("centre", std::uint8_t { 4 }), 15 + 15 },
        { make<AlignmentLayout>("top", std::uint8_t { 1 }), 15 },
        { make<GrowLayout>("vertical grow: the placed height", false, true), 45 },
        { make<GrowLayout>("horizontal grow: the child's height", true, false), 15 },
        { make<ReserveLayout>("reserve: the first child at the bounds"), 45 },
        { make<ScrollLayout>("scroll: none", Axis::Vertical), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout.name);
        FakeOps cx;
        const auto child = cx.add({ fixed(40, 20), [](Size s) { return std::optional<double>(s.height - 5); } });
        EXPECT_EQ(c.layout.layout->baseline(cx, { child, child }, { 100, 50 }), c.expected);
    }
}

TEST(ModifierLayouts, WithoutAChild)
{
    struct Case {
        Named layout;
        Proposal proposal;
        Size expected;
    };
    const Case cases[] = {
        { make<PassThrough>("pass-through"), offer(50, 60), { 0, 0 } },
        { make<FillThrough>("fill-through"), offer(50, 60), { 0, 0 } },
        { make<PaddingLayout>("padding answers its insets", 1.0, 2.0, 3.0, 4.0), offer(50, 60), { 6, 4 } },
        { make<FrameLayout>("frame", 200.0, std::optional<double>()), offer(50, 60), { 200, 0 } },
        { make<MaxWidthLayout>("max width", 30.0), offer(50, 60), { 0, 0 } },
        { make<MinWidthLayout>("min width", 44.0), offer(50, 60), { 44, 0 } },
        { make<MaxHeightLayout>("max height", 30.0), offer(50, 60), { 0, 0 } },
        { make<MinHeightLayout>("min height", 28.0), offer(50, 60), { 0, 28 } },
        { make<AspectRatioLayout>("aspect ratio", 2.0), offer(50, 60), { 50, 25 } },
        { make<AlignmentLayout>("alignment", std::uint8_t { 4 }), offer(50, 60), { 0, 0 } },
        { make<GrowLayout>("grow takes the offer", true, true), offer(50, 60), { 50, 60 } },
        { make<GrowLayout>("grow without an offer", true, true), offer(ANY, ANY), { 0, 0 } },
        { make<ReserveLayout>("reserve"), offer(50, 60), { 0, 0 } },
        { make<ScrollLayout>("scroll", Axis::Vertical), offer(50, ANY), { 50, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout.name);
        FakeOps cx;
        EXPECT_EQ(c.layout.layout->measure(cx, {}, c.proposal), c.expected);
        c.layout.layout->place(cx, {}, { 0, 0, 50, 60 });
        EXPECT_TRUE(cx.placements().empty());
        EXPECT_TRUE(cx.scroll_contents().empty());
        EXPECT_EQ(c.layout.layout->baseline(cx, {}, { 50, 60 }), std::nullopt);
    }
}

TEST(AspectRatioLayout, FitsTheRatioIntoTheProposalWithoutAskingTheChild)
{
    struct Case {
        Proposal proposal;
        Size expected;
    };
    const Case cases[] = {
        { offer(300, 100), { 200, 100 } },
        { offer(150, 100), { 150, 75 } },
        { offer(100, ANY), { 100, 50 } },
        { offer(ANY, 40), { 80, 40 } },
    };
    for (const auto& c : cases) {
        FakeOps cx;
        const auto child = cx.leaf(10, 10);
        EXPECT_EQ(AspectRatioLayout(2).measure(cx, { child }, c.proposal), c.expected);
        EXPECT_EQ(cx.measure_count(child), 0u);
    }
    FakeOps cx;
    EXPECT_EQ(AspectRatioLayout(2).measure(cx, {}, offer(ANY, ANY)), (Size { 0, 0 })) << "no view of its own";
    cx.set_self(fixed(30, 20));
    EXPECT_EQ(AspectRatioLayout(2).measure(cx, {}, offer(ANY, ANY)), (Size { 30, 20 })) << "its own view's size";

    const auto a = cx.leaf(1, 1);
    const auto b = cx.leaf(1, 1);
    AspectRatioLayout(2).place(cx, { a, b }, { 0, 0, 60, 30 });
    EXPECT_EQ(cx.placed(a), (Rect { 0, 0, 60, 30 }));
    EXPECT_EQ(cx.placed(b), (Rect { 0, 0, 60, 30 }));
}

TEST(ReserveLayout, IsAsLargeAsBothAndShowsOnlyTheFirst)
{
    FakeOps cx;
    const auto shown = cx.leaf(text(30, 10));
    const auto longer = cx.leaf(text(80, 10));
    EXPECT_EQ(ReserveLayout().measure(cx, { shown, longer }, offer(ANY, ANY)), (Size { 80, 10 }));
    ReserveLayout().place(cx, { shown, longer }, { 0, 0, 80, 10 });
    EXPECT_EQ(cx.placed(shown), (Rect { 0, 0, 80, 10 }));
    EXPECT_EQ(cx.placed(longer), (Rect { 0, 0, 0, 0 }));
}

TEST(ScrollLayout, SizesTheContentToAtLeastTheVisibleArea)
{
    struct Case {
        const char* why;
        Axis axis;
        Size content;
        Size bounds;
        double inset;
        Size expected;
        std::vector<bool> inset_asked;
    };
    const Case cases[] = {
        { "vertical, taller content", Axis::Vertical, { 200, 1000 }, { 200, 300 }, 0, { 200, 1000 }, { true } },
        { "vertical, shorter content fills the view", Axis::Vertical, { 200, 100 }, { 200, 300 }, 0, { 200, 300 }, {} },
        { "horizontal, wider content", Axis::Horizontal, { 900, 40 }, { 200, 50 }, 0, { 900, 50 }, { false } },
        { "horizontal, narrower content", Axis::Horizontal, { 90, 40 }, { 200, 50 }, 0, { 200, 50 }, {} },
        { "scroll bars take from the cross length",
          Axis::Vertical,
          { 200, 1000 },
          { 200, 300 },
          15,
          { 185, 1000 },
          { true } },
        { "no scroll bars when the content fits", Axis::Vertical, { 200, 100 }, { 200, 300 }, 15, { 200, 300 }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        FakeOps cx;
        cx.scroll_inset = c.inset;
        const auto child = cx.leaf([&c](Proposal p) {
            return c.axis == Axis::Vertical ? Size { p.width.value_or(c.content.width), c.content.height }
                                            : Size { c.content.width, p.height.value_or(c.content.height) };
        });
        ScrollLayout(c.axis).place(cx, { child }, { 0, 0, c.bounds.width, c.bounds.height });
        EXPECT_EQ(cx.placed(child), (Rect { 0, 0, c.expected.width, c.expected.height }));
        ASSERT_EQ(cx.placements().size(), 1u);
        EXPECT_TRUE(cx.placements().front().native) << "document coordinates are never mirrored";
        EXPECT_EQ(cx.scroll_contents(), (std::vector<Size> { c.expected }));
        EXPECT_EQ(cx.inset_queries(), c.inset_asked);
        const auto offered = cx.proposals(child);
        ASSERT_FALSE(offered.empty());
        EXPECT_EQ(offered.front(), c.axis == Axis::Vertical ? offer(c.bounds.width, ANY) : offer(ANY, c.bounds.height));
        EXPECT_EQ(offered.size(), c.inset > 0 && !c.inset_asked.empty() ? 2u : 1u);
    }
}

TEST(LeafLayout, MeasuresTheNodesOwnViewAndPlacesNothing)
{
    FakeOps cx;
    const auto child = cx.leaf(5, 5);
    EXPECT_EQ(LeafLayout().measure(cx, { child }, offer(50, ANY)), (Size { 0, 0 })) << "a layout-only node";
    cx.set_self(filling(30, 20));
    EXPECT_EQ(LeafLayout().measure(cx, {}, offer(50, ANY)), (Size { 50, 20 }));
    LeafLayout().place(cx, { child }, { 0, 0, 50, 20 });
    EXPECT_TRUE(cx.placements().empty());
    EXPECT_EQ(cx.measure_count(child), 0u);
    EXPECT_EQ(LeafLayout().baseline(cx, { child }, { 50, 20 }), std::nullopt);
}
