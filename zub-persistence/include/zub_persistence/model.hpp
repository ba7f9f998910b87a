#pragma once

// Record-type declarations: what a type tells the engine about its table, and
// the lists the engine derives from it.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_persistence/value.hpp>

namespace zub_persistence {

enum class StorageType : std::uint8_t { Integer = 0, Real = 1, Text = 2, Blob = 3 };
std::string_view storage_word(StorageType type);

struct ColumnDef {
    std::string_view name;
    // The record field the column stores: the label model changes carry.
    std::string_view field;
    StorageType type = StorageType::Integer;
    bool not_null = false;
    bool unique = false;
    bool indexed = false;
    // Holds a lazily loaded blob: selected as NULL with the row.
    bool lazy = false;
};

enum class OnDelete : std::uint8_t { SetNull = 0, Cascade = 1, Restrict = 2 };
std::string_view on_delete_word(OnDelete action);

struct FkSpec {
    // The text after REFERENCES: the parent table, already quoted.
    std::string parent_reference;
    std::string child_table;
    std::string child_field;
    std::string fingerprint_part;
    std::string parent_table;
    std::string parent_column;
    OnDelete on_delete = OnDelete::SetNull;
};

// The static declaration of one record type's table.
struct TableDecl {
    std::string_view table;
    std::vector<ColumnDef> columns;
    std::string_view key;
    std::vector<std::vector<std::string_view>> index_sets;
    std::vector<std::vector<std::string_view>> unique_sets;
    // Columns of a full-text index kept in shadow tables; empty for none.
    std::vector<std::string_view> fts_columns;
    // Stands for the whole declaration; 0 asks for one derived from it.
    std::uint64_t fingerprint_seed = 0;

    std::uint64_t seed() const;
};

// A seed that changes whenever anything of the declaration that reaches the table changes.
std::uint64_t derive_fingerprint_seed(const TableDecl& decl);

// What a record type provides to be stored.
template <class T>
concept Model = requires(const T& record, const Row& row) {
    { T::declaration() } -> std::same_as<const TableDecl&>;
    { T::default_row() } -> std::same_as<std::vector<Value>>;
    { record.to_row() } -> std::same_as<std::vector<Value>>;
    { T::from_row(row) } -> std::same_as<DbResult<T>>;
    { record.key() } -> std::convertible_to<std::uint64_t>;
};

struct DeclaredFk {
    std::string parent_reference;
    std::string parent_table;
    std::string parent_column;
    OnDelete on_delete = OnDelete::SetNull;

    // " REFERENCES {parent}({column}) ON DELETE {action} DEFERRABLE INITIALLY DEFERRED"
    std::string clause() const;
};

struct DeclaredColumn {
    std::optional<DeclaredFk> foreign_key;
    ColumnDef descriptor;
    std::size_t ordinal = 0;
    bool is_key = false;
};

struct DeclaredIndex {
    std::string name;
    std::vector<std::string> columns;
    bool unique = false;
    bool operator==(const DeclaredIndex&) const = default;
};

// A table as the engine addresses it: a name and, for an attached database, its schema.
struct TableName {
    std::string name;
    std::optional<std::string> schema;

    std::string sql() const;
    std::string shadow(std::string_view suffix) const;
};

// The two columns of a full-text key table, which maps each row key to the
// full-text row holding its texts.
inline constexpr std::string_view FTS_KEYS_KEY = "key";
inline constexpr std::string_view FTS_KEYS_ROWID = "fts_rowid";

std::vector<DeclaredColumn> declared_columns(const TableDecl& decl, const std::vector<FkSpec>& fks);
std::vector<DeclaredIndex> declared_indexes(const TableDecl& decl, const std::vector<FkSpec>& fks, const std::vector<std::string>& extra_unique);
// The clause of one column in CREATE TABLE.
std::string column_clause(const DeclaredColumn& column);
// CREATE {UNIQUE }INDEX IF NOT EXISTS ... for one of the engine's indexes.
std::string create_index_sql(std::string_view table, const DeclaredIndex& index);
bool is_zub_index(std::string_view name, std::string_view table);
// The column list and WHEN condition of a full-text update trigger.
std::pair<std::string, std::string> fts_update_guard(std::string_view key, const std::vector<std::string_view>& columns);

} // namespace zub_persistence
