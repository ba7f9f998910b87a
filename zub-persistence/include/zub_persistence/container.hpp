#pragma once

// The model container: one open database with its record types, the rows in
// memory (held by the types' stores), the pending edits and their saving.
// Single-threaded: created, used and dropped on one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <zub_base/panic.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_persistence/blob.hpp>
#include <zub_persistence/model.hpp>
#include <zub_persistence/query.hpp>
#include <zub_persistence/schema.hpp>
#include <zub_persistence/sql_index.hpp>
#include <zub_persistence/sql.hpp>
#include <zub_persistence/sqlite.hpp>
#include <zub_persistence/store_seam.hpp>
#include <zub_persistence/table_binding.hpp>
#include <zub_persistence/table_hooks.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_model {
class UndoStack;
}

namespace zub_persistence {

// One executed statement: SQL text and its parameters.
struct Statement {
    std::string sql;
    std::vector<Value> params;
    bool operator==(const Statement&) const = default;
};

// The state of one dirty row.
struct DirtyRow {
    enum class Kind : std::uint8_t { Inserted, Changed, Deleted };
    Kind kind = Kind::Changed;
    // Changed: the field labels that were set.
    std::vector<std::string> fields;
    bool operator==(const DirtyRow&) const = default;
};

struct RowId {
    std::uint64_t store = 0;
    std::uint64_t row = 0;
    bool operator==(const RowId&) const = default;
};
struct RowIdHash {
    std::size_t operator()(const RowId& id) const { return std::hash<std::uint64_t>()(id.store * 0x9E3779B97F4A7C15ull ^ id.row); }
};

using TablesRegistry = std::unordered_map<std::uint64_t, TableHooks>;

// The row states of a dirty state: the entries sit in one array in the order
// they were added and are found through an open-addressing index, so noting
// many new rows allocates nothing per row. The hash is seeded per instance.
// Adding an entry may move the others: iterators last until the next add.
class RowStates {
public:
    using value_type = std::pair<RowId, DirtyRow>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    RowStates();

    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }

    iterator find(const RowId& id);
    const_iterator find(const RowId& id) const;
    // The same, looking first at the entry at `position`: entries are added in
    // dirty-row order, so a walk of that order finds each row where it looks first.
    const_iterator find(const RowId& id, std::size_t position) const
    {
        return position < m_entries.size() && m_entries[position].first == id ? m_entries.begin() + static_cast<std::ptrdiff_t>(position) : find(id);
    }
    std::size_t count(const RowId& id) const { return find(id) == end() ? 0 : 1; }
    // Adds the state unless the row has one; answers the row's entry and whether it was added.
    std::pair<iterator, bool> emplace(const RowId& id, DirtyRow row);
    // The row's state, added as a changed row that names no field when it has none.
    DirtyRow& operator[](const RowId& id) { return emplace(id, DirtyRow {}).first->second; }

private:
    // The slot that holds the row's entry, or the free slot where it would go.
    std::size_t slot_of(const RowId& id) const;
    void grow_index();

    std::vector<value_type> m_entries;
    // Entry position + 1 per slot, 0 where the slot is free; a power of two in size, or empty.
    std::vector<std::uint32_t> m_slots;
    std::uint64_t m_seed;
};

// The container's unsaved edits. Every order that reaches the file comes from the two lists.
struct DirtyState {
    std::vector<RowId> order;
    std::vector<std::uint64_t> whole_tables;
    RowStates rows;
    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> by_table;
    std::unordered_map<RowId, std::vector<std::string>, RowIdHash> row_authors;
    std::unordered_map<std::uint64_t, std::vector<std::string>> table_authors;

    bool is_dirty() const { return !whole_tables.empty() || !rows.empty(); }
    void note(const Change& change, const TablesRegistry& tables);
    // Puts `newer` (noted while a failed save ran) on top of this state.
    void merge_newer(DirtyState&& newer);
};

enum class RowChangeKind : std::uint8_t { Inserted, Updated, Deleted, Upserted };

struct RowChange {
    std::vector<Value> key;
    std::vector<std::string> authors;
    RowChangeKind kind = RowChangeKind::Upserted;
    // Updated: the declared column names of the changed fields.
    std::vector<std::string> columns;
    std::string table;
    bool operator==(const RowChange&) const = default;
};

struct RefreshAnswer {
    enum class Kind : std::uint8_t { Nothing, Tables, Every };
    Kind kind = Kind::Nothing;
    std::vector<std::string> tables;
};

// Takes part in the container's write transactions.
class TransactionParticipant {
public:
    virtual ~TransactionParticipant() = default;
    virtual DbStatus begin(SqliteConnection& conn, std::uint8_t origin) = 0;
    virtual DbResult<RefreshAnswer> commit(SqliteConnection& conn, std::uint8_t origin, const std::vector<RowChange>& changes) = 0;
};

// The live queries' view of the container: told about changes, saves and
// reloads so that they stay current. Without a listener every call is a no-op.
class QueryListener {
public:
    virtual ~QueryListener() = default;
    virtual void mark_queries_stale(const Change&) {}
    virtual void requery_tables(const std::vector<std::string>&) {}
    virtual void requery_all() {}
    virtual void run_deferred_requeries(const std::vector<Statement>&) {}
};

// What deleting a row does to the rows related to it.
enum class DeleteRule : std::uint8_t { SetNull = 0, Cascade = 1, Deny = 2 };

class ToOneRel;
class JoinRel;
struct JoinRow;
template <class Child>
struct ToOneSpec;
struct JoinSpec;

struct Checkpoint {
    bool busy = false;
    std::int64_t log = 0;
    std::int64_t checkpointed = 0;
    bool operator==(const Checkpoint&) const = default;
};

class ModelContainer;
struct ContainerInner;
struct QueryState;

// The names of the container's relations, as the query side reads them:
// filled when relations are wired, empty while none are.
struct RelationNames {
    struct ToOne {
        RelInfo info;
        // The child's order column, for an ordered relation.
        std::optional<std::string> order_column;
    };
    std::vector<ToOne> to_one;
    std::vector<JoinInfo> joins;
    std::vector<FkInfo> fks;
};

enum class Eviction : std::uint8_t { WithSlack, Forced };

// Rows per statement when rows are read by key.
inline constexpr std::size_t KEYS_PER_STATEMENT = 450;

// The record types of a container, in registration order.
class Schema {
public:
    using Step = zub_base::UniqueFunction<DbStatus(ModelContainer&, const std::optional<std::string>& schema)>;

    template <Model T>
    Schema&& with(StoreFactory<T> factory) &&;
    Schema&& foreign_key(FkSpec spec) &&;
    // Relations (relations.hpp); declared after the record types they join.
    template <Model Parent, Model Child>
    Schema&& to_one(ToOneSpec<Child> spec) &&;
    template <Model Source, Model Destination>
    Schema&& join(JoinSpec spec, StoreFactory<JoinRow> rows) &&;

    std::vector<Step> attach_steps;
    std::vector<Step> post_attach_steps;
    std::vector<FkSpec> foreign_keys;
};

// A record of a store, addressed by key.
template <class T>
struct Elem {
    std::shared_ptr<TypedStore<T>> store;
    std::uint64_t key = 0;
    std::optional<T> value() const { return store->get(key); }
};

class ModelContainer {
public:
    static constexpr std::uint64_t DEFAULT_CACHE_LIMIT = 8192;
    static constexpr std::uint64_t DEFAULT_BLOB_BUDGET = 33554432;

    static DbResult<ModelContainer> open_with(Sqlite driver, Schema schema, MigrationPlan plan);
    // Opens over a connection made elsewhere (for example a test's).
    static DbResult<ModelContainer> open_on(std::unique_ptr<SqliteConnection> conn, bool is_file, Schema schema, MigrationPlan plan);

    // Record types.
    template <Model T>
    DbStatus attach(const StoreFactory<T>& factory, const std::optional<std::string>& schema = std::nullopt);
    template <Model T>
    std::shared_ptr<TypedStore<T>> cache() const;
    template <Model T>
    void insert(T record);
    template <Model T>
    DbResult<std::optional<Elem<T>>> try_get(std::uint64_t key);
    template <Model T>
    DbStatus remove(std::uint64_t key);

    // Pending edits.
    std::vector<std::pair<std::uint64_t, DirtyRow>> dirty_rows_of(std::uint64_t store) const;
    std::optional<DirtyRow> dirty_state_of(std::uint64_t store, std::uint64_t row) const;
    bool has_unsaved_edits() const;
    std::pair<std::vector<Statement>, std::vector<RowChange>> fold(const DirtyState& dirty, bool collect) const;

    // Saving.
    DbStatus save();
    DbResult<std::vector<Statement>> save_now();
    DbStatus participant_begin(SqliteConnection& conn, std::uint8_t origin);
    DbStatus participant_commit(SqliteConnection& conn, std::uint8_t origin);
    void participant_rollback();
    DbStatus participant_refresh();
    DbStatus refresh_committed_in(const std::optional<std::vector<std::string>>& tables);
    DbStatus worker_discard_changes();
    void worker_dispose_caches();
    void set_participant(std::shared_ptr<TransactionParticipant> participant);
    std::vector<RowChange> pending_row_changes() const;

    // The connection, lent until the loan is dropped; a second loan stops the process.
    class Loan {
    public:
        Loan(Loan&& other) noexcept : m_inner(std::exchange(other.m_inner, nullptr)) {}
        Loan& operator=(Loan&&) = delete;
        ~Loan();
        SqliteConnection& operator*() const;
        SqliteConnection* operator->() const { return &**this; }

    private:
        friend class ModelContainer;
        explicit Loan(ContainerInner* inner) : m_inner(inner) {}
        ContainerInner* m_inner;
    };
    Loan conn() const;

    // Resident rows. Missing rows are read by key, at most 450 keys to a
    // statement; a key pending deletion is not read back.
    DbStatus fault_into(std::uint64_t store, const std::vector<std::uint64_t>& keys);
    // Evicts clean, unobserved rows from the front of the store's list while
    // the table holds more than the limit (with slack, unless forced).
    void enforce_cache_limit(std::uint64_t store, const std::vector<std::uint64_t>& protected_keys, Eviction mode);
    // 0 counts as 1; all bits set means no limit. Enforces at once, forced.
    void set_cache_limit(std::uint64_t limit);
    std::uint64_t cache_limit() const;
    // The resident count above which the table's next enforcement with slack evicts.
    std::optional<std::uint64_t> eviction_threshold(std::uint64_t store) const;
    // Re-reads the resident rows of the named tables (all when absent);
    // answers whether any store changed.
    DbResult<bool> refresh_resident_in(const std::optional<std::vector<std::string>>& tables);
    DbStatus rescan();
    DbResult<bool> check_external();

    // Select helpers.
    DbResult<std::vector<std::uint64_t>> select_ids_checked(std::string_view sql, Params params);
    std::vector<std::uint64_t> select_id_column(std::string_view sql, Params params);
    DbResult<std::vector<std::uint64_t>> select_id_column_checked(std::string_view sql);
    std::optional<double> select_real(std::string_view sql, Params params);
    void note_engine_cascade(std::string_view table);
    bool engine_cascade_allowed() const;

    // Blobs.
    DbResult<SharedBytes> blob_bytes(std::uint64_t store, std::uint64_t row, std::string_view column);
    DbResult<Bytes> blob_range(std::uint64_t store, std::uint64_t row, std::string_view column, std::uint64_t start, std::uint64_t end);
    DbResult<std::uint64_t> blob_len(std::uint64_t store, std::uint64_t row, std::string_view column);
    BlobReader blob_reader(std::uint64_t store, std::uint64_t row, std::string column);
    std::size_t blob_cache_len() const;
    std::uint64_t blob_cache_bytes() const;
    void blob_forget_field(std::uint64_t store, std::uint64_t row, std::string_view column);
    void set_blob_cache_limit(std::uint64_t bytes);

    // A new undo stack with every record type's appliers registered.
    zub_model::UndoStack undo(std::size_t limit);

    // Maintenance and attached databases.
    DbResult<std::vector<std::string>> integrity_check();
    DbStatus vacuum();
    DbStatus backup_to(std::string_view path);
    DbResult<Checkpoint> checkpoint();
    DbResult<std::uint64_t> size_bytes();
    DbStatus attach_database(std::string_view name, std::string_view path, Schema schema);
    DbStatus detach_database(std::string_view name);
    std::vector<std::string> attached_databases() const;

    // Foreign keys and versions.
    DbResult<std::vector<ForeignKeyViolation>> foreign_key_check();
    DbResult<bool> foreign_keys_enabled();
    DbResult<std::uint32_t> db_version();
    DbResult<std::optional<std::int64_t>> file_data_version();
    std::optional<std::int64_t> data_version() const;

    // Flags and the error text of the last failed save or refresh.
    bool live() const;
    void set_live(bool live);
    bool in_transaction() const;
    void set_in_transaction(bool on);
    bool is_file() const;
    std::optional<std::string> error_text() const;
    zub_reactive::Signal<std::optional<std::string>> error_signal() const;
    void set_query_listener(std::shared_ptr<QueryListener> listener);

    // Relations, in registration order; adding one also names it for the query compiler.
    void add_to_one(std::shared_ptr<ToOneRel> relation);
    void add_join(std::shared_ptr<JoinRel> relation);
    std::vector<std::shared_ptr<ToOneRel>> to_one_relations() const;
    std::vector<std::shared_ptr<JoinRel>> join_relations() const;
    // Binds a join relation's row store to its join table like a record type's.
    void register_join_hooks(std::string join_table, std::string source_column, std::string destination_column, bool positioned,
        std::shared_ptr<TypedStore<JoinRow>> rows);
    void relations_on_change(const Change& change);
    void invalidate_relation_memos();
    void invalidate_relation_memos_of(const std::vector<std::string>& tables);
    bool refreshing_cascaded_tables() const;
    void publish_error_text(std::string text);

    // Live queries.
    std::shared_ptr<QueryState> install_query_state(std::string table, std::uint64_t root, Fetch fetch, std::optional<RawQuery> raw, bool count_only);
    std::vector<std::uint64_t> answer(QueryState& query);
    std::uint64_t answer_count(QueryState& query);
    void requery(QueryState& query);
    SqlSnapshot sql_snapshot() const;
    bool table_detached(std::string_view table) const;
    // Whether the connection has the zub_fold function; true from open.
    void set_unicode_fold(bool available);
    RelationNames relation_names() const;
    void set_relation_names(RelationNames names);

    // Query invalidation and requery passes.
    void rewire_watches(QueryState& query, const Fetch& fetch);
    void mark_queries_stale(const Change& change);
    void requery_tables(const std::vector<std::string>& tables);
    void requery_all();
    void run_deferred_requeries(const std::vector<Statement>& statements);

    // Runs at the end of every reactive turn: saves when anything is dirty.
    void turn_end();

    // Type-erased parts that the templates above reach.
    std::vector<FkSpec> foreign_key_specs() const;
    std::shared_ptr<void> erased_store(std::type_index type) const;
    void register_table(std::type_index type, std::uint64_t number, std::shared_ptr<void> store, TableHooks hooks);
    DbStatus ensure_declared(const TableShape& shape);
    void note_change(const Change& change);
    std::vector<std::uint64_t> evict_resident(std::uint64_t store);
    ChangeHub* hub() const;

    std::weak_ptr<ContainerInner> weak() const { return m_inner; }
    explicit ModelContainer(std::shared_ptr<ContainerInner> inner) : m_inner(std::move(inner)) {}

private:
    // save_now; without keep_params each statement's parameters are dropped
    // once it has run, and, unless a participant takes part, the new rows it
    // writes are read just before it runs.
    DbResult<std::vector<Statement>> save_statements(bool keep_params);
    DbStatus delete_checks(std::uint64_t store, std::string_view table, std::uint64_t key);
    DbStatus deny_guard(std::uint64_t store, std::string_view table, std::uint64_t key);
    void publish_error(const DbError& error);
    std::shared_ptr<ContainerInner> m_inner;
};

[[noreturn]] void not_in_schema(std::string_view table);

// ---- templates ----

template <Model T>
Schema&& Schema::with(StoreFactory<T> factory) &&
{
    attach_steps.push_back([factory](ModelContainer& c, const std::optional<std::string>& schema) { return c.attach<T>(factory, schema); });
    post_attach_steps.push_back([](ModelContainer&, const std::optional<std::string>&) -> DbStatus { return {}; });
    return std::move(*this);
}

template <Model T>
DbStatus ModelContainer::attach(const StoreFactory<T>& factory, const std::optional<std::string>& schema)
{
    if (erased_store(typeid(T))) {
        evict_resident(cache<T>()->number());
        return {};
    }
    // Tables of an attached database are used as they stand.
    if (!schema)
        ZUB_TRY(ensure_declared(TableShape { &T::declaration(), T::default_row() }));
    std::shared_ptr<TypedStore<T>> store = factory();
    TableHooks hooks = make_hooks<T>(store, schema);
    register_table(typeid(T), store->number(), store, std::move(hooks));
    return {};
}

template <Model T>
std::shared_ptr<TypedStore<T>> ModelContainer::cache() const
{
    auto erased = erased_store(typeid(T));
    if (!erased)
        not_in_schema(T::declaration().table);
    return std::static_pointer_cast<TypedStore<T>>(erased);
}

template <Model T>
void ModelContainer::insert(T record)
{
    auto store = cache<T>();
    std::uint64_t key = store->key_of(record);
    store->insert(key, std::move(record), "create");
}

template <Model T>
DbResult<std::optional<Elem<T>>> ModelContainer::try_get(std::uint64_t key)
{
    auto store = cache<T>();
    if (!store->is_resident(key))
        ZUB_TRY(fault_into(store->number(), { key }));
    if (!store->is_resident(key))
        return std::optional<Elem<T>>();
    return std::optional<Elem<T>>(Elem<T> { store, key });
}

template <Model T>
DbStatus ModelContainer::remove(std::uint64_t key)
{
    auto store = cache<T>();
    ZUB_TRY(delete_checks(store->number(), T::declaration().table, key));
    store->remove(key, "delete");
    return {};
}

} // namespace zub_persistence
