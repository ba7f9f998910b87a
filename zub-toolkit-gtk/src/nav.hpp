#pragma once

// Navigation hosts, their pages and covers, as the view code reaches them.

#include <any>
#include <string>
#include <vector>

#include "internal.hpp"

namespace zub_toolkit_gtk {

GtkWidget* make_nav(const std::any& record, zub_spec::NodeId node);
GtkWidget* make_nav_page(const std::any& record, zub_spec::NodeId node);
GtkWidget* make_cover(zub_spec::NodeId node);
// False when the widget is no navigation host (the general rule applies).
bool nav_insert(GtkWidget* host, GtkWidget* child);
bool nav_remove(GtkWidget* host, GtkWidget* child);
bool nav_update(GtkWidget* host, const std::any& patch);
bool nav_toggle_sidebar(GtkWidget* host);
// Covers show over `primary`, the window they belong to.
bool cover_update(GtkWidget* cover, const std::any& patch, GtkWindow* primary);
void cover_release(GtkWidget* cover);
bool is_cover(GtkWidget* w);
// The window's cover layer; Escape anywhere in the window goes to its topmost cover.
GtkOverlay* overlay_of(GtkWindow* window);
void install_cover_escape(GtkWindow* window);

// What a host shows, for tests.
struct NavView {
    bool is_host = false;
    std::vector<GtkWidget*> pages;
    GtkWidget* shown = nullptr;
    bool header_shown = false;
    GtkWidget* header = nullptr;
    std::string title;
    bool sidebar_shown = false;
    // The hosted search field; all null without one.
    GtkWidget* search_bar = nullptr;
    GtkWidget* search_entry = nullptr;
    std::vector<GtkWidget*> search_scopes;
    GtkWidget* search_suggestions = nullptr;
};
NavView nav_view(GtkWidget* host);

} // namespace zub_toolkit_gtk
