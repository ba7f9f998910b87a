#include <string>

#include <gtest/gtest.h>

#include <zub_core/layout/stack.hpp>

#include "layout_fixture.hpp"

using namespace zub_core::layout;
using namespace zub_core::layout::fake;

namespace {

constexpr Axis COLUMN = Axis::Vertical;
constexpr Axis ROW = Axis::Horizontal;
constexpr Across START = Across::Start;
constexpr Across CENTRE = Across::Centre;
constexpr Across END = Across::End;
constexpr Across BASELINE = Across::FirstBaseline;

constexpr Flex SPACER { .spacer = true };
constexpr Flex GROWS_H { .grows_horizontally = true };
constexpr Flex GROWS_V { .grows_vertically = true };
constexpr Flex REST { .fills_rest_of_column = true };

struct Kid {
    SizeFn size;
    Flex flex {};
    std::optional<double> baseline {};
};

Kid box(double w, double h) { return { fixed(w, h) }; }
Kid spacer() { return { fixed(0, 0), SPACER }; }
Kid with_baseline(double w, double h, double b) { return { fixed(w, h), {}, b }; }

std::vector<RNode> build(FakeOps& cx, const std::vector<Kid>& kids)
{
    std::vector<RNode> out;
    for (const auto& k : kids) {
        Node n { k.size, {}, k.flex };
        if (k.baseline)
            n.baseline = [b = *k.baseline](Size) { return std::optional<double>(b); };
        out.push_back(cx.add(std::move(n)));
    }
    return out;
}

} // namespace

TEST(StackLayout, PlacesChildrenAfterNegotiation)
{
    struct Case {
        const char* why;
        Axis axis;
        double spacing;
        Across alignment;
        std::vector<Kid> kids;
        Size bounds;
        std::vector<Rect> expected;
    };
    const Case cases[] = {
        { "a spacer takes the free width between two labels", ROW, 8, START,
            { box(100, 20), spacer(), box(50, 20) }, { 300, 20 },
            { { 0, 0, 100, 20 }, { 108, 0, 134, 0 }, { 250, 0, 50, 20 } } },
        { "two spacers share the free width", ROW, 0, START, { spacer(), box(100, 20), spacer() }, { 300, 20 },
            { { 0, 0, 100, 0 }, { 100, 0, 100, 20 }, { 200, 0, 100, 0 } } },
        { "too wide: the first text keeps its width, the second is squeezed", ROW, 0, START,
            { { text(80, 10) }, { text(60, 10) } }, { 100, 40 }, { { 0, 0, 80, 10 }, { 80, 0, 20, 30 } } },
        { "negative free space is clamped: the spacer gets nothing", ROW, 10, START,
            { box(80, 10), spacer(), box(40, 10) }, { 100, 10 },
            { { 0, 0, 80, 10 }, { 90, 0, 0, 0 }, { 100, 0, 40, 10 } } },
        { "a growing child is offered the free width and the row's height", ROW, 0, START,
            { box(50, 10), { filling(10, 10), GROWS_H } }, { 200, 30 }, { { 0, 0, 50, 10 }, { 50, 0, 150, 30 } } },
        { "growing children share what the fixed ones leave", ROW, 10, START,
            { { filling(1, 1), GROWS_H }, box(70, 10), { filling(1, 1), GROWS_H } }, { 200, 10 },
            { { 0, 0, 55, 10 }, { 65, 0, 70, 10 }, { 145, 0, 55, 10 } } },
        { "a child that fills the rest of a column gets the height left over", COLUMN, 0, START,
            { box(10, 20), { filling(5, 5), REST }, box(10, 30) }, { 100, 100 },
            { { 0, 0, 10, 20 }, { 0, 20, 100, 50 }, { 0, 70, 10, 30 } } },
        { "the flag means nothing in a row", ROW, 0, START, { box(10, 20), { filling(5, 5), REST } }, { 100, 30 },
            { { 0, 0, 10, 20 }, { 10, 0, 5, 30 } } },
        { "centred across a row; a taller child is not pushed up", ROW, 0, CENTRE, { box(10, 20), box(10, 60) },
            { 20, 50 }, { { 0, 15, 10, 20 }, { 10, 0, 10, 60 } } },
        { "end of a row's cross axis is its bottom", ROW, 0, END, { box(10, 20), box(10, 60) }, { 20, 50 },
            { { 0, 30, 10, 20 }, { 10, 0, 10, 60 } } },
        { "end of a column's cross axis is its trailing edge", COLUMN, 5, END, { box(40, 10), box(60, 10) },
            { 100, 25 }, { { 60, 0, 40, 10 }, { 40, 15, 60, 10 } } },
        { "first baseline centres in a column", COLUMN, 0, BASELINE, { with_baseline(40, 10, 8), box(60, 10) },
            { 100, 20 }, { { 30, 0, 40, 10 }, { 20, 10, 60, 10 } } },
        { "first baselines line up in a row", ROW, 0, BASELINE, { with_baseline(10, 20, 5), with_baseline(10, 40, 30) },
            { 20, 45 }, { { 0, 25, 10, 20 }, { 10, 0, 10, 40 } } },
        { "a child without a baseline is centred among baseline-aligned ones", ROW, 0, BASELINE,
            { with_baseline(10, 20, 15), box(10, 10) }, { 20, 40 }, { { 0, 0, 10, 20 }, { 10, 15, 10, 10 } } },
        { "content shorter than the bounds stays at the start", COLUMN, 4, START, { box(10, 10), box(10, 10) },
            { 10, 100 }, { { 0, 0, 10, 10 }, { 0, 14, 10, 10 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        FakeOps cx;
        const auto kids = build(cx, c.kids);
        StackLayout(c.spacing, c.alignment, c.axis).place(cx, kids, { 0, 0, c.bounds.width, c.bounds.height });
        ASSERT_EQ(cx.placements().size(), c.expected.size());
        for (std::size_t i = 0; i < kids.size(); ++i) {
            EXPECT_EQ(cx.placed(kids[i]), c.expected[i]) << "child " << i;
            EXPECT_FALSE(cx.placements()[i].native) << "stacks mirror in right-to-left";
        }
    }
}

TEST(StackLayout, MeasuresMainAndCrossExtents)
{
    struct Case {
        const char* why;
        Axis axis;
        double spacing;
        Across alignment;
        std::vector<Kid> kids;
        Proposal proposal;
        Size expected;
    };
    const Case cases[] = {
        { "nothing to stack", ROW, 8, START, {}, offer(100, 100), { 0, 0 } },
        { "natural row: sum plus spacing, tallest child", ROW, 8, START, { box(100, 20), box(50, 30) },
            offer(ANY, ANY), { 158, 30 } },
        { "a spacer makes the row take the proposed width", ROW, 8, START, { box(100, 20), spacer(), box(50, 20) },
            offer(300, ANY), { 300, 20 } },
        { "a spacer with no width proposed is empty but spaced", ROW, 8, START,
            { box(100, 20), spacer(), box(50, 20) }, offer(ANY, ANY), { 166, 20 } },
        { "a row with a vertically growing child takes the proposed height", ROW, 0, START,
            { box(10, 20), { fixed(10, 5), GROWS_V } }, offer(ANY, 100), { 20, 100 } },
        { "without one it is as high as its tallest child", ROW, 0, START, { box(10, 20), box(10, 5) },
            offer(ANY, 100), { 20, 20 } },
        { "a vertically growing child with no height proposed changes nothing", ROW, 0, START,
            { box(10, 20), { fixed(10, 5), GROWS_V } }, offer(ANY, ANY), { 20, 20 } },
        { "a column with no proposed height: spacers 0, growing children natural", COLUMN, 5, START,
            { spacer(), { filling(10, 25), GROWS_V } }, offer(ANY, ANY), { 10, 30 } },
        { "a column with a horizontally growing child takes the proposed width", COLUMN, 0, START,
            { box(10, 20), { fixed(30, 5), GROWS_H } }, offer(200, ANY), { 200, 25 } },
        { "first baselines: ascent plus descent", ROW, 0, BASELINE,
            { with_baseline(10, 20, 5), with_baseline(10, 40, 30) }, offer(ANY, ANY), { 20, 45 } },
        { "first baseline alignment with no baselines: tallest child", ROW, 0, BASELINE, { box(10, 20), box(10, 40) },
            offer(ANY, ANY), { 20, 40 } },
        { "a squeezed row answers what its children answered", ROW, 0, START, { { text(80, 10) }, { text(60, 10) } },
            offer(100, ANY), { 100, 30 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        FakeOps cx;
        const auto kids = build(cx, c.kids);
        EXPECT_EQ(StackLayout(c.spacing, c.alignment, c.axis).measure(cx, kids, c.proposal), c.expected);
    }
}

TEST(StackLayout, NegotiationOffersTheCrossDimensionUnchangedAndNeverMeasuresSpacers)
{
    FakeOps cx;
    const auto label = cx.leaf(text(80, 10));
    const auto gap = cx.spacer();
    const auto wrapping = cx.leaf(text(60, 10));
    const auto sizes = StackLayout::negotiate(ROW, cx, { label, gap, wrapping }, offer(100, 33), 0);
    EXPECT_EQ(sizes, (std::vector<Size> { { 80, 10 }, { 0, 0 }, { 20, 30 } }));
    EXPECT_EQ(cx.measure_count(gap), 0u);
    EXPECT_EQ(cx.proposals(label), (std::vector<Proposal> { offer(ANY, 33) }));
    EXPECT_EQ(cx.proposals(wrapping), (std::vector<Proposal> { offer(ANY, 33), offer(20, 33) }));
}

TEST(StackLayout, ReportsOverflowPastHalfAPoint)
{
    struct Case {
        const char* why;
        double content;
        double length;
        int reports;
    };
    const Case cases[] = {
        { "0.4 points too long", 100.4, 100, 0 },
        { "0.6 points too long", 100.6, 100, 1 },
        { "fits", 90, 100, 0 },
        { "a zero-length stack reports nothing", 50, 0.5, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        for (auto axis : { ROW, COLUMN }) {
            FakeOps cx;
            const auto kid = cx.leaf(c.content, c.content);
            StackLayout(0, START, axis).place(cx, { kid }, { 0, 0, c.length, c.length });
            EXPECT_EQ(cx.overflow_reports(), c.reports) << "axis " << int(axis);
        }
    }
}

TEST(StackLayout, TransparentGroupsTakePartAsTheParentsOwnChildren)
{
    FakeOps cx;
    const auto a = cx.leaf(10, 10);
    const auto b = cx.leaf(20, 10);
    const auto c = cx.leaf(30, 10);
    const auto d = cx.leaf(40, 10);
    const auto inner = cx.transparent({ c });
    const auto group = cx.transparent({ b, inner });
    const auto absent = cx.transparent({});

    std::vector<RNode> flat;
    StackLayout::flatten(cx, { a, group, absent, d }, flat);
    EXPECT_EQ(flat, (std::vector<RNode> { a, b, c, d }));

    const StackLayout row(10, START, ROW);
    EXPECT_EQ(row.measure(cx, { a, group, absent, d }, offer(ANY, ANY)), (Size { 130, 10 }));
    row.place(cx, { a, group, absent, d }, { 0, 0, 130, 10 });
    EXPECT_EQ(cx.placed(a), (Rect { 0, 0, 10, 10 }));
    EXPECT_EQ(cx.placed(b), (Rect { 20, 0, 20, 10 }));
    EXPECT_EQ(cx.placed(c), (Rect { 50, 0, 30, 10 }));
    EXPECT_EQ(cx.placed(d), (Rect { 90, 0, 40, 10 }));
    EXPECT_FALSE(cx.placed(group)) << "a transparent group is not placed itself";
    EXPECT_FALSE(cx.placed(absent));

    EXPECT_EQ(row.measure(cx, { absent, cx.transparent({}) }, offer(100, 100)), (Size { 0, 0 }));
}

TEST(StackLayout, BaselineOfRowsAndColumns)
{
    struct Case {
        const char* why;
        Axis axis;
        std::vector<Kid> kids;
        std::optional<double> expected;
    };
    const Case cases[] = {
        { "a row answers its largest baseline", ROW, { with_baseline(10, 20, 5), with_baseline(10, 40, 30) }, 30 },
        { "a row without baselines", ROW, { box(10, 20) }, std::nullopt },
        { "a column: the first baseline below the children above it", COLUMN,
            { box(10, 20), with_baseline(10, 10, 7), with_baseline(10, 10, 2) }, 20 + 4 + 7 },
        { "a column without baselines", COLUMN, { box(10, 20), box(10, 20) }, std::nullopt },
        { "nothing", COLUMN, {}, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        FakeOps cx;
        const auto kids = build(cx, c.kids);
        EXPECT_EQ(StackLayout(4, START, c.axis).baseline(cx, kids, { 100, 100 }), c.expected);
    }
}

TEST(StackLayout, StaleChildrenMeasureZeroAndAreSkippedByTheTree)
{
    FakeOps cx;
    const auto kid = cx.leaf(10, 10);
    const RNode gone { 99, 3 };
    EXPECT_EQ(StackLayout(5, START, ROW).measure(cx, { gone, kid }, offer(ANY, ANY)), (Size { 15, 10 }));
}
