#pragma once

// What the rest of the backend uses of the menu bar.

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "state.hpp"

namespace zub_toolkit_gtk {

// Re-reads the focus, the clipboard and the edit and undo state into the
// enabled state of the standard actions.
void refresh_edit_actions(Gtk::State& state);
// The default bar, unless the application installed its own.
void install_default_menu(Gtk::State& state);
// The bar's menus under its titles, built now if they are still held back.
void complete_menu_bar(Gtk::State& state);
// The same for this thread's application, as a key or a press in its window does.
void complete_menu_bar();
// Builds them once the window's first frames are out.
void complete_menu_bar_after_start(Gtk::State& state, GtkWindow* window);
// Builds them at once when a key or a press reaches the window while they are held.
void complete_menu_bar_on_input(Gtk::State& state, GtkWindow* window);
// A menu model for a toolbar or button menu; its entries use the bar's actions.
GMenu* build_menu(Gtk::State& state, const std::vector<zub_spec::MenuItem>& items);
// Lays the window's menu bar out in the language's direction.
void mirror_menu_bar(GtkWindow* window);
// Action name (without "app.") → accelerator, as last bound.
std::map<std::string, std::string> bound_accels();

namespace detail {
// The GDK key and modifiers of a shortcut; none for a key GTK cannot name.
std::optional<std::pair<guint, GdkModifierType>> shortcut_keys(const zub_spec::Shortcut& shortcut);
// When the start's held menus are built: none to build them now, or how long
// to wait before looking again. Times in microseconds of the monotonic clock:
// the start's first frame, its last, and now; `held` while a page of the
// start is still loading.
std::optional<gint64> menus_wait(gint64 first, gint64 last, gint64 now, bool held);
} // namespace detail

} // namespace zub_toolkit_gtk
