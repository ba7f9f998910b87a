// Context menus, button menus, drag hooks and accessibility on nodes, and the
// single calls through which automation reads labels and menu owners and
// announcements go out.

#include <memory>
#include <unordered_map>

#include <zub_base/log.hpp>
#include <zub_core/tree/a11y.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_spec/transfer.hpp>

#include "tree/seams.hpp"
#include "tree/tls_root.hpp"

namespace zub_core::tree {

namespace {

// Which node's menu each action id of a context or button menu belongs to,
// for the recorder to name a chosen item by its element. A menu built again
// replaces the entries of its last build.
struct MenuOwners {
    using Items = std::shared_ptr<const std::vector<zub_spec::MenuItem>>;
    std::unordered_map<std::uint64_t, std::pair<RNode, Items>> by_action;
    std::unordered_map<RNode, std::vector<std::uint64_t>, RNodeHash> by_owner;

    void note(RNode owner, const std::vector<zub_spec::MenuItem>& items)
    {
        if (auto old = by_owner.find(owner); old != by_owner.end())
            for (std::uint64_t action : old->second)
                by_action.erase(action);
        auto shared = std::make_shared<const std::vector<zub_spec::MenuItem>>(items);
        std::vector<std::uint64_t>& actions = by_owner[owner];
        actions.clear();
        collect(*shared, owner, shared, actions);
    }

    void collect(const std::vector<zub_spec::MenuItem>& items, RNode owner, const Items& shared,
                 std::vector<std::uint64_t>& actions)
    {
        for (const auto& entry : items) {
            if (const auto* sub = std::get_if<zub_spec::MenuItem::Submenu>(&entry.value)) {
                collect(sub->children, owner, shared, actions);
            } else if (const auto* item = std::get_if<zub_spec::MenuItem::Item>(&entry.value); item && item->action != 0) {
                by_action[item->action] = { owner, shared };
                actions.push_back(item->action);
            }
        }
    }
};

MenuOwners& menu_owners()
{
    thread_local MenuOwners owners;
    return owners;
}

zub_spec::MenuBuilder noting_owner(RNode owner, zub_spec::MenuBuilder builder)
{
    return zub_spec::MenuBuilder([owner, builder](zub_geometry::Point at) {
        std::vector<zub_spec::MenuItem> items = builder(at);
        menu_owners().note(owner, items);
        return items;
    });
}

} // namespace

std::optional<MenuOwner> menu_owner_of(std::uint64_t action)
{
    const MenuOwners& owners = menu_owners();
    auto it = owners.by_action.find(action);
    if (it == owners.by_action.end())
        return std::nullopt;
    return MenuOwner { it->second.first.id(), *it->second.second };
}

std::optional<RNode> Tree::menu_target(RNode key, std::string_view warning)
{
    NodeData* data = node(key);
    if (!data)
        return std::nullopt;
    if (data->handle)
        return key;
    auto below = native_descendants(key);
    if (below.empty()) {
        ZUB_WARN(TARGET, "{}", warning);
        return std::nullopt;
    }
    return below.front();
}

void Tree::set_context_menu(RNode key, std::vector<zub_spec::MenuItem> items)
{
    auto target = menu_target(key, "context_menu on a subtree with no native view — menu dropped");
    if (!target)
        return;
    add_menu_families(items);
    menu_owners().note(key, items);
    m_context_menus[key] = { items };
    m_context_menus[*target] = { items };
    m_toolkit->set_context_menu(node(*target)->handle, target->id(), std::move(items));
}

void Tree::set_context_menu_fn(RNode key, zub_spec::MenuBuilder builder)
{
    auto target = menu_target(key, "context_menu_fn on a subtree with no native view — menu dropped");
    if (!target)
        return;
    builder = noting_owner(key, std::move(builder));
    m_context_menus[key] = { builder };
    m_context_menus[*target] = { builder };
    m_toolkit->set_context_menu_fn(node(*target)->handle, target->id(), std::move(builder));
}

std::optional<zub_spec::MenuBuilder> Tree::context_menu_of(RNode key)
{
    RNode cur = key;
    while (NodeData* data = node(cur)) {
        if (auto it = m_button_menus.find(cur); it != m_button_menus.end())
            return it->second;
        if (auto it = m_context_menus.find(cur); it != m_context_menus.end()) {
            if (const auto* builder = std::get_if<zub_spec::MenuBuilder>(&it->second.value))
                return *builder;
            auto items = std::get<std::vector<zub_spec::MenuItem>>(it->second.value);
            return zub_spec::MenuBuilder([items](zub_geometry::Point) { return items; });
        }
        if (data->parent.is_null() || data->parent == cur)
            break;
        cur = data->parent;
    }
    return std::nullopt;
}

void Tree::set_button_menu(RNode key, zub_spec::MenuBuilder builder)
{
    NodeData* data = node(key);
    if (!data)
        return;
    builder = noting_owner(key, std::move(builder));
    m_button_menus[key] = builder;
    if (data->handle)
        m_toolkit->set_button_menu(data->handle, key.id(), std::move(builder));
}

void Tree::set_drag_source(RNode key, zub_spec::DragSource source)
{
    if (const zub_spec::Handle* view = view_of(key))
        m_toolkit->set_drag_source(*view, std::move(source));
}

void Tree::set_drop_target(RNode key, const zub_spec::transfer::Target& target)
{
    if (const zub_spec::Handle* view = view_of(key))
        m_toolkit->set_drop_target(*view, target);
}

void Tree::set_a11y(RNode key, const zub_spec::A11yProps& props)
{
    // A description given round a layout wrapper (a frame, a padding) is the
    // element's: it goes to the view below the wrapper, where its identifier is.
    RNode target = native_view_of(element_target(key)).value_or(key);
    NodeData* data = node(target);
    if (!data)
        return;
    data->a11y.merge(props);
    if (data->kind == "zub.canvas") {
        // A drawing has no text of its own: automation reads its description.
        if (data->a11y.value)
            data->probe.text = *data->a11y.value;
        else if (data->a11y.label)
            data->probe.text = *data->a11y.label;
    }
    if (data->handle)
        m_toolkit->set_a11y(data->handle, data->a11y);
}

std::optional<zub_spec::A11yProps> Tree::node_a11y(RNode key)
{
    NodeData* data = node(key);
    if (!data)
        return std::nullopt;
    return data->a11y;
}

std::vector<A11yNode> Tree::a11y_nodes()
{
    std::vector<A11yNode> out;
    for (std::uint32_t index = 1; index < m_slots.size(); ++index) {
        NodeData* data = m_slots[index].data.get();
        if (!data || !data->id || !data->handle)
            continue;
        out.push_back({ *data->id, std::string(data->kind), data->a11y, m_toolkit->read_native(data->handle) });
    }
    return out;
}

void Tree::announce(std::string_view text, bool urgent) { m_toolkit->announce(text, urgent); }

namespace {

void announce_with(std::string_view text, bool urgent)
{
    // Automation sees every announcement, also on toolkits that cannot speak it.
    seams::note_announcement(text);
    with_tree([&](TreeOps& tree) { tree.announce(text, urgent); });
}

} // namespace

void announce(std::string_view text) { announce_with(text, false); }

void announce_urgent(std::string_view text) { announce_with(text, true); }

std::optional<std::optional<std::string>> label_of(zub_spec::NodeId id)
{
    RNode key = RNode::from_id(id);
    return try_with_tree([key](TreeOps& tree) -> std::optional<std::string> {
        if (auto a11y = tree.node_a11y(key); a11y && a11y->label && !a11y->label->empty())
            return a11y->label;
        // A secure field's probe text is what was typed into it.
        if (auto probe = tree.node_probe(key); probe && !probe->text.empty() && !tree.node_secure(key))
            return std::move(probe->text);
        return std::nullopt;
    });
}

bool is_secure_field(zub_spec::NodeId id)
{
    RNode key = RNode::from_id(id);
    return try_with_tree([key](TreeOps& tree) { return tree.node_secure(key); }).value_or(false);
}

std::vector<zub_spec::Application> application_handlers(std::string_view url)
{
    return with_tree([url](TreeOps& tree) { return tree.application_handlers(url); });
}

} // namespace zub_core::tree
