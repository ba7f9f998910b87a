#pragma once

// The sidebar of a selector navigation ("zub.nav_menu"): one row per item,
// section header rows, icons normalised by how much of their canvas they
// fill, badges, accessories, progress rings, per-item context menus and row
// drags that reorder inside a run of movable rows or regroup across
// sections. The rules of a drop are plain functions, so they can be tested
// as tables; the widget code only measures where the pointer is.

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zub_spec/props.hpp>

#include "state.hpp"

namespace zub_toolkit_gtk::sidebar {

struct NavRow {
    bool header = false;
    std::size_t item = 0; // for item rows
    friend bool operator==(const NavRow&, const NavRow&) = default;
};

// A header row before each item that opens a section, then the item's row.
std::vector<NavRow> build_rows(std::size_t items, const std::vector<std::optional<std::string>>& sections);

struct SidebarDrop {
    enum class Kind : std::uint8_t { Refuse, NoMove, Reorder, Regroup };
    Kind kind = Kind::Refuse;
    std::size_t moved = 0;
    std::size_t at = 0; // Reorder: the item whose place the moved one takes
    std::optional<std::size_t> before; // Regroup: the item it lands before; none at the section's end
    std::size_t section = 0; // Regroup: the first item of the target section
    std::size_t t = 0; // the insertion row
    bool retarget = false;
    friend bool operator==(const SidebarDrop&, const SidebarDrop&) = default;
};

// Where a drag is released: on a row (the proposed item, its row number)
// or at a gap between rows (the proposed index; negative: the whole list).
struct DropPoint {
    std::optional<std::int64_t> item_row;
    std::int64_t index = -1;
};

struct DragRules {
    const std::vector<NavRow>& rows;
    const std::vector<bool>& movable; // by item
    const std::vector<bool>& sorted; // by item
    bool regroup = false;
};

// The outcome of dropping row `from` at the point, by the sidebar's rules.
SidebarDrop nav_drop(const DragRules& rules, std::size_t from, DropPoint at);
// The dragged row named by the drag's text; none for text that is not an
// unsigned decimal.
std::optional<std::size_t> dragged_row(std::string_view text);

// The badge's point size next to a title of this size.
double badge_points(double title_points);
// How much of its canvas an icon's artwork covers, from RGBA pixels (the
// bounding box of pixels whose alpha is at least 25), 0.25 … 1; 1 for an
// empty or unreadable bitmap.
double icon_fill(const unsigned char* rgba, int width, int height, int stride, double image_width,
                 double image_height);
// The side of an icon's view for the reference glyph side and its fill.
double icon_side(double glyph_side, double fill);

// ---- The progress ring over an item's icon

struct RingGeometry {
    double side = 0; // the ring layer's square
    double center_x = 0;
    double center_y = 0;
    double diameter = 0; // of the stroked circle
};
RingGeometry ring_geometry(double width, double height);

using ProgressKind = zub_spec::props::ItemProgress::Kind;

// None removes the icon's ring; a fraction (clamped to 0 … 1) fills it that
// far; indeterminate spins a quarter arc. The icon is the row's icon overlay.
void progress_update(GtkWidget* icon, ProgressKind kind, double fraction);

struct RingState {
    bool shown = false;
    double end = 0; // the stroked part, 0 … 1
    bool spinning = false;
};
RingState ring_state(GtkWidget* icon);

// ---- The widget

GtkWidget* make_nav_menu(const std::any& record, zub_spec::NodeId node, Gtk::State* backend);
void nav_menu_update(GtkWidget* menu, const std::any& patch);
// The number of items (header rows not counted).
std::size_t nav_menu_items(GtkWidget* menu);

struct SidebarView {
    GtkWidget* list = nullptr; // the GtkListBox
    std::vector<NavRow> rows;
    std::vector<std::string> titles; // per row
    std::optional<std::size_t> selected_row;
};
SidebarView sidebar_view(GtkWidget* menu);
// The row widget and its icon overlay; null when out of range.
GtkWidget* sidebar_row(GtkWidget* menu, std::size_t row);
GtkWidget* sidebar_icon(GtkWidget* menu, std::size_t row);
GtkWidget* sidebar_badge(GtkWidget* menu, std::size_t row);

} // namespace zub_toolkit_gtk::sidebar
