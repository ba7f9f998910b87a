#include <zub_core/layout/grid.hpp>

#include <numeric>
#include <optional>

#include <zub_core/layout/stack.hpp>

#include "layout/common.hpp"

namespace zub_core::layout {

using namespace detail;

namespace {

double spacing_between(std::size_t count, double spacing)
{
    return count == 0 ? 0.0 : spacing * static_cast<double>(count - 1);
}

// Rows of cells in consecutive columns, and whole-row items.
std::vector<GridRowRef> collect_rows(LayoutOps& cx, const std::vector<RNode>& children, std::size_t& columns)
{
    std::vector<RNode> flat;
    StackLayout::flatten(cx, children, flat);
    std::vector<GridRowRef> rows;
    rows.reserve(flat.size());
    columns = 1;
    for (auto child : flat) {
        const auto flex = cx.flex_of(child);
        GridRowRef row;
        if (!flex.grid_row) {
            row.whole_row = true;
            row.cells.push_back({ child, 0, 1, flex, {} });
            rows.push_back(std::move(row));
            continue;
        }
        row.alignment = flex.grid_row_alignment;
        std::vector<RNode> cells;
        StackLayout::flatten(cx, cx.children_of(child), cells);
        std::size_t column = 0;
        for (auto cell : cells) {
            const auto cell_flex = cx.flex_of(cell);
            const std::size_t span = std::max<std::size_t>(cell_flex.grid_span, 1);
            row.cells.push_back({ cell, column, span, cell_flex, {} });
            column += span;
        }
        columns = std::max(columns, column);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

double GridGeom::area_width(const GridRowRef& row, const GridCell& cell, double column_spacing) const
{
    if (row.whole_row)
        return width;
    double sum = 0;
    for (std::size_t c = cell.column; c < cell.column + cell.span && c < column_widths.size(); ++c)
        sum += column_widths[c];
    return sum + spacing_between(cell.span, column_spacing);
}

GridGeom GridLayout::geometry(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    GridGeom geom;
    std::size_t columns = 1;
    geom.rows = collect_rows(cx, children, columns);
    if (geom.rows.empty())
        return geom;

    auto natural = [&cx](const GridCell& cell) { return cx.measure_child(cell.node, {}); };
    auto& widths = geom.column_widths;
    widths.assign(columns, 0);
    std::vector<bool> flexible(columns, false);
    std::vector<double> remembered(columns, 0);

    // Single-span cells set their column's width, or make it flexible.
    for (const auto& row : geom.rows) {
        if (row.whole_row)
            continue;
        for (const auto& cell : row.cells) {
            if (cell.flex.spacer)
                continue;
            if (cell.span == 1) {
                if (!cell.flex.grows_horizontally) {
                    widths[cell.column] = std::max(widths[cell.column], natural(cell).width);
                } else {
                    flexible[cell.column] = true;
                    if (!proposal.width)
                        remembered[cell.column] = std::max(remembered[cell.column], natural(cell).width);
                }
            } else if (cell.flex.grows_horizontally) {
                for (std::size_t c = cell.column; c < cell.column + cell.span; ++c)
                    flexible[c] = true;
            }
        }
    }

    // Wide cells that do not fit their columns widen them, flexible columns first.
    for (const auto& row : geom.rows) {
        if (row.whole_row)
            continue;
        for (const auto& cell : row.cells) {
            if (cell.span < 2 || cell.flex.spacer || cell.flex.grows_horizontally)
                continue;
            const auto first = widths.begin() + static_cast<std::ptrdiff_t>(cell.column);
            const auto last = first + static_cast<std::ptrdiff_t>(cell.span);
            const double excess = natural(cell).width - (std::accumulate(first, last, 0.0)
                                                            + spacing_between(cell.span, column_spacing));
            if (excess <= 0)
                continue;
            std::size_t targets = 0;
            for (std::size_t c = cell.column; c < cell.column + cell.span; ++c)
                targets += flexible[c] ? 1 : 0;
            const bool any_flexible = targets > 0;
            if (!any_flexible)
                targets = cell.span;
            for (std::size_t c = cell.column; c < cell.column + cell.span; ++c) {
                if (!any_flexible || flexible[c])
                    widths[c] += excess / static_cast<double>(targets);
            }
        }
    }

    // Whole-row items.
    double whole_row_width = 0;
    bool grid_flexible = false;
    for (const auto& row : geom.rows) {
        if (!row.whole_row || row.cells.front().flex.spacer)
            continue;
        if (row.cells.front().flex.grows_horizontally)
            grid_flexible = true;
        else
            whole_row_width = std::max(whole_row_width, natural(row.cells.front()).width);
    }
    std::size_t flexible_count = 0;
    for (bool f : flexible)
        flexible_count += f ? 1 : 0;
    grid_flexible = grid_flexible || flexible_count > 0;

    // Final column widths and the grid's width.
    const double spacing_total = spacing_between(columns, column_spacing);
    if (flexible_count > 0 && proposal.width) {
        double fixed = 0;
        for (std::size_t c = 0; c < columns; ++c)
            fixed += flexible[c] ? 0 : widths[c];
        const double share = at_least_zero(*proposal.width - fixed - spacing_total) / static_cast<double>(flexible_count);
        for (std::size_t c = 0; c < columns; ++c) {
            if (flexible[c])
                widths[c] = share;
        }
    } else {
        for (std::size_t c = 0; c < columns; ++c) {
            if (flexible[c])
                widths[c] = std::max(widths[c], remembered[c]);
        }
    }
    if (proposal.width && grid_flexible)
        geom.width = *proposal.width;
    else
        geom.width = std::max(std::accumulate(widths.begin(), widths.end(), 0.0) + spacing_total, whole_row_width);
    geom.column_x.resize(columns);
    for (std::size_t c = 1; c < columns; ++c)
        geom.column_x[c] = geom.column_x[c - 1] + widths[c - 1] + column_spacing;

    // Row heights: the tallest cell at its area width.
    double top = 0;
    for (auto& row : geom.rows) {
        row.top = top;
        for (auto& cell : row.cells) {
            if (cell.flex.spacer)
                continue;
            cell.measured = cx.measure_child(cell.node, { geom.area_width(row, cell, column_spacing), std::nullopt });
            row.height = std::max(row.height, cell.measured.height);
        }
        top += row.height + row_spacing;
    }
    geom.height = top - row_spacing;
    return geom;
}

Size GridLayout::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    const auto geom = geometry(cx, children, proposal);
    return { geom.width, geom.height };
}

void GridLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    const auto geom = geometry(cx, children, exact(bounds.size()));
    for (const auto& row : geom.rows) {
        for (const auto& cell : row.cells) {
            if (cell.flex.spacer)
                continue;
            const double area_x = row.whole_row ? 0 : geom.column_x[cell.column];
            const double area_width = geom.area_width(row, cell, column_spacing);
            const double w = cell.flex.grows_horizontally ? area_width : std::min(cell.measured.width, area_width);
            const double h = cell.flex.grows_vertically ? row.height : std::min(cell.measured.height, row.height);
            const auto own = cell.flex.grid_cell_alignment;
            const double hf = horizontal_factor(own <= 8 ? own : alignment);
            double vf = vertical_factor(alignment);
            if (own <= 8)
                vf = vertical_factor(own);
            else if (row.alignment <= 3)
                vf = line_factor(row.alignment);
            cx.place_child(cell.node, { area_x + (area_width - w) * hf, row.top + (row.height - h) * vf, w, h });
        }
    }
}

} // namespace zub_core::layout
