#pragma once

// The connection interface through which the engine reaches SQLite, the
// driver configuration that opens real connections, and a recording
// connection for tests of code written against the interface.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_persistence/function_ref.hpp>
#include <zub_persistence/value.hpp>

struct sqlite3;

namespace zub_persistence {

using Params = std::span<const Value>;
using RowFn = FunctionRef<void(const Row&)>;
using NamedRowFn = FunctionRef<void(const std::vector<std::string>&, const Row&)>;

class SqliteConnection {
public:
    virtual ~SqliteConnection() = default;
    // Runs one statement; answers the number of rows it changed.
    virtual DbResult<std::uint64_t> execute(std::string_view sql, Params params) = 0;
    // Runs one statement and calls `callback` once per result row.
    virtual DbStatus query(std::string_view sql, Params params, RowFn callback) = 0;
    virtual DbStatus execute_batch(std::string_view sql) = 0;
    virtual DbStatus query_named(std::string_view sql, Params params, NamedRowFn callback) = 0;
    // Whether a transaction is open; SQLite can end one by itself after an error.
    virtual bool in_transaction() const = 0;

    DbStatus begin() { return discard(execute("BEGIN", {})); }
    DbStatus commit() { return discard(execute("COMMIT", {})); }
    DbStatus rollback() { return discard(execute("ROLLBACK", {})); }

    DbResult<std::uint64_t> execute(std::string_view sql) { return execute(sql, Params {}); }

private:
    static DbStatus discard(DbResult<std::uint64_t> r)
    {
        if (r.is_error())
            return zub_base::Err { r.release_error() };
        return {};
    }
};

class DriverConn;

namespace detail {
// While on, the driver's connection runs only statements that leave the
// database files as they are, and refuses the others as `PRAGMA query_only`
// does; unlike that pragma, turning it on or off keeps the prepared
// statements. False when `conn` is not the driver's.
bool set_reads_only(SqliteConnection& conn, bool on);
} // namespace detail

using OpenHook = std::function<void(::sqlite3*)>;
using TraceFn = std::function<void(std::string_view)>;

// The driver configuration; consumed by `open`.
class Sqlite {
public:
    static Sqlite file(std::string path);
    static Sqlite in_memory();

    Sqlite&& key(std::string key) &&;
    Sqlite&& busy_timeout(std::uint32_t milliseconds) &&;
    Sqlite&& wal(bool on) &&;
    Sqlite&& foreign_keys(bool on) &&;
    Sqlite&& open_hook(OpenHook hook) &&;
    Sqlite&& trace(TraceFn trace) &&;

    bool is_file() const { return m_path.has_value(); }
    const std::optional<std::string>& path() const { return m_path; }

    // The application's data directory, where the platform has one.
    static DbResult<std::string> app_data_dir();

    DbResult<std::unique_ptr<DriverConn>> open() &&;

private:
    std::optional<std::string> m_path; // absent: in memory
    std::optional<Secret> m_key;
    std::uint32_t m_busy_timeout = 5000;
    bool m_wal = true;
    bool m_foreign_keys = true;
    OpenHook m_open_hook;
    TraceFn m_trace;
};

// Where app_data_dir looks; the default answers an absolute ZUB_DATA_DIR.
void set_app_data_dir_provider(std::function<std::optional<std::string>()> provider);

// An open SQLite connection: exclusively owned, used by one thread at a time.
class DriverConn final : public SqliteConnection {
public:
    ~DriverConn() override;
    DbResult<std::uint64_t> execute(std::string_view sql, Params params) override;
    DbStatus query(std::string_view sql, Params params, RowFn callback) override;
    DbStatus execute_batch(std::string_view sql) override;
    DbStatus query_named(std::string_view sql, Params params, NamedRowFn callback) override;
    bool in_transaction() const override;
    using SqliteConnection::execute;

    ::sqlite3* handle() const;

    struct Impl;

private:
    friend class Sqlite;
    friend bool detail::set_reads_only(SqliteConnection& conn, bool on);
    explicit DriverConn(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// The recording connection: logs every statement and answers queries from canned rows.
struct RecorderState {
    std::vector<std::pair<std::string, std::vector<Value>>> log;
    std::map<std::string, std::vector<std::vector<Value>>> tables;
};

class RecorderConn final : public SqliteConnection {
public:
    explicit RecorderConn(std::shared_ptr<RecorderState> state) : m_state(std::move(state)) {}
    DbResult<std::uint64_t> execute(std::string_view sql, Params params) override;
    DbStatus query(std::string_view sql, Params params, RowFn callback) override;
    DbStatus execute_batch(std::string_view sql) override;
    DbStatus query_named(std::string_view sql, Params params, NamedRowFn callback) override;
    // As SQLite would answer after the statements logged so far.
    bool in_transaction() const override;
    using SqliteConnection::execute;

private:
    std::shared_ptr<RecorderState> m_state;
};

class RecorderLog {
public:
    explicit RecorderLog(std::shared_ptr<RecorderState> state) : m_state(std::move(state)) {}
    std::vector<std::string> sql() const;
    std::vector<std::pair<std::string, std::vector<Value>>> entries() const;
    void clear();

private:
    std::shared_ptr<RecorderState> m_state;
};

class Recorder {
public:
    Recorder() : m_state(std::make_shared<RecorderState>()) {}
    Recorder&& with_table(std::string name, std::vector<std::vector<Value>> rows) &&;
    std::unique_ptr<RecorderConn> connection() const { return std::make_unique<RecorderConn>(m_state); }
    RecorderLog log() const { return RecorderLog(m_state); }

private:
    std::shared_ptr<RecorderState> m_state;
};

// The table a statement reads, as the recording connection finds it.
std::string recorder_table_of(std::string_view sql);

} // namespace zub_persistence
