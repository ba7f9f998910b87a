#include "store/search.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include <fmt/core.h>

#include <zub_base/utf8.hpp>
#include <zub_persistence/live_query.hpp>
#include <zub_persistence/model_binding.hpp>

namespace zubapp::store::detail {

using zub_persistence::Row;
using zub_persistence::SqliteConnection;

namespace {

// One column of an order: its name in the search table, its type there,
// and the expression that computes it from a record (`{0}` names the record).
struct OrderColumn {
    std::string_view name;
    std::string_view type;
    std::string_view expr;
    bool descending = false;
};

// A table that completion reads through its search table. The order is its
// columns and then the id, ascending.
struct Searched {
    std::string_view table;
    std::string_view search;
    std::vector<OrderColumn> order;
};

// The tables are leaked, as the walks' memory below is: the library's
// worker is never joined, and a walk may still read them while static
// objects are destroyed at exit.
//
// visits + 2 * typed turns REAL where it overflows, as it does in the
// ranking statement, so the score column takes either.
const Searched& history_search()
{
    static const auto* s = new Searched { "history", "history_search",
                                          { { "score", "ANY", "{0}.\"visits\" + 2 * {0}.\"typed\"", true },
                                            { "last_visit", "INTEGER", "{0}.\"last_visit\"", true } } };
    return *s;
}

const Searched& bookmarks_search()
{
    static const auto* s = new Searched { "bookmarks", "bookmarks_search", { { "position", "INTEGER", "{0}.\"position\"", false } } };
    return *s;
}

const Searched* const SEARCHED[] = { &history_search(), &bookmarks_search() };

std::string quoted(std::string_view name) { return fmt::format("\"{}\"", name); }

std::string expr_of(const OrderColumn& column, std::string_view record) { return fmt::format(fmt::runtime(column.expr), record); }

// `folded` is the lower-cased address, a line feed and the lower-cased
// title, each NUL turned into a line feed too (the matching below reads C
// strings): a needle is one word without NULs, so it never holds a line
// feed and is found in the joined text exactly when it is found in either.
std::string fold_of(std::string_view record)
{
    return fmt::format("replace(zub_fold({0}.\"url\"), char(0), char(10)) || char(10) || replace(zub_fold({0}.\"title\"), char(0), char(10))",
                       record);
}

std::string create_table(const Searched& s)
{
    std::string columns;
    std::string key;
    for (const auto& c : s.order) {
        columns += fmt::format("{} {} NOT NULL, ", quoted(c.name), c.type);
        key += fmt::format("{}{}, ", quoted(c.name), c.descending ? " DESC" : "");
    }
    return fmt::format("CREATE TABLE IF NOT EXISTS {} ({}\"id\" INTEGER NOT NULL, \"folded\" TEXT, PRIMARY KEY ({}\"id\")) STRICT, WITHOUT ROWID",
                       quoted(s.search), columns, key);
}

std::string create_unfolded(const Searched& s)
{
    return fmt::format("CREATE INDEX IF NOT EXISTS {} ON {} (\"id\") WHERE \"folded\" IS NULL", quoted(std::string(s.search) + "_unfolded"),
                       quoted(s.search));
}

std::string column_list(const Searched& s)
{
    std::string out;
    for (const auto& c : s.order)
        out += quoted(c.name) + ", ";
    return out + "\"id\", \"folded\"";
}

// The search row's key equals the record's (`old`, `new` or an alias).
std::string key_of(const Searched& s, std::string_view record, std::string_view row = "")
{
    std::string out;
    for (const auto& c : s.order)
        out += fmt::format("{}{} = {} AND ", row, quoted(c.name), expr_of(c, record));
    return out + fmt::format("{}\"id\" = {}.\"id\"", row, record);
}

std::string same_key(const Searched& s)
{
    std::string out;
    for (const auto& c : s.order)
        out += fmt::format("{} = {} AND ", expr_of(c, "new"), expr_of(c, "old"));
    return out + "new.\"id\" = old.\"id\"";
}

std::string new_row(const Searched& s)
{
    std::string out;
    for (const auto& c : s.order)
        out += expr_of(c, "new") + ", ";
    return out + "new.\"id\", NULL";
}

std::string fill(const Searched& s)
{
    std::string values;
    const std::string t = quoted(s.table);
    for (const auto& c : s.order)
        values += expr_of(c, t) + ", ";
    return fmt::format("INSERT INTO {} ({}) SELECT {}{}.\"id\", {} FROM {}", quoted(s.search), column_list(s), values, t, fold_of(t), t);
}

// The triggers use only SQLite's own functions, so that any shell can still
// write the file. None of their statements can meet a conflict (a row in
// the way of a new key is deleted first), so an OR clause of the statement
// that fires them changes nothing.
std::string insert_trigger(const Searched& s)
{
    return fmt::format("CREATE TRIGGER {0} AFTER INSERT ON {1} BEGIN DELETE FROM {2} WHERE {3}; INSERT INTO {2} ({4}) VALUES ({5}); END",
                       quoted(std::string(s.search) + "_ai"), quoted(s.table), quoted(s.search), key_of(s, "new"), column_list(s), new_row(s));
}

std::string update_trigger(const Searched& s)
{
    std::string set;
    for (const auto& c : s.order)
        set += fmt::format("{} = {}, ", quoted(c.name), expr_of(c, "new"));
    return fmt::format("CREATE TRIGGER {0} AFTER UPDATE ON {1} BEGIN "
                       "DELETE FROM {2} WHERE {3} AND NOT ({4}); "
                       "UPDATE {2} SET {5}\"id\" = new.\"id\", \"folded\" = CASE WHEN new.\"url\" IS old.\"url\" AND new.\"title\" IS old.\"title\" "
                       "THEN \"folded\" END WHERE {6}; "
                       "INSERT INTO {2} ({7}) SELECT {8} WHERE NOT EXISTS (SELECT 1 FROM {2} WHERE {3}); END",
                       quoted(std::string(s.search) + "_au"), quoted(s.table), quoted(s.search), key_of(s, "new"), same_key(s), set,
                       key_of(s, "old"), column_list(s), new_row(s));
}

std::string delete_trigger(const Searched& s)
{
    return fmt::format("CREATE TRIGGER {} AFTER DELETE ON {} BEGIN DELETE FROM {} WHERE {}; END", quoted(std::string(s.search) + "_ad"),
                       quoted(s.table), quoted(s.search), key_of(s, "old"));
}

// A row of a record that is gone (a REPLACE in a shell deletes without
// triggers) is dropped; the others get their folded text.
std::string drop_orphans(const Searched& s)
{
    return fmt::format("DELETE FROM {0} WHERE \"folded\" IS NULL AND NOT EXISTS (SELECT 1 FROM {1} AS r WHERE r.\"id\" = {0}.\"id\")",
                       quoted(s.search), quoted(s.table));
}

std::string fold_unfolded(const Searched& s)
{
    return fmt::format("UPDATE {0} SET \"folded\" = (SELECT {2} FROM {1} AS r WHERE r.\"id\" = {0}.\"id\") WHERE \"folded\" IS NULL",
                       quoted(s.search), quoted(s.table), fold_of("r"));
}

// Whether the search rows may hold strays: rows of records that a shell
// replaced (REPLACE deletes without triggers). Our own writes never leave
// any, and an open rebuilds a table that has them.
enum class Strays : bool { None, Possible };

// The walk: the search rows in order, matched with GLOB (faster than instr
// here, and the same for a needle whose wildcards are escaped); an unfolded
// row is folded on the spot. Where strays are possible, each row is joined
// to its record and counts only while its key still matches the record's.
std::string walk_sql(const Searched& s, std::string_view range, Strays strays)
{
    const std::string folded = fmt::format("coalesce(s.\"folded\", (SELECT {} FROM {} AS u WHERE u.\"id\" = s.\"id\"))", fold_of("u"), quoted(s.table));
    std::string keys;
    std::string order;
    for (const auto& c : s.order) {
        keys += fmt::format("s.{}, ", quoted(c.name));
        order += fmt::format("s.{}{}, ", quoted(c.name), c.descending ? " DESC" : "");
    }
    if (strays == Strays::None)
        return fmt::format("SELECT {0}s.\"id\", {1} FROM {2} AS s WHERE {3}{1} GLOB ? ORDER BY {4}s.\"id\" LIMIT ?", keys, folded,
                           quoted(s.search), range, order);
    return fmt::format("SELECT {0}s.\"id\", {1} FROM {2} AS s CROSS JOIN {3} AS r ON r.\"id\" = s.\"id\" "
                       "WHERE {4}{1} GLOB ? AND {5} ORDER BY {6}s.\"id\" LIMIT ?",
                       keys, folded, quoted(s.search), quoted(s.table), range, key_of(s, "r", "s."), order);
}

// The rows after a key in the order, as ranges the clustering serves: the
// same leading values and a later last value, from the id back to the first
// column. Each range has its condition and how many key values it binds.
std::vector<std::pair<std::string, std::size_t>> ranges_after(const Searched& s)
{
    std::vector<std::pair<std::string_view, bool>> key;
    for (const auto& c : s.order)
        key.emplace_back(c.name, c.descending);
    key.emplace_back("id", false);
    std::vector<std::pair<std::string, std::size_t>> out;
    for (std::size_t j = key.size(); j-- > 0;) {
        std::string where;
        for (std::size_t i = 0; i < j; ++i)
            where += fmt::format("s.{} = ? AND ", quoted(key[i].first));
        where += fmt::format("s.{} {} ? AND ", quoted(key[j].first), key[j].second ? "<" : ">");
        out.emplace_back(std::move(where), j + 1);
    }
    return out;
}

DbStatus exec(SqliteConnection& conn, std::string_view sql)
{
    auto done = conn.execute(sql);
    if (done.is_error())
        return zub_base::Err { done.release_error() };
    return {};
}

DbResult<std::int64_t> single_integer(SqliteConnection& conn, std::string_view sql)
{
    std::int64_t out = -1;
    ZUB_TRY(conn.query(sql, {}, [&](const Row& row) {
        Value v = row.get(0);
        if (v.is_int())
            out = v.int_unchecked();
    }));
    return out;
}

DbStatus fold_pending_on(SqliteConnection& conn)
{
    for (const Searched* s : SEARCHED) {
        ZUB_TRY(exec(conn, drop_orphans(*s)));
        ZUB_TRY(exec(conn, fold_unfolded(*s)));
    }
    return {};
}

// One record the walk found: its key in the order (the id last) and its folded text.
struct Walked {
    std::vector<Value> key;
    std::string folded;
};

// What the last completion walk over one table found: every record in the
// walked stretch of the order that holds the needle.
struct LastWalk {
    std::string needle;
    // Anything written since, by this connection or another, voids it.
    std::int64_t changes = -1;
    std::int64_t data_version = -1;
    std::vector<Walked> found;
    // The stretch was the whole order; otherwise it ends at the last record found.
    bool whole = false;
};

struct Library {
    // The data version at which the last open found no strays; another
    // connection's commit since then may have left some.
    std::int64_t verified_version = -1;
    std::map<std::string_view, LastWalk> last;
};

struct Walks {
    std::mutex mutex;
    std::map<std::weak_ptr<zub_persistence::ContainerInner>, Library, std::owner_less<>> libraries;
};

Walks& walks()
{
    static auto* w = new Walks; // leaked: worker threads may outlive static destruction
    return *w;
}

// The needle as a GLOB pattern: anywhere in the text, its wildcards literal.
std::string glob_pattern(std::string_view needle)
{
    std::string out = "*";
    for (char ch : needle) {
        if (ch == '*' || ch == '?' || ch == '[')
            out += '[', out += ch, out += ']';
        else
            out += ch;
    }
    out += '*';
    return out;
}

// instr's answer: the needle at a character boundary of the text.
bool holds(std::string_view text, std::string_view needle)
{
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
            return true;
    return false;
}

std::int64_t bound(std::uint64_t n) { return static_cast<std::int64_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int64_t>::max())); }

// Appends the records after `after` (from the start without it) that hold
// the needle, in order, until `found` holds `limit`.
DbStatus walk(SqliteConnection& conn, const Searched& s, const std::string& needle, Strays strays, const Walked* after, std::uint64_t limit,
              std::vector<Walked>& found)
{
    const std::string pattern = glob_pattern(needle);
    std::vector<std::pair<std::string, std::size_t>> ranges = after ? ranges_after(s) : std::vector<std::pair<std::string, std::size_t>> { { "", 0 } };
    const std::size_t keys = s.order.size() + 1;
    for (const auto& [where, bound_keys] : ranges) {
        if (found.size() >= limit)
            break;
        std::vector<Value> params;
        if (after)
            params.assign(after->key.begin(), after->key.begin() + static_cast<std::ptrdiff_t>(bound_keys));
        params.push_back(Value::text(pattern));
        params.push_back(Value::integer(bound(limit - found.size())));
        ZUB_TRY(conn.query(walk_sql(s, where, strays), params, [&](const Row& row) {
            Walked w;
            for (std::size_t i = 0; i < keys; ++i)
                w.key.push_back(row.get(i));
            Value folded = row.get(keys);
            if (folded.is_text())
                w.folded = std::move(folded).take_text();
            found.push_back(std::move(w));
        }));
    }
    return {};
}

// The statement the search rows stand in for.
std::string plain_sql(const Searched& s, std::uint64_t limit)
{
    std::string order;
    for (const auto& c : s.order)
        order += fmt::format("{}{}, ", expr_of(c, quoted(s.table)), c.descending ? " DESC" : "");
    order.resize(order.size() - 2);
    return fmt::format("SELECT id FROM {0} WHERE instr(zub_fold(url), ?) > 0 OR instr(zub_fold(title), ?) > 0 ORDER BY {1} LIMIT {2}",
                       quoted(s.table), order, limit);
}

// The records with these ids, in this order, as the container holds them
// (what a query of it collects).
template <class T>
DbResult<std::vector<T>> collect(ModelContainer& c, const std::vector<std::uint64_t>& ids)
{
    auto store = c.cache<T>();
    const std::uint64_t number = store->number();
    std::vector<T> out;
    out.reserve(ids.size());
    constexpr std::size_t CHUNK = 64;
    for (std::size_t at = 0; at < ids.size(); at += CHUNK) {
        std::vector<std::uint64_t> chunk(ids.begin() + static_cast<std::ptrdiff_t>(at),
                                         ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), at + CHUNK)));
        ZUB_TRY(c.fault_into(number, chunk));
        for (auto id : chunk) {
            // A row evicted since the chunk came in is faulted in alone.
            if (!store->is_resident(id))
                ZUB_TRY(c.fault_into(number, { id }));
            if (auto record = store->get(id))
                out.push_back(std::move(*record));
        }
    }
    return out;
}

// The ids of the records of `s` holding `needle`, in order, at most `limit`.
DbResult<std::vector<std::uint64_t>> find_ids(ModelContainer& c, const Searched& s, const std::string& needle, std::uint64_t limit)
{
    auto loan = c.conn();
    std::int64_t changes = -1;
    std::int64_t data_version = -1;
    ZUB_TRY(loan->query("SELECT total_changes(), (SELECT data_version FROM pragma_data_version)", {}, [&](const Row& row) {
        Value a = row.get(0);
        Value b = row.get(1);
        changes = a.is_int() ? a.int_unchecked() : -1;
        data_version = b.is_int() ? b.int_unchecked() : -1;
    }));

    LastWalk previous;
    Strays strays = Strays::Possible;
    {
        auto& w = walks();
        std::lock_guard lock(w.mutex);
        std::erase_if(w.libraries, [](const auto& entry) { return entry.first.expired(); });
        Library& library = w.libraries[c.weak()];
        if (library.verified_version >= 0 && library.verified_version == data_version)
            strays = Strays::None;
        if (auto it = library.last.find(s.table); it != library.last.end()) {
            previous = std::move(it->second);
            library.last.erase(it);
        }
    }

    // Every record holding the new needle holds the old one it extends: within
    // the stretch already walked, the records found then are the only candidates.
    LastWalk next { needle, changes, data_version, {}, false };
    const bool narrows = changes >= 0 && data_version >= 0 && previous.changes == changes && previous.data_version == data_version
        && !previous.needle.empty() && needle.find(previous.needle) != std::string::npos && (previous.whole || !previous.found.empty());
    if (narrows) {
        std::optional<Walked> stretch_end;
        if (!previous.whole)
            stretch_end = previous.found.back();
        for (Walked& w : previous.found) {
            if (next.found.size() >= limit)
                break;
            if (holds(w.folded, needle))
                next.found.push_back(std::move(w));
        }
        if (next.found.size() < limit && stretch_end)
            ZUB_TRY(walk(*loan, s, needle, strays, &*stretch_end, limit, next.found));
    } else {
        ZUB_TRY(walk(*loan, s, needle, strays, nullptr, limit, next.found));
    }
    next.whole = next.found.size() < limit;

    std::vector<std::uint64_t> ids;
    ids.reserve(next.found.size());
    for (const Walked& w : next.found) {
        const Value& id = w.key.back();
        if (id.is_int())
            ids.push_back(static_cast<std::uint64_t>(id.int_unchecked()));
    }
    {
        auto& w = walks();
        std::lock_guard lock(w.mutex);
        w.libraries[c.weak()].last.insert_or_assign(s.table, std::move(next));
    }
    return ids;
}

template <class T>
DbResult<std::vector<T>> find(ModelContainer& c, const Searched& s, const std::string& needle, std::uint64_t limit)
{
    if (limit == 0)
        return std::vector<T> {};
    // As any query of the container would, write pending edits first.
    if (c.live() && c.has_unsaved_edits())
        (void)c.save();
    // A needle the search rows cannot answer for: what instr does with
    // broken UTF-8 or a NUL is left to the plain statement.
    if (!zub_base::utf8::is_valid(needle) || needle.find('\0') != std::string::npos)
        return zub_persistence::query_raw<T>(c, plain_sql(s, limit), { Value::text(needle), Value::text(needle) }, { std::string(s.table) })
            .try_collect();
    auto ids = ZUB_TRY(find_ids(c, s, needle, limit));
    return collect<T>(c, ids);
}

} // namespace

zub_persistence::MigrationPlan library_migrations()
{
    return zub_persistence::MigrationPlan {}.stage(0, 1, [](SqliteConnection& conn) -> DbStatus {
        for (const Searched* s : SEARCHED) {
            ZUB_TRY(exec(conn, create_table(*s)));
            ZUB_TRY(exec(conn, create_unfolded(*s)));
            // A library from before the completion orders: its records enter them now.
            if (ZUB_TRY(zub_persistence::table_exists(conn, s->table)))
                ZUB_TRY(exec(conn, fill(*s)));
        }
        return {};
    });
}

DbStatus ensure_search(ModelContainer& c)
{
    auto loan = c.conn();
    SqliteConnection& conn = *loan;
    ZUB_TRY(conn.begin());
    auto body = [&]() -> DbStatus {
        for (const Searched* s : SEARCHED) {
            ZUB_TRY(exec(conn, create_table(*s)));
            ZUB_TRY(exec(conn, create_unfolded(*s)));
            ZUB_TRY(zub_persistence::ensure_trigger(conn, std::string(s->search) + "_ai", std::nullopt, insert_trigger(*s)));
            ZUB_TRY(zub_persistence::ensure_trigger(conn, std::string(s->search) + "_au", std::nullopt, update_trigger(*s)));
            ZUB_TRY(zub_persistence::ensure_trigger(conn, std::string(s->search) + "_ad", std::nullopt, delete_trigger(*s)));
            // The triggers were missing for a while, or records were replaced behind them.
            std::int64_t agree = ZUB_TRY(single_integer(conn, fmt::format("SELECT (SELECT count(*) FROM {}) = (SELECT count(*) FROM {})",
                                                                          quoted(s->table), quoted(s->search))));
            if (agree != 1) {
                ZUB_TRY(exec(conn, fmt::format("DELETE FROM {}", quoted(s->search))));
                ZUB_TRY(exec(conn, fill(*s)));
            }
        }
        return fold_pending_on(conn);
    };
    DbStatus done = body();
    if (done.is_error()) {
        (void)conn.rollback();
        return done;
    }
    ZUB_TRY(conn.commit());
    std::int64_t version = ZUB_TRY(single_integer(conn, "PRAGMA data_version"));
    auto& w = walks();
    std::lock_guard lock(w.mutex);
    std::erase_if(w.libraries, [](const auto& entry) { return entry.first.expired(); });
    w.libraries[c.weak()] = Library { version, {} };
    return {};
}

DbStatus fold_pending(ModelContainer& c)
{
    auto loan = c.conn();
    return fold_pending_on(*loan);
}

DbResult<std::vector<HistoryPage>> history_candidates(ModelContainer& c, const std::string& needle, std::uint64_t limit)
{
    return find<HistoryPage>(c, history_search(), needle, limit);
}

DbResult<std::vector<Bookmark>> bookmark_candidates(ModelContainer& c, const std::string& needle, std::uint64_t limit)
{
    return find<Bookmark>(c, bookmarks_search(), needle, limit);
}

} // namespace zubapp::store::detail
