// Where events land: handler lists, gesture re-targeting and the wrappers
// above a node, and the layout facts pieces write into a node's flex record.

#include <algorithm>

#include <zub_base/log.hpp>
#include <zub_core/tree/tree.hpp>

#include "tree/debug_form.hpp"
#include "tree/tls_root.hpp"

namespace zub_core::tree {

namespace {
constexpr std::size_t MAX_WRAPPERS = 16;
}

void Tree::on_event(RNode key, EventHandler handler)
{
    if (!node(key))
        return;
    m_handlers[key].push_back(std::move(handler));
}

std::vector<EventHandler> Tree::handlers_for(RNode key)
{
    auto it = m_handlers.find(key);
    if (it == m_handlers.end() || !node(key))
        return {};
    return it->second;
}

std::vector<RNode> Tree::wrappers_above(RNode key)
{
    std::vector<RNode> out;
    NodeData* data = node(key);
    RNode cur = key;
    while (data && out.size() < MAX_WRAPPERS) {
        RNode parent = data->parent;
        if (parent == cur)
            break;
        NodeData* p = node(parent);
        if (!p || p->handle || p->children.size() != 1)
            break;
        out.push_back(parent);
        cur = parent;
        data = p;
    }
    return out;
}

std::optional<RNode> Tree::gesture_target(RNode key, zub_spec::GestureKind kind)
{
    auto enabled = [this](RNode n, zub_spec::GestureKind k) {
        auto it = m_gestures.find(n);
        return it != m_gestures.end() && std::find(it->second.begin(), it->second.end(), k) != it->second.end();
    };
    if (!node(key))
        return std::nullopt;
    if (enabled(key, kind))
        return key;
    RNode stopped = key;
    if (auto outer = m_element_outer.find(key); outer != m_element_outer.end()) {
        RNode goal = outer->second;
        RNode cur = key;
        for (;;) {
            if (cur == goal) {
                auto next = m_element_outer.find(goal);
                if (next == m_element_outer.end())
                    break;
                goal = next->second;
                continue;
            }
            NodeData* data = node(cur);
            if (!data || data->parent == cur || !node(data->parent))
                break;
            cur = data->parent;
            if (enabled(cur, kind))
                return cur;
        }
        stopped = cur;
    }
    for (RNode wrapper : wrappers_above(stopped)) {
        if (enabled(wrapper, kind))
            return wrapper;
    }
    return std::nullopt;
}

void Tree::enable_gesture(RNode key, zub_spec::GestureKind kind)
{
    if (!node(key))
        return;
    auto& kinds = m_gestures[key];
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
        kinds.push_back(kind);
    auto target = native_view_of(key);
    if (!target) {
        ZUB_WARN(TARGET,
                 "enable_gesture({}) found no native view under the target node — the gesture will not fire natively "
                 "(attach it to a piece with a native handle)",
                 debug_form(kind));
        return;
    }
    NodeData* owner = node(*target);
    if (kind == zub_spec::GestureKind::Tap && owner->kind == "zub.button") {
        ZUB_WARN(TARGET,
                 "tap gesture attached to native button {} (id: {}): use .action(...) instead of .on_tap(...) or "
                 ".on_tap_at(...). A separate gesture recognizer can delay pressed feedback and bypass native "
                 "keyboard, accessibility, and disabled behavior",
                 debug_form(target->id()), debug_form(owner->id));
    }
    m_toolkit->enable_gesture(owner->handle, key.id(), kind);
}

void Tree::forward_whole_row(RNode key, RNode source)
{
    NodeData* data = node(key);
    if (!data)
        return;
    NodeData* from = node(source);
    data->flex.whole_row = from && from->flex.whole_row;
}

void Tree::set_grid_facts(RNode key, std::uint64_t facts)
{
    NodeData* data = node(key);
    if (!data)
        return;
    auto span = static_cast<std::uint16_t>(facts & 0xFFFF);
    auto cell = static_cast<std::uint8_t>((facts >> 16) & 0xFF);
    auto row = static_cast<std::uint8_t>((facts >> 24) & 0xFF);
    if (span != 0)
        data->flex.grid_span = span;
    if (cell != 255)
        data->flex.grid_cell_alignment = cell;
    if (row != 255)
        data->flex.grid_row_alignment = row;
    if ((facts >> 32) & 1)
        data->flex.grid_row = true;
}

} // namespace zub_core::tree
