// Table DDL and reconciliation of an existing table with its declaration.

#include <zub_persistence/schema.hpp>

#include <algorithm>

#include <fmt/format.h>

#include <zub_persistence/sql.hpp>

namespace zub_persistence {

namespace {

DbStatus exec(SqliteConnection& conn, std::string_view sql, Params params = {})
{
    auto r = conn.execute(sql, params);
    if (r.is_error())
        return zub_base::Err { r.release_error() };
    return {};
}

zub_base::Err<DbError> refuse(std::string_view table, std::string_view column, std::string_view reason)
{
    return zub_base::Err { DbError(DbErrorKind::Schema,
        fmt::format("`{}`.`{}`: {}; this is not a change the container can make to an existing table, and it refuses to open rather than guess (a staged migration can make it)",
            table, column, reason)) };
}

struct LightweightPlan {
    std::vector<std::size_t> add;
    std::vector<std::string> drop_indexes;
    std::vector<std::string> unique_columns;
};

struct SchemaDelta {
    bool rebuild = false;
    LightweightPlan plan;
};

const FileColumn* find_column(const FileSchema& file, std::string_view name)
{
    for (const auto& c : file.columns)
        if (c.name == name)
            return &c;
    return nullptr;
}

bool covers_only(const FileIndex& index, std::string_view column) { return index.columns.size() == 1 && index.columns[0] == column; }

void push_once(std::vector<std::string>& list, std::string value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(std::move(value));
}

DbResult<SchemaDelta> compare(const TableShape& shape, const std::vector<FkSpec>& fks, const FileSchema& file)
{
    const TableDecl& decl = *shape.decl;
    std::string t(decl.table);
    SchemaDelta delta;
    auto columns = declared_columns(decl, fks);

    for (const auto& c : columns) {
        const Value& d = c.ordinal < shape.default_row.size() ? shape.default_row[c.ordinal] : Value();
        std::string_view word = storage_word(c.descriptor.type);
        std::string name(c.descriptor.name);
        const FileColumn* f = find_column(file, name);
        if (!f) {
            if (c.is_key)
                return refuse(t, name, "the declared key column is not in the file");
            if (c.descriptor.not_null && d.is_null())
                return refuse(t, name, "a required column whose record-type default stores NULL cannot be added to existing rows");
            if (c.descriptor.not_null && c.foreign_key) {
                delta.rebuild = true;
                continue;
            }
            delta.plan.add.push_back(c.ordinal);
            if (c.descriptor.unique)
                delta.plan.unique_columns.push_back(name);
            continue;
        }
        if (f->declared_type != word) {
            if (c.is_key)
                return refuse(t, name, fmt::format("the key column is {} in the file and {} in the declaration", f->declared_type, word));
            delta.rebuild = true;
        }
        if (f->primary_key != c.is_key)
            return refuse(t, name, c.is_key ? "declared as the key but not the file's primary key" : "the file's primary key but not the declared key");
        if (!f->primary_key && f->not_null != c.descriptor.not_null) {
            if (c.descriptor.not_null && d.is_null())
                return refuse(t, name, "the column becomes required, but the record type's default stores NULL, so existing NULLs cannot be filled");
            delta.rebuild = true;
        }
        bool wanted_unique = c.descriptor.unique && !c.is_key;
        bool constraint = false;
        bool engine_unique = false;
        std::string engine_name = fmt::format("zub_uidx_{}_{}", t, name);
        for (const auto& index : file.indexes) {
            if (index.origin == "u" && covers_only(index, name))
                constraint = true;
            if (index.name == engine_name && index.unique && covers_only(index, name))
                engine_unique = true;
        }
        if (wanted_unique && !constraint)
            delta.plan.unique_columns.push_back(name);
        else if (!wanted_unique && constraint)
            delta.rebuild = true;
        else if (!wanted_unique && !constraint && engine_unique)
            push_once(delta.plan.drop_indexes, engine_name);
        bool fk_differs = c.foreign_key.has_value() != f->foreign_key.has_value();
        if (!fk_differs && c.foreign_key) {
            fk_differs = c.foreign_key->parent_table != f->foreign_key->parent_table || c.foreign_key->parent_column != f->foreign_key->parent_column
                || on_delete_word(c.foreign_key->on_delete) != f->foreign_key->on_delete;
        }
        if (fk_differs)
            delta.rebuild = true;
    }

    // File columns the declaration lacks (a newer build may have added them)
    // are kept with their data, never dropped.
    std::vector<std::string> undeclared;
    for (const auto& f : file.columns) {
        bool declared = std::any_of(columns.begin(), columns.end(), [&](const DeclaredColumn& c) { return c.descriptor.name == f.name; });
        if (declared)
            continue;
        if (f.primary_key)
            return refuse(t, f.name, "the file's primary key is not declared");
        if (f.not_null && !f.has_default)
            return refuse(t, f.name, "the file requires this column, which the declaration lacks and which has no default, so new rows could not be written");
        undeclared.push_back(f.name);
    }

    for (const auto& index : file.indexes)
        if (index.origin == "u" && index.columns.size() > 1)
            delta.rebuild = true;

    auto declared = declared_indexes(decl, fks, delta.plan.unique_columns);
    for (const auto& index : file.indexes) {
        if (index.origin != "c" || !is_zub_index(index.name, t))
            continue;
        bool keeps = std::any_of(declared.begin(), declared.end(), [&](const DeclaredIndex& d) {
            return d.name == index.name && d.columns == index.columns && d.unique == index.unique;
        });
        if (!keeps)
            push_once(delta.plan.drop_indexes, index.name);
    }

    // A rebuild copies only declared columns: refuse rather than lose the others.
    if (delta.rebuild && !undeclared.empty())
        return refuse(t, undeclared.front(), "the table must be rebuilt, and a rebuild would lose this column, which the declaration lacks");
    return delta;
}

DbStatus rebuild_table(SqliteConnection& conn, const TableShape& shape, const std::vector<FkSpec>& fks, const FileSchema& file)
{
    const TableDecl& decl = *shape.decl;
    std::string t(decl.table);
    std::string q = ident(t);
    std::string n = ident(t + "_new");
    std::string master = ident("sqlite_master");
    auto columns = declared_columns(decl, fks);

    std::vector<std::string> kept_indexes;
    std::vector<Value> p { Value::text(t) };
    ZUB_TRY(conn.query(fmt::format("SELECT name, sql FROM {} WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL", master), p, [&](const Row& row) {
        Value nv = row.get(0);
        std::string name = nv.is_text() ? nv.text_unchecked() : std::string();
        if (is_zub_index(name, t))
            return;
        auto it = std::find_if(file.indexes.begin(), file.indexes.end(), [&](const FileIndex& i) { return i.name == name; });
        if (it == file.indexes.end())
            return;
        for (const auto& col : it->columns)
            if (std::none_of(columns.begin(), columns.end(), [&](const DeclaredColumn& c) { return c.descriptor.name == col; }))
                return;
        Value sql = row.get(1);
        if (sql.is_text())
            kept_indexes.push_back(sql.text_unchecked());
    }));
    std::vector<std::string> kept_triggers;
    ZUB_TRY(conn.query(fmt::format("SELECT sql FROM {} WHERE type = 'trigger' AND tbl_name = ? AND sql IS NOT NULL ORDER BY rowid", master), p, [&](const Row& row) {
        Value sql = row.get(0);
        if (sql.is_text())
            kept_triggers.push_back(sql.text_unchecked());
    }));

    auto body = [&]() -> DbStatus {
        ZUB_TRY(exec(conn, "DROP TABLE IF EXISTS " + n));
        ZUB_TRY(create_table_named(conn, decl, fks, n));
        std::vector<std::string> names;
        std::string expressions;
        for (const auto& c : columns) {
            const Value& d = c.ordinal < shape.default_row.size() ? shape.default_row[c.ordinal] : Value();
            names.emplace_back(c.descriptor.name);
            const FileColumn* f = file.columns.empty() ? nullptr : find_column(file, c.descriptor.name);
            std::string expr;
            if (f) {
                bool required = c.descriptor.not_null || c.is_key;
                bool nullable = !f->not_null && !f->primary_key;
                expr = (required && nullable) ? fmt::format("COALESCE({}, {})", ident(c.descriptor.name), ZUB_TRY(sql_literal(d))) : ident(c.descriptor.name);
            } else {
                expr = ZUB_TRY(sql_literal(d));
            }
            if (!expressions.empty())
                expressions += ", ";
            expressions += expr;
        }
        ZUB_TRY(exec(conn, fmt::format("INSERT INTO {} ({}) SELECT {} FROM {}", n, column_list(names), expressions, q)));
        ZUB_TRY(exec(conn, "DROP TABLE " + q));
        ZUB_TRY(conn.execute_batch("PRAGMA legacy_alter_table = ON"));
        DbStatus renamed = exec(conn, fmt::format("ALTER TABLE {} RENAME TO {}", n, q));
        ZUB_TRY(conn.execute_batch("PRAGMA legacy_alter_table = OFF"));
        ZUB_TRY(std::move(renamed));
        for (const auto& sql : kept_indexes)
            ZUB_TRY(exec(conn, sql));
        // A trigger that cannot be re-created fails the rebuild (and with it the
        // transaction) instead of vanishing.
        for (const auto& sql : kept_triggers)
            ZUB_TRY(exec(conn, sql));
        return {};
    };
    DbStatus result = body();
    if (result.is_error()) {
        auto e = result.release_error();
        return db_err(e.kind, fmt::format("rebuilding `{}`: {}", t, e.message));
    }
    return {};
}

} // namespace

DbStatus create_table_named(SqliteConnection& conn, const TableDecl& decl, const std::vector<FkSpec>& fks, std::string_view sql_name)
{
    std::string cols;
    for (const auto& c : declared_columns(decl, fks)) {
        if (!cols.empty())
            cols += ", ";
        cols += column_clause(c);
    }
    std::string statement = fmt::format("CREATE TABLE {} ({})", sql_name, cols);
    if (exec(conn, statement + " STRICT").is_ok())
        return {};
    return exec(conn, statement);
}

DbStatus ensure_trigger(SqliteConnection& conn, std::string_view name, const std::optional<std::string>& schema, std::string_view sql)
{
    std::optional<std::string> stored;
    std::vector<Value> p { Value::text(std::string(name)) };
    ZUB_TRY(conn.query(fmt::format("SELECT sql FROM {} WHERE type = 'trigger' AND name = ?", table_sql(schema, "sqlite_master")), p, [&](const Row& row) {
        Value v = row.get(0);
        if (v.is_text())
            stored = v.text_unchecked();
        else
            stored.reset();
    }));
    if (stored && *stored == sql)
        return {};
    if (stored)
        ZUB_TRY(exec(conn, "DROP TRIGGER IF EXISTS " + table_sql(schema, name)));
    return exec(conn, sql);
}

DbStatus create_shadow_tables(SqliteConnection& conn, const TableDecl& decl, const std::optional<std::string>& schema)
{
    if (decl.fts_columns.empty())
        return {};
    TableName table { std::string(decl.table), schema };
    std::string t(decl.table);
    std::string fts = table.shadow("_fts");
    std::string keys = table.shadow("_fts_keys");
    std::string key = ident(decl.key);
    std::vector<std::string> names;
    for (auto c : decl.fts_columns)
        names.emplace_back(c);
    std::string cols = column_list(names);
    // The full-text table holds the texts; the key table maps each row key to
    // the full-text row that holds its texts.
    ZUB_TRY(exec(conn, fmt::format("CREATE VIRTUAL TABLE IF NOT EXISTS {} USING fts5({})", fts, cols)));
    std::string k_col = ident(FTS_KEYS_KEY), rowid_col = ident(FTS_KEYS_ROWID);
    ZUB_TRY(exec(conn, fmt::format("CREATE TABLE IF NOT EXISTS {} ({} ANY PRIMARY KEY, {} INTEGER NOT NULL)", keys, k_col, rowid_col)));
    std::string news;
    for (const auto& n : names) {
        news += ", new." + ident(n);
    }
    auto insert_new = fmt::format("INSERT INTO {0}({1}) VALUES ({2}); INSERT INTO {3}({5}, {6}) VALUES (new.{4}, last_insert_rowid());", ident(t + "_fts"), cols,
        news.substr(2), ident(t + "_fts_keys"), key, k_col, rowid_col);
    auto delete_old = fmt::format("DELETE FROM {0} WHERE rowid = (SELECT {4} FROM {1} WHERE {3} = old.{2}); DELETE FROM {1} WHERE {3} = old.{2};", ident(t + "_fts"),
        ident(t + "_fts_keys"), key, k_col, rowid_col);
    auto trigger = [&](std::string_view suffix) { return t + "_fts_" + std::string(suffix); };
    std::string on = table.sql();
    ZUB_TRY(ensure_trigger(conn, trigger("ai"), schema, fmt::format("CREATE TRIGGER {} AFTER INSERT ON {} BEGIN {} END", table_sql(schema, trigger("ai")), on, insert_new)));
    ZUB_TRY(ensure_trigger(conn, trigger("ad"), schema, fmt::format("CREATE TRIGGER {} AFTER DELETE ON {} BEGIN {} END", table_sql(schema, trigger("ad")), on, delete_old)));
    auto [guarded, condition] = fts_update_guard(decl.key, decl.fts_columns);
    ZUB_TRY(ensure_trigger(conn, trigger("au"), schema,
        fmt::format("CREATE TRIGGER {} AFTER UPDATE OF {} ON {} WHEN {} BEGIN {} {} END", table_sql(schema, trigger("au")), guarded, on, condition, delete_old, insert_new)));
    return {};
}

DbStatus ensure_table(SqliteConnection& conn, const TableShape& shape, const std::vector<FkSpec>& fks, const std::string& fingerprint)
{
    const TableDecl& decl = *shape.decl;
    std::string t(decl.table);
    TableName table { t, std::nullopt };
    bool exists = ZUB_TRY(table_exists(conn, t));
    std::optional<FileSchema> file;
    std::optional<SchemaDelta> delta;
    if (exists) {
        file = ZUB_TRY(file_schema(conn, table));
        delta = ZUB_TRY(compare(shape, fks, *file));
    }
    bool rebuild = delta && delta->rebuild;
    bool switched_off = false;
    if (rebuild) {
        if (ZUB_TRY(foreign_keys_enabled(conn))) {
            ZUB_TRY(exec(conn, "PRAGMA foreign_keys = OFF"));
            switched_off = true;
        }
    }
    auto body = [&]() -> DbStatus {
        // Stale full-text tables of a declaration that no longer asks for them.
        if (decl.fts_columns.empty() && ZUB_TRY(table_exists(conn, t + "_fts"))) {
            for (auto suffix : { "ai", "ad", "au" })
                ZUB_TRY(exec(conn, "DROP TRIGGER IF EXISTS " + ident(t + "_fts_" + suffix)));
            ZUB_TRY(exec(conn, "DROP TABLE " + table.shadow("_fts")));
            ZUB_TRY(exec(conn, "DROP TABLE IF EXISTS " + table.shadow("_fts_keys")));
        }
        std::vector<std::string> unique_columns;
        if (!exists) {
            ZUB_TRY(create_table_named(conn, decl, fks, table.sql()));
        } else if (rebuild) {
            ZUB_TRY(rebuild_table(conn, shape, fks, *file));
        } else {
            const auto& plan = delta->plan;
            std::string q = table.sql();
            for (const auto& name : plan.drop_indexes)
                ZUB_TRY(exec(conn, "DROP INDEX IF EXISTS " + ident(name)));
            auto columns = declared_columns(decl, fks);
            for (auto ordinal : plan.add) {
                const auto& c = columns[ordinal];
                const Value& d = ordinal < shape.default_row.size() ? shape.default_row[ordinal] : Value();
                std::string statement = fmt::format("ALTER TABLE {} ADD COLUMN {} {}", q, ident(c.descriptor.name), storage_word(c.descriptor.type));
                if (c.descriptor.not_null)
                    statement += " NOT NULL DEFAULT " + ZUB_TRY(sql_literal(d));
                if (c.foreign_key)
                    statement += c.foreign_key->clause();
                ZUB_TRY(exec(conn, statement));
                if (!c.descriptor.not_null && !d.is_null()) {
                    std::vector<Value> p { d };
                    ZUB_TRY(exec(conn, fmt::format("UPDATE {} SET {} = ?", q, ident(c.descriptor.name)), p));
                }
            }
            unique_columns = plan.unique_columns;
        }
        for (const auto& index : declared_indexes(decl, fks, unique_columns))
            ZUB_TRY(exec(conn, create_index_sql(t, index)));
        if (rebuild) {
            auto violations = ZUB_TRY(foreign_key_check_on(conn));
            if (!violations.empty())
                return db_err(DbErrorKind::Schema,
                    fmt::format("rebuilding `{}` leaves {} row(s) with a dangling foreign key ({}); the file is unchanged", t, violations.size(), violations.front().display()));
        }
        ZUB_TRY(create_shadow_tables(conn, decl, std::nullopt));
        ZUB_TRY(store_fingerprint(conn, t, fingerprint));
        return conn.commit();
    };
    DbStatus result = conn.begin();
    if (result.is_ok()) {
        result = body();
        if (result.is_error())
            (void)conn.rollback();
    }
    if (switched_off) {
        DbStatus on = exec(conn, "PRAGMA foreign_keys = ON");
        if (result.is_ok())
            result = std::move(on);
    }
    return result;
}

DbStatus ensure_declared_table(SqliteConnection& conn, const TableShape& shape, const std::vector<FkSpec>& fks)
{
    const TableDecl& decl = *shape.decl;
    std::string fingerprint = table_fingerprint(decl, fks);
    auto stored = ZUB_TRY(stored_fingerprint(conn, decl.table));
    // A matching fingerprint skips the table, unless the table itself is gone.
    if (stored && *stored == fingerprint && ZUB_TRY(table_exists(conn, decl.table))) {
        ZUB_TRY(conn.begin());
        DbStatus r = create_shadow_tables(conn, decl, std::nullopt);
        if (r.is_ok())
            r = conn.commit();
        if (r.is_error())
            (void)conn.rollback();
        return r;
    }
    return ensure_table(conn, shape, fks, fingerprint);
}

} // namespace zub_persistence
