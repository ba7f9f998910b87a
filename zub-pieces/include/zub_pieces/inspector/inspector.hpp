#pragma once

// The building blocks of an inspector: a content area with a panel of a
// preferred width beside it that opens and closes. Natively each side sits
// in a "zub.inspector_pane" node; composed, `SplitLayout` places the two.

#include <memory>

#include <zub_core/build/build.hpp>
#include <zub_core/layout/layout.hpp>
#include <zub_core/layout/navigation.hpp>

namespace zub_pieces::inspector {

using zub_core::build::AnyPiece;
using zub_core::build::RNode;

// Places the content (first child) and the panel (second child) side by
// side; further children sit at the top left at their measured size.
class SplitLayout final : public zub_core::layout::Layout {
public:
    // `open` is read at every layout: whoever changes it marks layout dirty.
    SplitLayout(std::shared_ptr<const bool> open, double width) : m_open(std::move(open)), m_width(width) {}

    zub_geometry::Size measure(zub_core::layout::LayoutOps& cx, const std::vector<RNode>& children,
                               zub_spec::Proposal proposal) const override;
    void place(zub_core::layout::LayoutOps& cx, const std::vector<RNode>& children,
               zub_geometry::Rect bounds) const override;

    // The panel's width in bounds `width` wide: at least 320 from 1000 points
    // on, never more than 0.4 of the width; 0 while closed.
    double panel_width(double width) const;

private:
    std::shared_ptr<const bool> m_open;
    double m_width;
};

// A native pane holding the panel (`panel` true) or the content; its size
// reports re-lay its content out.
RNode pane(RNode parent, bool panel, zub_core::layout::PaneSizes sizes);

// The panel's content, in a scroll view when `scrolls` is set.
AnyPiece panel_content(AnyPiece content, bool scrolls);

// Whether the window is narrower than 600 points; false before it has a
// size class. Tracked.
bool compact(RNode window);

} // namespace zub_pieces::inspector
