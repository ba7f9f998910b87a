#pragma once

// A modal sheet drawn from plain containers, for toolkits without a native
// sheet: a dimming layer over the parent's whole area and, above it, a
// rounded panel centred in that area holding the content. It only draws and
// lays out; dismissal belongs to whoever shows it.

#include <zub_core/build/build.hpp>
#include <zub_core/layout/layout.hpp>

namespace zub_core::modal_sheet {

struct ComposedSheet {
    build::AnyPiece content;
    // Selects the larger panel limit.
    bool large = false;

    tree::RNode build(build::BuildCx& cx) &&;
};

// Lays out the sheet's two children: the dimming layer over the whole area
// and the panel, sized within its limits and centred.
class SheetLayout final : public layout::Layout {
public:
    explicit SheetLayout(bool is_large) : large(is_large) {}
    layout::Size measure(layout::LayoutOps& cx, const std::vector<layout::RNode>& children,
                         layout::Proposal proposal) const override;
    void place(layout::LayoutOps& cx, const std::vector<layout::RNode>& children, layout::Rect bounds) const override;

    // The panel's frame in an area of that size.
    layout::Rect panel_frame(layout::Size area) const;

    bool large;
};

// Gives every child the whole area.
class FillLayout final : public layout::Layout {
public:
    layout::Size measure(layout::LayoutOps& cx, const std::vector<layout::RNode>& children,
                         layout::Proposal proposal) const override;
    void place(layout::LayoutOps& cx, const std::vector<layout::RNode>& children, layout::Rect bounds) const override;
};

} // namespace zub_core::modal_sheet
