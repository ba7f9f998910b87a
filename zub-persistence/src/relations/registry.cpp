// The wiring around the relation objects: the thread's registry of open
// containers and the lookups by name, the dispatch of model changes to the
// relations, their invalidation, the deny guard of deletions and the
// declaration helpers.

#include <zub_persistence/relations.hpp>

#include <algorithm>

#include <fmt/format.h>

#include <zub_persistence/sql.hpp>

#include "../container_inner.hpp"

namespace zub_persistence {

namespace {

// Per thread: containers belong to the thread that opened them.
std::vector<std::weak_ptr<ContainerInner>>& containers()
{
    thread_local std::vector<std::weak_ptr<ContainerInner>> list;
    return list;
}


template <class Rel>
std::vector<std::shared_ptr<Rel>> copy_of(const detail::BorrowCell<std::vector<std::shared_ptr<Rel>>>& cell, std::string_view what)
{
    return *cell.borrow(what);
}

bool involves(const std::vector<std::string>& tables, std::string_view table) { return std::find(tables.begin(), tables.end(), table) != tables.end(); }

} // namespace

std::uint64_t pair_handle(std::uint64_t source, std::uint64_t destination)
{
    auto handle = key_handle(RowKey(KeyPair { source, destination }));
    if (!handle)
        zub_base::fatal("zub_persistence", "a join row's key needs the key registry: bind the model store first");
    return *handle;
}

std::optional<KeyPair> pair_of(std::uint64_t handle)
{
    auto key = key_of_handle(handle);
    if (!key)
        return std::nullopt;
    if (auto* pair = std::get_if<KeyPair>(&*key))
        return *pair;
    return std::nullopt;
}

void register_container(const ModelContainer& container)
{
    auto& list = containers();
    std::erase_if(list, [](const std::weak_ptr<ContainerInner>& entry) { return entry.expired(); });
    list.push_back(container.weak());
}

std::optional<Wired> find_relation(std::uint64_t store, std::string_view name)
{
    for (const auto& entry : containers()) {
        auto inner = entry.lock();
        if (!inner)
            continue;
        for (const auto& rel : copy_of(inner->to_one, "the to-one relations"))
            if (rel->parent_store() == store && rel->names().name == name)
                return Wired { rel, nullptr, false };
        for (const auto& rel : copy_of(inner->joins, "the join relations")) {
            if (rel->source_store() == store && rel->names().forward_name == name)
                return Wired { nullptr, rel, true };
            if (rel->names().reverse_name && rel->destination_store() == store && *rel->names().reverse_name == name)
                return Wired { nullptr, rel, false };
        }
    }
    return std::nullopt;
}

std::optional<ModelContainer> container_for_store(std::uint64_t store)
{
    for (const auto& entry : containers()) {
        auto inner = entry.lock();
        if (inner && inner->tables.borrow("the tables registry")->count(store))
            return ModelContainer(inner);
    }
    return std::nullopt;
}

std::vector<std::uint64_t> related_keys(std::uint64_t store, std::uint64_t key, std::string_view name)
{
    if (auto* hub = thread_change_hub())
        hub->track({ store, key, zub_model::field_key(name) });
    auto wired = find_relation(store, name);
    if (!wired)
        return {};
    if (wired->to_one)
        return wired->to_one->children_of(key);
    return wired->join->members_of(key, wired->from_source);
}

void Registrar::fail(std::string message)
{
    if (!error)
        error = DbError(DbErrorKind::Schema, message);
}

std::string singular(std::string_view word)
{
    const auto without = [&](std::size_t n, std::string_view tail) { return std::string(word.substr(0, word.size() - n)) + std::string(tail); };
    if (word.size() >= 3) {
        if (word.ends_with("ies"))
            return without(3, "y");
        if (word.ends_with("ses"))
            return without(3, "s");
        if (word.ends_with("xes"))
            return without(3, "x");
        if (word.ends_with("zes"))
            return without(3, "z");
    }
    if (word.size() == 3)
        return word.ends_with('s') ? without(1, "") : std::string(word);
    if (word.size() >= 4) {
        if (word.ends_with("ches"))
            return without(4, "ch");
        if (word.ends_with("shes"))
            return without(4, "sh");
    }
    return word.ends_with('s') ? without(1, "") : std::string(word);
}

namespace detail {

std::string fk_fingerprint_part(std::string_view name, OnDelete rule) { return fmt::format("{}:{}", name, on_delete_word(rule)); }

const ColumnDef* column_with_field(const TableDecl& decl, std::string_view field)
{
    for (const auto& column : decl.columns)
        if (column.field == field)
            return &column;
    return nullptr;
}

JoinNames join_names(const JoinSpec& spec, const TableDecl& source, const TableDecl& destination)
{
    JoinNames names;
    names.join_table = spec.join_table;
    names.source_table = std::string(source.table);
    names.source_key = std::string(source.key);
    names.destination_table = std::string(destination.table);
    names.destination_key = std::string(destination.key);
    names.forward_name = spec.forward_name;
    names.reverse_name = spec.reverse_name;
    names.positioned = spec.positioned;
    names.source_column = spec.source_column.value_or(singular(source.table) + "_id");
    names.destination_column = spec.destination_column.value_or(singular(destination.table) + "_id");
    return names;
}

DbStatus create_join_table(ModelContainer& c, const JoinNames& names, const TableDecl& source, const TableDecl& destination)
{
    // Join rows go with either of their rows; the deny rules refuse such
    // deletions before they reach the file.
    const auto reference = [](const TableDecl& decl) {
        return fmt::format(" REFERENCES {}({}) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED", ident(decl.table), ident(decl.key));
    };
    std::string sql = fmt::format("CREATE TABLE IF NOT EXISTS {} ({} ANY NOT NULL{}, {} ANY NOT NULL{}", ident(names.join_table), ident(names.source_column),
        reference(source), ident(names.destination_column), reference(destination));
    if (names.positioned)
        sql += ", \"position\" REAL NOT NULL DEFAULT 0";
    sql += fmt::format(", PRIMARY KEY ({}, {})) STRICT", ident(names.source_column), ident(names.destination_column));
    auto loan = c.conn();
    ZUB_TRY(loan->execute(sql, {}));
    ZUB_TRY(loan->execute(fmt::format("CREATE INDEX IF NOT EXISTS {} ON {} ({})", ident("zub_idx_" + names.join_table + "_" + names.destination_column),
                              ident(names.join_table), ident(names.destination_column)),
        {}));
    return {};
}

} // namespace detail

void ModelContainer::add_to_one(std::shared_ptr<ToOneRel> relation)
{
    const ToOneNames& n = relation->names();
    RelationNames names = relation_names();
    names.to_one.push_back({ RelInfo { n.parent_table, n.name, n.parent_key, n.child_table, n.child_key, n.child_name, n.fk_column }, n.order_column });
    set_relation_names(std::move(names));
    m_inner->to_one.borrow_mut("the to-one relations")->push_back(std::move(relation));
}

void ModelContainer::add_join(std::shared_ptr<JoinRel> relation)
{
    const JoinNames& n = relation->names();
    RelationNames names = relation_names();
    names.joins.push_back(JoinInfo { n.join_table, n.source_table, n.forward_name, n.source_key, n.destination_table, n.destination_key, n.source_column,
        n.destination_column, n.reverse_name });
    set_relation_names(std::move(names));
    m_inner->joins.borrow_mut("the join relations")->push_back(std::move(relation));
}

std::vector<std::shared_ptr<ToOneRel>> ModelContainer::to_one_relations() const { return copy_of(m_inner->to_one, "the to-one relations"); }
std::vector<std::shared_ptr<JoinRel>> ModelContainer::join_relations() const { return copy_of(m_inner->joins, "the join relations"); }
bool ModelContainer::refreshing_cascaded_tables() const { return m_inner->cascade_refresh; }
void ModelContainer::publish_error_text(std::string text) { m_inner->set_error(std::move(text)); }

void ModelContainer::relations_on_change(const Change& change)
{
    const std::size_t n = change.path.size();
    if (n == 0)
        return;
    auto to_one = to_one_relations();
    // Copied so that the reactions run with no list borrowed.
    if (to_one.empty() && m_inner->joins.borrow("the join relations")->empty())
        return;
    const std::uint64_t store = change.path[0];
    if (n >= 2 && change.path[1] == ALL_ROWS)
        return;
    const std::uint64_t key = n >= 2 ? change.path[1] : 0;
    for (const auto& rel : to_one) {
        if (n == 2 && change.op == Op::Insert && store == rel->child_store())
            rel->child_added(key);
        if (n == 2 && change.op == Op::Delete) {
            if (store == rel->child_store())
                rel->child_removed(key);
            if (store == rel->parent_store())
                rel->parent_deleted(key);
        }
        if (n >= 3 && change.op == Op::Set && store == rel->child_store()) {
            if (change.label == rel->names().child_name)
                rel->reparent(key);
            else if (rel->names().order_field && change.label == *rel->names().order_field)
                rel->order_changed(key);
        }
    }
    to_one.clear();
    if (n < 2)
        return;
    for (const auto& rel : join_relations()) {
        if (store == rel->join_store()) {
            if ((n == 2 && (change.op == Op::Insert || change.op == Op::Delete)) || (n >= 3 && change.op == Op::Set && change.label == "position"))
                rel->row_added(key);
        } else if (n == 2 && change.op == Op::Delete) {
            if (store == rel->source_store())
                rel->side_deleted(true, key);
            else if (store == rel->destination_store())
                rel->side_deleted(false, key);
        }
    }
}

void ModelContainer::invalidate_relation_memos()
{
    for (const auto& rel : to_one_relations())
        rel->invalidate_all();
    for (const auto& rel : join_relations())
        rel->invalidate_all();
}

void ModelContainer::invalidate_relation_memos_of(const std::vector<std::string>& tables)
{
    if (tables.empty())
        return;
    for (const auto& rel : to_one_relations())
        if (involves(tables, rel->names().parent_table) || involves(tables, rel->names().child_table))
            rel->invalidate_all();
    for (const auto& rel : join_relations())
        if (involves(tables, rel->names().join_table) || involves(tables, rel->names().source_table) || involves(tables, rel->names().destination_table))
            rel->invalidate_all();
}

DbStatus ModelContainer::deny_guard(std::uint64_t store, std::string_view table, std::uint64_t key)
{
    for (const auto& rel : to_one_relations()) {
        if (rel->parent_store() != store || rel->rule() != DeleteRule::Deny)
            continue;
        if (auto n = rel->children_of(key).size(); n > 0)
            return db_err(DbErrorKind::Deny, fmt::format("`{}` row still referenced by {} `{}` row(s) through `{}` \u2014 delete or reparent them first", table, n,
                                                 rel->names().child_name, rel->names().name));
    }
    for (const auto& rel : join_relations()) {
        bool from_source;
        if (rel->source_store() == store && rel->on_source_delete() == DeleteRule::Deny)
            from_source = true;
        else if (rel->destination_store() == store && rel->on_destination_delete() == DeleteRule::Deny)
            from_source = false;
        else
            continue;
        if (auto n = rel->members_of(key, from_source).size(); n > 0) {
            const auto& names = rel->names();
            std::string name = !from_source && names.reverse_name ? *names.reverse_name : names.forward_name;
            return db_err(DbErrorKind::Deny, fmt::format("`{}` row still holds {} membership(s) through `{}` \u2014 unlink them first", table, n, name));
        }
    }
    return {};
}

} // namespace zub_persistence
