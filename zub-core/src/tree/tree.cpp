#include <zub_core/tree/tree.hpp>

#include <algorithm>
#include <limits>

#include <zub_base/assert.hpp>
#include <zub_base/log.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_spec/keys.hpp>
#include <zub_spec/props.hpp>

#include "tree/probe.hpp"
#include "tree/seams.hpp"
#include "tree/tls_root.hpp"

namespace zub_core::tree {

namespace {

constexpr std::string_view ROOT_KIND = "zub.container";
constexpr std::string_view LIST_CELL_KIND = "zub.list_cell";
constexpr std::string_view SCROLL_KIND = "zub.scroll";

// The node itself and up to 15 single-child steps.
constexpr int NATIVE_VIEW_SEARCH = 16;

const LayoutRef& pass_through()
{
    static const LayoutRef layout = seams::pass_through();
    return layout;
}

// Visits every live node of a subtree, depth first.
template <class F>
void each_in_subtree(Tree& tree, RNode start, F&& visit)
{
    std::vector<RNode> stack { start };
    while (!stack.empty()) {
        RNode key = stack.back();
        stack.pop_back();
        NodeData* data = tree.node(key);
        if (!data)
            continue;
        visit(*data);
        stack.insert(stack.end(), data->children.begin(), data->children.end());
    }
}

} // namespace

// ---- Slots

Tree::Tree(std::unique_ptr<zub_spec::Toolkit> toolkit, zub_spec::Handle root_view, double width, double height)
    : m_toolkit(std::move(toolkit))
{
    m_slots.emplace_back(); // the sentinel: index 0 is never handed out
    RNode root = new_root_node(std::move(root_view));
    m_roots.push_back({ root, width, height });
    m_layout_needed = true;
}

Tree::~Tree()
{
    // Nodes and side tables go before the toolkit that made their views. Cell
    // scopes are not disposed here: the tree goes inside its own borrow, where
    // no cleanup could reach it.
    m_lists.clear();
    m_outlines.clear();
    m_cell_nodes.clear();
    m_handlers.clear();
    m_context_menus.clear();
    m_button_menus.clear();
    m_pending_releases.clear();
    m_slots.clear();
}

RNode Tree::insert_node(std::unique_ptr<NodeData> data)
{
    ++m_live;
    if (m_free_head != 0) {
        std::uint32_t index = m_free_head;
        Slot& slot = m_slots[index];
        m_free_head = slot.next_free;
        slot.next_free = 0;
        ++slot.version; // odd again
        slot.data = std::move(data);
        return { index, slot.version };
    }
    if (m_slots.size() >= std::numeric_limits<std::uint32_t>::max())
        stop("zub: the tree's slot array is full");
    m_slots.push_back({ 1, 0, std::move(data) });
    return { static_cast<std::uint32_t>(m_slots.size() - 1), 1 };
}

std::unique_ptr<NodeData> Tree::free_slot(RNode key)
{
    Slot& slot = m_slots[key.index];
    std::unique_ptr<NodeData> data = std::move(slot.data);
    ++slot.version; // even while free
    slot.next_free = m_free_head;
    m_free_head = key.index;
    --m_live;
    return data;
}

NodeData* Tree::node(RNode key)
{
    if (key.index >= m_slots.size())
        return nullptr;
    Slot& slot = m_slots[key.index];
    if (slot.version != key.version || !slot.data)
        return nullptr;
    return slot.data.get();
}

const NodeData* Tree::node(RNode key) const { return const_cast<Tree*>(this)->node(key); }

const zub_spec::Handle* Tree::view_of(RNode key)
{
    NodeData* data = node(key);
    if (!data || !data->handle)
        return nullptr;
    return &data->handle;
}

RNode Tree::new_root_node(zub_spec::Handle view)
{
    auto data = std::make_unique<NodeData>();
    data->kind = ROOT_KIND;
    data->layout = pass_through();
    data->scope = zub_reactive::Scope::root().key();
    data->handle = std::move(view);
    data->measure_barrier = true;
    return insert_node(std::move(data));
}

// ---- Structure

RNode Tree::create_node(std::string_view kind, const std::any& props, LayoutRef layout, const Flex& flex,
                        bool realize, bool measure_barrier, zub_reactive::ScopeKey scope)
{
    auto data = std::make_unique<NodeData>();
    data->kind = kind;
    data->layout = std::move(layout);
    data->flex = flex;
    data->scope = scope;
    data->measure_barrier = measure_barrier;
    fill_probe(data->probe, props);
    RNode key = insert_node(std::move(data));
    if (realize) {
        zub_spec::Handle view = m_toolkit->realize(kind, props, key.id());
        NodeData* created = node(key);
        if (!created)
            stop("zub: a node vanished while its view was realised");
        if (created->handle)
            m_toolkit->release(created->handle);
        created->handle = std::move(view);
    }
    return key;
}

void Tree::attach(RNode parent, RNode child) { attach_at(parent, child, std::numeric_limits<std::size_t>::max()); }

RNode Tree::native_ancestor_from(RNode start, const char* what)
{
    RNode cur = start;
    while (NodeData* data = node(cur)) {
        if (data->handle)
            return cur;
        if (data->parent == cur)
            break;
        cur = data->parent;
    }
    if (m_roots.empty())
        stop(fmt::format("zub: {} needs a window root, and the tree has none", what));
    RNode root = m_roots.front().node;
    if (!view_of(root))
        stop("native ancestor");
    return root;
}

bool Tree::count_before(RNode at, RNode target, std::size_t& count)
{
    NodeData* data = node(at);
    if (!data)
        return false;
    for (RNode child : data->children) {
        if (child == target)
            return true;
        NodeData* c = node(child);
        if (!c)
            continue;
        if (c->handle) {
            ++count; // a native node's subtree lives inside its own view
            continue;
        }
        if (count_before(child, target, count))
            return true;
    }
    return false;
}

std::size_t Tree::native_index(RNode ancestor, RNode target)
{
    std::size_t count = 0;
    count_before(ancestor, target, count);
    return count;
}

std::vector<RNode> Tree::native_descendants(RNode key)
{
    std::vector<RNode> out;
    NodeData* data = node(key);
    if (!data)
        return out;
    for (RNode child : data->children) {
        NodeData* c = node(child);
        if (!c)
            continue;
        if (c->handle) {
            out.push_back(child);
        } else {
            auto below = native_descendants(child);
            out.insert(out.end(), below.begin(), below.end());
        }
    }
    return out;
}

void Tree::insert_native(RNode ancestor, RNode child)
{
    NodeData* c = node(child);
    std::vector<RNode> views = c && c->handle ? std::vector<RNode> { child } : native_descendants(child);
    for (RNode v : views) {
        std::size_t index = native_index(ancestor, v);
        m_toolkit->insert(*view_of(ancestor), *view_of(v), index);
    }
}

void Tree::remove_native(RNode ancestor, RNode child)
{
    const zub_spec::Handle* container = view_of(ancestor);
    if (!container)
        return;
    NodeData* c = node(child);
    std::vector<RNode> views = c && c->handle ? std::vector<RNode> { child } : native_descendants(child);
    for (RNode v : views)
        m_toolkit->remove(*container, *view_of(v));
}

namespace {

// Whether the node's parent lists it among its children.
bool listed_by_its_parent(const Tree& tree, RNode child)
{
    const NodeData* c = tree.node(child);
    const NodeData* p = c ? tree.node(c->parent) : nullptr;
    return p && std::ranges::find(p->children, child) != p->children.end();
}

} // namespace

void Tree::attach_at(RNode parent, RNode child, std::size_t index)
{
    // A node has one parent: a move takes it out of the old one's children first.
    ZUB_ASSERT(!listed_by_its_parent(*this, child));
    NodeData* p = node(parent);
    if (!p)
        stop("attach to missing parent");
    p->children.insert(p->children.begin() + static_cast<std::ptrdiff_t>(std::min(index, p->children.size())),
                       child);
    NodeData* c = node(child);
    if (!c)
        stop("attach missing child");
    c->parent = parent;
    RNode ancestor = native_ancestor_from(parent, "attach");
    insert_native(ancestor, child);
    mark_dirty_upward(parent);
}

bool Tree::reparent(RNode key, RNode new_parent)
{
    NodeData* data = node(key);
    if (!data || !node(new_parent))
        return false;
    if (root_entry(key))
        return false;
    for (RNode cur = new_parent;;) {
        if (cur == key)
            return false;
        NodeData* up = node(cur);
        if (!up || up->parent == cur)
            break;
        cur = up->parent;
    }
    RNode old_parent = data->parent;
    if (old_parent == new_parent)
        return true;
    if (!old_parent.is_null()) {
        RNode ancestor = native_ancestor_from(old_parent, "reparent");
        remove_native(ancestor, key);
    }
    if (NodeData* op = node(old_parent)) {
        std::erase(op->children, key);
        mark_dirty_upward(old_parent);
    }
    m_layout_needed = true;
    attach(new_parent, key);
    return true;
}

void Tree::reorder_children(RNode key, std::vector<RNode> order)
{
    NodeData* data = node(key);
    if (!data || data->children == order)
        return;
    data->children = std::move(order);
    RNode container = native_ancestor_from(key, "reorder_children");
    std::vector<RNode> views = native_descendants(container);
    const zub_spec::Handle& container_view = *view_of(container);
    for (std::size_t i = 0; i < views.size(); ++i)
        m_toolkit->move_child(container_view, *view_of(views[i]), i);
    mark_dirty_upward(key);
}

void Tree::remove_subtree(RNode key)
{
    NodeData* data = node(key);
    if (!data)
        return;
    RNode parent = data->parent;
    if (NodeData* p = node(parent))
        std::erase(p->children, key);
    if (!parent.is_null()) {
        // The walk from a missing parent ends at the first root; without one nothing is shown anyway.
        RNode cur = parent;
        std::optional<RNode> ancestor;
        while (NodeData* up = node(cur)) {
            if (up->handle) {
                ancestor = cur;
                break;
            }
            if (up->parent == cur)
                break;
            cur = up->parent;
        }
        if (!ancestor && !m_roots.empty())
            ancestor = m_roots.front().node;
        if (ancestor)
            remove_native(*ancestor, key);
    }
    collect_and_release(key);
    if (node(parent))
        mark_dirty_upward(parent);
    m_layout_needed = true;
}

void Tree::collect_and_release(RNode start)
{
    std::vector<RNode> stack { start };
    while (!stack.empty()) {
        RNode key = stack.back();
        stack.pop_back();
        m_context_menus.erase(key);
        m_button_menus.erase(key);
        // A list or outline takes its cells with it: their scopes now, their
        // subtrees through the stack; the driver and section map go with the state.
        if (auto it = m_lists.find(key); it != m_lists.end()) {
            ListState state = std::move(it->second);
            m_lists.erase(it);
            for (auto& [cell, record] : state.cells) {
                record.scope.dispose();
                stack.push_back(record.root);
            }
        }
        if (auto it = m_outlines.find(key); it != m_outlines.end()) {
            TreeState state = std::move(it->second);
            m_outlines.erase(it);
            for (auto& [cell, record] : state.cells) {
                record.scope.dispose();
                stack.push_back(record.root);
            }
        }
        if (!node(key))
            continue;
        // A cell node removed on its own takes its record along, so that no
        // record outlives the root that later layouts would look for.
        forget_cell_node(key);
        seams::forget_scripted_reorder(key);
        std::unique_ptr<NodeData> data = free_slot(key);
        m_handlers.erase(key);
        m_gestures.erase(key);
        m_element_outer.erase(key);
        m_element_target.erase(key);
        zub_spec::keys::forget(key.id());
        if (data->implicit_anim && m_implicit_anim_count > 0)
            --m_implicit_anim_count;
        if (data->handle) {
            // The native list owns and recycles its cell views; everything else
            // waits for the end of the next layout pass.
            if (data->kind == LIST_CELL_KIND)
                m_toolkit->release(data->handle);
            else
                defer_release(data->kind, std::move(data->handle));
        }
        for (RNode child : data->children)
            stack.push_back(child);
    }
}

void Tree::defer_release(std::string_view kind, zub_spec::Handle view)
{
    m_pending_releases.emplace_back(kind, std::move(view));
}

bool Tree::node_exists(RNode key) { return node(key) != nullptr; }

void Tree::mark_dirty_upward(RNode start)
{
    bool invalidate = true;
    RNode cur = start;
    while (NodeData* data = node(cur)) {
        data->needs_layout = true;
        if (invalidate) {
            data->invalidate_measurement();
            if (data->measure_barrier)
                invalidate = false;
        }
        if (data->parent == cur)
            break;
        cur = data->parent;
    }
    m_layout_needed = true;
}

void Tree::invalidate_subtree(RNode start)
{
    each_in_subtree(*this, start, [](NodeData& data) {
        data.invalidate_measurement();
        data.needs_layout = true;
    });
}

// ---- Queries

std::size_t Tree::child_count(RNode key)
{
    NodeData* data = node(key);
    return data ? data->children.size() : 0;
}

std::optional<RNode> Tree::first_child(RNode key)
{
    NodeData* data = node(key);
    if (!data || data->children.empty())
        return std::nullopt;
    return data->children.front();
}

std::optional<RNode> Tree::parent_of(RNode key)
{
    NodeData* data = node(key);
    if (!data || data->parent.is_null())
        return std::nullopt;
    return data->parent;
}

std::optional<std::string_view> Tree::node_kind(RNode key)
{
    NodeData* data = node(key);
    if (!data)
        return std::nullopt;
    return data->kind;
}

std::optional<std::string> Tree::node_id(RNode key)
{
    NodeData* data = node(key);
    if (!data)
        return std::nullopt;
    return data->id;
}

std::optional<zub_spec::Handle> Tree::node_handle_any(RNode key)
{
    if (const zub_spec::Handle* view = view_of(key))
        return *view;
    return std::nullopt;
}

std::optional<Rect> Tree::node_frame(RNode key)
{
    NodeData* data = node(key);
    if (!data)
        return std::nullopt;
    return data->frame;
}

std::optional<NodeProbe> Tree::node_probe(RNode key)
{
    NodeData* data = node(key);
    if (!data)
        return std::nullopt;
    return data->probe;
}

bool Tree::node_secure(RNode key)
{
    for (RNode candidate : { key, element_target(key) })
        if (NodeData* data = node(candidate); data && data->secure)
            return true;
    return false;
}

std::optional<zub_spec::NativeReading> Tree::read_native(RNode key)
{
    if (const zub_spec::Handle* view = view_of(key))
        return m_toolkit->read_native(*view);
    return std::nullopt;
}

std::optional<RNode> Tree::native_view_of(RNode key)
{
    RNode cur = key;
    for (int looked = 0; looked < NATIVE_VIEW_SEARCH; ++looked) {
        NodeData* data = node(cur);
        if (!data)
            return std::nullopt;
        if (data->handle)
            return cur;
        if (data->children.size() != 1)
            return std::nullopt;
        cur = data->children.front();
    }
    return std::nullopt;
}

RNode Tree::root_node()
{
    if (m_roots.empty())
        stop("zub: the tree has no window root");
    return m_roots.front().node;
}

// ---- Identifiers

void Tree::add_family(std::string_view id) { m_id_families.emplace(seams::family_of(id)); }

void Tree::add_menu_families(const std::vector<zub_spec::MenuItem>& items)
{
    for (const auto& item : items) {
        if (const auto* i = std::get_if<zub_spec::MenuItem::Item>(&item.value)) {
            if (i->id)
                add_family(*i->id);
        } else if (const auto* sub = std::get_if<zub_spec::MenuItem::Submenu>(&item.value)) {
            add_menu_families(sub->children);
        }
    }
}

void Tree::set_id(RNode key, std::string id)
{
    NodeData* data = node(key);
    if (!data)
        return;
    add_family(id);
    zub_spec::A11yProps only_id;
    only_id.identifier = id;
    data->id = std::move(id);
    data->a11y.merge(only_id);
    if (data->handle)
        m_toolkit->set_a11y(data->handle, data->a11y);
}

std::vector<std::string> Tree::mounted_id_families()
{
    return { m_id_families.begin(), m_id_families.end() };
}

std::optional<RNode> Tree::find_by_id(std::string_view id)
{
    std::optional<RNode> preferred = seams::focused_window();
    if (!preferred && !m_roots.empty())
        preferred = m_roots.front().node;
    std::optional<RNode> first;
    for (std::uint32_t index = 1; index < m_slots.size(); ++index) {
        const Slot& slot = m_slots[index];
        if (!slot.data || slot.data->id != id)
            continue;
        RNode match { index, slot.version };
        // A detached cell continues at the list or outline that holds it.
        RNode top = match;
        while (NodeData* data = node(top)) {
            if (data->parent.is_null()) {
                auto cell = m_cell_nodes.find(top);
                if (cell == m_cell_nodes.end() || !node(cell->second.owner))
                    break;
                top = cell->second.owner;
                continue;
            }
            if (data->parent == top || !node(data->parent))
                break;
            top = data->parent;
        }
        if (preferred && top == *preferred)
            return match;
        if (!first)
            first = match;
    }
    return first;
}

void Tree::clear_subtree_ids(RNode start)
{
    each_in_subtree(*this, start, [](NodeData& data) {
        data.parked_id = std::move(data.id);
        data.id.reset();
    });
}

void Tree::restore_subtree_ids(RNode start)
{
    each_in_subtree(*this, start, [](NodeData& data) {
        std::optional<std::string> parked = std::move(data.parked_id);
        data.parked_id.reset();
        if (parked && !data.id)
            data.id = std::move(parked);
    });
}

void Tree::set_element_outer(RNode inner, RNode outer)
{
    if (inner != outer)
        m_element_outer[inner] = outer;
}

void Tree::set_element_target(RNode outer, RNode target)
{
    if (outer == target)
        return;
    m_element_target[outer] = target;
    m_element_outer[target] = outer;
}

RNode Tree::element_target(RNode key)
{
    if (auto it = m_element_target.find(key); it != m_element_target.end() && node(it->second))
        return it->second;
    return key;
}

void Tree::note_node_tweaked(RNode key)
{
    if (NodeData* data = node(key))
        data->tweaked = true;
}

// ---- Changes

std::optional<zub_spec::AnimSpec> Tree::resolve_anim(RNode key)
{
    if (seams::reduce_motion_now())
        return std::nullopt;
    if (auto current = seams::current_anim())
        return current;
    if (m_implicit_anim_count == 0)
        return std::nullopt;
    RNode cur = key;
    while (NodeData* data = node(cur)) {
        if (data->implicit_anim)
            return data->implicit_anim;
        if (data->parent.is_null() || data->parent == cur)
            break;
        cur = data->parent;
    }
    return std::nullopt;
}

void Tree::patch(RNode key, std::any patch, bool remeasure)
{
    NodeData* data = node(key);
    if (!data)
        return;
    follow_patch(data->probe, patch);
    if (data->handle) {
        std::optional<zub_spec::AnimSpec> animation = resolve_anim(key);
        zub_spec::Handle view = data->handle;
        std::string_view kind = data->kind;
        m_toolkit->update(view, kind, patch, animation ? &*animation : nullptr);
    }
    if (remeasure)
        mark_dirty_upward(key);
}

void Tree::replay(RNode key, zub_spec::DisplayList ops)
{
    NodeData* data = node(key);
    if (!data || !data->handle)
        return;
    double width = data->frame ? data->frame->width : 0;
    double height = data->frame ? data->frame->height : 0;
    m_toolkit->replay(data->handle, std::move(ops), width, height);
}

void Tree::request_frame(RNode key, zub_spec::FrameCallback callback)
{
    if (const zub_spec::Handle* view = view_of(key))
        m_toolkit->request_frame(*view, std::move(callback));
}

void Tree::set_implicit_anim(RNode key, std::optional<zub_spec::AnimSpec> anim)
{
    NodeData* data = node(key);
    if (!data)
        return;
    if (!data->implicit_anim && anim)
        ++m_implicit_anim_count;
    else if (data->implicit_anim && !anim && m_implicit_anim_count > 0)
        --m_implicit_anim_count;
    data->implicit_anim = std::move(anim);
}

void Tree::set_node_opacity(RNode key, double opacity)
{
    if (const zub_spec::Handle* view = view_of(key))
        m_toolkit->set_opacity(*view, opacity);
}

void Tree::set_node_transform(RNode key, const zub_geometry::Transform& transform, std::optional<Point> anchor)
{
    if (const zub_spec::Handle* view = view_of(key))
        m_toolkit->set_transform(*view, transform, anchor);
}

// ---- Scrolling

bool Tree::scroll_reveal(RNode key, bool animated)
{
    (void)animated; // the toolkit's scroll_to chooses its own motion
    NodeData* data = node(key);
    if (!data || !data->frame)
        return false;
    Rect rect = *data->frame;
    RNode cur = data->parent;
    while (NodeData* up = node(cur)) {
        if (up->kind == SCROLL_KIND && up->handle) {
            m_toolkit->scroll_to(up->handle, rect);
            return true;
        }
        if (up->handle && up->frame) {
            rect.x += up->frame->x;
            rect.y += up->frame->y;
        }
        if (up->parent == cur)
            break;
        cur = up->parent;
    }
    return false;
}

bool Tree::scroll_to_target(RNode key, ScrollTarget target, bool animated)
{
    if (const auto* id = std::get_if<ScrollTarget::Id>(&target.value)) {
        auto found = find_by_id(id->id);
        return found && scroll_reveal(*found, animated);
    }
    NodeData* data = node(key);
    if (!data || data->kind != SCROLL_KIND || !data->handle)
        return false;
    double w = data->frame ? data->frame->width : 0;
    double h = data->frame ? data->frame->height : 0;
    Size content = data->scroll_content.value_or(Size { w, h });
    Rect rect { 0, 0, 1, 1 };
    if (std::holds_alternative<ScrollTarget::Bottom>(target.value))
        rect = { 0, std::max(content.height - 1, 0.0), 1, 1 };
    else if (std::holds_alternative<ScrollTarget::Trailing>(target.value))
        rect = { std::max(content.width - 1, 0.0), 0, 1, 1 };
    else if (const auto* offset = std::get_if<ScrollTarget::Offset>(&target.value))
        rect = { offset->x, offset->y, w, h };
    m_toolkit->scroll_to(data->handle, rect);
    return true;
}

// ---- Layout slots

void Tree::mark_needs_measure(RNode key) { mark_dirty_upward(key); }

void Tree::mark_layout_dirty() { m_layout_needed = true; }

void Tree::invalidate_all_measurements()
{
    for (Slot& slot : m_slots) {
        if (!slot.data)
            continue;
        slot.data->invalidate_measurement();
        slot.data->needs_layout = true;
    }
    // A cell's next layout must invalidate its subtree, even at an unchanged width.
    for (auto& [list, state] : m_lists) {
        for (auto& [cell, record] : state.cells)
            record.laid_out_width.reset();
    }
    for (auto& [outline, state] : m_outlines) {
        for (auto& [cell, record] : state.cells)
            record.laid_out_width.reset();
    }
    m_layout_needed = true;
}

void Tree::layout_if_needed()
{
    if (!m_layout_needed)
        return;
    // Cleared first, so a change made during the pass asks for another one.
    m_layout_needed = false;
    layout_now();
}

} // namespace zub_core::tree
