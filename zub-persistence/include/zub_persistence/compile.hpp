#pragma once

// Compiling a query description to SQL. Every identifier is quoted and
// qualified, every value is a positional "?" parameter, and only a LIMIT
// count is written as a number. Names come from a SqlIndex, never from the
// database.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_persistence/query.hpp>
#include <zub_persistence/sql_index.hpp>

namespace zub_persistence {

struct CompileErr {
    struct NeedsFold { };
    struct FoldWithRelation { };
    struct NotWired {
        std::string owner;
        std::string relation;
    };
    struct NeedsFts { };
    std::variant<NeedsFold, FoldWithRelation, NotWired, NeedsFts> reason;

    template <class R>
    bool is() const { return std::holds_alternative<R>(reason); }
    std::string message() const;
};

template <class T>
using CompileResult = zub_base::Result<T, CompileErr>;

struct CompileCx {
    const SqlIndex& index;
    // The full-text match is already done by the rank join.
    bool match_joined = false;
};

// A reference to a model's full-text declaration.
struct FtsRef {
    std::span<const std::string_view> columns;

    // Every word as a quoted full-text string, all of them required; True for no words.
    Pred search(std::string_view text) const;
};

struct CompiledSql {
    std::string sql;
    std::vector<Value> params;
};

// The predicate as a SQL boolean; `table_ref` qualifies every column and
// `key_sql` is the quoted key column.
CompileResult<std::string> pred_sql(const Pred& pred, std::string_view table, std::string_view table_ref, std::string_view key_sql, const CompileCx& cx,
    std::vector<Value>& params, std::uint64_t& alias);

CompileResult<CompiledSql> compile_fetch(std::string_view table, const Fetch& fetch, const SqlIndex& index);
CompileResult<CompiledSql> compile_count(std::string_view table, const Fetch& fetch, const SqlIndex& index);

// The query text of the first Matches, through Not, And and Or.
std::optional<std::string> find_match_query(const Pred& pred);

} // namespace zub_persistence
