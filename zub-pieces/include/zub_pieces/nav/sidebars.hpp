#pragma once

// The composed sidebars of a selector: the reorder sidebar, a flat list of
// the sidebar rows that the user may drag under the drag rules, and the
// section sidebar, an outline whose sections expand and collapse. Both keep
// a row signal current from the selector's destinations and write only a
// changed list. Their list and outline are keyed by the rows' ids and
// sections alone: a row whose other values change gets them through its own
// signal, and the list or outline is not reloaded for it.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_pieces/nav/items.hpp>
#include <zub_pieces/nav/sidebar_row.hpp>
#include <zub_pieces/nav/sidebar_rules.hpp>
#include <zub_reactive/binding.hpp>

namespace zub_pieces::nav {

struct SelectionPort;

// The keys of the collapsed sections, without any prefix.
using CollapsedSections = zub_reactive::AnyBinding<std::set<std::string>>;
using SectionCallback = zub_base::SharedFunction<void(std::string_view section_key, bool expanded)>;

// The ids of the header rows whose section is not collapsed: a section the
// application never heard of is expanded.
std::set<std::string> expanded_headers(const std::vector<SidebarRow>& rows, const std::set<std::string>& collapsed);

// Rows 36 points high; header rows are rows of their own.
AnyPiece reorder_sidebar(const SelectionPort& selection, std::shared_ptr<SelItems> items, SidebarDrag drag,
                         ProgressSource progress);
// Rows 32 points high; items above the first header are top-level nodes.
AnyPiece section_sidebar(const SelectionPort& selection, std::shared_ptr<SelItems> items, CollapsedSections sections,
                         SectionCallback on_toggle, ProgressSource progress);

} // namespace zub_pieces::nav
