#include <zub_persistence/model.hpp>

#include <fmt/format.h>

#include <zub_persistence/sql.hpp>

namespace zub_persistence {

std::string_view storage_word(StorageType type)
{
    switch (type) {
    case StorageType::Integer: return "INTEGER";
    case StorageType::Real: return "REAL";
    case StorageType::Text: return "TEXT";
    case StorageType::Blob: return "BLOB";
    }
    return "BLOB";
}

std::string_view on_delete_word(OnDelete action)
{
    switch (action) {
    case OnDelete::SetNull: return "SET NULL";
    case OnDelete::Cascade: return "CASCADE";
    case OnDelete::Restrict: return "RESTRICT";
    }
    return "RESTRICT";
}

namespace {
constexpr std::uint64_t FNV_PRIME = 1099511628211ull;
void fnv(std::uint64_t& h, std::string_view bytes)
{
    for (unsigned char b : bytes) {
        h ^= b;
        h *= FNV_PRIME;
    }
}
} // namespace

std::uint64_t derive_fingerprint_seed(const TableDecl& decl)
{
    // Every part is length-prefixed so that no two declarations share a text.
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto part = [&](std::string_view s) {
        fnv(h, std::to_string(s.size()));
        fnv(h, ":");
        fnv(h, s);
    };
    part(decl.table);
    part(decl.key);
    for (const auto& c : decl.columns) {
        part(c.name);
        part(c.field);
        part(storage_word(c.type));
        part(fmt::format("{}{}{}{}", c.not_null ? 1 : 0, c.unique ? 1 : 0, c.indexed ? 1 : 0, c.lazy ? 1 : 0));
    }
    for (const auto* sets : { &decl.index_sets, &decl.unique_sets }) {
        part("sets");
        for (const auto& set : *sets) {
            part("set");
            for (auto c : set)
                part(c);
        }
    }
    part("fts");
    for (auto c : decl.fts_columns)
        part(c);
    return h;
}

std::uint64_t TableDecl::seed() const { return fingerprint_seed != 0 ? fingerprint_seed : derive_fingerprint_seed(*this); }

std::string DeclaredFk::clause() const
{
    return fmt::format(" REFERENCES {}({}) ON DELETE {} DEFERRABLE INITIALLY DEFERRED", parent_reference, ident(parent_column), on_delete_word(on_delete));
}

std::string TableName::sql() const { return table_sql(schema, name); }
std::string TableName::shadow(std::string_view suffix) const { return table_sql(schema, name + std::string(suffix)); }

std::vector<DeclaredColumn> declared_columns(const TableDecl& decl, const std::vector<FkSpec>& fks)
{
    std::vector<DeclaredColumn> out;
    out.reserve(decl.columns.size());
    for (std::size_t i = 0; i < decl.columns.size(); ++i) {
        const auto& c = decl.columns[i];
        DeclaredColumn d;
        d.descriptor = c;
        d.ordinal = i;
        d.is_key = c.name == decl.key;
        for (const auto& fk : fks) {
            if (fk.child_table == decl.table && fk.child_field == c.field) {
                d.foreign_key = DeclaredFk { fk.parent_reference, fk.parent_table, fk.parent_column, fk.on_delete };
                break;
            }
        }
        out.push_back(std::move(d));
    }
    return out;
}

std::string column_clause(const DeclaredColumn& column)
{
    std::string out = ident(column.descriptor.name) + " " + std::string(storage_word(column.descriptor.type));
    if (column.is_key) {
        out += " PRIMARY KEY";
    } else {
        if (column.descriptor.not_null)
            out += " NOT NULL";
        if (column.descriptor.unique)
            out += " UNIQUE";
    }
    if (column.foreign_key)
        out += column.foreign_key->clause();
    return out;
}

namespace {
std::string joined(const std::vector<std::string_view>& names, std::string_view sep)
{
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += sep;
        out += names[i];
    }
    return out;
}
} // namespace

std::vector<DeclaredIndex> declared_indexes(const TableDecl& decl, const std::vector<FkSpec>& fks, const std::vector<std::string>& extra_unique)
{
    std::string table(decl.table);
    auto columns = declared_columns(decl, fks);
    std::vector<DeclaredIndex> out;
    auto is_fk_column = [&](const DeclaredColumn& c) {
        for (const auto& fk : fks)
            if (fk.child_table == decl.table && fk.child_field == c.descriptor.field)
                return true;
        return false;
    };
    for (const auto& c : columns) {
        if (c.descriptor.indexed || (is_fk_column(c) && !c.is_key))
            out.push_back({ fmt::format("zub_idx_{}_{}", table, c.descriptor.name), { std::string(c.descriptor.name) }, false });
    }
    for (const auto& set : decl.index_sets)
        out.push_back({ fmt::format("zub_idx_{}_{}", table, joined(set, "_")), std::vector<std::string>(set.begin(), set.end()), false });
    for (const auto& name : extra_unique)
        out.push_back({ fmt::format("zub_uidx_{}_{}", table, name), { name }, true });
    for (const auto& set : decl.unique_sets)
        out.push_back({ fmt::format("zub_uidx_{}_{}", table, joined(set, "_")), std::vector<std::string>(set.begin(), set.end()), true });
    return out;
}

std::string create_index_sql(std::string_view table, const DeclaredIndex& index)
{
    return fmt::format("CREATE {}INDEX IF NOT EXISTS {} ON {}({})", index.unique ? "UNIQUE " : "", ident(index.name), ident(table), column_list(index.columns));
}

bool is_zub_index(std::string_view name, std::string_view table)
{
    std::string a = fmt::format("zub_idx_{}_", table);
    std::string b = fmt::format("zub_uidx_{}_", table);
    return name.starts_with(a) || name.starts_with(b);
}

std::pair<std::string, std::string> fts_update_guard(std::string_view key, const std::vector<std::string_view>& columns)
{
    std::vector<std::string_view> guarded { key };
    for (auto c : columns)
        if (c != key)
            guarded.push_back(c);
    std::string condition;
    for (std::size_t i = 0; i < guarded.size(); ++i) {
        if (i)
            condition += " OR ";
        condition += fmt::format("new.{0} IS NOT old.{0}", ident(guarded[i]));
    }
    return { column_list(guarded), condition };
}

} // namespace zub_persistence
