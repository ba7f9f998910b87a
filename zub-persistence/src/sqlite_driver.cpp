#include <zub_persistence/sqlite.hpp>

#include <cstring>
#include <mutex>

#include <fmt/format.h>
#include <sqlite3.h>

#include <zub_base/env.hpp>
#include <zub_base/utf8.hpp>

#include "fold.hpp"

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
    if (char* expanded = sqlite3_expanded_sql(stmt)) {
        std::string_view e(expanded);
        if (zub_base::utf8::is_valid(e))
            trace->callback(e);
        sqlite3_free(expanded);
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
    // Most recently used last.
    std::vector<std::pair<std::string, sqlite3_stmt*>> cache;

    ~Impl()
    {
        for (auto& [sql, stmt] : cache)
            sqlite3_finalize(stmt);
        cache.clear();
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }

    std::string errmsg() const { return sqlite3_errmsg(db); }

    DbResult<sqlite3_stmt*> take(std::string_view sql)
    {
        for (std::size_t i = cache.size(); i-- > 0;) {
            if (cache[i].first == sql) {
                auto* stmt = cache[i].second;
                cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(i));
                return stmt;
            }
        }
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return zub_base::Err { DbError::driver(fmt::format("{} in `{}`", errmsg(), sql)) };
        }
        if (!stmt)
            return zub_base::Err { DbError::driver(fmt::format("not an SQL statement in `{}`", sql)) };
        return stmt;
    }

    void give_back(std::string_view sql, sqlite3_stmt* stmt)
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        cache.emplace_back(std::string(sql), stmt);
        if (cache.size() > STATEMENT_CACHE_SIZE) {
            sqlite3_finalize(cache.front().second);
            cache.erase(cache.begin());
        }
    }

    std::optional<std::string> bind(sqlite3_stmt* stmt, Params params)
    {
        int expected = sqlite3_bind_parameter_count(stmt);
        if (params.size() != static_cast<std::size_t>(expected)) {
            std::size_t given = params.size() > static_cast<std::size_t>(expected) ? static_cast<std::size_t>(expected) + 1 : params.size();
            return fmt::format("Wrong number of parameters passed to query. Got {}, needed {}", given, expected);
        }
        for (std::size_t i = 0; i < params.size(); ++i) {
            int index = static_cast<int>(i) + 1;
            const Value& v = params[i];
            int rc = SQLITE_OK;
            switch (v.tag()) {
            case Value::Tag::Null: rc = sqlite3_bind_null(stmt, index); break;
            case Value::Tag::Int: rc = sqlite3_bind_int64(stmt, index, v.int_unchecked()); break;
            case Value::Tag::Real: rc = sqlite3_bind_double(stmt, index, v.real_unchecked()); break;
            case Value::Tag::Text: {
                const auto& t = v.text_unchecked();
                rc = sqlite3_bind_text64(stmt, index, t.data(), t.size(), SQLITE_STATIC, SQLITE_UTF8);
                break;
            }
            case Value::Tag::Blob: {
                const auto& b = v.blob_unchecked();
                rc = b.empty() ? sqlite3_bind_zeroblob(stmt, index, 0) : sqlite3_bind_blob64(stmt, index, b.data(), b.size(), SQLITE_STATIC);
                break;
            }
            }
            if (rc != SQLITE_OK)
                return errmsg();
        }
        return std::nullopt;
    }

    // A cached statement with the parameters bound; give it back when done.
    DbResult<sqlite3_stmt*> prepared(std::string_view sql, Params params)
    {
        sqlite3_stmt* stmt = ZUB_TRY(take(sql));
        if (auto bind_error = bind(stmt, params)) {
            give_back(sql, stmt);
            return zub_base::Err { DbError::driver(fmt::format("{} in `{}`", *bind_error, sql)) };
        }
        return stmt;
    }

    static ValueRow read_row(sqlite3_stmt* stmt)
    {
        int n = sqlite3_column_count(stmt);
        std::vector<Value> values;
        values.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER: values.push_back(Value::integer(sqlite3_column_int64(stmt, i))); break;
            case SQLITE_FLOAT: values.push_back(Value::real(sqlite3_column_double(stmt, i))); break;
            case SQLITE_TEXT: {
                auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                std::string_view t(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
                values.push_back(Value::text(zub_base::utf8::is_valid(t) ? std::string(t) : zub_base::utf8::make_valid(t)));
                break;
            }
            case SQLITE_BLOB: {
                auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
                auto len = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
                values.push_back(Value::blob(p ? Bytes(p, p + len) : Bytes()));
                break;
            }
            default: values.emplace_back(); break;
            }
        }
        return ValueRow(std::move(values));
    }
};

DriverConn::DriverConn(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
DriverConn::~DriverConn() = default;
::sqlite3* DriverConn::handle() const { return m_impl->db; }

DbResult<std::uint64_t> DriverConn::execute(std::string_view sql, Params params)
{
    sqlite3_stmt* stmt = ZUB_TRY(m_impl->prepared(sql, params));
    int rc = sqlite3_step(stmt);
    std::optional<std::string> error;
    std::uint64_t changed = 0;
    if (rc == SQLITE_ROW)
        error = "Execute returned results - did you mean to call query?";
    else if (rc == SQLITE_DONE)
        changed = static_cast<std::uint64_t>(sqlite3_changes64(m_impl->db));
    else
        error = m_impl->errmsg();
    m_impl->give_back(sql, stmt);
    if (error)
        return zub_base::Err { DbError::driver(fmt::format("{} in `{}`", *error, sql)) };
    return changed;
}

DbStatus DriverConn::query(std::string_view sql, Params params, RowFn callback)
{
    sqlite3_stmt* stmt = ZUB_TRY(m_impl->prepared(sql, params));
    for (;;) {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            std::string error = m_impl->errmsg();
            m_impl->give_back(sql, stmt);
            return zub_base::Err { DbError::driver(error) };
        }
        ValueRow row = Impl::read_row(stmt);
        callback(row);
    }
    m_impl->give_back(sql, stmt);
    return {};
}

DbStatus DriverConn::query_named(std::string_view sql, Params params, NamedRowFn callback)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_impl->db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
    if (rc != SQLITE_OK || !stmt)
        return zub_base::Err { DbError::driver(fmt::format("{} in `{}`", m_impl->errmsg(), sql)) };
    std::vector<std::string> names;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        names.emplace_back(name ? name : "");
    }
    if (auto bind_error = m_impl->bind(stmt, params))
        return zub_base::Err { DbError::driver(fmt::format("{} in `{}`", *bind_error, sql)) };
    for (;;) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            return {};
        if (rc != SQLITE_ROW)
            return zub_base::Err { DbError::driver(m_impl->errmsg()) };
        ValueRow row = Impl::read_row(stmt);
        callback(names, row);
    }
}

DbStatus DriverConn::execute_batch(std::string_view sql)
{
    std::string text(sql);
    const char* tail = text.c_str();
    const char* end = text.c_str() + text.size();
    while (tail < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* next = nullptr;
        int rc = sqlite3_prepare_v2(m_impl->db, tail, static_cast<int>(end - tail), &stmt, &next);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return zub_base::Err { DbError::driver(fmt::format("{} in batch", m_impl->errmsg())) };
        }
        tail = next;
        if (!stmt)
            continue; // only white space or a comment was left
        do
            rc = sqlite3_step(stmt);
        while (rc == SQLITE_ROW);
        if (rc != SQLITE_DONE) {
            std::string error = m_impl->errmsg();
            sqlite3_finalize(stmt);
            return zub_base::Err { DbError::driver(fmt::format("{} in batch", error)) };
        }
        sqlite3_finalize(stmt);
    }
    return {};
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

    auto impl = std::make_unique<DriverConn::Impl>();
    int rc = sqlite3_open_v2(location.c_str(), &impl->db, OPEN_FLAGS, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = impl->db ? sqlite3_errmsg(impl->db) : sqlite3_errstr(rc);
        if (rc == SQLITE_CANTOPEN || (rc & 0xff) == SQLITE_CANTOPEN)
            message = fmt::format("{}: {}", message, location);
        return db_err(DbErrorKind::Driver, message);
    }
    sqlite3_extended_result_codes(impl->db, 1);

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
