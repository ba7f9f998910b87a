#pragma once

// Generational keys of nodes and scopes: a slot index and a slot version.
// A slot's version is odd while occupied and moves on at removal, so a key
// of a removed node or scope never matches again, even after slot reuse.

#include <bit>
#include <cstdint>

namespace zub_reactive {

struct NodeKey {
    std::uint32_t index = 0;
    std::uint32_t version = 0; // 0 never names a node: the empty key

    bool is_null() const noexcept { return version == 0; }
    // One comparison of the whole key: propagation compares keys on every read.
    friend bool operator==(const NodeKey& a, const NodeKey& b) noexcept
    {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    }
};

struct ScopeKey {
    std::uint32_t index = 0;
    std::uint32_t version = 0;

    // Stands for "no scope" (the parent of the root and of detached scopes).
    static constexpr ScopeKey null() noexcept { return { 0xFFFF'FFFFu, 1 }; }
    friend bool operator==(const ScopeKey& a, const ScopeKey& b) noexcept
    {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    }
};

// The identity of one running reaction or memo: its node key.
using RunId = NodeKey;

enum class NodeKind : std::uint8_t { Source = 0, Memo = 1, Reaction = 2 };

// Ordered: marking only ever raises a state.
enum class NodeState : std::uint8_t { Clean = 0, Check = 1, Dirty = 2 };

} // namespace zub_reactive
