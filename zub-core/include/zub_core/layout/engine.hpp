#pragma once

// The two-pass layout engine: a parent offers each child a proposal and the
// child answers the size it wants (measure); then the parent gives each child
// a rectangle (place), and the rectangles of native nodes become frames sent
// to the toolkit. Measurements are cached per node under keys rounded to a
// tenth of a point; invalidation marks nodes up the parent chain.

#include <cstdint>
#include <optional>
#include <vector>

#include <zub_core/layout/layout.hpp>

namespace zub_core::tree {
class Tree;
}

namespace zub_core::layout {

// A frame change of at most this much in every coordinate sends nothing.
inline constexpr double FRAME_EPSILON = 0.25;

// The cache key of one proposal dimension: tenths of a point rounded half
// away from zero, at least 0, saturated; an absent dimension is 2^64 − 1.
std::uint64_t cache_key(std::optional<double> dimension);

// A stale node measures (0, 0).
Size measure_node(tree::Tree& tree, RNode node, Proposal proposal);
// `rect` is in the parent's coordinates; (ox, oy) is the parent content's
// origin in the nearest native ancestor's space. A root's view frame is the window's.
void place_node(tree::Tree& tree, RNode node, Rect rect, bool root, double ox, double oy);
// The first text baseline of a node laid out at that size; cached per node.
std::optional<double> baseline_of(tree::Tree& tree, RNode node, Size size);

// The tree-backed child access handed to every layout call.
class EngineCx final : public LayoutOps {
public:
    EngineCx(tree::Tree& tree, RNode node, double origin_x, double origin_y, double width, double height)
        : m_tree(tree), m_node(node), m_ox(origin_x), m_oy(origin_y), m_width(width), m_height(height)
    {
    }

    Size measure_child(RNode child, Proposal proposal) override;
    void place_child(RNode child, Rect rect) override;
    void place_child_native(RNode child, Rect rect) override;
    Flex flex_of(RNode child) override;
    std::vector<RNode> children_of(RNode child) override;
    Size measure_leaf(Proposal proposal) override;
    std::optional<double> baseline_of(RNode child, Size size) override;
    void set_scroll_content(Size size) override;
    double scroll_bar_inset(bool vertical) override;

private:
    tree::Tree& m_tree;
    RNode m_node;
    double m_ox;
    double m_oy;
    double m_width;
    double m_height;
};

} // namespace zub_core::layout
