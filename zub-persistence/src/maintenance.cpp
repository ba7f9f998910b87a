// Maintenance operations and attached databases.

#include <algorithm>

#include <fmt/format.h>

#include <zub_base/utf8.hpp>

#include "container_inner.hpp"

namespace zub_persistence {

namespace {

bool plain_schema_name(std::string_view name)
{
    if (name.empty())
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

// A read-only URI for a plain path; URIs are used as given.
std::string attach_target(std::string_view path)
{
    if (path.starts_with("file:") || path.find("://") != std::string_view::npos)
        return std::string(path);
    std::string out = "file:";
    for (char c : path) {
        switch (c) {
        case '?': out += "%3F"; break;
        case '#': out += "%23"; break;
        case '%': out += "%25"; break;
        default: out += c;
        }
    }
    return out + "?mode=ro";
}

} // namespace

DbResult<std::vector<std::string>> ModelContainer::integrity_check()
{
    std::vector<std::string> problems;
    auto c = conn();
    ZUB_TRY(c->query("PRAGMA integrity_check", {}, [&](const Row& row) {
        Value v = row.get(0);
        if (v.is_text() && v.text_unchecked() != "ok")
            problems.push_back(v.text_unchecked());
    }));
    for (const auto& v : ZUB_TRY(foreign_key_check_on(*c)))
        problems.push_back(v.display());
    return problems;
}

DbStatus ModelContainer::vacuum()
{
    ZUB_TRY(save_now());
    auto c = conn();
    // VACUUM builds a whole copy of the file in temporary storage, which
    // belongs on disk. Switching the storage drops temporary tables and
    // triggers, so only a connection with none is switched.
    // Where either step fails, VACUUM runs as it is and reports its own error.
    bool to_disk = false;
    (void)c->query(
        "SELECT (SELECT temp_store FROM pragma_temp_store) = 2 AND NOT EXISTS (SELECT 1 FROM temp.sqlite_master)", {},
        [&](const Row& row) { to_disk = row.get(0) == Value::integer(1); });
    to_disk = to_disk && c->execute_batch("PRAGMA temp_store = DEFAULT;").is_ok();
    auto r = c->execute("VACUUM");
    if (to_disk)
        (void)c->execute_batch("PRAGMA temp_store = MEMORY;");
    if (r.is_error())
        return zub_base::Err { r.release_error() };
    return {};
}

DbStatus ModelContainer::backup_to(std::string_view path)
{
    ZUB_TRY(save_now());
    std::string text = zub_base::utf8::is_valid(path) ? std::string(path) : zub_base::utf8::make_valid(path);
    std::vector<Value> p { Value::text(text) };
    auto c = conn();
    auto r = c->execute("VACUUM INTO ?", p);
    if (r.is_error())
        return zub_base::Err { r.release_error() };
    return {};
}

DbResult<Checkpoint> ModelContainer::checkpoint()
{
    Checkpoint out;
    auto c = conn();
    ZUB_TRY(c->query("PRAGMA wal_checkpoint(TRUNCATE)", {}, [&](const Row& row) {
        Value busy = row.get(0), log = row.get(1), done = row.get(2);
        out.busy = busy.is_int() && busy.int_unchecked() != 0;
        out.log = log.is_int() ? log.int_unchecked() : -1;
        out.checkpointed = done.is_int() ? done.int_unchecked() : -1;
    }));
    return out;
}

DbResult<std::uint64_t> ModelContainer::size_bytes()
{
    auto read = [&](std::string_view sql) -> DbResult<std::int64_t> {
        std::int64_t n = 0;
        auto c = conn();
        ZUB_TRY(c->query(sql, {}, [&](const Row& row) {
            Value v = row.get(0);
            n = v.is_int() ? v.int_unchecked() : 0;
        }));
        return n;
    };
    std::int64_t pages = ZUB_TRY(read("PRAGMA page_count"));
    std::int64_t size = ZUB_TRY(read("PRAGMA page_size"));
    __extension__ __int128 product = static_cast<__int128>(pages) * size;
    return product <= 0 ? std::uint64_t(0) : static_cast<std::uint64_t>(product);
}

std::vector<std::string> ModelContainer::attached_databases() const { return *m_inner->attached.borrow("the attached databases"); }

DbStatus ModelContainer::attach_database(std::string_view name, std::string_view path, Schema schema)
{
    if (!plain_schema_name(name))
        return db_err(DbErrorKind::Unsupported, fmt::format("attach_database: {} is not a plain SQL schema name", quoted_debug(name)));
    auto attached = attached_databases();
    if (std::find(attached.begin(), attached.end(), name) != attached.end())
        ZUB_TRY(detach_database(name));
    if (has_unsaved_edits())
        ZUB_TRY(save_now());
    {
        // Only read-only: a path that cannot be opened that way is an error,
        // never a new file.
        std::vector<Value> p { Value::text(attach_target(path)) };
        auto c = conn();
        auto r = c->execute(fmt::format("ATTACH DATABASE ? AS {}", ident(name)), p);
        if (r.is_error())
            return db_err(DbErrorKind::Driver, fmt::format("attach_database: cannot open {} read-only: {}", path, r.error().message));
    }
    m_inner->attached.borrow_mut("the attached databases")->emplace_back(name);
    std::optional<std::string> schema_name { std::string(name) };
    for (auto& step : schema.attach_steps)
        ZUB_TRY(step(*this, schema_name));
    for (auto& step : schema.post_attach_steps)
        ZUB_TRY(step(*this, schema_name));
    return rescan();
}

DbStatus ModelContainer::detach_database(std::string_view name)
{
    auto attached = attached_databases();
    if (std::find(attached.begin(), attached.end(), name) == attached.end())
        return {};
    if (has_unsaved_edits())
        ZUB_TRY(save_now());
    m_inner->blobs.borrow_mut("the blob memo")->clear();
    std::vector<std::uint64_t> stores;
    {
        auto tables = m_inner->tables.borrow("the tables registry");
        for (auto& [store, hooks] : *tables)
            if (hooks.sql_name.schema && *hooks.sql_name.schema == name)
                stores.push_back(store);
    }
    for (auto store : stores)
        evict_resident(store);
    {
        auto c = conn();
        auto r = c->execute(fmt::format("DETACH DATABASE {}", ident(name)));
        if (r.is_error())
            return zub_base::Err { r.release_error() };
    }
    {
        auto list = m_inner->attached.borrow_mut("the attached databases");
        list->erase(std::remove(list->begin(), list->end(), name), list->end());
    }
    return rescan();
}

} // namespace zub_persistence
