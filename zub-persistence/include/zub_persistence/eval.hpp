#pragma once

// In-memory evaluation of query predicates, for case-folding tests on a
// connection without the folding function: SQL selects the candidates with
// every conjunct that needs no folding, and the whole filter then runs here.

#include <optional>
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
};

struct FallbackPlan {
    std::string sql;
    std::vector<Value> params;
    // The columns selected after the key, in dependency order.
    std::vector<std::string_view> columns;
};

// One fetched candidate: the key value first, then one value per plan column.
class FallbackRow final : public RowView {
public:
    FallbackRow(const std::vector<std::string_view>& columns, const std::vector<Value>& values) : m_columns(columns), m_values(values) { }
    std::optional<Value> col(std::string_view column) const override;

private:
    const std::vector<std::string_view>& m_columns;
    const std::vector<Value>& m_values;
};

CompileResult<FallbackPlan> compile_fallback(std::string_view table, const Fetch& fetch, const SqlIndex& index);

} // namespace zub_persistence
