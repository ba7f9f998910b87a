// The orders completion walks: their keys, and the statements that walk them
// and read the index beside them.

#include "store/search_order.hpp"

#include <cstdlib>
#include <iterator>

#include <fmt/core.h>

namespace zubapp::store::detail {

namespace {

// Completion's order: the search rows themselves; an unfolded row is folded
// on the spot. Where strays are possible, each row is joined to its record
// and counts only while its key still matches the record's.
Order make_completion_order(const Searched& s, Strays strays)
{
    Order o;
    o.name = s.table;
    o.first_walk = 1024;
    o.index_cost = 3.0;
    o.searched = &s;
    for (const auto& c : s.order) {
        o.walk_keys.emplace_back(fmt::format("s.{}", quoted(c.name)), c.descending);
        o.record_keys.push_back(expr_of(c, "r"));
        o.index_keys.push_back(fmt::format("x.{}", quoted(c.name)));
    }
    o.walk_keys.emplace_back("s.\"id\"", false);
    o.record_keys.emplace_back("r.\"id\"");
    o.index_keys.emplace_back("x.\"id\"");
    o.walk_from = fmt::format("FROM {} AS s", quoted(s.search));
    if (strays == Strays::Possible)
        o.walk_from
            += fmt::format(" CROSS JOIN {} AS r ON r.\"id\" = s.\"id\" AND {}", quoted(s.table), key_of(s, "r", "s."));
    o.walk_folded = fmt::format("coalesce(s.\"folded\", (SELECT {} FROM {} AS u WHERE u.\"id\" = s.\"id\"))",
                                fold_of("u"), quoted(s.table));
    return o;
}

} // namespace

const Order& completion_order(const Searched& s, Strays strays)
{
    static const auto* orders = [] {
        auto* out = new std::vector<Order>;
        for (const Searched* each : SEARCHED)
            for (Strays st : { Strays::None, Strays::Possible })
                out->push_back(make_completion_order(*each, st));
        return out;
    }();
    for (std::size_t i = 0; i < std::size(SEARCHED); ++i)
        if (SEARCHED[i] == &s)
            return (*orders)[2 * i + (strays == Strays::Possible ? 1 : 0)];
    std::abort();
}

// The history list's order, newest visit first: the records themselves,
// each with the folded text of the search row whose key is the record's (a
// stray left behind a replaced record has another), or its own folded now.
const Order& recent_order()
{
    static const auto* o = [] {
        const Searched& s = history_search();
        auto* out = new Order;
        out->name = "history_recent";
        // Each row is looked up in the search rows.
        out->first_walk = 256;
        out->index_cost = 0.2;
        out->searched = &s;
        out->walk_keys = { { "h.\"last_visit\"", true }, { "h.\"id\"", true } };
        out->walk_from = "FROM \"history\" AS h";
        out->walk_folded = fmt::format("coalesce((SELECT s.\"folded\" FROM {} AS s WHERE {}), {})", quoted(s.search),
                                       key_of(s, "h", "s."), fold_of("h"));
        out->record_keys = { "r.\"last_visit\"", "r.\"id\"" };
        out->index_keys = { "x.\"last_visit\"", "x.\"id\"" };
        return out;
    }();
    return *o;
}

std::string order_by(const std::vector<std::pair<std::string, bool>>& keys, std::string_view prefix)
{
    std::string out;
    for (const auto& [expr, descending] : keys)
        out += fmt::format("{}{}{}, ", prefix, expr, descending ? " DESC" : "");
    out.resize(out.size() - 2);
    return out;
}

// The rows after a key in the order, as ranges an index serves: the same
// leading values and a later last value, from the id back to the first
// column. Each range has its condition (binding ?1, ?2, ...) and how many
// key values it binds.
std::vector<std::pair<std::string, std::size_t>> ranges_after(const Order& o)
{
    std::vector<std::pair<std::string, std::size_t>> out;
    const auto& key = o.walk_keys;
    for (std::size_t j = key.size(); j-- > 0;) {
        std::string where;
        for (std::size_t i = 0; i < j; ++i)
            where += fmt::format("{} = ?{} AND ", key[i].first, i + 1);
        where += fmt::format("{} {} ?{}", key[j].first, key[j].second ? "<" : ">", j + 1);
        out.emplace_back(std::move(where), j + 1);
    }
    return out;
}

// The rows of the order whose first `equal` key values are ?1, ?2, ... and
// whose next one lies after ?{equal + 1} and before ?{equal + 2} (at or
// before it for the id), the first ?{equal + 4} of them that hold the
// pattern ?{equal + 3} (GLOB: faster than instr here, and the same for a
// needle whose wildcards are escaped), each with its key and its folded
// text. A plain range of the order, matched as it is read: under half of
// what each row of a limited sub-query costs. The pattern is taken through
// a unary plus: SQLite prepares a statement again whenever a bare pattern
// parameter of GLOB is bound anew, which cost more than the walk itself.
std::string walk_sql(const Order& o, std::size_t equal)
{
    std::string where;
    for (std::size_t i = 0; i < equal; ++i)
        where += fmt::format("{} = ?{} AND ", o.walk_keys[i].first, i + 1);
    const auto& [expr, descending] = o.walk_keys[equal];
    const bool last = equal + 1 == o.walk_keys.size();
    where += fmt::format("{0} {1} ?{2} AND {0} {3}{4} ?{5}", expr, descending ? "<" : ">", equal + 1,
                         descending ? ">" : "<", last ? "=" : "", equal + 2);
    std::string columns;
    for (const auto& k : o.walk_keys)
        columns += k.first + ", ";
    return fmt::format("SELECT {0}{1} {2} WHERE {3} AND {1} GLOB +?{4} ORDER BY {5} LIMIT ?{6}", columns, o.walk_folded,
                       o.walk_from, where, equal + 3, order_by(o.walk_keys), equal + 4);
}

// The key of the row ?{bound + 1} places into the order in `range`, the last
// of those a batch of the walk reads.
std::string walk_end_sql(const Order& o, std::string_view range, std::size_t bound)
{
    std::string keys;
    for (std::size_t i = 0; i < o.walk_keys.size(); ++i)
        keys += (i ? ", " : "") + o.walk_keys[i].first;
    return fmt::format("SELECT {0} {1}{2} ORDER BY {3} LIMIT 1 OFFSET ?{4} - 1", keys, o.walk_from,
                       range.empty() ? std::string() : fmt::format(" WHERE {}", range), order_by(o.walk_keys),
                       bound + 1);
}

// At most ?3 of the records the index holds the needle for (the query ?1)
// after the id ?2, in id order, each with its key: from the table of keys
// once it is whole, until then from the search rows. The index's phrases
// are exact: a record it gives holds the needle.
std::string grams_sql(const Order& o, bool keyed)
{
    std::string keys;
    for (std::size_t i = 0; i < o.index_keys.size(); ++i)
        keys += (i ? ", " : "") + o.index_keys[i];
    const Searched& s = *o.searched;
    const std::string joined = keyed && !s.keys.empty()
        ? quoted(s.keys) + " AS x"
        : fmt::format("{} AS x INDEXED BY {}", quoted(s.search), quoted(std::string(s.search) + "_id"));
    return fmt::format("SELECT {0} FROM {1} AS g CROSS JOIN {2} ON x.\"id\" = g.\"rowid\" WHERE g.{1} MATCH ?1 "
                       "AND g.\"rowid\" > ?2 ORDER BY g.\"rowid\" LIMIT ?3",
                       keys, quoted(s.grams), joined);
}

// The records whose search row is not folded yet (the index does not hold
// them), with their folded text now.
std::string unfolded_sql(const Order& o)
{
    std::string keys;
    for (const auto& k : o.record_keys)
        keys += k + ", ";
    const Searched& s = *o.searched;
    return fmt::format(
        "SELECT {0}{1} FROM {2} AS s CROSS JOIN {3} AS r ON r.\"id\" = s.\"id\" WHERE s.\"folded\" IS NULL", keys,
        fold_of("r"), quoted(s.search), quoted(s.table));
}

// The index's words (its trigrams) from ?1 up to ?2, at most ?3 of them.
std::string terms_sql(const Searched& s)
{
    return fmt::format("SELECT \"term\" FROM temp.{} WHERE \"term\" >= ?1 AND \"term\" < ?2 LIMIT ?3",
                       quoted(std::string(s.grams) + "_terms"));
}

} // namespace zubapp::store::detail
