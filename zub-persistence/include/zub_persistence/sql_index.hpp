#pragma once

// The naming the query compiler asks for: table, key, full-text, geo and
// relation names, and whether the connection can fold case. A snapshot is a
// plain copy of a container's naming, taken for one compilation.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zub_persistence {

// The SQL roles of one relation as seen from its owner table. Texts are plain
// names; the compiler quotes them, except the join table's name, which it
// turns into a reference through table_sql.
struct RelSql {
    struct Children {
        std::string child_key;
        std::string fk_column;
        std::string parent_column;
    };
    struct Parent {
        std::string parent_column;
        std::string fk_column;
    };
    struct Join {
        std::string join_table;
        std::string owner_column;
        std::string target_column;
        std::string owner_key;
        std::string target_key;
    };
    struct ForeignKey {
        std::string column;
        std::string target_column;
        std::string target_key;
    };
    std::variant<Children, Parent, Join, ForeignKey> role;
};

class SqlIndex {
public:
    virtual ~SqlIndex() = default;
    virtual std::optional<RelSql> relation(std::string_view owner, std::string_view name) const = 0;
    // The key column, plain.
    virtual std::optional<std::string> key_of(std::string_view table) const = 0;
    virtual std::string table_sql(std::string_view table) const = 0;
    // The full-text table's reference and its quoted bare name.
    virtual std::optional<std::pair<std::string, std::string>> fts_of(std::string_view table) const = 0;
    virtual std::string fts_key_of(std::string_view table) const = 0;
    virtual std::optional<std::string> geo_of(std::string_view table, std::string_view lat, std::string_view lon) const = 0;
    virtual bool unicode_fold() const = 0;
};

struct GeoInfo {
    std::string lat;
    std::string lon;
    std::string table_sql;
};

struct TableInfo {
    std::string name;
    std::string sql;
    std::string key;
    std::optional<std::pair<std::string, std::string>> fts;
    std::optional<GeoInfo> geo;
    std::string fts_key = "rowid";
};

// A parent/child relation: the child row holds a foreign key to its parent.
struct RelInfo {
    std::string parent_table;
    std::string parent_name;
    std::string parent_column;
    std::string child_table;
    std::string child_key;
    std::string child_name;
    std::string fk_column;
};

// A relation through a join table.
struct JoinInfo {
    std::string join_table;
    std::string source_table;
    std::string forward_name;
    std::string source_key;
    std::string dest_table;
    std::string dest_key;
    std::string source_column;
    std::string dest_column;
    std::optional<std::string> reverse_name;
};

// A declared foreign key as the compiler sees it.
struct FkInfo {
    std::string table;
    std::string relation;
    std::string column;
    std::string target_table;
    std::string target_column;
};

struct SqlSnapshot final : SqlIndex {
    std::vector<TableInfo> tables;
    std::vector<RelInfo> rels;
    std::vector<JoinInfo> joins;
    std::vector<FkInfo> fks;
    bool fold = true;

    std::optional<RelSql> relation(std::string_view owner, std::string_view name) const override;
    std::optional<std::string> key_of(std::string_view table) const override;
    std::string table_sql(std::string_view table) const override;
    std::optional<std::pair<std::string, std::string>> fts_of(std::string_view table) const override;
    std::string fts_key_of(std::string_view table) const override;
    std::optional<std::string> geo_of(std::string_view table, std::string_view lat, std::string_view lon) const override;
    bool unicode_fold() const override { return fold; }

private:
    const TableInfo* entry(std::string_view table) const;
};

} // namespace zub_persistence
