#pragma once

// The file side of the schema: the bookkeeping table and fingerprints, staged
// migrations, reading a table's catalogue, creating tables and bringing an
// existing table in step with its declaration, and the foreign-key and version
// questions. All run on a connection the caller lends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/unique_function.hpp>
#include <zub_persistence/model.hpp>
#include <zub_persistence/sqlite.hpp>

namespace zub_persistence {

struct Stage {
    zub_base::UniqueFunction<DbStatus(SqliteConnection&)> step;
    std::uint32_t from = 0;
    std::uint32_t to = 0;
};

struct MigrationPlan {
    std::vector<Stage> stages;

    MigrationPlan&& stage(std::uint32_t from, std::uint32_t to, zub_base::UniqueFunction<DbStatus(SqliteConnection&)> step) &&;
    std::uint32_t target_version() const;
};

struct FileFk {
    std::string parent_table;
    std::string parent_column;
    std::string on_delete;
};

struct FileColumn {
    std::string name;
    std::string declared_type;
    std::optional<FileFk> foreign_key;
    bool not_null = false;
    bool primary_key = false;
    bool has_default = false;
};

struct FileIndex {
    std::string name;
    std::string origin;
    std::vector<std::string> columns;
    bool unique = false;
};

struct FileSchema {
    std::vector<FileColumn> columns;
    std::vector<FileIndex> indexes;
};

// The table fingerprint: 16 lower-case hex digits of FNV-1a over the table's
// foreign-key specifications, started from the declaration's seed.
std::string table_fingerprint(const TableDecl& decl, const std::vector<FkSpec>& fks);

DbStatus ensure_schema_table(SqliteConnection& conn);
DbResult<std::optional<std::string>> stored_fingerprint(SqliteConnection& conn, std::string_view table);
DbStatus store_fingerprint(SqliteConnection& conn, std::string_view table, std::string_view fingerprint);
DbResult<bool> table_exists(SqliteConnection& conn, std::string_view name);
DbResult<FileSchema> file_schema(SqliteConnection& conn, const TableName& table);
DbStatus run_stages(SqliteConnection& conn, std::vector<Stage> stages);

DbResult<std::vector<ForeignKeyViolation>> foreign_key_check_on(SqliteConnection& conn);
DbResult<bool> foreign_keys_enabled(SqliteConnection& conn);
DbResult<std::uint32_t> db_version(SqliteConnection& conn);
DbResult<std::optional<std::int64_t>> file_data_version(SqliteConnection& conn);

// DDL.
DbStatus create_table_named(SqliteConnection& conn, const TableDecl& decl, const std::vector<FkSpec>& fks, std::string_view sql_name);
DbStatus create_shadow_tables(SqliteConnection& conn, const TableDecl& decl, const std::optional<std::string>& schema);
DbStatus ensure_trigger(SqliteConnection& conn, std::string_view name, const std::optional<std::string>& schema, std::string_view sql);

// What reconciliation works from: the declaration and its default row.
struct TableShape {
    const TableDecl* decl = nullptr;
    std::vector<Value> default_row;
};

// Checks the stored fingerprint and creates or reconciles the table when it
// does not match (or the table is missing), in one transaction.
DbStatus ensure_declared_table(SqliteConnection& conn, const TableShape& shape, const std::vector<FkSpec>& fks);

// Creates or reconciles the table whatever its fingerprint says.
DbStatus ensure_table(SqliteConnection& conn, const TableShape& shape, const std::vector<FkSpec>& fks, const std::string& fingerprint);

} // namespace zub_persistence
