// Focus, the focus probes and the per-node input hints.

#include <zub_base/log.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/tree.hpp>

#include "tree/tls_root.hpp"

namespace zub_core::tree {

namespace {
constexpr int MAX_FOCUS_STEPS = 16;
}

void Tree::focus_node(RNode key, bool focus)
{
    if (auto target = native_view_of(key))
        m_toolkit->focus(node(*target)->handle, key.id(), focus);
}

void Tree::set_focusable(RNode key, bool focusable)
{
    if (!node(key))
        return;
    if (auto target = native_view_of(key)) {
        m_toolkit->set_focusable(node(*target)->handle, key.id(), focusable);
        return;
    }
    ZUB_WARN(TARGET, "set_focusable found no native view under the target node — the piece will not join the focus order");
}

void Tree::set_probe_focused(RNode key, bool focused)
{
    NodeData* data = node(key);
    if (!data)
        return;
    data->probe.focused = focused;
    for (RNode wrapper : wrappers_above(key))
        node(wrapper)->probe.focused = focused;
    RNode cur = key;
    for (int step = 0; step < MAX_FOCUS_STEPS; ++step) {
        NodeData* at = node(cur);
        if (!at)
            break;
        if (at->handle && cur != key) {
            at->probe.focused = focused;
            break;
        }
        if (at->children.size() != 1)
            break;
        cur = at->children.front();
        if (NodeData* child = node(cur))
            child->probe.focused = focused;
    }
    TlsRoot& root = tls_root();
    if (focused)
        root.focused = key;
    else if (root.focused == key)
        root.focused.reset();
}

void Tree::set_probe_selected(RNode key, std::optional<std::size_t> index)
{
    NodeData* data = node(key);
    if (!data)
        return;
    data->probe.selected = index ? static_cast<std::int64_t>(*index) : -1;
    data->probe.value = static_cast<double>(data->probe.selected);
}

void Tree::set_probe_value(RNode key, std::string text, double value)
{
    NodeData* data = node(key);
    if (!data)
        return;
    data->probe.text = std::move(text);
    data->probe.value = value;
}

// Only a node's own view is served: traits and selectability describe the
// widget itself, not something below it. The toolkit contract applies both in
// place (its widgets change secure entry and selection without becoming
// another class), so the view never has to be replaced here.
void Tree::set_node_input_traits(RNode key, const zub_spec::InputTraits& traits)
{
    if (NodeData* data = node(key))
        data->secure = traits.secure;
    if (const zub_spec::Handle* view = view_of(key))
        m_toolkit->set_input_traits(*view, traits);
}

void Tree::set_node_selectable(RNode key, bool selectable)
{
    if (const zub_spec::Handle* view = view_of(key))
        m_toolkit->set_selectable(*view, selectable);
}

void Tree::set_node_cursor(RNode key, const zub_spec::Cursor& cursor)
{
    if (auto target = native_view_of(key))
        m_toolkit->set_cursor(node(*target)->handle, cursor);
}

void Tree::set_node_drag_region(RNode key, bool moves_window)
{
    if (!node(key))
        return;
    if (auto target = native_view_of(key)) {
        m_toolkit->set_drag_region(node(*target)->handle, moves_window);
        return;
    }
    ZUB_WARN(TARGET, "window_drag_region found no native view under the target node; give the region a piece with a "
                     "native view (a background, a row)");
}

std::optional<RNode> focused_node() { return tls_root().focused; }

void dispatch_focus_probe(RNode node, bool focused)
{
    with_tree([&](TreeOps& tree) { tree.set_probe_focused(node, focused); });
}

} // namespace zub_core::tree
