#pragma once

// Split views and inspector panes: a GtkPaned whose divider stands at a
// fraction of the usable length, and a GtkPaned whose inspector column has a
// fixed width and is shown or collapsed. Their panes are boxes that the pane
// nodes' pages fill.

#include <any>
#include <optional>

#include "internal.hpp"

namespace zub_toolkit_gtk {

GtkWidget* make_split(const std::any& record, zub_spec::NodeId node);
GtkWidget* make_inspector(const std::any& record, zub_spec::NodeId node);
// A pane node's page; the flag says which pane it fills.
GtkWidget* make_split_pane(const std::any& record, zub_spec::NodeId node);
GtkWidget* make_inspector_pane(const std::any& record, zub_spec::NodeId node);

// False when the host has no split or inspector record (the general rule applies).
bool split_insert(GtkWidget* host, GtkWidget* child);
bool split_remove(GtkWidget* host, GtkWidget* child);
void split_update(GtkWidget* host, const std::any& patch);
void inspector_update(GtkWidget* host, const std::any& patch);
void split_release(GtkWidget* host);

// The length the two panes share: the paned's extent along its axis less the
// divider, at least 0.
int split_usable(GtkWidget* paned);

// What a split keeps, for tests.
struct SplitReading {
    double fraction = 0;
    double min_pane = 0;
    bool initialized = false;
    GtkWidget* first = nullptr;
    GtkWidget* second = nullptr;
};
std::optional<SplitReading> split_reading(GtkWidget* host);

struct InspectorReading {
    GtkWidget* content = nullptr;
    GtkWidget* inspector = nullptr;
    bool shown = false;
    double width = 0;
};
std::optional<InspectorReading> inspector_reading(GtkWidget* host);

} // namespace zub_toolkit_gtk
