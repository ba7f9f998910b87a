#pragma once

// Launcher shortcuts: entries outside the windows that open one address.
// Every platform shows them at the top of the dock menu; each entry fires an
// action that asks the framework to open its address.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_spec/menu.hpp>
#include <zub_spec/shell.hpp>

namespace zub_core::shortcuts {

// The shortcuts packages declare (address, title message key); none in this system.
std::vector<std::pair<std::string, std::string>> launcher_shortcuts();
void set_launcher_shortcuts(std::vector<zub_spec::LauncherShortcut> shortcuts);
std::vector<zub_spec::LauncherShortcut> dynamic_shortcuts();
std::vector<zub_spec::MenuItem> shortcut_menu_items();
// One open-address action per distinct address, kept for the thread's life.
std::uint64_t action_for(std::string_view address);

} // namespace zub_core::shortcuts
