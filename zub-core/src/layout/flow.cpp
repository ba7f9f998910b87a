#include <zub_core/layout/flow.hpp>

#include <cmath>

#include <zub_base/saturate.hpp>
#include <zub_core/layout/stack.hpp>

#include "layout/common.hpp"

namespace zub_core::layout {

using namespace detail;

namespace {

// Wrapped lines: a line closes before the child that would take it past the
// width (half a point of slack), and always holds at least one child.
std::vector<FlowLayout::Line> wrap(const std::vector<Size>& sizes, double width, double spacing)
{
    std::vector<FlowLayout::Line> lines;
    if (sizes.empty())
        return lines;
    FlowLayout::Line line { 0, 1, sizes[0].height };
    double line_width = sizes[0].width;
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        if (line_width + spacing + sizes[i].width > width + 0.5) {
            lines.push_back(line);
            line = { i, i + 1, sizes[i].height };
            line_width = sizes[i].width;
        } else {
            line.end = i + 1;
            line.height = std::max(line.height, sizes[i].height);
            line_width += spacing + sizes[i].width;
        }
    }
    lines.push_back(line);
    return lines;
}

std::vector<FlowLayout::Line> runs(const std::vector<Size>& sizes, std::size_t columns)
{
    std::vector<FlowLayout::Line> lines;
    for (std::size_t first = 0; first < sizes.size(); first += columns) {
        FlowLayout::Line line { first, std::min(first + columns, sizes.size()), 0 };
        for (std::size_t i = line.first; i < line.end; ++i)
            line.height = std::max(line.height, sizes[i].height);
        lines.push_back(line);
    }
    return lines;
}

} // namespace

std::vector<Size> FlowLayout::natural_sizes(LayoutOps& cx, const std::vector<RNode>& children)
{
    std::vector<Size> sizes;
    sizes.reserve(children.size());
    for (auto child : children)
        sizes.push_back(cx.measure_child(child, {}));
    return sizes;
}

FlowLayout::Plan FlowLayout::plan(bool fill, LayoutOps& cx, const std::vector<RNode>& children,
    std::optional<double> width, double spacing)
{
    Plan plan { natural_sizes(cx, children), {} };
    const auto n = children.size();
    if (n == 0)
        return plan;

    if (!fill) {
        if (width) {
            plan.lines = wrap(plan.sizes, *width, spacing);
        } else {
            Line line { 0, n, 0 };
            for (auto s : plan.sizes)
                line.height = std::max(line.height, s.height);
            plan.lines.push_back(line);
        }
        return plan;
    }

    double cell = 0;
    for (auto s : plan.sizes)
        cell = std::max(cell, s.width);
    std::size_t columns = n;
    if (width && cell > 0)
        columns = std::max<std::size_t>(
            zub_base::saturating_cast<std::size_t>(std::floor((*width + spacing) / (spacing + cell))), 1);
    if (width) {
        bool any_grows = false;
        for (auto child : children)
            any_grows = any_grows || cx.flex_of(child).grows_horizontally;
        if (any_grows) {
            const double cols = static_cast<double>(columns);
            cell = std::max(cell, (*width - spacing * (cols - 1)) / cols);
        }
        cell = std::min(cell, *width);
    }
    for (std::size_t i = 0; i < n; ++i)
        plan.sizes[i] = { cell, cx.measure_child(children[i], { cell, std::nullopt }).height };
    plan.lines = runs(plan.sizes, columns);
    return plan;
}

Size FlowLayout::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    std::vector<RNode> flat;
    StackLayout::flatten(cx, children, flat);
    if (flat.empty())
        return {};
    const auto p = plan(fill, cx, flat, proposal.width, spacing);

    double height = 0;
    for (const auto& line : p.lines)
        height += line.height;
    if (p.lines.size() > 1)
        height += line_spacing * static_cast<double>(p.lines.size() - 1);

    if (proposal.width)
        return { *proposal.width, height };
    double width = spacing * static_cast<double>(flat.size() - 1);
    for (auto s : p.sizes)
        width += s.width;
    return { width, height };
}

void FlowLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    std::vector<RNode> flat;
    StackLayout::flatten(cx, children, flat);
    if (flat.empty())
        return;
    const auto p = plan(fill, cx, flat, bounds.width, spacing);
    const double factor = line_factor(alignment);

    double y = 0;
    for (const auto& line : p.lines) {
        double x = 0;
        for (std::size_t i = line.first; i < line.end; ++i) {
            const auto s = p.sizes[i];
            cx.place_child(flat[i], { x, y + at_least_zero((line.height - s.height) * factor), s.width, s.height });
            x += s.width + spacing;
        }
        y += line.height + line_spacing;
    }
}

} // namespace zub_core::layout
