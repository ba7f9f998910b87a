#pragma once

// Menu actions, the application menu bar and the dock menu. Native menus
// hold numbers, never callbacks: every entry that does something carries an
// action id from this registry, and a pick reaches the handler through it.
// The toolbar's value and slot ids come from the same counter, so no two
// kinds of id collide and 0 always means "no action".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_spec/menu.hpp>

namespace zub_core::menu {

using Handler = zub_base::SharedFunction<void()>;
using zub_spec::MenuItem;

// ---- The action registry

// The next id; after the largest value the counter continues at 1.
std::uint64_t next_action_id();
std::uint64_t register_menu_action(Handler handler);
// Removed again when the current scope is disposed.
std::uint64_t register_scoped_menu_action(Handler handler);
void forget_action(std::uint64_t id);
void forget_actions(const std::vector<std::uint64_t>& ids);
// Moves the handler of `from` onto `to`; nothing when `from` has none.
void rebind_action(std::uint64_t from, std::uint64_t to);
// Runs the handler behind the id (slot ids resolved first) in one batch;
// an id without handler is logged and otherwise ignored.
void dispatch_menu_action(std::uint64_t id);
// The handler under the id, if one is registered.
std::optional<Handler> menu_action(std::uint64_t id);
bool has_action(std::uint64_t id);

// ---- The application menu bar

// The role a submenu takes in the bar.
enum class BarRole : std::uint8_t { File, Edit, View, Extra, Window, Help };
// Which roles close the bar and what the stock Help menu holds (0 to 3).
using MenuBarStyle = std::uint8_t;

void set_app_menu(std::vector<MenuItem> items);
void reinstall_app_menu();
std::vector<MenuItem> app_menu_model();
bool has_app_menu();
bool app_menu_installed();
// Forgets every handler and the installed bar; the dock menu and the counter stay.
void reset_menus();

std::vector<MenuItem> standard_menu_bar_for(MenuBarStyle style, std::vector<MenuItem> items);
std::optional<MenuItem> stock(MenuBarStyle style, BarRole role);
std::optional<std::string> role_title(BarRole role);
// Equal once "&" is removed, white space trimmed and both lower-cased.
bool menu_titles_match(std::string_view a, std::string_view b);
bool same_shape(const std::vector<MenuItem>& a, const std::vector<MenuItem>& b);
void blank_ids(std::vector<MenuItem>& items);
std::vector<std::uint64_t> collect_ids(const std::vector<MenuItem>& items);
void rebind_menu(std::vector<MenuItem>& items, const std::vector<MenuItem>& installed);

// ---- The dock menu

void set_dock_menu(std::vector<MenuItem> items);
// Launcher shortcuts first, then the application's dock list.
void install_dock_menu();
std::vector<MenuItem> dock_menu_model();

} // namespace zub_core::menu
