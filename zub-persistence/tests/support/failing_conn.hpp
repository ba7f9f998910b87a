#pragma once

#include <functional>

#include <zub_persistence/sqlite.hpp>

namespace test_support {

using namespace zub_persistence;

// Forwards to a real connection and fails the statements a predicate picks.
class FailingConn final : public SqliteConnection {
public:
    FailingConn(SqliteConnection& inner, std::function<bool(std::string_view)> fails) : m_inner(inner), m_fails(std::move(fails)) {}

    DbResult<std::uint64_t> execute(std::string_view sql, Params params) override
    {
        log.emplace_back(sql);
        if (m_fails(sql))
            return db_err(DbErrorKind::Driver, "injected failure in `" + std::string(sql) + "`");
        return m_inner.execute(sql, params);
    }
    DbStatus query(std::string_view sql, Params params, RowFn callback) override
    {
        log.emplace_back(sql);
        if (m_fails(sql))
            return db_err(DbErrorKind::Driver, "injected failure");
        return m_inner.query(sql, params, callback);
    }
    DbStatus execute_batch(std::string_view sql) override
    {
        log.emplace_back(sql);
        if (m_fails(sql))
            return db_err(DbErrorKind::Driver, "injected failure in batch");
        return m_inner.execute_batch(sql);
    }
    DbStatus query_named(std::string_view sql, Params params, NamedRowFn callback) override { return m_inner.query_named(sql, params, callback); }
    bool in_transaction() const override { return m_inner.in_transaction(); }
    using SqliteConnection::execute;

    std::vector<std::string> log;

private:
    SqliteConnection& m_inner;
    std::function<bool(std::string_view)> m_fails;
};

} // namespace test_support
