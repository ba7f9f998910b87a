#pragma once

// The current row of a running statement, read from it as each value is
// asked for: a callback that reads a few columns of each row builds no list
// of them. Valid only until the statement steps again.

#include <zub_persistence/value.hpp>

struct sqlite3_stmt;

namespace zub_persistence {

class StatementRow final : public Row {
public:
    explicit StatementRow(sqlite3_stmt* stmt);
    std::size_t len() const override { return m_len; }
    // Text that is not UTF-8 is made valid, as in PreparedStatement::row.
    Value get(std::size_t index) const override;

private:
    sqlite3_stmt* m_stmt;
    std::size_t m_len;
};

} // namespace zub_persistence
