#include <cmath>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include <zub_core/layout/cell.hpp>
#include <zub_core/layout/modifiers.hpp>
#include <zub_core/layout/navigation.hpp>

#include "layout_fixture.hpp"

using namespace zub_core::layout;
using namespace zub_core::layout::fake;

namespace {

struct Panes {
    FakeOps cx;
    RNode sidebar = cx.leaf(1, 1);
    RNode content = cx.leaf(1, 1);
    RNode detail = cx.leaf(1, 1);
    std::vector<RNode> all() const { return { sidebar, content, detail }; }
    PaneSizes sizes = std::make_shared<std::map<RNode, Size>>();

    std::vector<double> widths_after(const Layout& layout, Size bounds)
    {
        cx.forget();
        layout.place(cx, all(), { 0, 0, bounds.width, bounds.height });
        std::vector<double> out;
        for (const auto& p : cx.placements()) {
            EXPECT_TRUE(p.native) << "panes sit in native containers and are never mirrored";
            EXPECT_EQ(p.rect.x, 0);
            EXPECT_EQ(p.rect.y, 0);
            out.push_back(p.rect.width);
        }
        return out;
    }
};

} // namespace

TEST(NavLayout, SizesPanesByMode)
{
    struct Case {
        const char* why;
        std::uint8_t mode;
        bool has_sidebar;
        bool shown;
        std::vector<double> widths; // sidebar, content column, detail
    };
    const Case cases[] = {
        { "three columns with a shown 300-point sidebar", 0, true, true, { 300, 240, 459 } },
        { "three columns with the sidebar hidden", 0, true, false, { 300, 240, 759 } },
        { "three columns without a sidebar", 0, false, true, { 759, 240, 759 } },
        { "one pane at a time", 1, true, true, { 1000, 1000, 1000 } },
        { "compact", 2, true, true, { 300, 240, 1000 } },
        { "compact, higher modes alike", 7, true, false, { 300, 240, 1000 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Panes p;
        const NavLayout nav(p.sizes, std::make_shared<std::uint8_t>(c.mode),
            std::make_shared<std::optional<RNode>>(p.content),
            std::make_shared<std::optional<RNode>>(c.has_sidebar ? std::optional(p.sidebar) : std::nullopt),
            std::make_shared<bool>(c.shown), 300);
        EXPECT_EQ(p.widths_after(nav, { 1000, 700 }), c.widths);
        for (const auto& placement : p.cx.placements())
            EXPECT_EQ(placement.rect.height, 700);
    }
}

TEST(NavLayout, ARecordedPaneSizeWinsInEveryModeAndTheCellsAreRead)
{
    Panes p;
    auto mode = std::make_shared<std::uint8_t>(0);
    const NavLayout nav(p.sizes, mode, std::make_shared<std::optional<RNode>>(p.content),
        std::make_shared<std::optional<RNode>>(p.sidebar), std::make_shared<bool>(true), 300);
    (*p.sizes)[p.detail] = { 123, 45 };
    for (std::uint8_t m : { 0, 1, 2 }) {
        *mode = m;
        p.widths_after(nav, { 1000, 700 });
        EXPECT_EQ(p.cx.placed(p.detail), (Rect { 0, 0, 123, 45 })) << "mode " << int(m);
    }
    *mode = 1;
    EXPECT_EQ(p.widths_after(nav, { 1000, 700 }), (std::vector<double> { 1000, 1000, 123 }));
}

TEST(NavLayout, StacksShowOnePaneAtATimeAndMeasureWithoutTheirPages)
{
    Panes p;
    const auto stack = NavLayout::stack(p.sizes);
    EXPECT_EQ(*stack.mode, 1);
    EXPECT_EQ(stack.sidebar_width, 300);
    EXPECT_TRUE(*stack.sidebar_shown);
    EXPECT_EQ(p.widths_after(stack, { 500, 400 }), (std::vector<double> { 500, 500, 500 }));

    struct Case {
        Proposal proposal;
        Size expected;
    };
    const Case cases[] = {
        { offer(ANY, ANY), { 480, 640 } },
        { offer(300, ANY), { 300, 640 } },
        { offer(ANY, 200), { 480, 200 } },
        { offer(10, 20), { 10, 20 } },
    };
    const SplitLayout split(p.sizes, std::make_shared<bool>(false), std::make_shared<double>(0.5));
    const InspectorLayout inspector(p.sizes, std::make_shared<bool>(true), 250);
    for (const auto& c : cases) {
        p.cx.forget();
        EXPECT_EQ(stack.measure(p.cx, p.all(), c.proposal), c.expected);
        EXPECT_EQ(split.measure(p.cx, p.all(), c.proposal), c.expected);
        EXPECT_EQ(inspector.measure(p.cx, p.all(), c.proposal), c.expected);
        EXPECT_EQ(p.cx.measure_count(p.sidebar) + p.cx.measure_count(p.detail), 0u);
        EXPECT_EQ(stack.baseline(p.cx, p.all(), c.expected), std::nullopt);
    }
}

TEST(SplitLayout, SharesTheWidthByFraction)
{
    struct Case {
        const char* why;
        double fraction;
        bool vertical;
        Size bounds;
        std::vector<Size> expected;
    };
    const Case cases[] = {
        { "a fraction past 1 gives the first pane everything", 1.3, false, { 400, 100 },
            { { 400, 100 }, { 0, 100 }, { 0, 100 } } },
        { "a negative fraction gives it nothing", -0.2, false, { 400, 100 },
            { { 0, 100 }, { 400, 100 }, { 400, 100 } } },
        { "halves round down", 0.5, false, { 301, 100 }, { { 150, 100 }, { 150, 100 }, { 150, 100 } } },
        { "stacked panes share the height", 0.25, true, { 100, 401 }, { { 100, 100 }, { 100, 300 }, { 100, 300 } } },
        { "not a number splits in halves", std::nan(""), false, { 200, 10 }, { { 100, 10 }, { 100, 10 }, { 100, 10 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Panes p;
        SplitLayout(p.sizes, std::make_shared<bool>(c.vertical), std::make_shared<double>(c.fraction))
            .place(p.cx, p.all(), { 0, 0, c.bounds.width, c.bounds.height });
        ASSERT_EQ(p.cx.placements().size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(p.cx.placements()[i].rect.size(), c.expected[i]) << "pane " << i;
            EXPECT_TRUE(p.cx.placements()[i].native);
        }
    }
    Panes p;
    (*p.sizes)[p.content] = { 7, 8 };
    SplitLayout(p.sizes, std::make_shared<bool>(false), std::make_shared<double>(0.5)).place(p.cx, p.all(), { 0, 0, 200, 10 });
    EXPECT_EQ(p.cx.placed(p.content), (Rect { 0, 0, 7, 8 }));
}

TEST(InspectorLayout, TakesItsWidthFromTheMainContentWhenShown)
{
    struct Case {
        const char* why;
        bool shown;
        double width;
        std::vector<double> expected;
    };
    const Case cases[] = {
        { "shown", true, 1000, { 750, 250, 250 } },
        { "hidden", false, 1000, { 1000, 0, 0 } },
        { "narrower than the inspector", true, 100, { 0, 250, 250 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Panes p;
        EXPECT_EQ(p.widths_after(InspectorLayout(p.sizes, std::make_shared<bool>(c.shown), 250), { c.width, 600 }),
            c.expected);
    }
    Panes p;
    (*p.sizes)[p.sidebar] = { 10, 20 };
    EXPECT_EQ(p.widths_after(InspectorLayout(p.sizes, std::make_shared<bool>(true), 250), { 1000, 600 }),
        (std::vector<double> { 10, 250, 250 }));
}

TEST(CoverLayout, PlacesItsContentAtTheRecordedSizeOnly)
{
    Panes p;
    auto size = std::make_shared<std::optional<Size>>();
    const CoverLayout cover(size);
    EXPECT_EQ(cover.measure(p.cx, p.all(), offer(500, 500)), (Size { 0, 0 }));
    cover.place(p.cx, p.all(), { 0, 0, 500, 500 });
    EXPECT_TRUE(p.cx.placements().empty()) << "no size recorded yet";
    *size = Size { 300, 200 };
    EXPECT_EQ(p.widths_after(cover, { 500, 500 }), (std::vector<double> { 300, 300, 300 }));
    EXPECT_EQ(p.cx.placed(p.detail), (Rect { 0, 0, 300, 200 }));
}

namespace {

// The metrics of a list with a native view.
const CellMetrics LIST_CELL { 4, 8, 4, 8, 28 };

constexpr Flex WHOLE_ROW { .whole_row = true };

// A chain of `wrappers` single-child layout-only nodes above `inner`.
RNode wrapped(FakeOps& cx, RNode inner, int wrappers)
{
    const auto through = std::make_shared<FillThrough>();
    for (int i = 0; i < wrappers; ++i)
        inner = cx.add({ fixed(0, 0), {}, {}, { inner }, through });
    return inner;
}

} // namespace

TEST(CellMetrics, InsetsAndMinimumHeight)
{
    FakeOps cx;
    const auto label = cx.leaf(text(100, 14));
    EXPECT_EQ(LIST_CELL.measure(cx, { label }, offer(ANY, ANY)), (Size { 116, 28 }));
    EXPECT_EQ(LIST_CELL.measure(cx, { label }, offer(60, 100)), (Size { 60, 3 * 14 + 8 })) << "wraps in the inner width";
    EXPECT_EQ(cx.proposals(label).back(), offer(44, 92));

    struct Case {
        const char* why;
        SizeFn content;
        double height;
        Rect expected;
    };
    const Case cases[] = {
        { "a 14-point label centred inside the insets", fixed(50, 14), 28, { 8, 7, 184, 14 } },
        { "taller than the room inside the insets: centred in the cell", fixed(50, 24), 28, { 8, 2, 184, 24 } },
        { "taller than the cell: clipped to it", fixed(50, 40), 28, { 8, 0, 184, 28 } },
        { "a taller row centres in the insets", fixed(50, 14), 60, { 8, 23, 184, 14 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        FakeOps cx2;
        const auto content = cx2.leaf(c.content);
        LIST_CELL.place(cx2, { content }, { 0, 0, 200, c.height });
        EXPECT_EQ(cx2.placed(content), c.expected);
        EXPECT_EQ(cx2.proposals(content), (std::vector<Proposal> { offer(184, ANY) }));
    }
}

TEST(CellMetrics, WholeRowContentLosesTheVerticalInsetsThroughWrappers)
{
    struct Case {
        const char* why;
        int wrappers;
        bool flagged;
        double expected_height; // of a 14-point label
    };
    const Case cases[] = {
        { "plain content", 0, false, 28 },
        { "whole-row content", 0, true, 14 },
        { "under seven single-child wrappers", 7, true, 14 },
        { "eight wrappers are too deep to look through", 8, true, 28 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        FakeOps cx;
        const auto label = cx.leaf(fixed(50, 14), c.flagged ? WHOLE_ROW : Flex {});
        const auto content = wrapped(cx, label, c.wrappers);
        EXPECT_EQ(LIST_CELL.measure(cx, { content }, offer(ANY, ANY)).height, c.expected_height);
        const auto m = LIST_CELL.for_child(cx, content);
        EXPECT_EQ(m.leading, 8);
        EXPECT_EQ(m.trailing, 8);
    }

    FakeOps cx;
    const auto label = cx.leaf(fixed(50, 14), WHOLE_ROW);
    const auto pair = cx.group({ label, cx.leaf(1, 1) });
    EXPECT_EQ(LIST_CELL.for_child(cx, pair).min_height, 28) << "a node of two children ends the search";

    LIST_CELL.place(cx, { label }, { 0, 0, 200, 14 });
    EXPECT_EQ(cx.placed(label), (Rect { 8, 0, 184, 14 }));
}

TEST(CellLayouts, CentreAndBaselines)
{
    FakeOps cx;
    const auto child = cx.add({ fixed(10, 20), [](Size s) { return std::optional<double>(s.height - 5); } });
    CellCenter().place(cx, { child }, { 0, 0, 100, 50 });
    EXPECT_EQ(cx.placed(child), (Rect { 0, 15, 10, 20 }));
    EXPECT_EQ(CellCenter().measure(cx, { child }, offer(5, 5)), (Size { 10, 20 }));
    EXPECT_EQ(CellCenter().baseline(cx, { child }, { 100, 50 }), 15) << "at its measured size, unchanged";
    EXPECT_EQ(LIST_CELL.baseline(cx, { child }, { 100, 50 }), 15) << "no inset is added";

    const auto tall = cx.leaf(10, 80);
    CellCenter().place(cx, { tall }, { 0, 0, 100, 50 });
    EXPECT_EQ(cx.placed(tall), (Rect { 0, 0, 10, 50 }));

    const LayoutRef cells[] = { std::make_shared<CellMetrics>(LIST_CELL), std::make_shared<CellCenter>() };
    for (const auto& layout : cells) {
        FakeOps empty;
        EXPECT_EQ(layout->measure(empty, {}, offer(100, 100)), (Size { 0, 0 }));
        layout->place(empty, {}, { 0, 0, 100, 100 });
        EXPECT_TRUE(empty.placements().empty());
        EXPECT_EQ(layout->baseline(empty, {}, { 100, 100 }), std::nullopt);
    }
}
