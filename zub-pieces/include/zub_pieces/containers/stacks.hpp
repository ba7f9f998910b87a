#pragma once

// Rows, columns and layered stacks. Each builds one plain container node
// (two for a horizontally scrolling row) with a layout object and then its
// children under it, in order. Every option is a plain value fixed at build
// time: a container sends no patch, makes no reaction and handles no event;
// one whose options must change is rebuilt by the dynamic piece that holds it.
//
// Children are a tuple of up to ten pieces (optional ones included: an
// absent one builds an empty transparent host), a vector of AnyPiece, or a
// vector of pieces of one type.

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include <zub_core/build/build.hpp>
#include <zub_core/layout/layout.hpp>
#include <zub_pieces/containers/alignment.hpp>
#include <zub_pieces/space.hpp>

namespace zub_pieces::containers {

using zub_core::build::BuildCx;
using zub_core::build::PieceSeq;
using zub_core::tree::RNode;

// The forms of a row; a build takes any value above 2 for `Scrolling`.
enum class RowMode : std::uint8_t { Line, Flow, FlowFill, Scrolling };

namespace detail {
// A "zub.container" node with the plain properties (no fill, no card), the
// default flex record and no measure boundary.
RNode container_node(BuildCx& cx, zub_core::layout::LayoutRef layout);
RNode line_node(BuildCx& cx, double spacing, CrossAlignment alignment);
RNode column_node(BuildCx& cx, double spacing, CrossAlignment alignment);
RNode flow_node(BuildCx& cx, double spacing, double line_spacing, CrossAlignment alignment, bool fill);
RNode overlay_node(BuildCx& cx, Alignment alignment);
// A "zub.scroll" node: a measure boundary, growing horizontally, or both ways when `grows_both`.
RNode scroll_node(BuildCx& cx, bool horizontal, bool grows_both);

template <class C>
void build_children(C children, RNode parent)
{
    BuildCx inner(parent);
    zub_core::build::build_each(std::move(children), inner);
}
} // namespace detail

template <PieceSeq C>
class Row {
public:
    explicit Row(C children) : m_children(std::move(children)) {}

    Row spacing(double points) &&
    {
        m_spacing = points;
        return std::move(*this);
    }
    Row spacing(Space token) && { return std::move(*this).spacing(points(token)); }
    Row align(CrossAlignment alignment) &&
    {
        m_alignment = alignment;
        return std::move(*this);
    }
    Row flow(double line_spacing) && { return std::move(*this).with_mode(RowMode::Flow, line_spacing); }
    Row flow_fill(double line_spacing) && { return std::move(*this).with_mode(RowMode::FlowFill, line_spacing); }
    Row scrolling() && { return std::move(*this).with_mode(RowMode::Scrolling, 0); }
    // The form by number, as callers that store it as a byte give it.
    Row with_mode(RowMode mode, double line_spacing) &&
    {
        m_mode = mode;
        m_line_spacing = line_spacing;
        return std::move(*this);
    }

    RNode build_line(BuildCx& cx, CrossAlignment alignment) &&
    {
        RNode line = detail::line_node(cx, m_spacing, alignment);
        detail::build_children(std::move(m_children), line);
        return line;
    }

    RNode build(BuildCx& cx) &&
    {
        switch (m_mode) {
        case RowMode::Line: return std::move(*this).build_line(cx, m_alignment);
        case RowMode::Flow:
        case RowMode::FlowFill: {
            RNode flow = detail::flow_node(cx, m_spacing, m_line_spacing, m_alignment, m_mode == RowMode::FlowFill);
            detail::build_children(std::move(m_children), flow);
            return flow;
        }
        default: {
            // Modifiers, identifiers and handlers on the row reach the scroll view.
            RNode scroll = detail::scroll_node(cx, true, false);
            BuildCx inner(scroll);
            std::move(*this).build_line(inner, m_alignment);
            return scroll;
        }
        }
    }

private:
    C m_children;
    RowMode m_mode = RowMode::Line;
    double m_line_spacing = 0;
    double m_spacing = 0;
    CrossAlignment m_alignment = CrossAlignment::Center;
};

template <PieceSeq C>
class Column {
public:
    explicit Column(C children) : m_children(std::move(children)) {}

    Column spacing(double points) &&
    {
        m_spacing = points;
        return std::move(*this);
    }
    Column spacing(Space token) && { return std::move(*this).spacing(points(token)); }
    Column align(CrossAlignment alignment) &&
    {
        m_alignment = alignment;
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&
    {
        RNode column = detail::column_node(cx, m_spacing, m_alignment);
        detail::build_children(std::move(m_children), column);
        return column;
    }

private:
    C m_children;
    double m_spacing = 0;
    CrossAlignment m_alignment = CrossAlignment::Start;
};

template <PieceSeq C>
class ZStack {
public:
    explicit ZStack(C children) : m_children(std::move(children)) {}

    ZStack align(Alignment alignment) &&
    {
        m_alignment = alignment;
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&
    {
        RNode stack = detail::overlay_node(cx, m_alignment);
        detail::build_children(std::move(m_children), stack);
        return stack;
    }

private:
    C m_children;
    Alignment m_alignment = Alignment::Center;
};

namespace detail {
// One argument that is already a child sequence is taken as it is; any
// other arguments become a tuple of pieces.
template <class P>
auto children_of(P&& piece)
{
    if constexpr (PieceSeq<P>)
        return std::remove_cvref_t<P>(std::forward<P>(piece));
    else
        return std::tuple<std::remove_cvref_t<P>>(std::forward<P>(piece));
}
template <class... P>
    requires(sizeof...(P) != 1)
auto children_of(P&&... pieces)
{
    return std::tuple<std::remove_cvref_t<P>...>(std::forward<P>(pieces)...);
}
} // namespace detail

template <class... P>
auto row(P&&... children)
{
    return Row(detail::children_of(std::forward<P>(children)...));
}

template <class... P>
auto column(P&&... children)
{
    return Column(detail::children_of(std::forward<P>(children)...));
}

template <class... P>
auto zstack(P&&... children)
{
    return ZStack(detail::children_of(std::forward<P>(children)...));
}

} // namespace zub_pieces::containers
