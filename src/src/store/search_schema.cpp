// The search tables: their triggers, the library's migrations, and the repair
// an open makes of tables written behind the triggers' back.

#include "store/search_schema.hpp"
#include "store/search_library.hpp"
#include "store/search_tables.hpp"

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <fmt/core.h>

#include <zub_persistence/schema.hpp>

namespace zubapp::store::detail {

using zub_persistence::Row;
using zub_persistence::SqliteConnection;

namespace {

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

// The trigram index: one row per record id holding its search row's folded
// text and two line feeds, so that every character of the text begins a
// trigram. It keeps the trigrams' places, so a phrase of a needle's trigrams
// finds exactly the records that hold the needle. Triggers on the search
// rows keep it, so the history's own triggers
// keep it too, for a shell's writes as for ours (FTS5 is SQLite's own). Each
// trigger reads the id's text back from the search rows instead of taking
// the changed row's, so a stray sharing an id with its record never takes
// the record's text out of the index.
std::string create_id_index(const Searched& s)
{
    return fmt::format("CREATE INDEX IF NOT EXISTS {} ON {} (\"id\")", quoted(std::string(s.search) + "_id"), quoted(s.search));
}

std::string create_grams(const Searched& s)
{
    return fmt::format("CREATE VIRTUAL TABLE IF NOT EXISTS {} USING fts5(\"folded\", tokenize = 'trigram case_sensitive 1', columnsize = 0)",
                       quoted(s.grams));
}

std::string resync_grams(const Searched& s, std::string_view ids)
{
    return fmt::format("DELETE FROM {0} WHERE \"rowid\" IN ({2}); "
                       "INSERT INTO {0} (\"rowid\", \"folded\") SELECT \"id\", max(\"folded\") || char(10, 10) FROM {1} WHERE \"id\" IN ({2}) "
                       "AND \"folded\" IS NOT NULL GROUP BY \"id\";",
                       quoted(s.grams), quoted(s.search), ids);
}

std::string grams_insert_trigger(const Searched& s)
{
    return fmt::format("CREATE TRIGGER {} AFTER INSERT ON {} WHEN new.\"folded\" IS NOT NULL BEGIN {} END", quoted(std::string(s.grams) + "_ai"),
                       quoted(s.search), resync_grams(s, "new.\"id\""));
}

std::string grams_update_trigger(const Searched& s)
{
    return fmt::format("CREATE TRIGGER {} AFTER UPDATE OF \"id\", \"folded\" ON {} WHEN old.\"folded\" IS NOT new.\"folded\" OR old.\"id\" IS NOT new.\"id\" "
                       "BEGIN {} END",
                       quoted(std::string(s.grams) + "_au"), quoted(s.search), resync_grams(s, "old.\"id\", new.\"id\""));
}

std::string grams_delete_trigger(const Searched& s)
{
    return fmt::format("CREATE TRIGGER {} AFTER DELETE ON {} WHEN old.\"folded\" IS NOT NULL BEGIN {} END", quoted(std::string(s.grams) + "_ad"),
                       quoted(s.search), resync_grams(s, "old.\"id\""));
}

std::string fill_grams(const Searched& s)
{
    return fmt::format("INSERT INTO {} (\"rowid\", \"folded\") SELECT \"id\", max(\"folded\") || char(10, 10) FROM {} WHERE \"folded\" IS NOT NULL "
                       "GROUP BY \"id\"",
                       quoted(s.grams), quoted(s.search));
}

std::string create_terms(const Searched& s)
{
    return fmt::format("CREATE VIRTUAL TABLE IF NOT EXISTS temp.{} USING fts5vocab(main, '{}', 'row')", quoted(std::string(s.grams) + "_terms"), s.grams);
}

DbStatus exec(SqliteConnection& conn, std::string_view sql)
{
    auto done = conn.execute(sql);
    if (done.is_error())
        return zub_base::Err { done.release_error() };
    return {};
}

// The three triggers that keep `table` with the records, named after it.
DbStatus ensure_triggers(SqliteConnection& conn, std::string_view table, const std::string& on_insert,
                         const std::string& on_update, const std::string& on_delete)
{
    ZUB_TRY(zub_persistence::ensure_trigger(conn, std::string(table) + "_ai", std::nullopt, on_insert));
    ZUB_TRY(zub_persistence::ensure_trigger(conn, std::string(table) + "_au", std::nullopt, on_update));
    ZUB_TRY(zub_persistence::ensure_trigger(conn, std::string(table) + "_ad", std::nullopt, on_delete));
    return {};
}

// The table of keys by id: the id is its rowid.
std::string create_keys(const Searched& s)
{
    std::string columns;
    for (const auto& c : s.order)
        columns += fmt::format(", {} {} NOT NULL", quoted(c.name), c.type);
    return fmt::format("CREATE TABLE IF NOT EXISTS {} (\"id\" INTEGER PRIMARY KEY{}) STRICT", quoted(s.keys), columns);
}

std::string key_columns(const Searched& s)
{
    std::string out = "\"id\"";
    for (const auto& c : s.order)
        out += ", " + quoted(c.name);
    return out;
}

std::string key_values(const Searched& s, std::string_view record)
{
    std::string out = fmt::format("{}.\"id\"", record);
    for (const auto& c : s.order)
        out += ", " + expr_of(c, record);
    return out;
}

// As the search rows' triggers, these use only SQLite's own functions and
// meet no conflict: the row of the id is deleted before it is written.
std::string keys_insert_trigger(const Searched& s)
{
    return fmt::format("CREATE TRIGGER {0} AFTER INSERT ON {1} BEGIN DELETE FROM {2} WHERE \"id\" = new.\"id\"; INSERT "
                       "INTO {2} ({3}) VALUES ({4}); END",
                       quoted(std::string(s.keys) + "_ai"), quoted(s.table), quoted(s.keys), key_columns(s),
                       key_values(s, "new"));
}

std::string keys_update_trigger(const Searched& s)
{
    return fmt::format(
        "CREATE TRIGGER {0} AFTER UPDATE ON {1} BEGIN DELETE FROM {2} WHERE \"id\" IN (old.\"id\", new.\"id\"); "
        "INSERT INTO {2} ({3}) VALUES ({4}); END",
        quoted(std::string(s.keys) + "_au"), quoted(s.table), quoted(s.keys), key_columns(s), key_values(s, "new"));
}

std::string keys_delete_trigger(const Searched& s)
{
    return fmt::format("CREATE TRIGGER {} AFTER DELETE ON {} BEGIN DELETE FROM {} WHERE \"id\" = old.\"id\"; END",
                       quoted(std::string(s.keys) + "_ad"), quoted(s.table), quoted(s.keys));
}

// While this table is there the keys are being read again from the records,
// in order of id: it holds the last id read, NULL before the first. Kept in
// the file, so that a refill cut short goes on from there at the next open.
std::string refill_of(const Searched& s) { return quoted(std::string(s.keys) + "_refill"); }

DbResult<bool> refill_pending(SqliteConnection& conn, const Searched& s)
{
    return zub_persistence::table_exists(conn, std::string(s.keys) + "_refill");
}

DbStatus start_refill(SqliteConnection& conn, const Searched& s)
{
    ZUB_TRY(exec(conn, fmt::format("CREATE TABLE IF NOT EXISTS {} (\"at\" INTEGER)", refill_of(s))));
    ZUB_TRY(exec(conn, fmt::format("DELETE FROM {}", refill_of(s))));
    ZUB_TRY(exec(conn, fmt::format("INSERT INTO {} VALUES (NULL)", refill_of(s))));
    return {};
}

// The first integer of the first row, if any and not NULL.
DbResult<std::optional<std::int64_t>> optional_integer(SqliteConnection& conn, std::string_view sql,
                                                       const std::vector<Value>& params)
{
    std::optional<std::int64_t> out;
    ZUB_TRY(conn.query(sql, params, [&](const Row& row) {
        Value v = row.get(0);
        if (!out && v.is_int())
            out = v.int_unchecked();
    }));
    return out;
}

// The keys of at most `most` records after the refill's place: true once
// there were none left, the refill then ended. The rows in that stretch are
// replaced, so that a row of a record gone since is dropped on the way.
DbResult<bool> refill_some(SqliteConnection& conn, const Searched& s, std::int64_t most)
{
    if (s.keys.empty() || !ZUB_TRY(refill_pending(conn, s)))
        return true;
    const auto at = ZUB_TRY(optional_integer(conn, fmt::format("SELECT \"at\" FROM {}", refill_of(s)), {}));
    // Before the first record no id is too small.
    const std::string after = at ? "\"id\" > ?1" : "?1 IS NULL";
    const Value from = at ? Value::integer(*at) : Value::null();
    const auto to = ZUB_TRY(optional_integer(
        conn,
        fmt::format("SELECT max(\"id\") FROM (SELECT \"id\" FROM {} WHERE {} ORDER BY \"id\" LIMIT ?2)",
                    quoted(s.table), after),
        { from, Value::integer(most) }));
    if (!to) {
        const std::vector<Value> past { from };
        ZUB_TRY(conn.execute(fmt::format("DELETE FROM {} WHERE {}", quoted(s.keys), after), past));
        ZUB_TRY(exec(conn, fmt::format("DROP TABLE {}", refill_of(s))));
        return true;
    }
    const std::string stretch = after + " AND \"id\" <= ?2";
    const std::vector<Value> range { from, Value::integer(*to) };
    ZUB_TRY(conn.execute(fmt::format("DELETE FROM {} WHERE {}", quoted(s.keys), stretch), range));
    ZUB_TRY(conn.execute(fmt::format("INSERT INTO {0} ({1}) SELECT {2} FROM {3} AS r WHERE {4}", quoted(s.keys),
                                     key_columns(s), key_values(s, "r"), quoted(s.table), stretch),
                         range));
    const std::vector<Value> place { Value::integer(*to) };
    ZUB_TRY(conn.execute(fmt::format("UPDATE {} SET \"at\" = ?1", refill_of(s)), place));
    return false;
}

// Whether the keys are whole as far as a count can tell, or being refilled.
DbResult<bool> keys_agree(SqliteConnection& conn, const Searched& s)
{
    if (s.keys.empty() || ZUB_TRY(refill_pending(conn, s)))
        return true;
    std::int64_t agree = ZUB_TRY(single_integer(
        conn,
        fmt::format("SELECT (SELECT count(*) FROM {}) = (SELECT count(*) FROM {})", quoted(s.keys), quoted(s.table))));
    return agree == 1;
}

// At most `most` of a table's unfolded rows: a row of a record that is gone
// (a REPLACE in a shell deletes without triggers) is dropped, the others folded.
DbStatus fold_some(SqliteConnection& conn, const Searched& s, std::int64_t most)
{
    const std::string first
        = fmt::format("\"id\" IN (SELECT \"id\" FROM {} WHERE \"folded\" IS NULL LIMIT {}) AND \"folded\" IS NULL",
                      quoted(s.search), most);
    ZUB_TRY(exec(
        conn,
        fmt::format("DELETE FROM {0} WHERE {2} AND NOT EXISTS (SELECT 1 FROM {1} AS r WHERE r.\"id\" = {0}.\"id\")",
                    quoted(s.search), quoted(s.table), first)));
    ZUB_TRY(
        exec(conn,
             fmt::format("UPDATE {0} SET \"folded\" = (SELECT {2} FROM {1} AS r WHERE r.\"id\" = {0}.\"id\") WHERE {3}",
                         quoted(s.search), quoted(s.table), fold_of("r"), first)));
    return {};
}

DbResult<bool> any_unfolded(SqliteConnection& conn)
{
    for (const Searched* s : SEARCHED)
        if (ZUB_TRY(single_integer(
                conn, fmt::format("SELECT EXISTS (SELECT 1 FROM {} WHERE \"folded\" IS NULL)", quoted(s->search))))
            == 1)
            return true;
    return false;
}

// Our own writes leave a few rows to fold; a library a shell filled may
// leave a great many, which the upkeep folds a batch at a time instead of
// one write taking them all.
constexpr std::int64_t MOST_FOLDED_AFTER_A_WRITE = 4096;
constexpr std::int64_t UPKEEP_BATCH = 2000;
// A batch is made of pieces this size, about a hundredth of a second each
// on a slow machine: a job of the session that waits ends the batch after
// the piece under way, so a typed key waits for no more than that.
constexpr std::int64_t UPKEEP_PIECE = 128;

DbStatus fold_pending_on(SqliteConnection& conn, std::int64_t most)
{
    for (const Searched* s : SEARCHED)
        ZUB_TRY(fold_some(conn, *s, most));
    return {};
}

// Whether the search rows agree with their records on the number of records.
DbResult<bool> rows_agree(SqliteConnection& conn, const Searched& s)
{
    std::int64_t agree
        = ZUB_TRY(single_integer(conn,
                                 fmt::format("SELECT (SELECT count(*) FROM {}) = (SELECT count(*) FROM {})",
                                             quoted(s.table), quoted(s.search))));
    return agree == 1;
}

// A table of search rows that disagrees with its records is filled again.
DbStatus check_rows(SqliteConnection& conn)
{
    for (const Searched* s : SEARCHED) {
        if (!ZUB_TRY(rows_agree(conn, *s))) {
            ZUB_TRY(exec(conn, fmt::format("DELETE FROM {}", quoted(s->search))));
            ZUB_TRY(exec(conn, fill(*s)));
        }
        // Records replaced behind the triggers leave rows of ids gone.
        if (!ZUB_TRY(keys_agree(conn, *s)))
            ZUB_TRY(start_refill(conn, *s));
    }
    return {};
}

// Whether the index holds one row per folded record.
DbResult<bool> index_agrees(SqliteConnection& conn, const Searched& s)
{
    std::int64_t agree = ZUB_TRY(single_integer(
        conn,
        fmt::format(
            "SELECT (SELECT count(*) FROM {}) = (SELECT count(DISTINCT \"id\") FROM {} WHERE \"folded\" IS NOT NULL)",
            quoted(s.grams), quoted(s.search))));
    return agree == 1;
}

DbStatus ensure_tables(SqliteConnection& conn)
{
    for (const Searched* s : SEARCHED) {
        ZUB_TRY(exec(conn, create_table(*s)));
        ZUB_TRY(exec(conn, create_unfolded(*s)));
        if (!s->grams.empty()) {
            ZUB_TRY(exec(conn, create_id_index(*s)));
            ZUB_TRY(exec(conn, create_grams(*s)));
            ZUB_TRY(ensure_triggers(conn, s->grams, grams_insert_trigger(*s), grams_update_trigger(*s),
                                    grams_delete_trigger(*s)));
            ZUB_TRY(exec(conn, create_terms(*s)));
        }
        if (!s->keys.empty()) {
            // Dropped behind our back: made again, and filled by the refill.
            if (!ZUB_TRY(zub_persistence::table_exists(conn, s->keys))) {
                ZUB_TRY(exec(conn, create_keys(*s)));
                ZUB_TRY(start_refill(conn, *s));
            }
            ZUB_TRY(ensure_triggers(conn, s->keys, keys_insert_trigger(*s), keys_update_trigger(*s),
                                    keys_delete_trigger(*s)));
        }
        ZUB_TRY(ensure_triggers(conn, s->search, insert_trigger(*s), update_trigger(*s), delete_trigger(*s)));
    }
    return {};
}

// Runs `body` in one transaction of its own.
DbStatus in_transaction(SqliteConnection& conn, const std::function<DbStatus()>& body)
{
    ZUB_TRY(conn.begin());
    DbStatus done = body();
    if (done.is_error()) {
        (void)conn.rollback();
        return done;
    }
    return conn.commit();
}

DbResult<std::int64_t> data_version(SqliteConnection& conn) { return single_integer(conn, "PRAGMA data_version"); }

// One batch of the upkeep in one transaction: `piece` (true once nothing is
// left) a piece at a time, until a batch is done or a job of the session waits.
DbResult<bool> in_pieces(SqliteConnection& conn, const std::function<DbResult<bool>(std::int64_t most)>& piece)
{
    bool done = false;
    ZUB_TRY(in_transaction(conn, [&]() -> DbStatus {
        for (std::int64_t spent = 0; !done && spent < UPKEEP_BATCH && (spent == 0 || !jobs_waiting());
             spent += UPKEEP_PIECE)
            done = ZUB_TRY(piece(UPKEEP_PIECE));
        return {};
    }));
    return done;
}

// What the upkeep of one library has left to do.
struct Upkeep {
    // The index is checked and the keys refilled before the folding: the
    // triggers index each text as it is folded, so the last batch folded
    // leaves nothing to do.
    enum class Stage : std::uint8_t { Rows, Index, Refill, Keys, Fold, Done } stage = Stage::Rows;
    // The index is read again from the folded texts by ranges of ids up to `refill_end`.
    std::int64_t refill_at = 0;
    std::int64_t refill_end = 0;
};

// The index read again from the folded texts for the next `most` ids of the refill.
DbStatus refill_index(SqliteConnection& conn, const Searched& h, Upkeep& upkeep, std::int64_t most)
{
    const std::int64_t from = upkeep.refill_at;
    const std::int64_t to = from == std::numeric_limits<std::int64_t>::min() ? most : from + most;
    const std::string ids = fmt::format("> {} AND {{0}} <= {}", from, to);
    ZUB_TRY(exec(conn,
                 fmt::format("DELETE FROM {} WHERE \"rowid\" {}", quoted(h.grams),
                             fmt::format(fmt::runtime(ids), "\"rowid\""))));
    ZUB_TRY(exec(conn,
                 fmt::format("INSERT INTO {0} (\"rowid\", \"folded\") SELECT \"id\", max(\"folded\") || char(10, 10) "
                             "FROM {1} WHERE \"id\" {2} AND \"folded\" IS NOT NULL GROUP BY \"id\"",
                             quoted(h.grams), quoted(h.search), fmt::format(fmt::runtime(ids), "\"id\""))));
    upkeep.refill_at = to;
    return {};
}

struct Upkeeps {
    std::mutex mutex;
    std::map<std::weak_ptr<zub_persistence::ContainerInner>, Upkeep, std::owner_less<>> pending;
};

Upkeeps& upkeeps()
{
    static auto* u = new Upkeeps; // leaked, as the walks' state is
    return *u;
}

std::optional<Upkeep> pending_upkeep(ModelContainer& c)
{
    auto& u = upkeeps();
    std::lock_guard lock(u.mutex);
    std::erase_if(u.pending, [](const auto& entry) { return entry.first.expired(); });
    if (auto it = u.pending.find(c.weak()); it != u.pending.end())
        return it->second;
    return std::nullopt;
}

void set_upkeep(ModelContainer& c, std::optional<Upkeep> next)
{
    auto& u = upkeeps();
    std::lock_guard lock(u.mutex);
    if (next)
        u.pending.insert_or_assign(c.weak(), *next);
    else
        u.pending.erase(c.weak());
}

} // namespace

zub_persistence::MigrationPlan library_migrations()
{
    return zub_persistence::MigrationPlan {}
        .stage(0, 1,
               [](SqliteConnection& conn) -> DbStatus {
                   for (const Searched* s : SEARCHED) {
                       ZUB_TRY(exec(conn, create_table(*s)));
                       ZUB_TRY(exec(conn, create_unfolded(*s)));
                       // A library from before the completion orders: its records enter them now.
                       if (ZUB_TRY(zub_persistence::table_exists(conn, s->table)))
                           ZUB_TRY(exec(conn, fill(*s)));
                   }
                   return {};
               })
        .stage(1, 2,
               [](SqliteConnection& conn) -> DbStatus {
                   // A library from before the trigram index: its folded texts enter it now.
                   for (const Searched* s : SEARCHED) {
                       if (s->grams.empty())
                           continue;
                       ZUB_TRY(exec(conn, create_id_index(*s)));
                       ZUB_TRY(exec(conn, create_grams(*s)));
                       ZUB_TRY(exec(conn, fmt::format("DELETE FROM {}", quoted(s->grams))));
                       ZUB_TRY(exec(conn, fill_grams(*s)));
                   }
                   return {};
               })
        .stage(2, 3, [](SqliteConnection& conn) -> DbStatus {
            // The keys by id: the upkeep reads them from the records of a
            // library from before them, a batch at a time.
            for (const Searched* s : SEARCHED) {
                if (s->keys.empty())
                    continue;
                ZUB_TRY(exec(conn, create_keys(*s)));
                if (ZUB_TRY(zub_persistence::table_exists(conn, s->table))
                    && ZUB_TRY(single_integer(conn, fmt::format("SELECT EXISTS (SELECT 1 FROM {})", quoted(s->table))))
                        == 1)
                    ZUB_TRY(start_refill(conn, *s));
            }
            return {};
        });
}

DbStatus ensure_search(ModelContainer& c)
{
    auto loan = c.conn();
    SqliteConnection& conn = *loan;
    ZUB_TRY(in_transaction(conn, [&]() -> DbStatus {
        ZUB_TRY(ensure_tables(conn));
        // The triggers were missing for a while, or records were replaced behind them.
        ZUB_TRY(check_rows(conn));
        ZUB_TRY(fold_pending_on(conn, std::numeric_limits<std::int64_t>::max()));
        // The index was dropped or written behind its triggers' back: it is
        // read again from the folded texts.
        for (const Searched* s : SEARCHED) {
            if (s->grams.empty() || ZUB_TRY(index_agrees(conn, *s)))
                continue;
            ZUB_TRY(exec(conn, fmt::format("DELETE FROM {}", quoted(s->grams))));
            ZUB_TRY(exec(conn, fill_grams(*s)));
        }
        for (const Searched* s : SEARCHED)
            while (!ZUB_TRY(refill_some(conn, *s, std::numeric_limits<std::int64_t>::max()))) { }
        return {};
    }));
    library_verified(c, ZUB_TRY(data_version(conn)), Indexed::Yes);
    library_keyed(c, true);
    return {};
}

DbStatus prepare_search(ModelContainer& c, Checked checked)
{
    auto loan = c.conn();
    SqliteConnection& conn = *loan;
    ZUB_TRY(in_transaction(conn, [&] { return ensure_tables(conn); }));
    const bool keyed = !ZUB_TRY(refill_pending(conn, history_search()));
    library_keyed(c, keyed);
    if (checked == Checked::Whole) {
        library_verified(c, ZUB_TRY(data_version(conn)), Indexed::Yes);
        if (keyed)
            set_upkeep(c, std::nullopt);
        else
            set_upkeep(c, Upkeep { Upkeep::Stage::Keys });
    } else {
        library_unverified(c);
        set_upkeep(c, Upkeep {});
    }
    return {};
}

UpkeepQuestion upkeep_question(ModelContainer& c)
{
    auto upkeep = pending_upkeep(c);
    if (!upkeep)
        return UpkeepQuestion::None;
    switch (upkeep->stage) {
    case Upkeep::Stage::Rows: return UpkeepQuestion::Rows;
    case Upkeep::Stage::Index: return UpkeepQuestion::Index;
    default: return UpkeepQuestion::None;
    }
}

DbResult<bool> answer_upkeep_question(SqliteConnection& conn, UpkeepQuestion question)
{
    switch (question) {
    case UpkeepQuestion::Rows:
        for (const Searched* s : SEARCHED)
            if (!ZUB_TRY(rows_agree(conn, *s)) || !ZUB_TRY(keys_agree(conn, *s)))
                return false;
        return true;
    case UpkeepQuestion::Index: return index_agrees(conn, history_search());
    case UpkeepQuestion::None: break;
    }
    return true;
}

DbResult<bool> upkeep_step(ModelContainer& c, std::optional<bool> agreed)
{
    auto upkeep = pending_upkeep(c);
    if (!upkeep)
        return true;
    auto loan = c.conn();
    SqliteConnection& conn = *loan;
    using Stage = Upkeep::Stage;
    const Searched& h = history_search();
    switch (upkeep->stage) {
    case Stage::Rows:
        // Rows found whole elsewhere stay whole: every write since went through the triggers.
        if (!agreed.value_or(false))
            ZUB_TRY(in_transaction(conn, [&] { return check_rows(conn); }));
        // The rows are whole now; the walks may read them, the index not yet.
        library_verified(c, ZUB_TRY(data_version(conn)), Indexed::No);
        upkeep->stage = Stage::Index;
        break;
    case Stage::Fold:
        if (ZUB_TRY(in_pieces(conn, [&](std::int64_t most) -> DbResult<bool> {
                ZUB_TRY(fold_pending_on(conn, most));
                return !ZUB_TRY(any_unfolded(conn));
            })))
            upkeep->stage = Stage::Done;
        break;
    case Stage::Keys: {
        const bool whole = ZUB_TRY(in_pieces(conn, [&](std::int64_t most) { return refill_some(conn, h, most); }));
        if (whole) {
            library_keyed(c, true);
            upkeep->stage = Stage::Fold;
        }
        break;
    }
    case Stage::Index:
        if (agreed ? *agreed : ZUB_TRY(index_agrees(conn, h))) {
            upkeep->stage = Stage::Keys;
        } else {
            upkeep->stage = Stage::Refill;
            upkeep->refill_at = std::numeric_limits<std::int64_t>::min();
            upkeep->refill_end = ZUB_TRY(single_integer(conn,
                                                        fmt::format("SELECT max(coalesce((SELECT max(\"id\") FROM {}), "
                                                                    "0), coalesce((SELECT max(\"rowid\") FROM {}), 0))",
                                                                    quoted(h.search), quoted(h.grams))));
        }
        break;
    case Stage::Refill:
        if (ZUB_TRY(in_pieces(conn, [&](std::int64_t most) -> DbResult<bool> {
                ZUB_TRY(refill_index(conn, h, *upkeep, most));
                return upkeep->refill_at >= upkeep->refill_end;
            })))
            upkeep->stage = Stage::Keys;
        break;
    case Stage::Done: break;
    }
    if (upkeep->stage == Stage::Done) {
        library_indexed(c);
        set_upkeep(c, std::nullopt);
        return true;
    }
    set_upkeep(c, *upkeep);
    return false;
}

bool upkeep_pending(ModelContainer& c) { return pending_upkeep(c).has_value(); }

DbStatus fold_pending(ModelContainer& c)
{
    auto loan = c.conn();
    return fold_pending_on(*loan, MOST_FOLDED_AFTER_A_WRITE);
}

} // namespace zubapp::store::detail
