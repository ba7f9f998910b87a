#pragma once

// Navigating to a route and observing the current route. A one-segment route
// names a destination at whichever level is in front; a longer route is an
// absolute path whose later segments are handed inward, also to levels that
// only register once the first steps have been built.

#include <optional>
#include <string_view>

#include <zub_base/shared_function.hpp>

namespace zub_core::nav {

// True when some level or fallback took the route's first step (for the empty
// route: when some level went back to its root).
bool navigate(std::string_view route);

using NavObserver = zub_base::SharedFunction<void(std::string_view route, std::optional<std::string_view> label)>;

// An empty observer removes it. Installing one does not call it: it hears of
// later changes only.
void set_nav_observer(NavObserver observer);
// Reports a destination the user picked, unless it is what was reported last.
void note_navigation(std::string_view route, std::optional<std::string_view> label);
// Reports the current route to the observer when it changed since the last report.
void maybe_notify_route_change();

} // namespace zub_core::nav
