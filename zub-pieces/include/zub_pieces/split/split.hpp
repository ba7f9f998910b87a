#pragma once

// Split views: two panes side by side or stacked, with a divider the user
// drags. The first pane's share is a two-way binding. Where the toolkit has
// a native split view it draws and drags the divider; elsewhere the split is
// composed from a layout node, a drawn divider and a drag gesture.

#include <memory>
#include <optional>

#include <zub_core/build/build.hpp>
#include <zub_core/layout/layout.hpp>
#include <zub_core/layout/navigation.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_reactive/binding.hpp>
#include <zub_spec/props.hpp>

namespace zub_pieces::split {

using zub_core::build::AnyPiece;
using zub_core::build::BuildCx;
using zub_core::build::RNode;
using zub_spec::props::SplitAxis;

// The divider of a composed split is this thick, in points.
inline constexpr double DIVIDER = 9;

// Limits the share so that each pane keeps `min` of `total` points: to
// [min / total, 1 − min / total] when total > 0 and 2 × min < total, else
// to [0, 1]. A share that is not a number counts as 0.5.
double clamp_share(double share, double total, double min);

// What the composed split's layout, divider and bindings share.
struct ComposedState {
    double share = 0.5; // clamped to 0..1
    double min = 0;
    double extent = 0; // the length along the axis at the last layout
    SplitAxis axis = SplitAxis::SideBySide;
};

class ComposedLayout final : public zub_core::layout::Layout {
public:
    explicit ComposedLayout(std::shared_ptr<ComposedState> state) : m_state(std::move(state)) {}

    // The proposal, 480 × 640 where it is open; the children are not asked.
    zub_geometry::Size measure(zub_core::layout::LayoutOps& cx, const std::vector<RNode>& children,
                               zub_spec::Proposal proposal) const override;
    // Children in order: first pane, divider, second pane.
    void place(zub_core::layout::LayoutOps& cx, const std::vector<RNode>& children,
               zub_geometry::Rect bounds) const override;

private:
    std::shared_ptr<ComposedState> m_state;
};

// One native pane of a native split; its size reports re-lay its content out.
RNode pane(RNode parent, std::size_t index, zub_core::layout::PaneSizes sizes);

class Split {
public:
    Split(AnyPiece first, AnyPiece second) : m_first(std::move(first)), m_second(std::move(second)) {}

    Split axis(canvas::Reactive<SplitAxis> source) &&
    {
        m_axis = std::move(source);
        return std::move(*this);
    }
    // Without one the split keeps its own share, starting at 0.5.
    Split share(zub_reactive::AnyBinding<double> share) &&
    {
        m_share = std::move(share);
        return std::move(*this);
    }
    // The smallest length of each pane along the axis, in points.
    Split min(double points) &&
    {
        m_min = points;
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&;

private:
    RNode build_native(BuildCx& cx, SplitAxis axis, double share, zub_reactive::AnyBinding<double> binding) &&;
    RNode build_composed(BuildCx& cx, SplitAxis axis, double share, zub_reactive::AnyBinding<double> binding) &&;

    AnyPiece m_first;
    AnyPiece m_second;
    canvas::Reactive<SplitAxis> m_axis = SplitAxis::SideBySide;
    std::optional<zub_reactive::AnyBinding<double>> m_share;
    double m_min = 0;
};

} // namespace zub_pieces::split
