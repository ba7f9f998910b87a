#include <zub_core/layout/engine.hpp>

#include <cmath>
#include <limits>

#include <zub_base/saturate.hpp>
#include <zub_core/anim/anim.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>

#include "tree/seams.hpp"

namespace zub_core::layout {

using tree::NodeData;
using tree::Tree;

namespace {

constexpr std::string_view COVER_KIND = "zub.cover";
constexpr std::string_view CANVAS_KIND = "zub.canvas";
constexpr std::string_view LIST_KIND = "zub.list";

bool moved(double a, double b)
{
    double d = std::fabs(a - b);
    return !(d <= FRAME_EPSILON); // a NaN difference counts as moved
}

bool frame_changed(const std::optional<Rect>& old, const Rect& now)
{
    if (!old)
        return true;
    return moved(old->x, now.x) || moved(old->y, now.y) || moved(old->width, now.width)
        || moved(old->height, now.height);
}

} // namespace

std::uint64_t cache_key(std::optional<double> dimension)
{
    if (!dimension)
        return std::numeric_limits<std::uint64_t>::max();
    double tenths = std::round(*dimension * 10); // halves away from zero
    if (!(tenths > 0))
        return 0; // negative, zero and NaN
    return zub_base::saturating_cast<std::uint64_t>(tenths);
}

Size measure_node(Tree& tree, RNode node, Proposal proposal)
{
    std::uint64_t wk = cache_key(proposal.width);
    std::uint64_t hk = cache_key(proposal.height);
    NodeData* data = tree.node(node);
    if (!data)
        return {};
    if (!data->needs_measure) {
        for (std::uint8_t i = 0; i < data->measure_count; ++i) {
            const auto& entry = data->measure_cache[i];
            if (entry.width_key == wk && entry.height_key == hk)
                return entry.size;
        }
    }
    // The layout may reach back into the tree, so it works on its own
    // reference and a copy of the children.
    LayoutRef layout = data->layout;
    std::vector<RNode> children = data->children;
    Size size {};
    if (layout) {
        EngineCx cx(tree, node, 0, 0, 0, 0);
        size = layout->measure(cx, children, proposal);
    }
    data = tree.node(node);
    if (!data)
        return size; // removed while it was measured: nothing to cache
    data->needs_measure = false;
    // A fifth distinct proposal starts a new generation instead of evicting one entry.
    if (data->measure_count == NodeData::MEASURE_CACHE_SIZE)
        data->clear_measure_cache();
    data->measure_cache[data->measure_count++] = { wk, hk, size };
    return size;
}

std::optional<double> baseline_of(Tree& tree, RNode node, Size size)
{
    std::uint64_t wk = cache_key(size.width);
    std::uint64_t hk = cache_key(size.height);
    NodeData* data = tree.node(node);
    if (!data)
        return std::nullopt;
    if (!data->needs_measure && data->baseline_cache && data->baseline_cache->width_key == wk
        && data->baseline_cache->height_key == hk)
        return data->baseline_cache->result;
    std::optional<double> result;
    if (data->handle && data->children.empty()) {
        zub_spec::Handle view = data->handle;
        result = tree.toolkit().first_baseline(view, data->kind, size.width, size.height);
    } else if (data->layout) {
        LayoutRef layout = data->layout;
        std::vector<RNode> children = data->children;
        EngineCx cx(tree, node, 0, 0, 0, 0);
        result = layout->baseline(cx, children, size);
    }
    if (NodeData* after = tree.node(node))
        after->baseline_cache = tree::BaselineEntry { wk, hk, result };
    return result;
}

void place_node(Tree& tree, RNode node, Rect rect, bool root, double ox, double oy)
{
    NodeData* data = tree.node(node);
    if (!data)
        return;
    LayoutRef layout = data->layout;
    std::vector<RNode> children = data->children;
    Rect placed { ox + rect.x, oy + rect.y, rect.width, rect.height };
    bool native = static_cast<bool>(data->handle);
    double child_ox = native ? 0 : placed.x;
    double child_oy = native ? 0 : placed.y;

    bool send = native && !root && data->kind != COVER_KIND && frame_changed(data->frame, placed);
    if (send) {
        std::optional<zub_spec::AnimSpec> animation = tree.resolve_anim(node);
        zub_spec::Handle view = data->handle;
        std::string_view kind = data->kind;
        tree.toolkit().set_frame(view, placed, animation ? &*animation : nullptr);
        if (kind == CANVAS_KIND) {
            // Queued, not dispatched: the tree is borrowed while it lays out.
            tree::enqueue_event(node.id(), zub_spec::events::Resized { placed.width, placed.height });
        }
        data = tree.node(node);
        if (!data)
            return;
    }
    // Recorded on every placement, sent or not, so small moves cannot add up unseen.
    std::optional<Rect> before = data->frame;
    data->frame = placed;
    data->needs_layout = false;
    // A list's cells follow its width; a change of a quarter point or less keeps them.
    if (data->kind == LIST_KIND && before && moved(before->width, placed.width)) {
        for (tree::CellKey cell : tree.list_cell_keys(node))
            tree.list_layout_cell(node, cell);
    }
    if (layout) {
        EngineCx cx(tree, node, child_ox, child_oy, placed.width, placed.height);
        layout->place(cx, children, Rect { 0, 0, placed.width, placed.height });
    }
}

// ---- EngineCx

Size EngineCx::measure_child(RNode child, Proposal proposal) { return measure_node(m_tree, child, proposal); }

void EngineCx::place_child(RNode child, Rect rect)
{
    if (tree::seams::is_rtl())
        rect.x = m_width - rect.x - rect.width;
    place_node(m_tree, child, rect, false, m_ox, m_oy);
}

void EngineCx::place_child_native(RNode child, Rect rect) { place_node(m_tree, child, rect, false, m_ox, m_oy); }

Flex EngineCx::flex_of(RNode child)
{
    const NodeData* data = m_tree.node(child);
    return data ? data->flex : Flex {};
}

std::vector<RNode> EngineCx::children_of(RNode child)
{
    const NodeData* data = m_tree.node(child);
    return data ? data->children : std::vector<RNode> {};
}

Size EngineCx::measure_leaf(Proposal proposal)
{
    NodeData* data = m_tree.node(m_node);
    if (!data || !data->handle)
        return {};
    zub_spec::Handle view = data->handle;
    return m_tree.toolkit().measure(view, data->kind, proposal);
}

std::optional<double> EngineCx::baseline_of(RNode child, Size size)
{
    return zub_core::layout::baseline_of(m_tree, child, size);
}

void EngineCx::set_scroll_content(Size size)
{
    NodeData* data = m_tree.node(m_node);
    if (!data)
        return;
    data->scroll_content = size;
    if (data->handle) {
        zub_spec::Handle view = data->handle;
        m_tree.toolkit().set_scroll_content(view, size.width, size.height);
    }
}

double EngineCx::scroll_bar_inset(bool) { return 0; }

} // namespace zub_core::layout

namespace zub_core::tree {

void Tree::layout_now()
{
    // Roots, in order; a root always fills its window or its given size.
    std::vector<WindowEntry> roots = m_roots;
    for (const WindowEntry& entry : roots) {
        layout::measure_node(*this, entry.node, zub_spec::Proposal { entry.width, entry.height });
        layout::place_node(*this, entry.node, Rect { 0, 0, entry.width, entry.height }, true, 0, 0);
    }
    lay_out_bound_cells();
    // Native views of removed subtrees go only now, after the new layout is applied.
    auto releases = std::move(m_pending_releases);
    m_pending_releases.clear();
    for (auto& [kind, view] : releases) {
        m_toolkit->release_piece(kind, view);
        m_toolkit->release(view);
    }
}

} // namespace zub_core::tree
