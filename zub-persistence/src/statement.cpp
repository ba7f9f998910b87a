#include <zub_persistence/statement.hpp>

#include <utility>

#include <fmt/format.h>
#include <sqlite3.h>

#include <zub_base/utf8.hpp>

#include "statement_row.hpp"

namespace zub_persistence {

namespace {

zub_base::Err<DbError> driver_error(sqlite3* db) { return zub_base::Err { DbError::driver(sqlite3_errmsg(db)) }; }

} // namespace

DbResult<PreparedStatement> PreparedStatement::prepare(sqlite3* db, std::string_view sql)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    PreparedStatement owned(stmt);
    if (rc != SQLITE_OK)
        return zub_base::Err { DbError::driver(fmt::format("{} in `{}`", sqlite3_errmsg(db), sql)) };
    if (!owned)
        return zub_base::Err { DbError::driver(fmt::format("not an SQL statement in `{}`", sql)) };
    return owned;
}

DbResult<PreparedStatement> PreparedStatement::prepare_next(sqlite3* db, std::string_view sql, std::string_view& rest)
{
    sqlite3_stmt* stmt = nullptr;
    const char* next = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &next);
    PreparedStatement owned(stmt);
    if (rc != SQLITE_OK)
        return driver_error(db);
    rest = sql.substr(static_cast<std::size_t>(next - sql.data()));
    return owned;
}

PreparedStatement::PreparedStatement(PreparedStatement&& other) noexcept : m_stmt(std::exchange(other.m_stmt, nullptr))
{
}

PreparedStatement& PreparedStatement::operator=(PreparedStatement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

PreparedStatement::~PreparedStatement() { sqlite3_finalize(m_stmt); }

DbStatus PreparedStatement::bind(Params params)
{
    int expected = sqlite3_bind_parameter_count(m_stmt);
    if (params.size() != static_cast<std::size_t>(expected)) {
        std::size_t given = params.size() > static_cast<std::size_t>(expected) ? static_cast<std::size_t>(expected) + 1
                                                                               : params.size();
        return zub_base::Err { DbError::driver(
            fmt::format("Wrong number of parameters passed to query. Got {}, needed {}", given, expected)) };
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        int index = static_cast<int>(i) + 1;
        const Value& v = params[i];
        int rc = SQLITE_OK;
        switch (v.tag()) {
        case Value::Tag::Null: rc = sqlite3_bind_null(m_stmt, index); break;
        case Value::Tag::Int: rc = sqlite3_bind_int64(m_stmt, index, v.int_unchecked()); break;
        case Value::Tag::Real: rc = sqlite3_bind_double(m_stmt, index, v.real_unchecked()); break;
        case Value::Tag::Text: {
            const auto& t = v.text_unchecked();
            rc = sqlite3_bind_text64(m_stmt, index, t.data(), t.size(), SQLITE_STATIC, SQLITE_UTF8);
            break;
        }
        case Value::Tag::Blob: {
            const auto& b = v.blob_unchecked();
            rc = b.empty() ? sqlite3_bind_zeroblob(m_stmt, index, 0)
                           : sqlite3_bind_blob64(m_stmt, index, b.data(), b.size(), SQLITE_STATIC);
            break;
        }
        }
        if (rc != SQLITE_OK)
            return driver_error(sqlite3_db_handle(m_stmt));
    }
    return {};
}

DbResult<bool> PreparedStatement::step()
{
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    return driver_error(sqlite3_db_handle(m_stmt));
}

void PreparedStatement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

StatementRow::StatementRow(sqlite3_stmt* stmt)
    : m_stmt(stmt), m_len(static_cast<std::size_t>(sqlite3_column_count(stmt)))
{
}

Value StatementRow::get(std::size_t index) const
{
    if (index >= m_len)
        return Value();
    const int i = static_cast<int>(index);
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER: return Value::integer(sqlite3_column_int64(m_stmt, i));
    case SQLITE_FLOAT: return Value::real(sqlite3_column_double(m_stmt, i));
    case SQLITE_TEXT: {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
        std::string_view t(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, i)));
        return Value::text(zub_base::utf8::is_valid(t) ? std::string(t) : zub_base::utf8::make_valid(t));
    }
    case SQLITE_BLOB: {
        auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, i));
        auto len = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, i));
        return Value::blob(p ? Bytes(p, p + len) : Bytes());
    }
    default: return Value();
    }
}

ValueRow PreparedStatement::row() const
{
    const StatementRow current(m_stmt);
    std::vector<Value> values;
    values.reserve(current.len());
    for (std::size_t i = 0; i < current.len(); ++i)
        values.push_back(current.get(i));
    return ValueRow(std::move(values));
}

} // namespace zub_persistence
