#pragma once

// The pieces fixture with the few tree queries the structure and canvas
// tests add: layout, child counts and whether a node still exists.

#include <zub_core/tree/access.hpp>

#include <zub_pieces/testing/pieces_fixture.hpp>

namespace pieces_support {

class PieceTest : public PiecesTest {
protected:
    void layout()
    {
        zub_core::tree::with_tree([](TreeOps& t) { t.layout_if_needed(); });
    }
    std::size_t child_count(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return t.child_count(node); });
    }
    bool exists(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return t.node_exists(node); });
    }
    MockView& view_of(RNode node) { return view(node); }
};

} // namespace pieces_support
