// Join relations: rows of two record types linked many-to-many through a
// join table whose rows live in a store of their own, so links and unlinks
// are saved, undone and announced like any model change.

#include <zub_persistence/relations.hpp>

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include <zub_persistence/sql.hpp>

#include "../container_inner.hpp"

namespace zub_persistence {

using Members = std::unordered_map<std::uint64_t, std::vector<std::uint64_t>>;

struct JoinRel::Memos {
    detail::BorrowCell<Members> source;
    detail::BorrowCell<Members> destination;
    detail::BorrowCell<Members>& side(bool from_source) { return from_source ? source : destination; }
};

JoinRel::JoinRel(const ModelContainer& container, JoinNames names, JoinStores stores, DeleteRule on_source_delete, DeleteRule on_destination_delete)
    : m_join_table_sql(ident(names.join_table))
    , m_container(container.weak())
    , m_names(std::move(names))
    , m_stores(std::move(stores))
    , m_on_source_delete(on_source_delete)
    , m_on_destination_delete(on_destination_delete)
    , m_memos(std::make_unique<Memos>())
{
}

JoinRel::~JoinRel() = default;

std::optional<ModelContainer> JoinRel::alive() const
{
    if (auto strong = m_container.lock())
        return ModelContainer(strong);
    return std::nullopt;
}

bool JoinRel::pending_deletion(const std::optional<ModelContainer>& c, std::uint64_t store, std::uint64_t key) const
{
    if (!c)
        return false;
    auto state = c->dirty_state_of(store, key);
    return state && state->kind == DirtyRow::Kind::Deleted;
}

void JoinRel::announce(std::uint64_t source, std::uint64_t destination) const
{
    auto* hub = thread_change_hub();
    if (!hub)
        return;
    hub->announce_set({ m_stores.source_store, source, zub_model::field_key(m_names.forward_name) }, m_names.forward_name);
    if (m_names.reverse_name)
        hub->announce_set({ m_stores.destination_store, destination, zub_model::field_key(*m_names.reverse_name) }, *m_names.reverse_name);
}

std::vector<std::uint64_t> JoinRel::members_of(std::uint64_t key, bool from_source)
{
    {
        auto memo = m_memos->side(from_source).borrow("a join relation's memo");
        if (auto it = memo->find(key); it != memo->end())
            return it->second;
    }
    auto c = alive();
    if (pending_deletion(c, from_source ? m_stores.source_store : m_stores.destination_store, key))
        return {};
    return members_of_raw(key, from_source);
}

std::vector<std::uint64_t> JoinRel::members_of_raw(std::uint64_t key, bool from_source)
{
    auto c = alive();
    if (!c)
        return {};
    const std::string& column = from_source ? m_names.source_column : m_names.destination_column;
    const std::string& other = from_source ? m_names.destination_column : m_names.source_column;
    const std::uint64_t other_store = from_source ? m_stores.destination_store : m_stores.source_store;
    const bool by_position = from_source && m_names.positioned;
    const std::string order = by_position ? fmt::format("\"position\", {}", ident(other)) : ident(other);
    const std::string sql = fmt::format("SELECT {} FROM {} WHERE {} = ? ORDER BY {}", ident(other), m_join_table_sql, ident(column), order);
    const Value param = key_param(key);
    std::vector<std::uint64_t> list = c->select_id_column(sql, Params(&param, 1));
    std::erase_if(list, [&](std::uint64_t m) { return pending_deletion(c, other_store, m); });
    for (const auto& [handle, state] : c->dirty_rows_of(join_store())) {
        auto pair = pair_of(handle);
        if (!pair || (from_source ? pair->first : pair->second) != key)
            continue;
        const std::uint64_t o = from_source ? pair->second : pair->first;
        const bool belongs = state.kind != DirtyRow::Kind::Deleted && !pending_deletion(c, other_store, o);
        auto found = std::find(list.begin(), list.end(), o);
        if (belongs && found == list.end()) {
            if (by_position) {
                const double position = position_of(pair->first, pair->second);
                auto at = std::find_if(list.begin(), list.end(), [&](std::uint64_t m) { return position_of(key, m) > position; });
                list.insert(at, o);
            } else {
                list.insert(std::lower_bound(list.begin(), list.end(), o), o);
            }
        } else if (!belongs && found != list.end()) {
            list.erase(found);
        }
    }
    (*m_memos->side(from_source).borrow_mut("a join relation's memo"))[key] = list;
    return list;
}

double JoinRel::position_of(std::uint64_t source, std::uint64_t destination)
{
    if (auto row = m_stores.rows->get(pair_handle(source, destination)))
        return row->position;
    auto c = alive();
    if (!m_names.positioned || !c)
        return 0.0;
    const std::string sql = fmt::format("SELECT \"position\" FROM {} WHERE {} = ? AND {} = ?", m_join_table_sql, ident(m_names.source_column), ident(m_names.destination_column));
    const Value params[] = { key_param(source), key_param(destination) };
    return c->select_real(sql, params).value_or(0.0);
}

bool JoinRel::is_member(std::uint64_t source, std::uint64_t destination)
{
    const std::uint64_t handle = pair_handle(source, destination);
    auto c = alive();
    if (c) {
        if (auto state = c->dirty_state_of(join_store(), handle))
            return state->kind != DirtyRow::Kind::Deleted;
    }
    if (m_stores.rows->is_resident(handle))
        return true;
    if (!c)
        return false;
    // Rows never stored cannot be linked in the file.
    const auto inserted = [&](std::uint64_t store, std::uint64_t key) {
        auto state = c->dirty_state_of(store, key);
        return state && state->kind == DirtyRow::Kind::Inserted;
    };
    if (inserted(m_stores.source_store, source) || inserted(m_stores.destination_store, destination))
        return false;
    const std::string sql = fmt::format("SELECT 1 FROM {} WHERE {} = ? AND {} = ?", m_join_table_sql, ident(m_names.source_column), ident(m_names.destination_column));
    const Value params[] = { key_param(source), key_param(destination) };
    return !c->select_id_column(sql, params).empty();
}

bool JoinRel::link(std::uint64_t source, std::uint64_t destination, double position)
{
    if (is_member(source, destination))
        return false;
    m_stores.rows->insert(pair_handle(source, destination), JoinRow { source, destination, position }, "link");
    return true;
}

bool JoinRel::unlink(std::uint64_t source, std::uint64_t destination)
{
    if (!is_member(source, destination))
        return false;
    const std::uint64_t handle = pair_handle(source, destination);
    // Loaded first, so that undo puts the link back with its position.
    auto* hub = thread_change_hub();
    if (hub && hub->values_wanted() && !m_stores.rows->is_resident(handle))
        m_stores.rows->populate({ JoinRow { source, destination, position_of(source, destination) } });
    m_stores.rows->remove(handle, "unlink");
    return true;
}

void JoinRel::forget_pair(std::uint64_t source, std::uint64_t destination)
{
    m_memos->source.borrow_mut("a join relation's memo")->erase(source);
    m_memos->destination.borrow_mut("a join relation's memo")->erase(destination);
}

void JoinRel::invalidate_all()
{
    m_memos->source.borrow_mut("a join relation's memo")->clear();
    m_memos->destination.borrow_mut("a join relation's memo")->clear();
}

void JoinRel::row_added(std::uint64_t handle)
{
    auto pair = pair_of(handle);
    if (!pair)
        return;
    forget_pair(pair->first, pair->second);
    announce(pair->first, pair->second);
}

void JoinRel::side_deleted(bool from_source, std::uint64_t key)
{
    const DeleteRule rule = from_source ? m_on_source_delete : m_on_destination_delete;
    auto c = alive();
    const bool engine = c && c->engine_cascade_allowed();
    if (engine) {
        m_memos->side(from_source).borrow_mut("a join relation's memo")->erase(key);
        {
            auto other = m_memos->side(!from_source).borrow_mut("a join relation's memo");
            std::erase_if(*other, [&](const auto& entry) { return std::find(entry.second.begin(), entry.second.end(), key) != entry.second.end(); });
        }
        c->note_engine_cascade(m_names.join_table);
        // The stored join rows are left to the file's ON DELETE action.
        if (rule != DeleteRule::Cascade)
            return;
    }
    const std::vector<std::uint64_t> members = members_of_raw(key, from_source);
    if (members.empty())
        return;
    if (!engine) {
        auto* hub = thread_change_hub();
        const bool capture = hub && hub->values_wanted();
        for (auto m : members) {
            const std::uint64_t s = from_source ? key : m, d = from_source ? m : key;
            const std::uint64_t handle = pair_handle(s, d);
            if (capture && !m_stores.rows->is_resident(handle))
                m_stores.rows->populate({ JoinRow { s, d, position_of(s, d) } });
            m_stores.rows->remove(handle, "unlink");
        }
    }
    if (rule != DeleteRule::Cascade)
        return;
    // A member still linked to another row survives.
    for (auto m : members) {
        auto linked = members_of(m, !from_source);
        if (std::all_of(linked.begin(), linked.end(), [&](std::uint64_t k) { return k == key; })) {
            if (from_source)
                m_stores.delete_destination(m);
            else
                m_stores.delete_source(m);
        }
    }
}

} // namespace zub_persistence
