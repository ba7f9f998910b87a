#include <gtest/gtest.h>

#include <zub_core/layout/grid.hpp>

#include "layout_fixture.hpp"

using namespace zub_core::layout;
using namespace zub_core::layout::fake;

namespace {

Flex row_flex(std::uint8_t alignment = 255) { return { .grid_row_alignment = alignment, .grid_row = true }; }
Flex span(std::uint16_t columns) { return { .grid_span = columns }; }
constexpr Flex GROWS_H { .grows_horizontally = true };
constexpr Flex SPACER { .spacer = true };

struct Grid {
    FakeOps cx;
    std::vector<RNode> rows;
    RNode row(std::vector<RNode> cells, std::uint8_t alignment = 255)
    {
        rows.push_back(cx.group(std::move(cells), row_flex(alignment)));
        return rows.back();
    }
};

} // namespace

TEST(GridLayout, ColumnsTakeTheWidestCell)
{
    Grid g;
    const auto a = g.cx.leaf(50, 10);
    const auto b = g.cx.leaf(30, 20);
    const auto c = g.cx.leaf(70, 15);
    const auto d = g.cx.leaf(20, 10);
    g.row({ a, b });
    g.row({ c, d });
    const GridLayout grid(4, 5, 0);
    EXPECT_EQ(grid.measure(g.cx, g.rows, offer(ANY, ANY)), (Size { 105, 39 }));
    grid.place(g.cx, g.rows, { 0, 0, 105, 39 });
    EXPECT_EQ(g.cx.placed(a), (Rect { 0, 0, 50, 10 }));
    EXPECT_EQ(g.cx.placed(b), (Rect { 75, 0, 30, 20 }));
    EXPECT_EQ(g.cx.placed(c), (Rect { 0, 24, 70, 15 }));
    EXPECT_EQ(g.cx.placed(d), (Rect { 75, 24, 20, 10 }));

    FakeOps empty;
    EXPECT_EQ(grid.measure(empty, {}, offer(100, 100)), (Size { 0, 0 }));
    EXPECT_TRUE(grid.geometry(empty, {}, offer(100, 100)).rows.empty());
}

TEST(GridLayout, FlexibleColumnsShareTheProposedWidth)
{
    Grid g;
    const auto fixed_cell = g.cx.leaf(50, 10);
    const auto growing = g.cx.leaf(filling(30, 10), GROWS_H);
    g.row({ fixed_cell, growing });
    const GridLayout grid(0, 10, 0);
    EXPECT_EQ(grid.measure(g.cx, g.rows, offer(200, ANY)), (Size { 200, 10 }));
    grid.place(g.cx, g.rows, { 0, 0, 200, 10 });
    EXPECT_EQ(g.cx.placed(growing), (Rect { 60, 0, 140, 10 }));
    EXPECT_EQ(grid.measure(g.cx, g.rows, offer(ANY, ANY)), (Size { 90, 10 })) << "natural width remembered";
}

TEST(GridLayout, WideCellsWidenTheirColumnsAndWholeRowItemsSpanTheGrid)
{
    Grid g;
    const auto wide = g.cx.leaf(100, 10, span(2));
    const auto b = g.cx.leaf(30, 10);
    const auto c = g.cx.leaf(20, 10);
    g.row({ wide });
    g.row({ b, c });
    const GridLayout grid(0, 10, 0);
    const auto geom = grid.geometry(g.cx, g.rows, offer(ANY, ANY));
    EXPECT_EQ(geom.column_widths, (std::vector<double> { 50, 40 })) << "the excess of 40 split equally";
    EXPECT_EQ(geom.width, 100);

    const auto banner = g.cx.leaf(text(200, 10));
    g.rows.push_back(banner);
    EXPECT_EQ(grid.measure(g.cx, g.rows, offer(ANY, ANY)), (Size { 200, 30 }));
    grid.place(g.cx, g.rows, { 0, 0, 200, 30 });
    EXPECT_EQ(g.cx.placed(banner), (Rect { 0, 20, 200, 10 }));
    EXPECT_EQ(g.cx.placed(c), (Rect { 60, 10, 20, 10 }));
}

TEST(GridLayout, AlignsCellsByCellThenRowThenGrid)
{
    struct Case {
        const char* why;
        std::uint8_t cell_alignment;
        std::uint8_t row_alignment;
        std::uint8_t grid_alignment;
        Rect expected; // a 10 x 10 cell beside a 40 x 30 one, column 40 wide
    };
    const Case cases[] = {
        { "the grid's alignment", 255, 255, 8, { 80, 20, 10, 10 } },
        { "the row's alignment decides vertically", 255, 1, 8, { 80, 10, 10, 10 } },
        { "a first-baseline row centres", 255, 3, 0, { 50, 10, 10, 10 } },
        { "the cell's own alignment wins", 0, 2, 8, { 50, 0, 10, 10 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Grid g;
        g.row({ g.cx.leaf(40, 30), g.cx.leaf(40, 10) });
        const auto small = g.cx.leaf(10, 10, { .grid_cell_alignment = c.cell_alignment });
        const auto spare = g.cx.leaf(1, 1, SPACER);
        g.row({ g.cx.leaf(40, 30), small, spare }, c.row_alignment);
        GridLayout(0, 10, c.grid_alignment).place(g.cx, g.rows, { 0, 0, 100, 60 });
        EXPECT_EQ(g.cx.placed(small), (Rect { c.expected.x, c.expected.y + 30, 10, 10 }));
        EXPECT_FALSE(g.cx.placed(spare)) << "spacers are skipped";
        EXPECT_EQ(g.cx.measure_count(spare), 0u);
    }
}
