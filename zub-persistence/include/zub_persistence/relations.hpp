#pragma once

// Relations between record types: to-one relations through a foreign-key
// column of the child, and many-to-many relations through a join table whose
// rows live in a store of their own. Each belongs to one container and runs on
// its thread; answers combine the file with the container's unsaved edits and
// are memoized per key until a change forgets them.
//
//     Schema()
//         .with<Folder>(model_store<Folder>())
//         .with<Note>(model_store<Note>())
//         .to_one<Folder, Note>(ToOneSpec<Note> { "notes", "folder", DeleteRule::Cascade, ... })

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_model/record.hpp>
#include <zub_persistence/container.hpp>

namespace zub_persistence {

// The handle of the pair key (source, destination), and back.
std::uint64_t pair_handle(std::uint64_t source, std::uint64_t destination);
std::optional<KeyPair> pair_of(std::uint64_t handle);

// One link of a join relation; one pair has at most one row. Only "position"
// is reachable by name.
struct JoinRow {
    std::uint64_t source = 0;
    std::uint64_t destination = 0;
    double position = 0;

    std::uint64_t key() const { return pair_handle(source, destination); }
    std::uint64_t handle() const { return key(); }
    static constexpr auto fields = zub_model::fields(zub_model::field("position", &JoinRow::position));
    bool operator==(const JoinRow&) const = default;
};

// What a to-one relation needs of the child type's records, over the child store.
struct ToOneAccessors {
    // The parent key the resident child holds; none when not resident or null.
    std::function<std::optional<std::uint64_t>(std::uint64_t)> fk_of;
    std::function<void(std::uint64_t, std::optional<std::uint64_t>)> write_fk;
    std::function<void(std::uint64_t)> delete_child;
    std::function<void(const std::vector<std::uint64_t>&)> load_children;
    std::function<std::optional<double>(std::uint64_t)> order_of;
};

struct ToOneNames {
    std::string parent_table;
    std::string name; // parent side: a parent's children
    std::string parent_key;
    std::string child_table;
    std::string child_key;
    std::string child_name; // child side: the field holding the parent's key
    std::string fk_column;
    std::optional<std::string> order_field;
    std::optional<std::string> order_column;
};

class ToOneRel {
public:
    ToOneRel(const ModelContainer& container, ToOneNames names, std::uint64_t parent_store, std::uint64_t child_store, DeleteRule rule,
        ToOneAccessors accessors);
    ~ToOneRel();
    ToOneRel(const ToOneRel&) = delete;
    ToOneRel& operator=(const ToOneRel&) = delete;

    const ToOneNames& names() const { return m_names; }
    std::uint64_t parent_store() const { return m_parent_store; }
    std::uint64_t child_store() const { return m_child_store; }
    DeleteRule rule() const { return m_rule; }

    // A parent pending deletion has no children.
    std::vector<std::uint64_t> children_of(std::uint64_t parent);
    std::vector<std::uint64_t> children_of_raw(std::uint64_t parent);
    std::optional<std::uint64_t> parent_of(std::uint64_t child);
    double read_order(std::uint64_t child);

    void set_fk(std::uint64_t child, std::optional<std::uint64_t> parent);
    void forget(std::uint64_t parent);
    void invalidate_all();

    // Reactions to model changes, dispatched by the container.
    void child_added(std::uint64_t child);
    void child_removed(std::uint64_t child);
    void order_changed(std::uint64_t child);
    void reparent(std::uint64_t child);
    void parent_deleted(std::uint64_t parent);

private:
    struct Memos;
    std::optional<ModelContainer> alive() const;
    void announce(std::uint64_t parent) const;
    std::optional<std::uint64_t> stored_parent(std::uint64_t child);
    void insert_child(std::vector<std::uint64_t>& list, std::uint64_t child) const;

    std::string m_child_table_sql;
    std::weak_ptr<ContainerInner> m_container;
    ToOneNames m_names;
    ToOneAccessors m_accessors;
    std::uint64_t m_parent_store;
    std::uint64_t m_child_store;
    DeleteRule m_rule;
    std::unique_ptr<Memos> m_memos;
};

struct JoinNames {
    std::string join_table;
    std::string source_column;
    std::string destination_column;
    std::string source_table;
    std::string forward_name; // a source row's destinations
    std::string source_key;
    std::string destination_table;
    std::string destination_key;
    std::optional<std::string> reverse_name; // a destination row's sources
    bool positioned = false;
};

struct JoinStores {
    std::shared_ptr<TypedStore<JoinRow>> rows;
    std::uint64_t source_store = 0;
    std::uint64_t destination_store = 0;
    std::function<void(std::uint64_t)> delete_source;
    std::function<void(std::uint64_t)> delete_destination;
};

class JoinRel {
public:
    JoinRel(const ModelContainer& container, JoinNames names, JoinStores stores, DeleteRule on_source_delete, DeleteRule on_destination_delete);
    ~JoinRel();
    JoinRel(const JoinRel&) = delete;
    JoinRel& operator=(const JoinRel&) = delete;

    const JoinNames& names() const { return m_names; }
    std::uint64_t source_store() const { return m_stores.source_store; }
    std::uint64_t destination_store() const { return m_stores.destination_store; }
    std::uint64_t join_store() const { return m_stores.rows->number(); }
    const std::shared_ptr<TypedStore<JoinRow>>& rows() const { return m_stores.rows; }
    DeleteRule on_source_delete() const { return m_on_source_delete; }
    DeleteRule on_destination_delete() const { return m_on_destination_delete; }

    // From the source side (`from_source`) a key's destinations, else a destination's sources.
    std::vector<std::uint64_t> members_of(std::uint64_t key, bool from_source);
    std::vector<std::uint64_t> members_of_raw(std::uint64_t key, bool from_source);
    bool is_member(std::uint64_t source, std::uint64_t destination);
    double position_of(std::uint64_t source, std::uint64_t destination);

    bool link(std::uint64_t source, std::uint64_t destination, double position);
    bool unlink(std::uint64_t source, std::uint64_t destination);
    void forget_pair(std::uint64_t source, std::uint64_t destination);
    void invalidate_all();

    // Reactions to model changes, dispatched by the container.
    void row_added(std::uint64_t handle);
    void side_deleted(bool from_source, std::uint64_t key);

private:
    struct Memos;
    std::optional<ModelContainer> alive() const;
    void announce(std::uint64_t source, std::uint64_t destination) const;
    bool pending_deletion(const std::optional<ModelContainer>& c, std::uint64_t store, std::uint64_t key) const;

    std::string m_join_table_sql;
    std::weak_ptr<ContainerInner> m_container;
    JoinNames m_names;
    JoinStores m_stores;
    DeleteRule m_on_source_delete;
    DeleteRule m_on_destination_delete;
    std::unique_ptr<Memos> m_memos;
};

// A relation found by name from one record type's side.
struct Wired {
    std::shared_ptr<ToOneRel> to_one;
    std::shared_ptr<JoinRel> join;
    // Join: the name was the forward one, so the caller's record is a source.
    bool from_source = false;
};

// The thread's registry of open containers; entries never keep one alive.
void register_container(const ModelContainer& container);
std::optional<Wired> find_relation(std::uint64_t store, std::string_view name);
std::optional<ModelContainer> container_for_store(std::uint64_t store);

// The keys a record reaches under a relation name (a parent's children, a
// row's members), registering the reader on the relation's field path.
std::vector<std::uint64_t> related_keys(std::uint64_t store, std::uint64_t key, std::string_view name);

// The first failure of a relation declaration, as a Schema error.
struct Registrar {
    std::optional<DbError> error;
    void fail(std::string message);
};

// The singular of a plural English noun: categories → category, boxes → box.
std::string singular(std::string_view word);

// ---- declarations ----

// A to-one relation from Parent to Child: the child field `child_name` holds
// the parent's key; `name` reaches a parent's children.
template <class Child>
struct ToOneSpec {
    std::string name;
    std::string child_name;
    DeleteRule rule = DeleteRule::SetNull;
    std::function<std::optional<std::uint64_t>(const Child&)> parent_of;
    std::function<void(Child&, std::optional<std::uint64_t>)> set_parent;
    // An ordered relation: the child field holding the order and its reader.
    std::optional<std::string> order_field {};
    std::function<std::optional<double>(const Child&)> order_of {};
};

// A many-to-many relation from Source to Destination through `join_table`.
struct JoinSpec {
    std::string join_table;
    std::string forward_name;
    std::optional<std::string> reverse_name;
    bool positioned = false;
    DeleteRule on_source_delete = DeleteRule::SetNull;
    DeleteRule on_destination_delete = DeleteRule::SetNull;
    // Defaults: the singular of each table's name followed by "_id".
    std::optional<std::string> source_column {};
    std::optional<std::string> destination_column {};
};

namespace detail {
std::string fk_fingerprint_part(std::string_view name, OnDelete rule);
const ColumnDef* column_with_field(const TableDecl& decl, std::string_view field);
DbStatus create_join_table(ModelContainer& c, const JoinNames& names, const TableDecl& source, const TableDecl& destination);
JoinNames join_names(const JoinSpec& spec, const TableDecl& source, const TableDecl& destination);
} // namespace detail

template <Model Parent, Model Child>
Schema&& Schema::to_one(ToOneSpec<Child> spec) &&
{
    const TableDecl& parent = Parent::declaration();
    const TableDecl& child = Child::declaration();
    if (detail::column_with_field(child, spec.child_name))
        foreign_keys.push_back(FkSpec { ident(parent.table), std::string(child.table), spec.child_name,
            detail::fk_fingerprint_part(spec.name, static_cast<OnDelete>(spec.rule)), std::string(parent.table), std::string(parent.key),
            static_cast<OnDelete>(spec.rule) });
    post_attach_steps.push_back([spec = std::move(spec)](ModelContainer& c, const std::optional<std::string>&) -> DbStatus {
        const TableDecl& p = Parent::declaration();
        const TableDecl& d = Child::declaration();
        Registrar registrar;
        const ColumnDef* fk = detail::column_with_field(d, spec.child_name);
        if (!fk)
            registrar.fail("`" + std::string(d.table) + "` has no field `" + spec.child_name + "` to hold the key of `" + std::string(p.table) + "`");
        if (spec.name.empty() || !spec.parent_of || !spec.set_parent)
            registrar.fail("the relation from `" + std::string(p.table) + "` to `" + std::string(d.table) + "` needs a name and both key accessors");
        const ColumnDef* order = spec.order_field ? detail::column_with_field(d, *spec.order_field) : nullptr;
        if (spec.order_field && !spec.order_of)
            registrar.fail("the ordered relation `" + spec.name + "` needs an order reader");
        if (registrar.error)
            return zub_base::Err { std::move(*registrar.error) };
        auto parents = c.cache<Parent>();
        auto children = c.cache<Child>();
        std::weak_ptr<ContainerInner> weak = c.weak();
        ToOneAccessors a;
        a.fk_of = [children, of = spec.parent_of](std::uint64_t k) -> std::optional<std::uint64_t> {
            auto record = children->get(k);
            return record ? of(*record) : std::nullopt;
        };
        a.write_fk = [children, set = spec.set_parent, field = spec.child_name](std::uint64_t k, std::optional<std::uint64_t> parent) {
            auto record = children->get(k);
            if (!record)
                return;
            set(*record, parent);
            children->replace(k, std::move(*record), { field });
        };
        a.delete_child = [weak](std::uint64_t k) {
            if (auto strong = weak.lock())
                (void)ModelContainer(strong).remove<Child>(k);
        };
        a.load_children = [weak, store = children->number()](const std::vector<std::uint64_t>& keys) {
            if (auto strong = weak.lock())
                (void)ModelContainer(strong).fault_into(store, keys);
        };
        a.order_of = [children, of = spec.order_of](std::uint64_t k) -> std::optional<double> {
            auto record = children->get(k);
            return record && of ? of(*record) : std::nullopt;
        };
        ToOneNames names { std::string(p.table), spec.name, std::string(p.key), std::string(d.table), std::string(d.key), spec.child_name,
            std::string(fk->name), spec.order_field, order ? std::optional<std::string>(std::string(order->name)) : std::nullopt };
        c.add_to_one(std::make_shared<ToOneRel>(c, std::move(names), parents->number(), children->number(), spec.rule, std::move(a)));
        return {};
    });
    return std::move(*this);
}

template <Model Source, Model Destination>
Schema&& Schema::join(JoinSpec spec, StoreFactory<JoinRow> rows) &&
{
    post_attach_steps.push_back([spec = std::move(spec), rows = std::move(rows)](ModelContainer& c, const std::optional<std::string>&) -> DbStatus {
        const TableDecl& s = Source::declaration();
        const TableDecl& d = Destination::declaration();
        Registrar registrar;
        if (spec.join_table.empty() || spec.forward_name.empty())
            registrar.fail("the relation from `" + std::string(s.table) + "` to `" + std::string(d.table) + "` needs a join table and a name");
        if (!rows)
            registrar.fail("the join table `" + spec.join_table + "` needs a store for its rows");
        JoinNames names = detail::join_names(spec, s, d);
        if (names.source_column == names.destination_column)
            registrar.fail("the join table `" + spec.join_table + "` needs two different columns");
        if (registrar.error)
            return zub_base::Err { std::move(*registrar.error) };
        ZUB_TRY(detail::create_join_table(c, names, s, d));
        std::weak_ptr<ContainerInner> weak = c.weak();
        JoinStores stores;
        stores.rows = rows();
        stores.source_store = c.cache<Source>()->number();
        stores.destination_store = c.cache<Destination>()->number();
        stores.delete_source = [weak](std::uint64_t k) {
            if (auto strong = weak.lock())
                (void)ModelContainer(strong).remove<Source>(k);
        };
        stores.delete_destination = [weak](std::uint64_t k) {
            if (auto strong = weak.lock())
                (void)ModelContainer(strong).remove<Destination>(k);
        };
        c.register_join_hooks(names.join_table, names.source_column, names.destination_column, names.positioned, stores.rows);
        c.add_join(std::make_shared<JoinRel>(c, std::move(names), std::move(stores), spec.on_source_delete, spec.on_destination_delete));
        return {};
    });
    return std::move(*this);
}

} // namespace zub_persistence
