#pragma once

// One prepared SQLite statement, finalized when it goes. Each call that can
// fail answers the connection's message as a driver error.

#include <string_view>

#include <zub_persistence/sqlite.hpp>
#include <zub_persistence/value.hpp>

struct sqlite3;
struct sqlite3_stmt;

namespace zub_persistence {

class PreparedStatement {
public:
    PreparedStatement() = default;
    // The first statement of `sql`; an error, naming the SQL, when it does
    // not compile or holds no statement.
    static DbResult<PreparedStatement> prepare(sqlite3* db, std::string_view sql);
    // The first statement of `sql`, leaving in `rest` the text after it; an
    // empty statement when only white space or a comment was left.
    static DbResult<PreparedStatement> prepare_next(sqlite3* db, std::string_view sql, std::string_view& rest);

    PreparedStatement(PreparedStatement&& other) noexcept;
    PreparedStatement& operator=(PreparedStatement&& other) noexcept;
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;
    ~PreparedStatement();

    explicit operator bool() const { return m_stmt != nullptr; }
    sqlite3_stmt* get() const { return m_stmt; }

    // Binds `params` to the parameters in order; texts and blobs are not
    // copied, so they must outlive the run. An error when their number
    // differs from the statement's.
    DbStatus bind(Params params);
    // Runs to the next row: true at a row, false once the statement is done.
    DbResult<bool> step();
    // Back to the start with nothing bound, to be run again.
    void reset();
    // The current row's values; text that is not UTF-8 is made valid.
    ValueRow row() const;

private:
    explicit PreparedStatement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace zub_persistence
