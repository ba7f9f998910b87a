#pragma once

// The per-thread record of the tree module: the installed tree, the event
// queue, deferred tasks and the pump's flags. Created on first use; using it
// while the thread is being torn down stops the process.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree_ops.hpp>

namespace zub_core::tree {

struct TlsRoot {
    // TREE: the borrow flag doubles as the busy signal that makes events and tasks wait.
    std::unique_ptr<TreeOps> tree;
    bool tree_borrowed = false;

    std::deque<std::pair<zub_spec::NodeId, zub_spec::Event>> events;
    std::vector<Task> deferred;
    std::vector<std::uint64_t> share_action_ids;
    EventObserver observer;
    std::uint64_t pump_gen = 0;
    std::optional<RNode> focused;
    // Menu-action ids of the edit commands (kinds 0 to 3) and of undo and
    // redo, registered by the edit-command service on first use; 0: not yet.
    std::array<std::uint64_t, 4> edit_action_ids {};
    std::array<std::uint64_t, 2> undo_action_ids {};
    bool pump_pending = false;
    bool pump_active = false;

    std::map<std::pair<std::string, std::string>, PieceOperation, std::less<>> operations;
};

// Stops the process during thread teardown.
TlsRoot& tls_root();
// Null once the thread's record is gone.
TlsRoot* tls_root_if_alive();

// Stops the process with the message, logged under the tree's target.
[[noreturn]] void stop(std::string_view message);

inline constexpr std::string_view TARGET = "zub_core::tree";
inline constexpr std::string_view NO_TREE = "zub: no tree installed on this thread";

} // namespace zub_core::tree
