#pragma once

// The navigation state of one thread. Operations copy the shared handles they
// need and let go of the state before calling any callback, so callbacks may
// register, navigate or go back again.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <functional>
#include <zub_core/nav/back.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_core/nav/requests.hpp>
#include <zub_core/nav/route.hpp>

namespace zub_core::nav {

inline constexpr std::string_view TARGET = "zub_core::nav";

using ControllerRef = std::shared_ptr<const NavController>;
using HandlerRef = std::shared_ptr<const BackHandler>;

struct NavState {
    std::vector<std::pair<NavToken, ControllerRef>> nav_stack;
    std::vector<std::pair<NavToken, ControllerRef>> fallback_nav;
    std::vector<std::pair<NavToken, HandlerRef>> back_handlers;
    std::optional<std::string> launch_deeplink;
    std::vector<std::string> pending;
    std::string last_route;
    std::shared_ptr<const RoutePairs> params = std::make_shared<const RoutePairs>();
    NavToken next_token = 1;
    std::shared_ptr<NavStore> nav_store;
    NavObserver nav_observer;
    bool back_armed = false;
};

NavState& state();

// The registered controllers in registration order.
std::vector<ControllerRef> controllers();
// Asks the frontmost, innermost active level first, then the active fallbacks.
bool dispatch(const std::function<bool(const NavController&)>& action);
std::vector<ControllerRef> active_fallbacks();
// The controllers deeper than list[index], and those of equal depth after it.
std::vector<ControllerRef> nested_after(const std::vector<ControllerRef>& list, std::size_t index);
// Removes the first pending segment, if there still is one.
void drop_first_pending();

} // namespace zub_core::nav
