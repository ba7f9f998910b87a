#include <zub_persistence/sqlite.hpp>

#include <cstring>
#include <mutex>

#include <fmt/format.h>
#include <sqlite3.h>

#include <zub_base/env.hpp>
#include <zub_base/owned.hpp>
#include <zub_base/utf8.hpp>
#include <zub_persistence/statement.hpp>

#include "fold.hpp"
#include "statement_row.hpp"
#include "wal_check.hpp"

namespace zub_persistence {

namespace {

constexpr std::size_t STATEMENT_CACHE_SIZE = 16;
constexpr int OPEN_FLAGS = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(OPEN_FLAGS == 0x8046);

struct TraceContext {
    TraceFn callback;
    sqlite3_stmt* last = nullptr;
    int last_steps = -1;
};

int trace_hook(unsigned type, void* context, void* p, void* x)
{
    if (type != SQLITE_TRACE_STMT)
        return 0;
    auto* trace = static_cast<TraceContext*>(context);
    auto* stmt = static_cast<sqlite3_stmt*>(p);
    const char* text = static_cast<const char*>(x);
    std::string_view xs = text ? std::string_view(text) : std::string_view();
    bool x_valid = text && zub_base::utf8::is_valid(xs);
    // Trigger programs report a comment in place of their SQL.
    if (x_valid && xs.size() >= 2 && xs.substr(0, 2) == "--") {
        trace->callback(xs);
        return 0;
    }
    int steps = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 0);
    int runs = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_RUN, 0);
    if (runs != 0 && stmt == trace->last && steps == trace->last_steps) {
        trace->callback("-- foreign-key action");
        return 0;
    }
    trace->last = stmt;
    trace->last_steps = steps;
    if (zub_base::Owned<char, sqlite3_free> expanded { sqlite3_expanded_sql(stmt) }) {
        std::string_view e(expanded.get());
        if (zub_base::utf8::is_valid(e))
            trace->callback(e);
        return 0;
    }
    if (x_valid)
        trace->callback(xs);
    return 0;
}

std::function<std::optional<std::string>()>& data_dir_provider()
{
    static auto* provider = new std::function<std::optional<std::string>()>([]() -> std::optional<std::string> {
        auto dir = zub_base::env::get("ZUB_DATA_DIR");
        if (dir && !dir->empty() && (*dir)[0] == '/')
            return *dir;
        return std::nullopt;
    });
    return *provider;
}

std::mutex& data_dir_mutex()
{
    static auto* m = new std::mutex;
    return *m;
}

} // namespace

struct DriverConn::Impl {
    sqlite3* db = nullptr;
    std::unique_ptr<TraceContext> trace;
    bool reads_only = false;
    // Most recently used last.
    std::vector<std::pair<std::string, PreparedStatement>> cache;

    ~Impl()
    {
        cache.clear();
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }

    DbResult<PreparedStatement> take(std::string_view sql)
    {
        for (std::size_t i = cache.size(); i-- > 0;) {
            if (cache[i].first == sql) {
                PreparedStatement stmt = std::move(cache[i].second);
                cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(i));
                return stmt;
            }
        }
        return PreparedStatement::prepare(db, sql);
    }

    void give_back(std::string_view sql, PreparedStatement stmt)
    {
        stmt.reset();
        cache.emplace_back(std::string(sql), std::move(stmt));
        if (cache.size() > STATEMENT_CACHE_SIZE)
            cache.erase(cache.begin());
    }

    // What SQLite itself says of a write under `PRAGMA query_only`.
    DbStatus allowed(const PreparedStatement& stmt, std::string_view sql) const
    {
        if (reads_only && !sqlite3_stmt_readonly(stmt.get()))
            return zub_base::Err { DbError::driver(fmt::format("attempt to write a readonly database in `{}`", sql)) };
        return {};
    }

    // A cached statement with the parameters bound; give it back when done.
    DbResult<PreparedStatement> prepared(std::string_view sql, Params params)
    {
        PreparedStatement stmt = ZUB_TRY(take(sql));
        if (auto refused = allowed(stmt, sql); refused.is_error()) {
            give_back(sql, std::move(stmt));
            return zub_base::Err { refused.release_error() };
        }
        if (auto bound = stmt.bind(params); bound.is_error()) {
            give_back(sql, std::move(stmt));
            return zub_base::Err { DbError::driver(fmt::format("{} in `{}`", bound.error().message, sql)) };
        }
        return stmt;
    }
};

DriverConn::DriverConn(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
DriverConn::~DriverConn() = default;
::sqlite3* DriverConn::handle() const { return m_impl->db; }

bool DriverConn::in_transaction() const { return sqlite3_get_autocommit(m_impl->db) == 0; }

DbResult<std::uint64_t> DriverConn::execute(std::string_view sql, Params params)
{
    PreparedStatement stmt = ZUB_TRY(m_impl->prepared(sql, params));
    auto row = stmt.step();
    std::optional<std::string> error;
    std::uint64_t changed = 0;
    if (row.is_error())
        error = row.error().message;
    else if (row.value())
        error = "Execute returned results - did you mean to call query?";
    else
        changed = static_cast<std::uint64_t>(sqlite3_changes64(m_impl->db));
    m_impl->give_back(sql, std::move(stmt));
    if (error)
        return zub_base::Err { DbError::driver(fmt::format("{} in `{}`", *error, sql)) };
    return changed;
}

DbStatus DriverConn::query(std::string_view sql, Params params, RowFn callback)
{
    PreparedStatement stmt = ZUB_TRY(m_impl->prepared(sql, params));
    for (;;) {
        auto row = stmt.step();
        if (row.is_error()) {
            m_impl->give_back(sql, std::move(stmt));
            return zub_base::Err { row.error() };
        }
        if (!row.value())
            break;
        callback(StatementRow(stmt.get()));
    }
    m_impl->give_back(sql, std::move(stmt));
    return {};
}

DbStatus DriverConn::query_named(std::string_view sql, Params params, NamedRowFn callback)
{
    PreparedStatement stmt = ZUB_TRY(PreparedStatement::prepare(m_impl->db, sql));
    ZUB_TRY(m_impl->allowed(stmt, sql));
    std::vector<std::string> names;
    for (int i = 0; i < sqlite3_column_count(stmt.get()); ++i) {
        const char* name = sqlite3_column_name(stmt.get(), i);
        names.emplace_back(name ? name : "");
    }
    if (auto bound = stmt.bind(params); bound.is_error())
        return zub_base::Err { DbError::driver(fmt::format("{} in `{}`", bound.error().message, sql)) };
    while (ZUB_TRY(stmt.step()))
        callback(names, stmt.row());
    return {};
}

DbStatus DriverConn::execute_batch(std::string_view sql)
{
    std::string text(sql);
    std::string_view rest = text;
    while (!rest.empty()) {
        auto next = PreparedStatement::prepare_next(m_impl->db, rest, rest);
        if (next.is_error())
            return zub_base::Err { DbError::driver(fmt::format("{} in batch", next.error().message)) };
        PreparedStatement stmt = std::move(next.value());
        if (!stmt)
            continue; // only white space or a comment was left
        ZUB_TRY(m_impl->allowed(stmt, "batch"));
        for (;;) {
            auto row = stmt.step();
            if (row.is_error())
                return zub_base::Err { DbError::driver(fmt::format("{} in batch", row.error().message)) };
            if (!row.value())
                break;
        }
    }
    return {};
}

bool detail::set_reads_only(SqliteConnection& conn, bool on)
{
    auto* driver = dynamic_cast<DriverConn*>(&conn);
    if (!driver)
        return false;
    driver->m_impl->reads_only = on;
    return true;
}

Sqlite Sqlite::file(std::string path)
{
    Sqlite s;
    s.m_path = std::move(path);
    return s;
}

Sqlite Sqlite::in_memory() { return Sqlite(); }

Sqlite&& Sqlite::key(std::string key) &&
{
    m_key.emplace(std::move(key));
    return std::move(*this);
}
Sqlite&& Sqlite::busy_timeout(std::uint32_t milliseconds) &&
{
    m_busy_timeout = milliseconds;
    return std::move(*this);
}
Sqlite&& Sqlite::wal(bool on) &&
{
    m_wal = on;
    return std::move(*this);
}
Sqlite&& Sqlite::foreign_keys(bool on) &&
{
    m_foreign_keys = on;
    return std::move(*this);
}
Sqlite&& Sqlite::open_hook(OpenHook hook) &&
{
    m_open_hook = std::move(hook);
    return std::move(*this);
}
Sqlite&& Sqlite::trace(TraceFn trace) &&
{
    m_trace = std::move(trace);
    return std::move(*this);
}

void set_app_data_dir_provider(std::function<std::optional<std::string>()> provider)
{
    std::lock_guard lock(data_dir_mutex());
    data_dir_provider() = std::move(provider);
}

DbResult<std::string> Sqlite::app_data_dir()
{
    std::optional<std::string> dir;
    {
        std::lock_guard lock(data_dir_mutex());
        if (data_dir_provider())
            dir = data_dir_provider()();
    }
    if (!dir)
        return db_err(DbErrorKind::Unsupported, "no per-app data directory on this target");
    return *dir;
}

DbResult<std::unique_ptr<DriverConn>> Sqlite::open() &&
{
    Sqlite config = std::move(*this);
    std::string location = config.m_path ? *config.m_path : std::string(":memory:");
    if (location.find('\0') != std::string::npos)
        return db_err(DbErrorKind::Driver, "the database path holds a zero byte");

    if (config.m_path && location != ":memory:" && !location.empty() && !location.starts_with("file:"))
        detail::keep_damaged_wal(location);
    auto impl = std::make_unique<DriverConn::Impl>();
    int rc = sqlite3_open_v2(location.c_str(), &impl->db, OPEN_FLAGS, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = impl->db ? sqlite3_errmsg(impl->db) : sqlite3_errstr(rc);
        if (rc == SQLITE_CANTOPEN || (rc & 0xff) == SQLITE_CANTOPEN)
            message = fmt::format("{}: {}", message, location);
        return db_err(DbErrorKind::Driver, message);
    }
    sqlite3_extended_result_codes(impl->db, 1);
    // A save's multi-row statements keep a journal of their own, to undo one
    // statement alone; on disk it is a file of tens of megabytes written and
    // thrown away on every large save. It plays no part in crash recovery.
    // Set before anything is traced or any temporary table exists.
    if (sqlite3_exec(impl->db, "PRAGMA temp_store = MEMORY;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return db_err(DbErrorKind::Driver, sqlite3_errmsg(impl->db));

    // The key never reaches SQLite: this build has no encryption.
    if (config.m_key)
        return db_err(DbErrorKind::Unsupported, "this build has no encryption \u2014 enable the `cipher` feature");

    if (config.m_trace) {
        impl->trace = std::make_unique<TraceContext>();
        impl->trace->callback = std::move(config.m_trace);
        sqlite3_trace_v2(impl->db, SQLITE_TRACE_STMT, trace_hook, impl->trace.get());
    }
    if (detail::register_fold(impl->db) != SQLITE_OK)
        return db_err(DbErrorKind::Driver, fmt::format("registering zub_fold: {}", sqlite3_errmsg(impl->db)));
    if (sqlite3_busy_timeout(impl->db, static_cast<int>(std::min<std::uint32_t>(config.m_busy_timeout, 0x7fffffff))) != SQLITE_OK)
        return db_err(DbErrorKind::Driver, sqlite3_errmsg(impl->db));

    std::unique_ptr<DriverConn> conn(new DriverConn(std::move(impl)));
    if (config.m_foreign_keys) {
        auto r = conn->execute_batch("PRAGMA foreign_keys = ON;");
        if (r.is_error())
            return db_err(DbErrorKind::Driver, sqlite3_errmsg(conn->handle()));
    }
    if (config.m_wal && config.m_path) {
        auto r = conn->execute_batch("PRAGMA journal_mode = WAL;");
        if (r.is_error())
            return db_err(DbErrorKind::Driver, sqlite3_errmsg(conn->handle()));
    }
    if (config.m_open_hook)
        config.m_open_hook(conn->handle());
    return conn;
}

} // namespace zub_persistence
