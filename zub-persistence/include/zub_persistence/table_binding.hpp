#pragma once

// The hook record of one record type, built over the type's store: the reads
// the engine makes of resident rows, silent loading and eviction, and the
// refresh that applies rows read from the file as changes authored "database".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <zub_persistence/model.hpp>
#include <zub_persistence/sql.hpp>
#include <zub_persistence/store_seam.hpp>
#include <zub_persistence/table_hooks.hpp>

namespace zub_persistence {

// The declared columns whose values differ between two rows, in column order.
// A row shorter than the declaration reads as NULL past its end; values of
// different kinds always differ, reals compare numerically.
std::vector<std::size_t> changed_columns(const TableDecl& decl, const std::vector<Value>& old_row, const std::vector<Value>& new_row);

// Runs `body` with the thread's change author set, where a hub is installed.
void with_thread_author(std::string_view author, zub_base::UniqueFunction<void()> body);

// Removes up to `n` of the candidates, in order, that nobody observes; silently.
template <class T>
std::size_t evict_unobserved(TypedStore<T>& store, const std::vector<std::uint64_t>& candidates, std::size_t n)
{
    std::vector<std::uint64_t> chosen;
    for (auto key : candidates) {
        if (chosen.size() >= n)
            break;
        if (!store.is_observed(key))
            chosen.push_back(key);
    }
    return chosen.empty() ? std::size_t(0) : store.depopulate_many(chosen);
}

template <Model T>
TableHooks make_hooks(std::shared_ptr<TypedStore<T>> store, const std::optional<std::string>& schema)
{
    const TableDecl& decl = T::declaration();
    TableHooks h;
    h.table = std::string(decl.table);
    h.sql_name = TableName { h.table, schema };
    h.key_columns = { std::string(decl.key) };
    h.full_text = !decl.fts_columns.empty();
    for (const auto& c : decl.columns) {
        h.columns.emplace_back(c.name);
        h.fields.emplace_back(c.field);
        h.flags.push_back(c.lazy);
    }
    h.row_of = [store](std::uint64_t key) -> std::optional<std::vector<Value>> {
        std::optional<std::vector<Value>> row;
        store->read(key, [&](const T& record) { row = record.to_row(); });
        return row;
    };
    h.all_rows = [store] {
        std::vector<std::pair<std::uint64_t, std::vector<Value>>> out;
        for (auto& [key, record] : store->records())
            out.emplace_back(key, record.to_row());
        return out;
    };
    h.keys = [store] { return store->keys(); };
    h.len = [store] { return store->len(); };
    h.contains = [store](std::uint64_t key) { return store->is_resident(key); };
    h.populate = [store](const std::vector<ValueRow>& rows) -> DbResult<std::vector<std::uint64_t>> {
        std::vector<T> records;
        std::vector<std::uint64_t> keys;
        records.reserve(rows.size());
        for (const auto& row : rows) {
            T record = ZUB_TRY(T::from_row(row));
            keys.push_back(store->key_of(record));
            records.push_back(std::move(record));
        }
        store->populate(std::move(records));
        return keys;
    };
    h.refresh = [store](const std::vector<ValueRow>& rows) -> DbResult<bool> {
        // Decode everything first: a bad row leaves the store as it was.
        std::vector<T> records;
        records.reserve(rows.size());
        for (const auto& row : rows)
            records.push_back(ZUB_TRY(T::from_row(row)));
        // The resident keys before any write, and the keys the file returned.
        std::vector<std::uint64_t> old_keys = store->keys();
        std::unordered_set<std::uint64_t> new_keys;
        for (const auto& record : records)
            new_keys.insert(store->key_of(record));
        bool changed = false;
        // Every write below is the database's, so it is never saved back.
        with_thread_author("database", [&] {
            const TableDecl& d = T::declaration();
            // Rows the store lacks are appended; changed columns are set in place.
            for (auto& record : records) {
                std::uint64_t key = store->key_of(record);
                auto resident = store->get(key);
                if (!resident) {
                    changed = true;
                    store->insert(key, std::move(record), "external");
                    continue;
                }
                auto columns = changed_columns(d, resident->to_row(), record.to_row());
                if (columns.empty())
                    continue;
                changed = true;
                std::vector<std::string_view> fields;
                fields.reserve(columns.size());
                for (auto i : columns)
                    fields.push_back(d.columns[i].field);
                store->replace(key, std::move(record), fields);
            }
            // Resident rows the file no longer has are gone.
            for (auto key : old_keys) {
                if (!new_keys.count(key)) {
                    changed = true;
                    store->remove(key, "external");
                }
            }
        });
        return changed;
    };
    h.evict = [store](const std::vector<std::uint64_t>& candidates, std::size_t n) { return evict_unobserved(*store, candidates, n); };
    h.watch_undo = [store](UndoTarget& undo) { store->watch_undo(undo); };
    h.flagged_rows = [store](const std::vector<std::uint64_t>& keys) {
        std::vector<FlaggedBlob> out;
        const TableDecl& d = T::declaration();
        for (auto key : keys) {
            auto record = store->get(key);
            if (!record)
                continue;
            auto row = record->to_row();
            for (std::size_t i = 0; i < d.columns.size() && i < row.size(); ++i)
                if (d.columns[i].lazy && row[i].is_blob())
                    out.push_back(FlaggedBlob { key, std::string(d.columns[i].name), std::make_shared<const Bytes>(row[i].blob_unchecked()) });
        }
        return out;
    };
    std::string key_column(decl.key);
    h.key_filter = [key_column](std::uint64_t key) {
        return std::pair<std::string, std::vector<Value>>(ident(key_column) + " = ?", std::vector<Value> { key_param(key) });
    };
    h.dispose = [store] { store->dispose_contents(); };
    return h;
}

} // namespace zub_persistence
