#pragma once

// Native lists, outlines, list item rows and the navigation sidebar, as the
// view code reaches them. Each realisation answers a widget whose state the
// matching update and attach functions find again; a widget of another kind
// is ignored by all of them.

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zub_spec/list_source.hpp>

#include "internal.hpp"

namespace zub_toolkit_gtk::lists {

// ---- "zub.list": a GtkListView in a scrolled window

GtkWidget* make_list(const std::any& record, zub_spec::NodeId node);
void attach_list(GtkWidget* list, zub_spec::ListSource source);
void list_update(GtkWidget* list, const std::any& patch);

// What a list shows, for tests.
struct ListView {
    GtkWidget* view = nullptr; // the GtkListView
    std::size_t rows = 0; // rows of the model
    std::size_t cells = 0; // row widgets GTK keeps
    std::size_t live = 0; // cells showing a row the engine built
    std::size_t unbound = 0; // cells near the viewport whose content has not come yet
    std::vector<std::size_t> selected;
};
ListView list_view(GtkWidget* list);
// The cell widget GTK shows for a display row; null when that row has none.
GtkWidget* list_cell(GtkWidget* list, std::size_t row);
// The drop target row for a drag of `from` released at (x, y) of the list
// view, or -1 when the drop is refused.
std::int64_t list_drop_row(GtkWidget* list, std::size_t from, double x, double y);

// ---- "zub.tree": a GtkListView over a GtkTreeListModel with expanders

// Row menus are shown through the backend's menus.
GtkWidget* make_tree(const std::any& record, zub_spec::NodeId node, Gtk::State* backend);
void attach_tree(GtkWidget* tree, zub_spec::TreeSource source);
void tree_update(GtkWidget* tree, const std::any& patch);

struct TreeView {
    GtkWidget* view = nullptr;
    std::vector<std::uint64_t> rows; // tokens of the visible rows, in order
    std::vector<std::size_t> depths;
    std::vector<bool> expanded;
};
TreeView tree_view(GtkWidget* tree);
// The expander widget of the visible row showing the token; null when none.
GtkWidget* tree_expander(GtkWidget* tree, std::uint64_t token);

// ---- "zub.list_item": icon, title over subtitle, detail, checkmark

GtkWidget* make_list_item(const std::any& record);
void list_item_update(GtkWidget* row, const std::any& patch);

struct ListItemLook {
    bool icon_shown = false;
    std::string title;
    std::string subtitle; // empty when hidden
    std::string detail; // empty when hidden
    bool checked = false;
    std::string a11y_label;
};
std::optional<ListItemLook> list_item_look(GtkWidget* row);

} // namespace zub_toolkit_gtk::lists
