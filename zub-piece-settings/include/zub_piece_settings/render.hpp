#pragma once

// Settings rows and pages as framework-drawn pieces. Every row, whatever
// page shows it, goes through `row_piece`: the title (and caption) on the
// left, the control on the right, for most kinds. Sections become form
// sections, groups forms, and the root page lists the groups. Nothing is
// cached: each call builds fresh pieces that follow their signals.

#include <optional>
#include <string_view>
#include <vector>

#include <zub_core/layout/layout.hpp>
#include <zub_piece_settings/installed.hpp>

namespace zub_piece_settings {

// Whether a page is shown in the preferences window or in the settings stack.
enum class Shown : bool { InStack = false, InWindow = true };

AnyPiece row_piece(InstalledRef settings, const Row& row);
// A plain label that follows the text.
AnyPiece text_label(const TextSource& text);
// The title, with the caption under it when the row has one.
AnyPiece title_column(const Row& row);
// Title (at most 360 points wide), a spacer and the control, growing across.
AnyPiece trailing_row(AnyPiece title, AnyPiece control);

// None when no row of the section is shown.
std::optional<AnyPiece> section_piece(InstalledRef settings, const Section& section, Shown shown);
// The group's sections and custom content in a form carrying "prefs_group" keyed by the id.
AnyPiece composed_group_form(InstalledRef settings, const Group& group, Shown shown);
// The row of a group on the settings root page; a tap calls `select` with its id.
AnyPiece group_root_row(const Group& group, zub_base::SharedFunction<void(std::string_view)> select);
// A vertical scroll view exactly as tall as its content until it no longer fits.
AnyPiece hugging_scroll(AnyPiece content);

class HuggingScrollLayout final : public zub_core::layout::Layout {
public:
    zub_geometry::Size measure(zub_core::layout::LayoutOps& cx, const std::vector<zub_core::tree::RNode>& children,
                               zub_spec::Proposal proposal) const override;
    void place(zub_core::layout::LayoutOps& cx, const std::vector<zub_core::tree::RNode>& children,
               zub_geometry::Rect bounds) const override;
};

} // namespace zub_piece_settings
