#pragma once

// What the parts of a native list share: its state and its cells, and the
// helpers its drags and swipes reach besides their own.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <zub_spec/list_source.hpp>

#include "internal.hpp"
#include "lists/cells.hpp"
#include "lists/row_model.hpp"
#include "lists/row_view.hpp"

namespace zub_toolkit_gtk::lists::list_parts {

using zub_spec::Handle;
using zub_spec::NodeId;

struct Cell {
    Handle handle; // the one handle the engine knows this cell by
    GtkListItem* item = nullptr;
    bool bound = false; // GTK shows a row in it
    bool content = false; // the engine bound that row
    std::optional<std::uint64_t> shown_key;
    int laid_width = -1;
    // The row's swipe actions while a swipe shows them: the overlay around
    // the cell, the strip of buttons over its edge and how much of it shows.
    GtkWidget* overlay = nullptr;
    GtkWidget* actions = nullptr;
    std::size_t swiped_row = 0;
    bool trailing = true;
    bool swiping = false;
    double shown = 0;
};

struct ListState {
    NodeId node;
    GtkWidget* scroll = nullptr;
    GtkWidget* view = nullptr;
    GListModel* model = nullptr; // owned by the selection
    GtkSelectionModel* selection = nullptr; // owned by the view
    std::optional<zub_spec::ListSource> source;
    std::vector<std::uint64_t> row_keys;
    std::unordered_map<std::uint64_t, double> row_heights;
    std::map<GtkWidget*, Cell> cells;
    std::optional<double> fixed_height;
    double header_height = 28;
    double row_estimate = 44;
    bool selectable = true;
    bool multiple = false;
    bool reorderable = false;
    bool has_headers = false;
    bool suppress = false;
    bool pending_posted = false;
    bool released = false;
    GtkWidget* drop_row = nullptr; // the row showing the drop line
};

using StatePtr = std::shared_ptr<ListState>;

// The row widget GTK shows the cell in.
inline GtkWidget* row_of(GtkWidget* cell)
{
    GtkWidget* parent = gtk_widget_get_parent(cell);
    return parent && GTK_IS_OVERLAY(parent) ? gtk_widget_get_parent(parent) : parent;
}

inline std::size_t row_count(const ListState& s) { return s.source ? s.source->row_count() : 0; }

inline bool is_header(const ListState& s, std::size_t row)
{
    return s.source && s.source->is_header && s.source->is_header(row);
}

inline std::optional<std::size_t> position_of(const Cell& c)
{
    if (!c.item || !c.bound)
        return std::nullopt;
    guint pos = gtk_list_item_get_position(c.item);
    if (pos == GTK_INVALID_LIST_POSITION)
        return std::nullopt;
    return pos;
}

// Row drags reorder the list through its source; `reload` then reloads the
// rows from it, keeping each row's identity.
std::int64_t drop_target(const ListState& s, std::size_t from, std::size_t proposed);
std::size_t proposed_row(const ListState& s, double x, double y);
void install_drop_target(const StatePtr& s, void (*reload)(const StatePtr&));
void install_drag_source(const StatePtr& s, GtkWidget* cell);

// A swipe on a row shows its actions.
void close_swipe(Cell& c);
void install_swipe(const StatePtr& s, GtkWidget* cell, GtkWidget* overlay);

} // namespace zub_toolkit_gtk::lists::list_parts
