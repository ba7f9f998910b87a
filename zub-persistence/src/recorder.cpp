#include <zub_persistence/sql.hpp>
#include <zub_persistence/sqlite.hpp>

namespace zub_persistence {

std::string recorder_table_of(std::string_view sql)
{
    static constexpr std::string_view FROM = " FROM ";
    auto at = sql.find(FROM);
    if (at == std::string_view::npos)
        return {};
    std::string_view rest = sql.substr(at + FROM.size());
    if (auto next = rest.find(FROM); next != std::string_view::npos)
        rest = rest.substr(0, next);
    if (auto quoted = quoted_name(rest))
        return *quoted;
    std::size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t' || rest[i] == '\n' || rest[i] == '\r'))
        ++i;
    std::size_t j = i;
    while (j < rest.size() && !(rest[j] == ' ' || rest[j] == '\t' || rest[j] == '\n' || rest[j] == '\r'))
        ++j;
    return std::string(rest.substr(i, j - i));
}

DbResult<std::uint64_t> RecorderConn::execute(std::string_view sql, Params params)
{
    m_state->log.emplace_back(std::string(sql), std::vector<Value>(params.begin(), params.end()));
    return std::uint64_t(0);
}

bool RecorderConn::in_transaction() const
{
    for (auto it = m_state->log.rbegin(); it != m_state->log.rend(); ++it) {
        if (it->first.starts_with("BEGIN"))
            return true;
        if (it->first == "COMMIT" || it->first == "END" || it->first == "ROLLBACK")
            return false;
    }
    return false;
}

DbStatus RecorderConn::query(std::string_view sql, Params params, RowFn callback)
{
    m_state->log.emplace_back(std::string(sql), std::vector<Value>(params.begin(), params.end()));
    auto table = recorder_table_of(sql);
    auto it = m_state->tables.find(table);
    if (it == m_state->tables.end())
        return {};
    // Copy first: a callback may add canned rows.
    auto rows = it->second;
    for (auto& values : rows) {
        ValueRow row(std::move(values));
        callback(row);
    }
    return {};
}

DbStatus RecorderConn::execute_batch(std::string_view sql)
{
    m_state->log.emplace_back(std::string(sql), std::vector<Value>());
    return {};
}

DbStatus RecorderConn::query_named(std::string_view sql, Params params, NamedRowFn callback)
{
    std::vector<std::string> no_names;
    return query(sql, params, [&](const Row& row) { callback(no_names, row); });
}

std::vector<std::string> RecorderLog::sql() const
{
    std::vector<std::string> out;
    for (auto& [s, p] : m_state->log)
        out.push_back(s);
    return out;
}

std::vector<std::pair<std::string, std::vector<Value>>> RecorderLog::entries() const { return m_state->log; }

void RecorderLog::clear() { m_state->log.clear(); }

Recorder&& Recorder::with_table(std::string name, std::vector<std::vector<Value>> rows) &&
{
    m_state->tables[std::move(name)] = std::move(rows);
    return std::move(*this);
}

} // namespace zub_persistence
