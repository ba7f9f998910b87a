#pragma once

// In-memory evaluation of query predicates, for case-folding tests on a
// connection without the folding function: SQL selects the candidates with
// every conjunct that needs no folding, and the whole filter then runs here.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <zub_persistence/compile.hpp>
#include <zub_persistence/query.hpp>

namespace zub_persistence {

class RowView {
public:
    virtual ~RowView() = default;
    // A copy of the row's value in the column, or none when it has no such column.
    virtual std::optional<Value> col(std::string_view column) const = 0;
    // Whether the row matches a full-text query, where the view knows; none leaves it to SQL.
    virtual std::optional<bool> matched(std::string_view) const { return std::nullopt; }
};

struct FallbackPlan {
    std::string sql;
    std::vector<Value> params;
    // The columns selected after the key, in dependency order.
    std::vector<std::string_view> columns;
    // The full-text queries of the tests left to memory; SQL answers each
    // for every row, selected after the columns, in this order.
    std::vector<std::string> matches;
};

// One fetched candidate: the key value first, then one value per plan column,
// then the answer of each of the plan's full-text tests.
class FallbackRow final : public RowView {
public:
    FallbackRow(const std::vector<std::string_view>& columns, const std::vector<Value>& values, std::span<const std::string> matches = {})
        : m_columns(columns), m_values(values), m_matches(matches)
    {
    }
    std::optional<Value> col(std::string_view column) const override;
    std::optional<bool> matched(std::string_view query) const override;

private:
    const std::vector<std::string_view>& m_columns;
    const std::vector<Value>& m_values;
    std::span<const std::string> m_matches;
};

CompileResult<FallbackPlan> compile_fallback(std::string_view table, const Fetch& fetch, const SqlIndex& index);

} // namespace zub_persistence
