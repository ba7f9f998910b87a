#include <zub_persistence/sql_index.hpp>

#include <zub_persistence/sql.hpp>

namespace zub_persistence {

const TableInfo* SqlSnapshot::entry(std::string_view table) const
{
    for (const auto& t : tables)
        if (t.name == table)
            return &t;
    return nullptr;
}

std::optional<std::string> SqlSnapshot::key_of(std::string_view table) const
{
    if (auto* e = entry(table))
        return e->key;
    return std::nullopt;
}

std::string SqlSnapshot::table_sql(std::string_view table) const
{
    if (auto* e = entry(table))
        return e->sql;
    return ident(table);
}

std::optional<std::pair<std::string, std::string>> SqlSnapshot::fts_of(std::string_view table) const
{
    if (auto* e = entry(table))
        return e->fts;
    return std::nullopt;
}

std::string SqlSnapshot::fts_key_of(std::string_view table) const
{
    if (auto* e = entry(table))
        return e->fts_key;
    return "rowid";
}

std::optional<std::string> SqlSnapshot::geo_of(std::string_view table, std::string_view lat, std::string_view lon) const
{
    auto* e = entry(table);
    if (e && e->geo && e->geo->lat == lat && e->geo->lon == lon)
        return e->geo->table_sql;
    return std::nullopt;
}

std::optional<RelSql> SqlSnapshot::relation(std::string_view owner, std::string_view name) const
{
    for (const auto& r : rels) {
        if (r.parent_table == owner && r.parent_name == name)
            return RelSql { RelSql::Children { r.child_key, r.fk_column, r.parent_column } };
        if (r.child_table == owner && r.child_name == name)
            return RelSql { RelSql::Parent { r.parent_column, r.fk_column } };
    }
    for (const auto& j : joins) {
        if (j.source_table == owner && j.forward_name == name)
            return RelSql { RelSql::Join { j.join_table, j.source_column, j.dest_column, j.source_key, j.dest_key } };
        if (j.reverse_name && j.dest_table == owner && *j.reverse_name == name)
            return RelSql { RelSql::Join { j.join_table, j.dest_column, j.source_column, j.dest_key, j.source_key } };
    }
    for (const auto& f : fks) {
        if (f.table == owner && f.relation == name) {
            auto* target = entry(f.target_table);
            if (!target)
                return std::nullopt;
            return RelSql { RelSql::ForeignKey { f.column, f.target_column, target->key } };
        }
    }
    return std::nullopt;
}

} // namespace zub_persistence
