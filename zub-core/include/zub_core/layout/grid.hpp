#pragma once

// A grid: children marked as grid rows hold cells that share column widths;
// any other child is an item that spans the whole row.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <zub_core/layout/layout.hpp>

namespace zub_core::layout {

struct GridCell {
    RNode node;
    std::size_t column = 0; // the first column it covers
    std::size_t span = 1;
    Flex flex;
    Size measured; // at its area width, height unconstrained; zero for spacers
};

struct GridRowRef {
    std::vector<GridCell> cells; // a whole-row item is the row's one cell
    bool whole_row = false;
    std::uint8_t alignment = 255; // the row node's grid row alignment
    double top = 0;
    double height = 0;
};

struct GridGeom {
    std::vector<GridRowRef> rows;
    std::vector<double> column_widths;
    std::vector<double> column_x;
    double width = 0;
    double height = 0;

    // The horizontal extent a cell may take: its columns and the spacing
    // between them, or the grid's width for a whole-row item.
    double area_width(const GridRowRef& row, const GridCell& cell, double column_spacing) const;
};

class GridLayout final : public Layout {
public:
    // alignment: nine-way, for cells and rows that set none of their own.
    GridLayout(double row_spacing, double column_spacing, std::uint8_t alignment)
        : row_spacing(row_spacing)
        , column_spacing(column_spacing)
        , alignment(alignment)
    {
    }

    GridGeom geometry(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const;

    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;

    const double row_spacing;
    const double column_spacing;
    const std::uint8_t alignment;
};

} // namespace zub_core::layout
