#pragma once

// Small helpers the layouts share: reading sizes and proposals along an axis,
// and the alignment factors that turn free space into an offset.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <zub_core/layout/layout.hpp>

namespace zub_core::layout::detail {

inline double main_of(Size s, bool row) { return row ? s.width : s.height; }
inline double cross_of(Size s, bool row) { return row ? s.height : s.width; }
inline Size size_of(double main, double cross, bool row) { return row ? Size { main, cross } : Size { cross, main }; }

inline std::optional<double> main_of(Proposal p, bool row) { return row ? p.width : p.height; }
inline std::optional<double> cross_of(Proposal p, bool row) { return row ? p.height : p.width; }
inline Proposal proposal_of(std::optional<double> main, std::optional<double> cross, bool row)
{
    return row ? Proposal { main, cross } : Proposal { cross, main };
}

inline Proposal exact(Size s) { return { s.width, s.height }; }
inline Proposal exact(double width, double height) { return { width, height }; }

inline double at_least_zero(double v) { return std::max(v, 0.0); }

// A proposed extent less insets, at least 0; absent stays absent.
inline std::optional<double> shrunk(std::optional<double> v, double by)
{
    if (!v)
        return std::nullopt;
    return at_least_zero(*v - by);
}

// Nine-way alignment: 0 top-leading … 8 bottom-trailing, row by row. Values
// past 8 align like 0.
inline double horizontal_factor(std::uint8_t alignment)
{
    return alignment > 8 ? 0.0 : (alignment % 3) * 0.5;
}
inline double vertical_factor(std::uint8_t alignment)
{
    return alignment > 8 ? 0.0 : (alignment / 3) * 0.5;
}

// Start, centre, end, first baseline: where first baseline cannot apply it
// centres. Values past 3 align to the start.
inline double line_factor(std::uint8_t alignment)
{
    switch (alignment) {
    case 1:
    case 3:
        return 0.5;
    case 2:
        return 1.0;
    default:
        return 0.0;
    }
}

// Wrappers work on their node's first child; with none they answer nothing.
inline Size measure_first(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal)
{
    return children.empty() ? Size {} : cx.measure_child(children.front(), proposal);
}
inline std::optional<double> first_baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size)
{
    return children.empty() ? std::nullopt : cx.baseline_of(children.front(), size);
}
inline void fill_first(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds)
{
    if (!children.empty())
        cx.place_child(children.front(), { 0, 0, bounds.width, bounds.height });
}

} // namespace zub_core::layout::detail
