#pragma once

// The menu module's per-thread slots.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <zub_core/menu/menu.hpp>

namespace zub_core::menu::detail {

struct MenuState {
    std::unordered_map<std::uint64_t, Handler> actions;
    std::uint64_t next_id = 1;
    std::vector<MenuItem> app_menu_model;
    std::vector<std::uint64_t> app_menu_ids;
    std::vector<MenuItem> dock_menu_model;
    std::vector<std::uint64_t> dock_menu_ids;
    bool dock_menu_shown = false;
};

MenuState& state();
// Null once the thread's state is gone.
MenuState* state_if_alive();

inline constexpr const char* TARGET = "zub_core::menu";

} // namespace zub_core::menu::detail
