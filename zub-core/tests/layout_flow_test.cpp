#include <gtest/gtest.h>

#include <zub_core/layout/flow.hpp>
#include <zub_core/layout/overlay.hpp>

#include "layout_fixture.hpp"

using namespace zub_core::layout;
using namespace zub_core::layout::fake;

namespace {

constexpr Flex GROWS_H { .grows_horizontally = true };

struct Item {
    SizeFn size;
    Flex flex {};
};

Item box(double w, double h) { return { fixed(w, h) }; }

std::vector<RNode> build(FakeOps& cx, const std::vector<Item>& items)
{
    std::vector<RNode> out;
    for (const auto& i : items)
        out.push_back(cx.leaf(i.size, i.flex));
    return out;
}

} // namespace

TEST(FlowLayout, WrapsAndPlacesLines)
{
    struct Case {
        const char* why;
        bool fill;
        std::uint8_t alignment;
        std::vector<Item> items;
        double width;
        Size measured; // at the width
        std::vector<Rect> placed;
    };
    const Case cases[] = {
        { "95 + 10 + 95 fits 200 exactly; the third item starts a line", false, 0,
            { box(95, 20), box(95, 20), box(95, 20) }, 200, { 200, 45 },
            { { 0, 0, 95, 20 }, { 105, 0, 95, 20 }, { 0, 25, 95, 20 } } },
        { "an item wider than the flow still forms a line", false, 0, { box(250, 20) }, 200, { 200, 20 },
            { { 0, 0, 250, 20 } } },
        { "an item after an oversized one starts the next line", false, 0, { box(250, 20), box(50, 10) }, 200,
            { 200, 35 }, { { 0, 0, 250, 20 }, { 0, 25, 50, 10 } } },
        { "half a point of slack", false, 0, { box(95.2, 20), box(95.2, 20) }, 200, { 200, 20 },
            { { 0, 0, 95.2, 20 }, { 105.2, 0, 95.2, 20 } } },
        { "a line is as high as its tallest item; others sit at its top", false, 0, { box(10, 20), box(10, 40) }, 200,
            { 200, 40 }, { { 0, 0, 10, 20 }, { 20, 0, 10, 40 } } },
        { "centred in the line", false, 1, { box(10, 20), box(10, 40) }, 200, { 200, 40 },
            { { 0, 10, 10, 20 }, { 20, 0, 10, 40 } } },
        { "at the bottom of the line", false, 2, { box(10, 20), box(10, 40) }, 200, { 200, 40 },
            { { 0, 20, 10, 20 }, { 20, 0, 10, 40 } } },
        { "first baseline is centred", false, 3, { box(10, 20), box(10, 40) }, 200, { 200, 40 },
            { { 0, 10, 10, 20 }, { 20, 0, 10, 40 } } },
        { "uniform cells: 90 wide, three columns in 320", true, 0, { box(60, 10), box(90, 10), box(70, 10) }, 320,
            { 320, 10 }, { { 0, 0, 90, 10 }, { 100, 0, 90, 10 }, { 200, 0, 90, 10 } } },
        { "uniform cells widen to the width when a child grows", true, 0,
            { box(60, 10), box(90, 10), { fixed(70, 10), GROWS_H } }, 320, { 320, 10 },
            { { 0, 0, 100, 10 }, { 110, 0, 100, 10 }, { 220, 0, 100, 10 } } },
        { "uniform cells wrap every `columns` children", true, 0,
            { box(90, 10), box(90, 20), box(90, 10), box(90, 10) }, 200, { 200, 35 },
            { { 0, 0, 90, 10 }, { 100, 0, 90, 20 }, { 0, 25, 90, 10 }, { 100, 25, 90, 10 } } },
        { "a cell never exceeds the width; the text wraps in it", true, 0, { { text(80, 10) } }, 50, { 50, 20 },
            { { 0, 0, 50, 20 } } },
        { "empty cells share one line", true, 0, { box(0, 10), box(0, 15) }, 100, { 100, 15 },
            { { 0, 0, 0, 10 }, { 10, 0, 0, 15 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        FakeOps cx;
        const auto items = build(cx, c.items);
        const FlowLayout flow(10, 5, c.alignment, c.fill);
        EXPECT_EQ(flow.measure(cx, items, offer(c.width, ANY)), c.measured);
        flow.place(cx, items, { 0, 0, c.width, c.measured.height });
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(cx.placed(items[i]), c.placed[i]) << "item " << i;
    }
}

TEST(FlowLayout, UnconstrainedWidthIsOneLine)
{
    struct Case {
        const char* why;
        bool fill;
        Size expected;
    };
    const Case cases[] = {
        { "free wrapping: natural widths", false, { 60 + 10 + 90 + 10 + 70, 30 } },
        { "uniform cells: every cell as wide as the widest", true, { 90 * 3 + 20, 30 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        FakeOps cx;
        const auto items = build(cx, { box(60, 10), box(90, 30), box(70, 20) });
        EXPECT_EQ(FlowLayout(10, 5, 0, c.fill).measure(cx, items, offer(ANY, 500)), c.expected);
    }
    FakeOps cx;
    EXPECT_EQ(FlowLayout(10, 5, 0, false).measure(cx, {}, offer(ANY, ANY)), (Size { 0, 0 }));
}

TEST(FlowLayout, PlanReportsLinesAndFlattensTransparentGroups)
{
    FakeOps cx;
    const auto a = cx.leaf(95, 20);
    const auto b = cx.leaf(95, 30);
    const auto c = cx.leaf(95, 20);
    const auto plan = FlowLayout::plan(false, cx, { a, b, c }, 200, 10);
    EXPECT_EQ(plan.lines, (std::vector<FlowLayout::Line> { { 0, 2, 30 }, { 2, 3, 20 } }));
    EXPECT_EQ(FlowLayout::natural_sizes(cx, { a, b }), (std::vector<Size> { { 95, 20 }, { 95, 30 } }));

    const auto group = cx.transparent({ b, c });
    const FlowLayout flow(10, 0, 0, false);
    EXPECT_EQ(flow.measure(cx, { a, group }, offer(200, ANY)), (Size { 200, 50 }));
    flow.place(cx, { a, group }, { 0, 0, 200, 50 });
    EXPECT_EQ(cx.placed(c), (Rect { 0, 30, 95, 20 }));
}

TEST(OverlayLayout, MeasuresByTheFirstChildOrTheLargest)
{
    FakeOps cx;
    const auto small = cx.leaf(20, 30);
    const auto large = cx.leaf(100, 10);
    EXPECT_EQ(OverlayLayout(true, 4).measure(cx, { small, large }, offer(50, 50)), (Size { 20, 30 }));
    EXPECT_EQ(cx.measure_count(large), 0u) << "only the first child sizes it";
    EXPECT_EQ(OverlayLayout(false, 4).measure(cx, { small, large }, offer(50, 50)), (Size { 100, 30 }));
    EXPECT_EQ(cx.proposals(large), (std::vector<Proposal> { offer(50, 50) }));
    EXPECT_EQ(OverlayLayout(false, 4).measure(cx, { cx.transparent({}) }, offer(50, 50)), (Size { 0, 0 }));
}

TEST(OverlayLayout, AlignsEachChildNineWays)
{
    struct Case {
        std::uint8_t alignment;
        Rect small; // 40 x 20 in 100 x 50
        Rect large; // 120 x 60: overhangs, no clamping
    };
    const Case cases[] = {
        { 0, { 0, 0, 40, 20 }, { 0, 0, 120, 60 } },
        { 1, { 30, 0, 40, 20 }, { -10, 0, 120, 60 } },
        { 2, { 60, 0, 40, 20 }, { -20, 0, 120, 60 } },
        { 3, { 0, 15, 40, 20 }, { 0, -5, 120, 60 } },
        { 4, { 30, 15, 40, 20 }, { -10, -5, 120, 60 } },
        { 5, { 60, 15, 40, 20 }, { -20, -5, 120, 60 } },
        { 6, { 0, 30, 40, 20 }, { 0, -10, 120, 60 } },
        { 7, { 30, 30, 40, 20 }, { -10, -10, 120, 60 } },
        { 8, { 60, 30, 40, 20 }, { -20, -10, 120, 60 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "alignment " << int(c.alignment));
        FakeOps cx;
        const auto small = cx.leaf(40, 20);
        const auto large = cx.leaf(120, 60);
        OverlayLayout(false, c.alignment).place(cx, { small, large }, { 0, 0, 100, 50 });
        EXPECT_EQ(cx.placed(small), c.small);
        EXPECT_EQ(cx.placed(large), c.large);
        EXPECT_EQ(cx.proposals(small), (std::vector<Proposal> { offer(100, 50) }));
    }
}
