#pragma once

// Read-only views of the runtime's records, for tests and diagnostics.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zub_reactive/keys.hpp>

namespace zub_reactive::records {

struct NodeInfo {
    NodeKind kind;
    NodeState state;
    bool queued;
    std::uint8_t cls;
    std::uint32_t depth;
    std::uint64_t seq;
    std::uint64_t changed_at;
    std::uint64_t verified_at;
    ScopeKey owner;
    std::vector<NodeKey> sources;
    std::vector<NodeKey> observers;
};

struct RuntimeInfo {
    std::uint64_t clock;
    std::uint64_t next_seq;
    std::uint32_t batch_depth;
    bool flushing;
    bool flush_scheduled;
    std::size_t pending;
    std::size_t observer_depth;
    std::size_t turn_end_once;
    ScopeKey root;
    ScopeKey current_owner;
};

std::optional<NodeInfo> node(NodeKey key);
RuntimeInfo runtime();
std::optional<std::uint32_t> scope_depth(ScopeKey key);
std::vector<ScopeKey> scope_children(ScopeKey key);

// Checks that every dependency is recorded at both ends, each end naming the
// other's position; answers a description of the first broken link, or "".
std::string check_links();

} // namespace zub_reactive::records
