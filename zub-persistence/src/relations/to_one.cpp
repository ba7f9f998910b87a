// To-one relations: a child row holds its parent's key in a foreign-key
// column. Children lists are read from the file, overlaid with the unsaved
// edits of the child store and memoized per parent.

#include <zub_persistence/relations.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>

#include <zub_persistence/sql.hpp>

#include "../container_inner.hpp"

namespace zub_persistence {

struct ToOneRel::Memos {
    detail::BorrowCell<std::unordered_map<std::uint64_t, std::vector<std::uint64_t>>> children;
    detail::BorrowCell<std::unordered_map<std::uint64_t, std::uint64_t>> parents;
};

namespace {

bool is_pending_deletion(const std::optional<DirtyRow>& state) { return state && state->kind == DirtyRow::Kind::Deleted; }
} // namespace

ToOneRel::ToOneRel(const ModelContainer& container, ToOneNames names, std::uint64_t parent_store, std::uint64_t child_store, DeleteRule rule,
    ToOneAccessors accessors)
    : m_child_table_sql(ident(names.child_table))
    , m_container(container.weak())
    , m_names(std::move(names))
    , m_accessors(std::move(accessors))
    , m_parent_store(parent_store)
    , m_child_store(child_store)
    , m_rule(rule)
    , m_memos(std::make_unique<Memos>())
{
}

ToOneRel::~ToOneRel() = default;

std::optional<ModelContainer> ToOneRel::alive() const
{
    if (auto strong = m_container.lock())
        return ModelContainer(strong);
    return std::nullopt;
}

void ToOneRel::announce(std::uint64_t parent) const
{
    if (auto* hub = thread_change_hub())
        hub->announce_set({ m_parent_store, parent, zub_model::field_key(m_names.name) }, m_names.name);
}

std::vector<std::uint64_t> ToOneRel::children_of(std::uint64_t parent)
{
    if (auto c = alive(); c && is_pending_deletion(c->dirty_state_of(m_parent_store, parent)))
        return {};
    return children_of_raw(parent);
}

void ToOneRel::insert_child(std::vector<std::uint64_t>& list, std::uint64_t child) const
{
    if (m_names.order_field) {
        // A newcomer goes after equal orders; one without order goes last.
        const double order = m_accessors.order_of(child).value_or(std::numeric_limits<double>::infinity());
        auto at = std::find_if(list.begin(), list.end(), [&](std::uint64_t listed) { return m_accessors.order_of(listed).value_or(0.0) > order; });
        list.insert(at, child);
        return;
    }
    list.insert(std::lower_bound(list.begin(), list.end(), child), child);
}

std::vector<std::uint64_t> ToOneRel::children_of_raw(std::uint64_t parent)
{
    {
        auto memo = m_memos->children.borrow("a to-one relation's children memo");
        if (auto it = memo->find(parent); it != memo->end())
            return it->second;
    }
    auto c = alive();
    if (!c)
        return {};
    const std::string order = m_names.order_column ? ident(*m_names.order_column) : ident(m_names.child_key);
    const std::string sql = fmt::format("SELECT {0} FROM {1} WHERE {2} = ? ORDER BY {3}, {0}", ident(m_names.child_key), m_child_table_sql, ident(m_names.fk_column), order);
    const Value param = key_param(parent);
    std::vector<std::uint64_t> list = c->select_id_column(sql, Params(&param, 1));
    for (const auto& [child, state] : c->dirty_rows_of(m_child_store)) {
        const bool belongs = state.kind != DirtyRow::Kind::Deleted && m_accessors.fk_of(child) == parent;
        auto found = std::find(list.begin(), list.end(), child);
        if (found != list.end() && !belongs)
            list.erase(found);
        else if (found == list.end() && belongs)
            insert_child(list, child);
    }
    {
        auto children = m_memos->children.borrow_mut("a to-one relation's children memo");
        auto parents = m_memos->parents.borrow_mut("a to-one relation's parent memo");
        for (auto child : list)
            (*parents)[child] = parent;
        (*children)[parent] = list;
    }
    return list;
}

std::optional<std::uint64_t> ToOneRel::stored_parent(std::uint64_t child)
{
    auto c = alive();
    if (!c)
        return std::nullopt;
    const std::string sql = fmt::format("SELECT {} FROM {} WHERE {} = ?", ident(m_names.fk_column), m_child_table_sql, ident(m_names.child_key));
    const Value param = key_param(child);
    auto keys = c->select_id_column(sql, Params(&param, 1));
    if (keys.empty())
        return std::nullopt;
    return keys.front();
}

std::optional<std::uint64_t> ToOneRel::parent_of(std::uint64_t child)
{
    {
        auto memo = m_memos->parents.borrow("a to-one relation's parent memo");
        if (auto it = memo->find(child); it != memo->end())
            return it->second;
    }
    if (auto parent = m_accessors.fk_of(child))
        return parent;
    return stored_parent(child);
}

double ToOneRel::read_order(std::uint64_t child)
{
    if (auto order = m_accessors.order_of(child))
        return *order;
    auto c = alive();
    if (!m_names.order_column || !c)
        return 0.0;
    const std::string sql = fmt::format("SELECT {} FROM {} WHERE {} = ?", ident(*m_names.order_column), m_child_table_sql, ident(m_names.child_key));
    const Value param = key_param(child);
    return c->select_real(sql, Params(&param, 1)).value_or(0.0);
}

void ToOneRel::set_fk(std::uint64_t child, std::optional<std::uint64_t> parent)
{
    m_accessors.load_children({ child });
    m_accessors.write_fk(child, parent);
}

void ToOneRel::forget(std::uint64_t parent)
{
    std::vector<std::uint64_t> removed;
    {
        auto children = m_memos->children.borrow_mut("a to-one relation's children memo");
        auto it = children->find(parent);
        if (it == children->end())
            return;
        removed = std::move(it->second);
        children->erase(it);
    }
    auto parents = m_memos->parents.borrow_mut("a to-one relation's parent memo");
    for (auto child : removed)
        parents->erase(child);
}

void ToOneRel::invalidate_all()
{
    m_memos->children.borrow_mut("a to-one relation's children memo")->clear();
    m_memos->parents.borrow_mut("a to-one relation's parent memo")->clear();
}

void ToOneRel::child_added(std::uint64_t child)
{
    if (auto parent = m_accessors.fk_of(child)) {
        forget(*parent);
        announce(*parent);
    }
}

void ToOneRel::child_removed(std::uint64_t child)
{
    std::optional<std::uint64_t> parent;
    {
        auto memo = m_memos->parents.borrow("a to-one relation's parent memo");
        if (auto it = memo->find(child); it != memo->end())
            parent = it->second;
    }
    if (!parent) {
        if (auto c = alive(); c && c->refreshing_cascaded_tables())
            return;
        parent = parent_of(child);
        if (!parent)
            return;
    }
    forget(*parent);
    announce(*parent);
}

void ToOneRel::order_changed(std::uint64_t child)
{
    if (auto parent = parent_of(child)) {
        forget(*parent);
        announce(*parent);
    }
}

void ToOneRel::reparent(std::uint64_t child)
{
    const std::optional<std::uint64_t> now = m_accessors.fk_of(child);
    std::optional<std::uint64_t> old;
    {
        auto memo = m_memos->parents.borrow("a to-one relation's parent memo");
        if (auto it = memo->find(child); it != memo->end())
            old = it->second;
    }
    if (!old) {
        if (auto c = alive(); c && !c->refreshing_cascaded_tables())
            old = stored_parent(child);
    }
    if (old) {
        forget(*old);
        const bool moved = now && *now != *old;
        if (moved)
            forget(*now);
        announce(*old);
        if (moved)
            announce(*now);
    } else if (now) {
        forget(*now);
        announce(*now);
    }
}

void ToOneRel::parent_deleted(std::uint64_t parent)
{
    auto c = alive();
    const bool engine = c && c->engine_cascade_allowed() && m_rule != DeleteRule::Deny;
    if (engine) {
        forget(parent);
        c->note_engine_cascade(m_names.child_table);
        // Stored children are left to the file's ON DELETE action.
        for (const auto& [child, state] : c->dirty_rows_of(m_child_store)) {
            if (state.kind != DirtyRow::Kind::Inserted || m_accessors.fk_of(child) != parent)
                continue;
            if (m_rule == DeleteRule::Cascade)
                m_accessors.delete_child(child);
            else
                m_accessors.write_fk(child, std::nullopt);
        }
        return;
    }
    const std::vector<std::uint64_t> children = children_of_raw(parent);
    forget(parent);
    if (children.empty())
        return;
    switch (m_rule) {
    case DeleteRule::SetNull:
        m_accessors.load_children(children);
        for (auto child : children)
            m_accessors.write_fk(child, std::nullopt);
        break;
    case DeleteRule::Cascade:
        if (auto* hub = thread_change_hub(); hub && hub->values_wanted())
            m_accessors.load_children(children);
        for (auto child : children)
            m_accessors.delete_child(child);
        break;
    case DeleteRule::Deny:
        if (c)
            c->publish_error_text(fmt::format("deny: `{}` was deleted while `{}` rows still reference it \u2014 use ModelContainer::delete for deny relations",
                m_names.name, m_names.child_name));
        break;
    }
}

} // namespace zub_persistence
