#pragma once

// Paths of keys and the per-thread interner of path nodes. A Path is one
// link (parent node, key); interning gives it a NodeId whose generation makes
// reuse of freed slots safe. NodeIds and Paths mean something only on the
// thread that made them.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zub_model {

struct NodeId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;

    static constexpr NodeId root() { return {}; }
    bool is_root() const { return index == 0 && generation == 0; }
    std::uint64_t to_bits() const { return (std::uint64_t(index) << 32) | generation; }
    static NodeId from_bits(std::uint64_t bits) { return { std::uint32_t(bits >> 32), std::uint32_t(bits) }; }
    bool operator==(const NodeId&) const = default;
};

struct Path {
    NodeId parent;
    std::uint64_t key = 0; // a key handle or a field key

    // This link, then every interned ancestor's link, nearest first; ends
    // before the root and at the first stale ancestor.
    std::vector<Path> chain() const;

    // The chain's keys root side first: store key, record handle, field key.
    std::vector<std::uint64_t> components() const;

    bool operator==(const Path&) const = default;
};

struct PathHash {
    std::size_t operator()(const Path& p) const noexcept
    {
        std::uint64_t h = p.parent.to_bits() * 0x9e3779b97f4a7c15ull ^ p.key;
        return std::hash<std::uint64_t> {}(h ^ (h >> 29));
    }
};

NodeId intern(const Path& path);
// The node of an already interned path; interns nothing.
std::optional<NodeId> lookup(const Path& path);
bool is_current(NodeId id);
Path path_of(NodeId id); // all-zero when stale
void pin(NodeId id);     // compares the index only
std::size_t interned_nodes();

namespace interner {

// Counts of what keeps a node alive, kept by the store: live child nodes and
// trigger entries whose path hangs under the node. Both ignore stale ids.
void add_hold(NodeId id);
// Subtracts one hold when above 0.
void drop_hold(NodeId id);
std::uint32_t holds(NodeId id);
std::uint32_t children(NodeId id);

// Frees the node when nothing keeps it, cascading up through ancestors kept
// only by it; pinned nodes stop the cascade.
void maybe_free(NodeId id);

} // namespace interner

} // namespace zub_model
