#pragma once

// The key of one node of the engine's tree: a slot index and a version. A key
// kept after its node was removed never finds the slot's next occupant,
// because removal and reuse each bump the version.

#include <cstdint>

#include <zub_spec/node.hpp>

namespace zub_core::tree {

struct RNode {
    std::uint32_t index = NULL_INDEX;
    std::uint32_t version = 1;

    static constexpr std::uint32_t NULL_INDEX = ~std::uint32_t { 0 };

    // The key that marks "no parent".
    static constexpr RNode null() { return {}; }
    constexpr bool is_null() const { return index == NULL_INDEX; }

    // Towards the toolkit: version in the upper 32 bits, index in the lower.
    constexpr zub_spec::NodeId id() const
    {
        if (is_null())
            return zub_spec::NodeId::none();
        return zub_spec::NodeId::from_parts(version, index);
    }
    // Back from the toolkit: the version's lowest bit is forced to 1; all bits
    // set is no node.
    static constexpr RNode from_id(zub_spec::NodeId id)
    {
        if (id.is_none())
            return null();
        return { id.index(), id.version() };
    }

    friend constexpr bool operator==(RNode, RNode) = default;
    friend constexpr auto operator<=>(RNode, RNode) = default;
};

} // namespace zub_core::tree
