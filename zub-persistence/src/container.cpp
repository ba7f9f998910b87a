// Opening a container, attaching record types, the change sink and the
// resident rows.

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include <zub_reactive/flush.hpp>

#include <zub_persistence/relations.hpp>

#include "container_inner.hpp"

namespace zub_persistence {

ContainerInner::~ContainerInner()
{
    if (sink_number && hub)
        hub->remove_change_sink(*sink_number);
    error_scope.dispose();
}

void not_in_schema(std::string_view table) { zub_base::fatal("zub_persistence", fmt::format("model `{}` is not in this container's schema!", table)); }

bool TableHooks::any_flag() const { return std::any_of(flags.begin(), flags.end(), [](bool f) { return f; }); }

DbResult<ModelContainer> ModelContainer::open_with(Sqlite driver, Schema schema, MigrationPlan plan)
{
    bool file = driver.is_file();
    auto conn = std::move(driver).open();
    if (conn.is_error())
        return zub_base::Err { conn.release_error() };
    return open_on(std::unique_ptr<SqliteConnection>(conn.release_value().release()), file, std::move(schema), std::move(plan));
}

DbResult<ModelContainer> ModelContainer::open_on(std::unique_ptr<SqliteConnection> conn, bool is_file, Schema schema, MigrationPlan plan)
{
    auto inner = std::make_shared<ContainerInner>();
    inner->error_scope = zub_reactive::Scope::detached();
    inner->error.emplace(zub_reactive::Signal<std::optional<std::string>>::new_in(inner->error_scope, std::nullopt));
    *inner->connection.borrow_mut("the connection") = std::move(conn);
    inner->is_file = is_file;
    inner->listener = live_query_listener(inner);
    ModelContainer container(inner);
    {
        auto c = container.conn();
        ZUB_TRY(ensure_schema_table(*c));
        ZUB_TRY(run_stages(*c, std::move(plan.stages)));
    }
    *inner->foreign_keys.borrow_mut("the foreign keys") = std::move(schema.foreign_keys);
    for (auto& step : schema.attach_steps)
        ZUB_TRY(step(container, std::nullopt));
    for (auto& step : schema.post_attach_steps)
        ZUB_TRY(step(container, std::nullopt));
    // The change sink; it holds the container weakly.
    inner->hub = thread_change_hub_shared();
    if (auto* hub = inner->hub.get()) {
        std::weak_ptr<ContainerInner> weak = inner;
        inner->sink_number = hub->install_change_sink([weak](const Change& change) {
            if (auto strong = weak.lock())
                ModelContainer(strong).note_change(change);
        });
    }
    // The autosave; turn-end callbacks stay registered, so it holds the container weakly.
    {
        std::weak_ptr<ContainerInner> weak = inner;
        zub_reactive::on_turn_end([weak] {
            if (auto strong = weak.lock())
                ModelContainer(strong).turn_end();
        });
    }
    if (is_file) {
        auto c = container.conn();
        inner->data_version = ZUB_TRY(zub_persistence::file_data_version(*c));
    }
    register_container(container);
    return container;
}

void ModelContainer::note_change(const Change& change)
{
    if (change.author != std::optional<std::string>("database")) {
        auto tables = m_inner->tables.borrow("the tables registry");
        m_inner->dirty.borrow_mut("the dirty state")->note(change, *tables);
    }
    auto listener = m_inner->listener;
    listener->mark_queries_stale(change);
    relations_on_change(change);
}

void ModelContainer::turn_end()
{
    if (!m_inner->live)
        return;
    if (m_inner->dirty.is_borrowed_exclusively())
        zub_base::fatal("zub_persistence", "the dirty state is borrowed at the end of a turn");
    if (m_inner->dirty.borrow("the dirty state")->is_dirty())
        (void)save();
}

ChangeHub* ModelContainer::hub() const { return m_inner->hub.get(); }

std::vector<FkSpec> ModelContainer::foreign_key_specs() const { return *m_inner->foreign_keys.borrow("the foreign keys"); }

std::shared_ptr<void> ModelContainer::erased_store(std::type_index type) const
{
    auto stores = m_inner->stores.borrow("the stores registry");
    auto it = stores->find(type);
    return it == stores->end() ? nullptr : it->second;
}

void ModelContainer::register_table(std::type_index type, std::uint64_t number, std::shared_ptr<void> store, TableHooks hooks)
{
    (*m_inner->tables.borrow_mut("the tables registry"))[number] = std::move(hooks);
    (*m_inner->stores.borrow_mut("the stores registry"))[type] = std::move(store);
}

DbStatus ModelContainer::ensure_declared(const TableShape& shape)
{
    auto fks = foreign_key_specs();
    auto c = conn();
    return ensure_declared_table(*c, shape, fks);
}

std::vector<std::uint64_t> ModelContainer::evict_resident(std::uint64_t store)
{
    auto hooks = detail::hooks_of(*m_inner, store);
    if (!hooks)
        return {};
    auto keys = hooks->keys();
    hooks->evict(keys, keys.size());
    std::vector<std::uint64_t> evicted;
    for (auto k : keys)
        if (!hooks->contains(k))
            evicted.push_back(k);
    auto blobs = m_inner->blobs.borrow_mut("the blob memo");
    for (auto k : evicted)
        blobs->forget_row(store, k);
    return evicted;
}

ModelContainer::Loan::~Loan()
{
    if (m_inner)
        m_inner->connection.release();
}

SqliteConnection& ModelContainer::Loan::operator*() const { return *m_inner->connection.loaned(); }

ModelContainer::Loan ModelContainer::conn() const
{
    m_inner->connection.acquire("the connection");
    return Loan(m_inner.get());
}

DbStatus ModelContainer::rescan()
{
    ZUB_TRY(save_now());
    m_inner->blobs.borrow_mut("the blob memo")->clear();
    ZUB_TRY(refresh_resident_in(std::nullopt));
    invalidate_relation_memos();
    m_inner->listener->requery_all();
    if (m_inner->is_file)
        m_inner->data_version = ZUB_TRY(file_data_version());
    return {};
}

DbResult<bool> ModelContainer::check_external()
{
    if (!m_inner->is_file)
        return false;
    auto version = ZUB_TRY(file_data_version());
    if (!version)
        return false;
    if (m_inner->data_version && *m_inner->data_version == *version)
        return false;
    ZUB_TRY(save_now());
    ZUB_TRY(refresh_resident_in(std::nullopt));
    invalidate_relation_memos();
    m_inner->listener->requery_all();
    m_inner->data_version = version;
    return true;
}

DbResult<std::vector<std::uint64_t>> ModelContainer::select_ids_checked(std::string_view sql, Params params)
{
    std::vector<std::uint64_t> out;
    auto c = conn();
    ZUB_TRY(c->query(sql, params, [&](const Row& row) {
        if (auto h = value_to_handle(row.get(0)))
            out.push_back(*h);
    }));
    return out;
}

std::vector<std::uint64_t> ModelContainer::select_id_column(std::string_view sql, Params params)
{
    auto r = select_ids_checked(sql, params);
    if (r.is_error()) {
        publish_error(r.error());
        return {};
    }
    return r.release_value();
}

DbResult<std::vector<std::uint64_t>> ModelContainer::select_id_column_checked(std::string_view sql) { return select_ids_checked(sql, {}); }

std::optional<double> ModelContainer::select_real(std::string_view sql, Params params)
{
    std::optional<double> out;
    DbStatus r;
    {
        auto c = conn();
        r = c->query(sql, params, [&](const Row& row) {
            Value v = row.get(0);
            if (v.is_int())
                out = static_cast<double>(v.int_unchecked());
            else if (v.is_real())
                out = v.real_unchecked();
            else
                out.reset();
        });
    }
    if (r.is_error())
        publish_error(r.error());
    return out;
}

void ModelContainer::note_engine_cascade(std::string_view table)
{
    auto list = m_inner->cascade_tables.borrow_mut("the cascade table list");
    if (std::find(list->begin(), list->end(), table) == list->end())
        list->emplace_back(table);
}

bool ModelContainer::engine_cascade_allowed() const
{
    if (m_inner->hub && m_inner->hub->values_wanted())
        return false;
    return !*m_inner->participant.borrow("the participant slot");
}

DbStatus ModelContainer::delete_checks(std::uint64_t store, std::string_view table, std::uint64_t key)
{
    ZUB_TRY(deny_guard(store, table, key));
    // Load the row first so that the delete can announce the whole record.
    if (m_inner->hub && m_inner->hub->values_wanted())
        (void)fault_into(store, { key });
    return {};
}

void ModelContainer::publish_error(const DbError& error) { m_inner->set_error(error.display()); }

bool ModelContainer::live() const { return m_inner->live; }
void ModelContainer::set_live(bool live) { m_inner->live = live; }
bool ModelContainer::in_transaction() const { return m_inner->in_transaction; }
void ModelContainer::set_in_transaction(bool on) { m_inner->in_transaction = on; }
bool ModelContainer::is_file() const { return m_inner->is_file; }
std::optional<std::string> ModelContainer::error_text() const { return m_inner->error->get_untracked(); }
zub_reactive::Signal<std::optional<std::string>> ModelContainer::error_signal() const { return *m_inner->error; }
std::optional<std::int64_t> ModelContainer::data_version() const { return m_inner->data_version; }
void ModelContainer::set_query_listener(std::shared_ptr<QueryListener> listener)
{
    m_inner->listener_reads_texts_only = !listener;
    m_inner->listener = listener ? std::move(listener) : live_query_listener(m_inner);
}

bool ModelContainer::has_unsaved_edits() const { return m_inner->dirty.borrow("the dirty state")->is_dirty(); }

std::vector<std::pair<std::uint64_t, DirtyRow>> ModelContainer::dirty_rows_of(std::uint64_t store) const
{
    auto dirty = m_inner->dirty.borrow("the dirty state");
    std::vector<std::pair<std::uint64_t, DirtyRow>> out;
    auto it = dirty->by_table.find(store);
    if (it == dirty->by_table.end())
        return out;
    for (auto row : it->second) {
        auto state = dirty->rows.find(RowId { store, row });
        if (state != dirty->rows.end())
            out.emplace_back(row, state->second);
    }
    return out;
}

std::optional<DirtyRow> ModelContainer::dirty_state_of(std::uint64_t store, std::uint64_t row) const
{
    auto dirty = m_inner->dirty.borrow("the dirty state");
    auto it = dirty->rows.find(RowId { store, row });
    if (it == dirty->rows.end())
        return std::nullopt;
    return it->second;
}

DbResult<std::vector<ForeignKeyViolation>> ModelContainer::foreign_key_check()
{
    auto c = conn();
    return foreign_key_check_on(*c);
}

DbResult<bool> ModelContainer::foreign_keys_enabled()
{
    auto c = conn();
    return zub_persistence::foreign_keys_enabled(*c);
}

DbResult<std::uint32_t> ModelContainer::db_version()
{
    auto c = conn();
    return zub_persistence::db_version(*c);
}

DbResult<std::optional<std::int64_t>> ModelContainer::file_data_version()
{
    auto c = conn();
    return zub_persistence::file_data_version(*c);
}

} // namespace zub_persistence

namespace zub_persistence {

Schema&& Schema::foreign_key(FkSpec spec) &&
{
    foreign_keys.push_back(std::move(spec));
    return std::move(*this);
}

} // namespace zub_persistence
