#pragma once

// The sizing and placing modifiers: padding, frames and width bounds, grow,
// alignment, aspect ratio and overlays. Each wraps what it decorates in one
// node whose layout does the work; only a frame with a computed length
// changes after the build. Also the layout of the host that the context
// menu puts around a piece.

#include <cstdint>
#include <optional>
#include <vector>

#include <zub_core/build/build.hpp>
#include <zub_core/layout/layout.hpp>
#include <zub_geometry/geometry.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_pieces/containers/alignment.hpp>
#include <zub_pieces/decorators/chain.hpp>

namespace zub_pieces::decorators {

using zub_core::layout::Layout;
using zub_core::layout::LayoutOps;
using zub_geometry::Insets;
using zub_geometry::Rect;
using zub_geometry::Size;
using zub_spec::Proposal;

enum class GrowAxis : std::uint8_t { Horizontal, Vertical, Both };

using zub_pieces::containers::Alignment;

// Insets are top, leading (left), bottom, trailing (right); none is checked.
WrapOp op_padding(Insets insets);
WrapOp op_min_width(double width);
WrapOp op_max_width(double width);
// An absent length follows the proposal and the content. A negative,
// infinite or NaN length reads as 0.
WrapOp op_frame(std::optional<canvas::Reactive<double>> width, std::optional<canvas::Reactive<double>> height);

WrapOp op_grow_axes(bool grow_horizontal, bool grow_vertical);
WrapOp op_aligned(Alignment alignment);
// A ratio that is not finite and above 0 adds no node.
WrapOp op_aspect_ratio(double ratio);
// The overlay is built after the content, in front of it, in the same container.
WrapOp op_overlay_aligned(zub_core::build::AnyPiece overlay, Alignment alignment);

// A frame's length cleaned for layout: NaN, infinities and negatives give 0.
double sanitised_length(double length);

// The layout of every frame node: a FrameLayout whose lengths a binding can replace.
class ReactiveFrameLayout final : public Layout {
public:
    struct Pair {
        std::optional<double> width;
        std::optional<double> height;
        friend bool operator==(const Pair&, const Pair&) = default;
    };

    explicit ReactiveFrameLayout(Pair pair) : m_pair(pair) {}

    Pair pair() const { return m_pair; }
    void set_pair(Pair pair) { m_pair = pair; }

    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
    std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const override;

private:
    Pair m_pair;
};

// The first child decides the size and fills the host; every further child
// gets an empty frame at the origin.
class OverlayHost final : public Layout {
public:
    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;
    std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const override;
};

} // namespace zub_pieces::decorators
