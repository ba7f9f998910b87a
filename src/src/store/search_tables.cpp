// The tables completion reads, and the pieces of SQL that name their columns.

#include "store/search_tables.hpp"

#include <fmt/core.h>

namespace zubapp::store::detail {

using zub_persistence::Row;
using zub_persistence::SqliteConnection;

// The tables are leaked, as the walks' memory is: the library's
// worker is never joined, and a walk may still read them while static
// objects are destroyed at exit.
//
// visits + 2 * typed turns REAL where it overflows, as it does in the
// ranking statement, so the score column takes either.
const Searched& history_search()
{
    static const auto* s = new Searched { "history",
                                          "history_search",
                                          { { "score", "ANY", "{0}.\"visits\" + 2 * {0}.\"typed\"", true },
                                            { "last_visit", "INTEGER", "{0}.\"last_visit\"", true } },
                                          "history_grams",
                                          "history_keys" };
    return *s;
}

const Searched& bookmarks_search()
{
    static const auto* s = new Searched {
        "bookmarks", "bookmarks_search", { { "position", "INTEGER", "{0}.\"position\"", false } }, {}, {}
    };
    return *s;
}

std::string quoted(std::string_view name) { return fmt::format("\"{}\"", name); }

std::string expr_of(const OrderColumn& column, std::string_view record)
{
    return fmt::format(fmt::runtime(column.expr), record);
}

// `folded` is the lower-cased address, a line feed and the lower-cased
// title, each NUL turned into a line feed too (the matching reads C
// strings): a needle is one word without NULs, so it never holds a line
// feed and is found in the joined text exactly when it is found in either.
std::string fold_of(std::string_view record)
{
    return fmt::format("replace(zub_fold({0}.\"url\"), char(0), char(10)) || char(10) || "
                       "replace(zub_fold({0}.\"title\"), char(0), char(10))",
                       record);
}

// The search row's key equals the record's (`old`, `new` or an alias).
std::string key_of(const Searched& s, std::string_view record, std::string_view row)
{
    std::string out;
    for (const auto& c : s.order)
        out += fmt::format("{}{} = {} AND ", row, quoted(c.name), expr_of(c, record));
    return out + fmt::format("{}\"id\" = {}.\"id\"", row, record);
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
} // namespace zubapp::store::detail
