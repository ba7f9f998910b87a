#include <zub_persistence/schema.hpp>

#include <algorithm>

#include <fmt/format.h>

#include <zub_persistence/sql.hpp>

namespace zub_persistence {

namespace {

std::string text_or_empty(const Value& v) { return v.is_text() ? v.text_unchecked() : std::string(); }

std::string ascii_upper(std::string s)
{
    for (auto& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool nonzero_int(const Value& v) { return v.is_int() && v.int_unchecked() != 0; }

constexpr std::string_view VERSION_WRITE = "INSERT INTO _zub_schema (table_name, fingerprint, version) VALUES ('_db', '', ?) "
                                           "ON CONFLICT(table_name) DO UPDATE SET version = excluded.version";

DbStatus write_version(SqliteConnection& conn, std::uint32_t version)
{
    std::vector<Value> p { Value::integer(version) };
    auto r = conn.execute(VERSION_WRITE, p);
    if (r.is_error())
        return zub_base::Err { r.release_error() };
    return {};
}

} // namespace

MigrationPlan&& MigrationPlan::stage(std::uint32_t from, std::uint32_t to, zub_base::UniqueFunction<DbStatus(SqliteConnection&)> step) &&
{
    stages.push_back(Stage { std::move(step), from, to });
    return std::move(*this);
}

std::uint32_t MigrationPlan::target_version() const
{
    std::uint32_t target = 0;
    for (const auto& s : stages)
        target = std::max(target, s.to);
    return target;
}

std::string table_fingerprint(const TableDecl& decl, const std::vector<FkSpec>& fks)
{
    std::uint64_t h = decl.seed();
    auto feed = [&](std::string_view bytes) {
        for (unsigned char b : bytes) {
            h ^= b;
            h *= 1099511628211ull;
        }
    };
    for (const auto& fk : fks) {
        if (fk.child_table != decl.table)
            continue;
        feed(fk.child_field);
        feed(fk.fingerprint_part);
        feed(on_delete_word(fk.on_delete));
    }
    return fmt::format("{:016x}", h);
}

DbStatus ensure_schema_table(SqliteConnection& conn)
{
    auto r = conn.execute("CREATE TABLE IF NOT EXISTS _zub_schema (table_name TEXT PRIMARY KEY, fingerprint TEXT NOT NULL, version INTEGER NOT NULL)");
    if (r.is_error())
        return zub_base::Err { r.release_error() };
    return {};
}

DbResult<std::optional<std::string>> stored_fingerprint(SqliteConnection& conn, std::string_view table)
{
    std::optional<std::string> out;
    std::vector<Value> p { Value::text(std::string(table)) };
    ZUB_TRY(conn.query("SELECT fingerprint FROM _zub_schema WHERE table_name = ?", p, [&](const Row& row) {
        Value v = row.get(0);
        if (v.is_text())
            out = v.text_unchecked();
        else
            out.reset();
    }));
    return out;
}

DbStatus store_fingerprint(SqliteConnection& conn, std::string_view table, std::string_view fingerprint)
{
    std::vector<Value> p { Value::text(std::string(table)), Value::text(std::string(fingerprint)) };
    auto r = conn.execute("INSERT INTO _zub_schema (table_name, fingerprint, version) VALUES (?, ?, 0) "
                          "ON CONFLICT(table_name) DO UPDATE SET fingerprint = excluded.fingerprint",
        p);
    if (r.is_error())
        return zub_base::Err { r.release_error() };
    return {};
}

DbResult<bool> table_exists(SqliteConnection& conn, std::string_view name)
{
    bool found = false;
    std::vector<Value> p { Value::text(std::string(name)) };
    ZUB_TRY(conn.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", p, [&](const Row&) { found = true; }));
    return found;
}

DbResult<FileSchema> file_schema(SqliteConnection& conn, const TableName& table)
{
    FileSchema schema;
    ZUB_TRY(conn.query(pragma_sql(table.schema, "table_info", table.name), {}, [&](const Row& row) {
        FileColumn c;
        c.name = text_or_empty(row.get(1));
        c.declared_type = ascii_upper(text_or_empty(row.get(2)));
        c.not_null = nonzero_int(row.get(3));
        c.has_default = !row.get(4).is_null();
        c.primary_key = nonzero_int(row.get(5));
        schema.columns.push_back(std::move(c));
    }));
    ZUB_TRY(conn.query(pragma_sql(table.schema, "foreign_key_list", table.name), {}, [&](const Row& row) {
        std::string child = text_or_empty(row.get(3));
        for (auto& c : schema.columns) {
            if (c.name == child) {
                c.foreign_key = FileFk { text_or_empty(row.get(2)), text_or_empty(row.get(4)), ascii_upper(text_or_empty(row.get(6))) };
                break;
            }
        }
    }));
    ZUB_TRY(conn.query(pragma_sql(table.schema, "index_list", table.name), {}, [&](const Row& row) {
        FileIndex index;
        index.name = text_or_empty(row.get(1));
        index.unique = nonzero_int(row.get(2));
        index.origin = text_or_empty(row.get(3));
        schema.indexes.push_back(std::move(index));
    }));
    for (auto& index : schema.indexes) {
        std::vector<std::pair<std::int64_t, std::string>> pairs;
        ZUB_TRY(conn.query(pragma_sql(table.schema, "index_info", index.name), {}, [&](const Row& row) {
            Value pos = row.get(0);
            pairs.emplace_back(pos.is_int() ? pos.int_unchecked() : 0, text_or_empty(row.get(2)));
        }));
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [pos, name] : pairs)
            index.columns.push_back(std::move(name));
    }
    return schema;
}

DbStatus run_stages(SqliteConnection& conn, std::vector<Stage> stages)
{
    std::uint32_t target = 0;
    for (const auto& s : stages)
        target = std::max(target, s.to);
    std::uint32_t current = ZUB_TRY(db_version(conn));
    if (target != 0 && current > target)
        return db_err(DbErrorKind::Schema,
            fmt::format("database is at version {}, newer than this build's {} \u2014 refusing to open (an old app writing a new schema is how data rots)", current, target));
    std::stable_sort(stages.begin(), stages.end(), [](const Stage& a, const Stage& b) { return a.from < b.from; });
    for (auto& stage : stages) {
        if (stage.from == current) {
            ZUB_TRY(conn.begin());
            DbStatus result = stage.step(conn);
            if (result.is_ok())
                result = write_version(conn, stage.to);
            if (result.is_ok())
                result = conn.commit();
            if (result.is_error()) {
                (void)conn.rollback();
                return result;
            }
            current = stage.to;
        } else if (stage.to > current) {
            return db_err(DbErrorKind::Schema, fmt::format("migration stage {}\u2192{} does not start at the database's version {}", stage.from, stage.to, current));
        }
    }
    if (target != 0 && current != target) {
        ZUB_TRY(conn.begin());
        DbStatus result = write_version(conn, target);
        if (result.is_ok())
            result = conn.commit();
        if (result.is_error()) {
            (void)conn.rollback();
            return result;
        }
    }
    return {};
}

DbResult<std::vector<ForeignKeyViolation>> foreign_key_check_on(SqliteConnection& conn)
{
    std::vector<ForeignKeyViolation> out;
    ZUB_TRY(conn.query("PRAGMA foreign_key_check", {}, [&](const Row& row) {
        ForeignKeyViolation v;
        v.table = text_or_empty(row.get(0));
        Value rowid = row.get(1);
        if (rowid.is_int())
            v.rowid = rowid.int_unchecked();
        v.parent = text_or_empty(row.get(2));
        Value fkid = row.get(3);
        v.fkid = fkid.is_int() ? fkid.int_unchecked() : 0;
        out.push_back(std::move(v));
    }));
    return out;
}

DbResult<bool> foreign_keys_enabled(SqliteConnection& conn)
{
    bool on = false;
    ZUB_TRY(conn.query("PRAGMA foreign_keys", {}, [&](const Row& row) { on = nonzero_int(row.get(0)); }));
    return on;
}

DbResult<std::uint32_t> db_version(SqliteConnection& conn)
{
    std::uint32_t version = 0;
    ZUB_TRY(conn.query("SELECT version FROM _zub_schema WHERE table_name = '_db'", {}, [&](const Row& row) {
        Value v = row.get(0);
        version = v.is_int() ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(v.int_unchecked())) : 0;
    }));
    return version;
}

DbResult<std::optional<std::int64_t>> file_data_version(SqliteConnection& conn)
{
    std::optional<std::int64_t> version;
    ZUB_TRY(conn.query("PRAGMA data_version", {}, [&](const Row& row) {
        Value v = row.get(0);
        if (v.is_int())
            version = v.int_unchecked();
        else
            version.reset();
    }));
    return version;
}

} // namespace zub_persistence
