#pragma once

// The menu bar's state and the application's actions behind its entries.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <zub_base/g_object.hpp>
#include <zub_spec/menu.hpp>

#include "state.hpp"

namespace zub_toolkit_gtk::bar {

struct MenuState {
    GtkApplication* application = nullptr; // whose actions these are
    std::vector<zub_spec::MenuItem> items; // as the application gave them, for rebuilding
    bool installed = false;
    std::set<std::string> actions; // names added to the application
    zub_spec::UndoState undo;
    zub_spec::EditState edit;
    std::map<std::string, std::vector<std::string>> accels; // action → accelerators, as bound, the shown one first
    // The application's bar, which it owns. An open window copies the model it
    // finds when it shows its bar and never looks again, so a new bar is
    // poured into this one instead of replacing it.
    GMenu* bar = nullptr;
    // GTK builds every menu of a shown bar, entry by entry, the moment the bar
    // gets its model. Until the window's first frames are out the bar holds
    // its titles over empty menus, each here with the menu it stands for.
    bool holding = true;
    std::vector<std::pair<zub_base::GObjectRef<GMenu>, zub_base::GObjectRef<GMenuModel>>> held;
};

// This thread's bar.
MenuState& menus();
// The state of this backend's application; a new application starts afresh.
MenuState& menus(Gtk::State& st);

// The application's action of that name; none without one.
GSimpleAction* lookup(Gtk::State& st, const char* name);
void set_enabled(Gtk::State& st, const char* name, bool on);
// A new action of the application, noted in the bar's state.
GSimpleAction* add_action(Gtk::State& st, const std::string& name, const GVariantType* param, GVariant* state);
// One action per action id; a checked item's action carries its state.
std::string ensure_id_action(Gtk::State& st, std::uint64_t id, std::optional<bool> checked);

} // namespace zub_toolkit_gtk::bar
