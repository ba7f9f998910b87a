#pragma once

// Context menus: a fixed menu or a per-point menu function per view, shown
// as a GtkPopoverMenu at the pointer on a secondary click. Choosing an
// entry runs the entry's application action, which reports its action id.

#include <vector>

#include <zub_spec/menu.hpp>
#include <zub_spec/toolkit.hpp>

#include "state.hpp"

namespace zub_toolkit_gtk::menus {

// An empty list removes the view's fixed menu.
void set_fixed(Gtk::State& state, GtkWidget* view, std::vector<zub_spec::MenuItem> items);
void set_function(Gtk::State& state, GtkWidget* view, zub_spec::MenuBuilder builder);

// Shows the items as a menu at the point of `parent` (its own coordinates).
// Asked from a button press, the menu opens when the button is released.
void popup_at(Gtk::State& state, GtkWidget* parent, double x, double y, const std::vector<zub_spec::MenuItem>& items,
              bool on_press = false);

// The context menu on screen now, for tests; null when none is open.
GtkWidget* open_menu();

} // namespace zub_toolkit_gtk::menus
