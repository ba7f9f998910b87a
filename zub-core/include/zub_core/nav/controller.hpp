#pragma once

// Navigation controllers: every navigation level that is built registers one,
// and the router, back handling and current_route only ever visit these.
// Registrations are per thread; installing, uninstalling or remounting a tree
// drops them all.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/shared_function.hpp>

namespace zub_core::nav {

// Unique among the controllers, fallbacks and back handlers of a thread until
// clear_controllers; never 0.
using NavToken = std::uint64_t;

// One navigation level. A callback left empty answers neutrally: false for
// open, back and accept, nothing for top and segments, layer 0, and active.
struct NavController {
    // Shows the segment at this level; the empty segment returns the level to
    // its root. False when the level cannot (a stack at its root asked for it).
    zub_base::SharedFunction<bool(std::string_view segment)> open;
    // One step back at this level.
    zub_base::SharedFunction<bool()> back;
    // The segment shown at the top of this level, empty when none.
    zub_base::SharedFunction<std::string()> top;
    // Takes one more segment of a deeper path (a stack pushes it).
    zub_base::SharedFunction<bool(std::string_view segment)> accept;
    // What the level contributes to the current route, outermost first.
    zub_base::SharedFunction<std::vector<std::string>()> segments;
    // Larger is further in front: levels inside the newest cover come first.
    zub_base::SharedFunction<std::uint64_t()> layer;
    // Whether every page that gates the level is the one shown.
    zub_base::SharedFunction<bool()> active;
    // Nesting depth; outer levels have smaller depths.
    std::uint32_t depth = 0;
};

// Path segments still pending from the latest navigation are handed to the
// new controller: it is reset to its root and then offered them in order.
NavToken register_nav(NavController controller);
// Asked only when no registered controller took a navigation or a back step.
NavToken register_nav_fallback(NavController controller);
// Removes the controller, fallback or back handler of the token; an unknown token changes nothing.
void unregister_nav(NavToken token);
// Drops every registration and restarts the tokens at 1; the launch deep link,
// the store, the observer and the last reported route stay.
void clear_controllers();

// The segments of the active controllers, outer levels first; none with no
// controller registered, the empty text when none is active.
std::optional<std::string> current_route();

} // namespace zub_core::nav
