#pragma once

// Back handling. The application's back command asks the navigation levels
// first and then the back handlers; the system back gesture goes to the back
// handlers only. The toolkit is kept told whether any handler wants it.

#include <cstdint>

#include <zub_base/shared_function.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_core/tree/node_key.hpp>

namespace zub_core::tree {
class TreeOps;
}

namespace zub_core::nav {

// A page that intercepts going back. Its callbacks are read untracked. Empty
// callbacks answer layer 0, active and not wanting the back, and run nothing.
struct BackHandler {
    // Its depth in the tree orders handlers of one layer: deeper wins.
    tree::RNode node;
    zub_base::SharedFunction<std::uint64_t()> layer;
    zub_base::SharedFunction<bool()> active;
    zub_base::SharedFunction<bool()> wants;
    zub_base::SharedFunction<void()> run;
};

// Removal is unregister_nav with the token.
NavToken register_back_handler(BackHandler handler);
// Runs the winner: the frontmost layer, then the deepest node, then the newest
// registration, among the handlers that are active and want the back.
bool run_back_handler();
// The frontmost, innermost level that can step back does; else the winning handler runs.
bool nav_back();
// The system back gesture: back handlers only.
void system_back();
// Tells the tree whether some handler wants the system back, when that changed.
void sync_system_back();

// The node's number of ancestors.
std::uint32_t tree_depth(tree::TreeOps& tree, tree::RNode node);

} // namespace zub_core::nav
