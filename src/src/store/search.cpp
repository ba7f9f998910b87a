// Completion's reads of the library: the walks of its orders, read by turns
// with the trigram index, each keeping what it found for the next keystroke.

#include "store/search.hpp"
#include "store/search_library.hpp"
#include "store/search_order.hpp"
#include "store/search_tables.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <compare>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <fmt/core.h>

#include <zub_base/utf8.hpp>
#include <zub_persistence/live_query.hpp>
#include <zub_persistence/model_binding.hpp>

namespace zubapp::store::detail {

using zub_persistence::Row;
using zub_persistence::SqliteConnection;

namespace {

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

// A text as one of the index's strings: quoted, its quotes doubled.
std::string quoted_string(std::string_view text)
{
    std::string out = "\"";
    for (char ch : text) {
        out += ch;
        if (ch == '"')
            out += '"';
    }
    out += '"';
    return out;
}

std::size_t characters(std::string_view text)
{
    std::size_t n = 0;
    for (char ch : text)
        n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return n;
}

std::int64_t bound(std::uint64_t n) { return static_cast<std::int64_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int64_t>::max())); }

Walked walked_of(const Row& row, std::size_t keys)
{
    Walked w;
    w.key.reserve(keys);
    for (std::size_t i = 0; i < keys; ++i)
        w.key.push_back(row.get(i));
    w.id = w.key.back();
    Value folded = row.get(keys);
    if (folded.is_text())
        w.folded = std::move(folded).take_text();
    return w;
}

// A needle of one or two characters has no trigram: it is held by the
// records whose index holds a trigram beginning with it (each text ends in
// two line feeds, so every character of it begins one). More of them than
// this and the walk is left to find the records.
constexpr std::int64_t MOST_TERMS = 64;

// The records the walk must have found before its rate of finding decides
// against the index's turns.
constexpr std::size_t TRUSTED_FINDS = 16;

// The most records of an answer from the index that are kept whole, sorted,
// for the next keystroke to narrow; a larger one keeps only its first.
constexpr std::size_t MOST_KEPT = 8192;

// The first batch of a fresh read of the index, for each trigram of the
// needle's phrase: enough records for their spread of ids to predict how
// many the index holds, few enough that a needle nearly every record holds
// loses little to it before the walk. A longer phrase is held by fewer
// records, and each batch opens its trigrams' lists afresh: for a dozen
// trigrams that most records hold, that costs more than the records it gives.
constexpr std::uint64_t FIRST_PROBE = 32;

// A key value as a number, to sort many records without copying values:
// an integer, or else a real (a key that is neither counts as 0.0). One of
// the two is held, so that the keys of a few thousand records fit in half
// the pages the allocator would otherwise hand out afresh for each read.
struct Number {
    bool real = false;
    union {
        std::int64_t integer = 0;
        double number;
    };

    explicit Number(const Value& v) : real(!v.is_int())
    {
        if (real)
            number = v.is_real() ? v.real_unchecked() : 0.0;
        else
            integer = v.int_unchecked();
    }
    double as_real() const { return real ? number : static_cast<double>(integer); }
    std::partial_ordering operator<=>(const Number& other) const
    {
        if (!real && !other.real)
            return integer <=> other.integer;
        return as_real() <=> other.as_real();
    }
};

// The index's side of a read: the phrase of the needle, or for a needle of
// one or two characters the trigrams beginning with it, once looked up.
struct IndexSide {
    bool usable = false;
    std::string query;
    // The trigrams are still to be looked up.
    bool needs_terms = false;
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    // The keys of the records read so far, one after another.
    std::vector<Number> numbers;
    std::vector<Walked> found;
    // `found` holds every record that holds the needle, not only the first.
    bool complete = false;
    // The records' keys come from the table of keys by id.
    bool keyed = false;
};

// The index's side for a needle: its phrase, or its trigrams still to look up.
IndexSide index_side_for(const std::string& needle)
{
    IndexSide side;
    side.usable = true;
    if (characters(needle) >= 3)
        side.query = quoted_string(needle);
    else
        side.needs_terms = true;
    return side;
}

// The texts from `prefix` up to the first text after all that begin with it.
std::string after_prefix(std::string prefix)
{
    // The last byte of valid UTF-8 is never 0xFF.
    prefix.back() = static_cast<char>(static_cast<unsigned char>(prefix.back()) + 1);
    return prefix;
}

DbStatus look_up_terms(SqliteConnection& conn, const Searched& s, const std::string& needle, IndexSide& side)
{
    std::vector<Value> params { Value::text(needle), Value::text(after_prefix(needle)), Value::integer(MOST_TERMS + 1) };
    std::vector<std::string> terms;
    ZUB_TRY(conn.query(terms_sql(s), params, [&](const Row& row) {
        Value term = row.get(0);
        if (term.is_text())
            terms.push_back(std::move(term).take_text());
    }));
    side.needs_terms = false;
    if (static_cast<std::int64_t>(terms.size()) > MOST_TERMS) {
        side.usable = false;
        return {};
    }
    side.query.clear();
    for (const auto& t : terms)
        side.query += (side.query.empty() ? "" : " OR ") + quoted_string(t);
    return {};
}

// Reads the next batch of the index's records with their keys; when that
// was the last, reads the records not indexed yet that hold the needle too,
// and answers true with the first `limit` of them all in the order in
// `side.found`.
DbResult<bool> read_index(SqliteConnection& conn, const Order& o, const std::string& needle, std::uint64_t batch, std::uint64_t limit,
                          IndexSide& side)
{
    const std::size_t keys = o.walk_keys.size();
    std::vector<Number>& numbers = side.numbers;
    if (!side.query.empty()) {
        std::uint64_t got = 0;
        std::vector<Value> params { Value::text(side.query), Value::integer(side.after), Value::integer(bound(batch)) };
        if (batch <= MOST_KEPT)
            numbers.reserve(numbers.size() + batch * keys);
        ZUB_TRY(conn.query(grams_sql(o, side.keyed), params, [&](const Row& row) {
            ++got;
            for (std::size_t i = 0; i < keys; ++i)
                numbers.emplace_back(row.get(i));
            // The id, last of the key.
            if (const Number& id = numbers.back(); !id.real)
                side.after = id.integer;
        }));
        if (got >= batch)
            return false;
    }
    const std::size_t indexed = numbers.size() / keys;
    std::vector<Walked> unfolded;
    ZUB_TRY(conn.query(unfolded_sql(o), {}, [&](const Row& row) {
        Walked w = walked_of(row, keys);
        if (holds(w.folded, needle)) {
            for (const Value& v : w.key)
                numbers.emplace_back(v);
            unfolded.push_back(std::move(w));
        }
    }));
    std::vector<std::size_t> rank(numbers.size() / keys);
    for (std::size_t i = 0; i < rank.size(); ++i)
        rank[i] = i;
    side.complete = rank.size() <= MOST_KEPT;
    const std::size_t first = side.complete ? rank.size() : std::min<std::size_t>(rank.size(), limit);
    const auto before = [&](std::size_t a, std::size_t b) {
        for (std::size_t k = 0; k < keys; ++k) {
            auto order = numbers[a * keys + k] <=> numbers[b * keys + k];
            if (order == 0 || order == std::partial_ordering::unordered)
                continue;
            return o.walk_keys[k].second ? order > 0 : order < 0;
        }
        return false;
    };
    // Keys of integers only, nearly always, are sorted packed side by side,
    // each descending one inverted: a few times faster than the general order.
    constexpr std::size_t PACKED = 4;
    const bool integers
        = keys <= PACKED && std::none_of(numbers.begin(), numbers.end(), [](const Number& n) { return n.real; });
    if (integers) {
        struct Packed {
            std::array<std::int64_t, PACKED> key {};
            std::size_t index = 0;
        };
        std::vector<Packed> packed(rank.size());
        for (std::size_t i = 0; i < packed.size(); ++i) {
            for (std::size_t k = 0; k < keys; ++k) {
                const std::int64_t v = numbers[i * keys + k].integer;
                packed[i].key[k] = o.walk_keys[k].second ? ~v : v;
            }
            packed[i].index = i;
        }
        const auto less = [](const Packed& a, const Packed& b) { return a.key < b.key; };
        if (side.complete)
            std::sort(packed.begin(), packed.end(), less);
        else
            std::partial_sort(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(first), packed.end(), less);
        for (std::size_t i = 0; i < first; ++i)
            rank[i] = packed[i].index;
    } else if (side.complete) {
        std::sort(rank.begin(), rank.end(), before);
    } else {
        std::partial_sort(rank.begin(), rank.begin() + static_cast<std::ptrdiff_t>(first), rank.end(), before);
    }
    side.found.clear();
    side.found.reserve(first);
    for (std::size_t i = 0; i < first; ++i) {
        Walked w;
        if (rank[i] >= indexed) {
            w = std::move(unfolded[rank[i] - indexed]);
        } else {
            const Number& n = numbers[rank[i] * keys + keys - 1];
            w.id = n.real ? Value::real(n.number) : Value::integer(n.integer);
        }
        side.found.push_back(std::move(w));
    }
    return true;
}

// A bound no key value of the column passes: before every value of it in
// the order, or after every one. Keys are numbers (counts, times, ids).
Value open_end(const Order& o, std::size_t column, bool after_all)
{
    const double infinity = std::numeric_limits<double>::infinity();
    return Value::real(after_all == o.walk_keys[column].second ? -infinity : infinity);
}

// Walks the order in batches, from after `walk_at` (from the start without
// it), keeping the records that hold the needle, and reads the index's
// records in batches by turns, each side for about as long as the other so
// far, each batch twice the last; once the walk's rate of finding predicts
// that reading the whole table's records from the index costs less than
// walking on for the rest, the index reads on alone, and while it predicts
// over twice that cost, the walk goes on alone. The walk ends when it has `limit` records (for a needle many
// records hold) or reaches the end of the order; the index ends when it has
// given all its records (for a needle few records hold), sorted into the
// order then. A needle of one or two characters has its trigrams looked up
// first, which costs about as much as reading their records: the index
// reads only alone for it.
// `found` holds the records found before `walk_at`, among at most `rows` rows
// of the order: a keystroke that narrows the last one's answer knows its rate
// of finding before walking, and needs no walk to turn to the index. `rows`
// comes back with the rows walked now added. `whole` tells whether the
// answer is every record of the order that holds the needle, `narrowable`
// whether the next keystroke may narrow it: each record found carries its
// folded text, or the answer is whole and a record the index found has none
// (an empty text: a folded one holds at least a line feed).
DbStatus read_matches(SqliteConnection& conn, const Order& o, const std::string& needle,
                      std::optional<std::vector<Value>> walk_at, Strays strays, Indexed indexed, bool keyed,
                      std::uint64_t limit, std::vector<Walked>& found, std::uint64_t& rows, bool& whole,
                      bool& narrowable)
{
    using Clock = std::chrono::steady_clock;
    const std::string pattern = glob_pattern(needle);
    const std::size_t keys = o.walk_keys.size();
    IndexSide index;
    if (!o.searched->grams.empty() && strays == Strays::None && indexed == Indexed::Yes)
        index = index_side_for(needle);
    index.keyed = keyed;
    const auto ranges = ranges_after(o);
    std::uint64_t walk_budget = o.first_walk;
    std::uint64_t index_batch = 1024;
    Clock::duration walk_time {};
    Clock::duration index_time {};
    std::uint64_t walked = 0;
    const std::uint64_t read_before = rows;
    std::optional<std::int64_t> records;
    bool index_alone = false;
    bool index_behind = false;
    whole = false;
    narrowable = true;
    // A fresh read of a needle with a phrase asks the index first, in
    // growing batches, while the spread of the ids each batch gave predicts
    // that reading all the index holds costs less than the walk would: a
    // needle few records hold is answered without walking at all, and one
    // that every 50th record holds skips the walk its rate would be read
    // from. A batch predicts by the ids it spans, not by all those before
    // its last: records that hold the needle only among the latest ids
    // predict many and leave the walk its turns. A table the walk's first
    // batch holds whole is walked in that one batch.
    if (index.usable && !index.needs_terms && !walk_at && rows == 0 && found.empty()) {
        auto start = Clock::now();
        records
            = ZUB_TRY(single_integer(conn, fmt::format("SELECT max(\"rowid\") FROM {}", quoted(o.searched->table))));
        const double all_ids = static_cast<double>(std::max<std::int64_t>(*records, 0));
        // Counted up to one past the batch: the largest id says nothing of how many there are.
        const bool walked_whole = ZUB_TRY(single_integer(conn,
                                                         fmt::format("SELECT count(*) FROM (SELECT 1 FROM {} LIMIT {})",
                                                                     quoted(o.searched->table), o.first_walk + 1)))
            <= static_cast<std::int64_t>(o.first_walk);
        for (std::uint64_t batch = FIRST_PROBE * (characters(needle) - 2); !walked_whole; batch *= 8) {
            const bool first_batch = index.numbers.empty();
            const std::int64_t from = index.after;
            bool all = ZUB_TRY(read_index(conn, o, needle, batch, limit, index));
            if (all) {
                found = std::move(index.found);
                whole = index.complete || found.size() < limit;
                narrowable = index.complete;
                return {};
            }
            // The batch was full: its records lie among the ids after
            // `from` (at and after its first id for the first batch).
            const Number& first_id = index.numbers[keys - 1];
            const double lowest = first_batch ? first_id.as_real() - 1 : static_cast<double>(from);
            const double spanned = std::max(static_cast<double>(index.after) - lowest, 1.0);
            const double rest = std::max(all_ids - static_cast<double>(index.after), 0.0);
            const double predicted
                = static_cast<double>(index.numbers.size() / keys) + static_cast<double>(batch) * rest / spanned;
            // The walk's rows for the records asked for, at the rate the index predicts.
            const double to_walk = static_cast<double>(limit) * all_ids / std::max(predicted, 1.0);
            if (predicted * o.index_cost > to_walk)
                break;
        }
        index_time += Clock::now() - start;
    }
    for (;;) {
        // The records of the whole table the walk's rate of finding predicts,
        // against the rows still to walk for the rest.
        if (index.usable && !index_alone && rows > 0) {
            if (!records)
                records = ZUB_TRY(single_integer(conn, fmt::format("SELECT max(\"rowid\") FROM {}", quoted(o.searched->table))));
            const double rate = static_cast<double>(found.size()) / static_cast<double>(rows);
            const double predicted = rate * static_cast<double>(std::max<std::int64_t>(*records, 0));
            const double to_walk = rate > 0 ? static_cast<double>(limit - std::min<std::uint64_t>(limit, found.size())) / rate
                                            : std::numeric_limits<double>::infinity();
            index_alone = predicted * o.index_cost <= to_walk;
            // A rate read from enough records that puts the index at over
            // twice the rest of the walk leaves the walk alone; a later batch
            // that finds fewer lowers the rate and gives the index its turns again.
            index_behind = found.size() >= TRUSTED_FINDS && predicted * o.index_cost > 2 * to_walk;
        }
        const bool index_turn = index.usable && rows > 0
            && (index_alone || (!index.needs_terms && !index_behind && index_time <= walk_time));
        if (index_turn) {
            auto start = Clock::now();
            if (index.needs_terms) {
                ZUB_TRY(look_up_terms(conn, *o.searched, needle, index));
            }
            if (index.usable) {
                // Alone, the index is read to its end anyway: in one statement.
                bool all = ZUB_TRY(read_index(conn, o, needle, index_alone ? std::numeric_limits<std::uint64_t>::max() : index_batch, limit, index));
                index_batch *= 2;
                if (all) {
                    found = std::move(index.found);
                    whole = index.complete || found.size() < limit;
                    narrowable = index.complete;
                    return {};
                }
            }
            index_time += Clock::now() - start;
            continue;
        }

        // The walk's batch: each range after the key walked to, in turn,
        // until one has more rows than the batch; that one's last row read
        // is where the next batch starts. A range is read up to that row as
        // a few plain ranges of the order: those before the row in its
        // first column that differs from where the range starts, then
        // those of each later column with the row's values before it.
        auto start = Clock::now();
        std::optional<std::vector<Value>> last;
        std::vector<std::pair<std::string, std::size_t>> walked_ranges;
        if (walk_at)
            walked_ranges = ranges;
        else
            walked_ranges = { { "", 0 } };
        const auto walk
            = [&](std::size_t equal, const std::vector<Value>& prefix, Value after, Value before) -> DbStatus {
            std::vector<Value> params(prefix.begin(), prefix.begin() + static_cast<std::ptrdiff_t>(equal));
            params.push_back(std::move(after));
            params.push_back(std::move(before));
            params.push_back(Value::text(pattern));
            params.push_back(Value::integer(bound(limit - found.size())));
            return conn.query(walk_sql(o, equal), params, [&](const Row& row) {
                Walked w = walked_of(row, keys);
                if (holds(w.folded, needle))
                    found.push_back(std::move(w));
            });
        };
        for (const auto& [where, bound_keys] : walked_ranges) {
            // The column the range starts in, and where.
            const std::size_t first = bound_keys == 0 ? 0 : bound_keys - 1;
            const Value from = bound_keys == 0 ? open_end(o, 0, false) : (*walk_at)[first];
            std::vector<Value> params;
            if (walk_at)
                params.assign(walk_at->begin(), walk_at->begin() + static_cast<std::ptrdiff_t>(bound_keys));
            params.push_back(Value::integer(bound(walk_budget)));
            // With no index to take turns with, a batch needs no end: each
            // range is walked until it has the records asked for.
            if (index.usable)
                ZUB_TRY(conn.query(walk_end_sql(o, where, bound_keys), params, [&](const Row& row) {
                    std::vector<Value> key;
                    for (std::size_t i = 0; i < keys; ++i)
                        key.push_back(row.get(i));
                    last = std::move(key);
                }));
            if (!last) {
                ZUB_TRY(walk(first, walk_at ? *walk_at : std::vector<Value> {}, from, open_end(o, first, true)));
                if (found.size() >= limit)
                    break;
                continue;
            }
            for (std::size_t column = first; column < keys && found.size() < limit; ++column)
                ZUB_TRY(walk(column, *last, column == first ? from : open_end(o, column, false), (*last)[column]));
            break;
        }
        walked += walk_budget;
        rows = read_before + walked;
        walk_time += Clock::now() - start;
        if (found.size() >= limit) {
            found.resize(static_cast<std::size_t>(limit));
            // Walked without batches, the stretch holds at most every record.
            if (!index.usable) {
                if (!records)
                    records = ZUB_TRY(
                        single_integer(conn, fmt::format("SELECT max(\"rowid\") FROM {}", quoted(o.searched->table))));
                rows = read_before + static_cast<std::uint64_t>(std::max<std::int64_t>(*records, 0));
            }
            return {};
        }
        if (!last) {
            whole = true;
            return {};
        }
        walk_at = std::move(last);
        walk_budget *= 2;
    }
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

// The ids ?1 to ?{TEXT_BATCH} with their folded texts, in no order.
constexpr std::size_t TEXT_BATCH = 64;

std::string texts_sql(const Order& o)
{
    std::string ids;
    for (std::size_t i = 1; i <= TEXT_BATCH; ++i)
        ids += fmt::format("{}?{}", i > 1 ? ", " : "", i);
    const std::string& id = o.walk_keys.back().first;
    return fmt::format("SELECT {0}, {1} {2} WHERE {0} IN ({3})", id, o.walk_folded, o.walk_from, ids);
}

// The most texts read to narrow a whole answer before the index is asked
// for the rest: reading one costs about as much as the index's phrase over a
// few records, and a needle that extends the last one usually holds in most.
constexpr std::size_t MOST_TEXTS = 1024;

// Reads the texts of the records without one, in the order, until `limit`
// records hold `needle` or MOST_TEXTS are read; a record without a row is
// dropped. The records the index found all hold the last needle, so a
// keystroke that narrows them reads only as far as its answer goes, and the
// next one narrows those texts without reading any.
DbStatus read_first_texts(SqliteConnection& conn, const Order& o, const std::string& needle, std::uint64_t limit,
                          std::vector<Walked>& found)
{
    std::uint64_t held = 0;
    std::size_t read = 0;
    std::vector<bool> gone(found.size(), false);
    bool any_gone = false;
    const std::string sql = texts_sql(o);
    for (std::size_t at = 0; at < found.size() && held < limit;) {
        if (gone[at]) {
            ++at;
            continue;
        }
        if (!found[at].folded.empty()) {
            held += holds(found[at].folded, needle);
            ++at;
            continue;
        }
        if (read >= MOST_TEXTS)
            break;
        // The next batch of records without a text, by id.
        std::unordered_map<std::int64_t, std::size_t> batch;
        std::vector<Value> params;
        for (std::size_t i = at; i < found.size() && params.size() < TEXT_BATCH; ++i) {
            const Value& id = found[i].id;
            if (found[i].folded.empty() && !gone[i] && id.is_int() && batch.emplace(id.int_unchecked(), i).second)
                params.push_back(id);
        }
        if (params.empty())
            break;
        read += params.size();
        const Value last = params.back();
        params.resize(TEXT_BATCH, last);
        ZUB_TRY(conn.query(sql, params, [&](const Row& row) {
            Value id = row.get(0);
            Value text = row.get(1);
            if (!id.is_int() || !text.is_text())
                return;
            if (auto it = batch.find(id.int_unchecked()); it != batch.end())
                found[it->second].folded = std::move(text).take_text();
        }));
        for (const auto& [id, i] : batch)
            if (found[i].folded.empty())
                gone[i] = any_gone = true;
    }
    if (any_gone) {
        std::size_t i = 0;
        std::erase_if(found, [&](const Walked&) { return gone[i++]; });
    }
    return {};
}

// Narrows the index's whole answer for a needle to the records that hold
// `needle` too: the first records' texts are read (read_first_texts) and,
// where those are too few, the rest without a text are kept as the index
// says; those carrying their text are left to the caller to check. False
// where the index cannot say.
DbResult<bool> narrow_by_index(SqliteConnection& conn, const Order& o, const std::string& needle, std::uint64_t limit,
                               std::vector<Walked>& found)
{
    if (std::all_of(found.begin(), found.end(), [](const Walked& w) { return !w.folded.empty(); }))
        return true;
    ZUB_TRY(read_first_texts(conn, o, needle, limit, found));
    // Enough records hold the needle before the first without a text.
    std::uint64_t first_held = 0;
    for (const Walked& w : found) {
        if (first_held >= limit || w.folded.empty())
            break;
        first_held += holds(w.folded, needle);
    }
    if (first_held >= limit
        || std::all_of(found.begin(), found.end(), [](const Walked& w) { return !w.folded.empty(); }))
        return true;
    IndexSide side = index_side_for(needle);
    if (side.needs_terms)
        ZUB_TRY(look_up_terms(conn, *o.searched, needle, side));
    if (!side.usable)
        return false;
    std::unordered_set<std::int64_t> held;
    if (!side.query.empty()) {
        std::vector<Value> params { Value::text(side.query) };
        ZUB_TRY(conn.query(fmt::format("SELECT \"rowid\" FROM {0} WHERE {0} MATCH ?1", quoted(o.searched->grams)), params, [&](const Row& row) {
            Value id = row.get(0);
            if (id.is_int())
                held.insert(id.int_unchecked());
        }));
    }
    std::erase_if(found, [&](const Walked& w) {
        const Value& id = w.id;
        return w.folded.empty() && (!id.is_int() || !held.contains(id.int_unchecked()));
    });
    return true;
}

// The ids of the records holding `needle` in an order, at most `limit`: read
// as `clean` where the search rows hold no strays, else as `with_strays`.
DbResult<std::vector<std::uint64_t>> find_ids(ModelContainer& c, const Order& clean, const Order& with_strays,
                                              const std::string& needle, std::uint64_t limit)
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
    Indexed indexed = Indexed::Yes;
    bool keyed = false;
    {
        auto& w = walks();
        std::lock_guard lock(w.mutex);
        std::erase_if(w.libraries, [](const auto& entry) { return entry.first.expired(); });
        Library& library = w.libraries[c.weak()];
        if (library.verified_version >= 0 && library.verified_version == data_version)
            strays = Strays::None;
        indexed = library.indexed;
        keyed = library.keyed;
        if (auto it = library.last.find(clean.name); it != library.last.end()) {
            previous = std::move(it->second);
            library.last.erase(it);
        }
    }
    const Order& o = strays == Strays::None ? clean : with_strays;

    // Every record holding the new needle holds the old one it extends: within
    // the stretch already read, the records found then are the only candidates.
    LastWalk next { needle, changes, data_version, {}, false };
    bool narrowable = true;
    bool narrows = changes >= 0 && data_version >= 0 && previous.changes == changes && previous.data_version == data_version
        && !previous.needle.empty() && needle.find(previous.needle) != std::string::npos && (previous.whole || !previous.found.empty());
    // The index's whole answer, whose records carry no texts, is narrowed by
    // the texts of its first records, or by the index.
    if (narrows && previous.whole)
        narrows = ZUB_TRY(narrow_by_index(*loan, o, needle, limit, previous.found));
    if (narrows) {
        std::optional<std::vector<Value>> stretch_end;
        if (!previous.whole)
            stretch_end = previous.found.back().key;
        for (Walked& w : previous.found)
            if (w.folded.empty() || holds(w.folded, needle))
                next.found.push_back(std::move(w));
        next.whole = previous.whole;
        next.rows = previous.rows;
        if (!next.whole && next.found.size() < limit)
            ZUB_TRY(read_matches(*loan, o, needle, std::move(stretch_end), strays, indexed, keyed, limit, next.found,
                                 next.rows, next.whole, narrowable));
    } else {
        ZUB_TRY(read_matches(*loan, o, needle, std::nullopt, strays, indexed, keyed, limit, next.found, next.rows,
                             next.whole, narrowable));
    }

    std::vector<std::uint64_t> ids;
    ids.reserve(std::min<std::size_t>(next.found.size(), limit));
    for (const Walked& w : next.found) {
        if (ids.size() >= limit)
            break;
        const Value& id = w.id;
        if (id.is_int())
            ids.push_back(static_cast<std::uint64_t>(id.int_unchecked()));
    }
    if (!narrowable) {
        next.found.clear();
        next.whole = false;
    }
    {
        auto& w = walks();
        std::lock_guard lock(w.mutex);
        w.libraries[c.weak()].last.insert_or_assign(clean.name, std::move(next));
    }
    return ids;
}

// As any query of the container would, write pending edits first.
void save_pending(ModelContainer& c)
{
    if (c.live() && c.has_unsaved_edits())
        (void)c.save();
}

template <class T>
DbResult<std::vector<T>> find(ModelContainer& c, const Searched& s, const std::string& needle, std::uint64_t limit)
{
    if (limit == 0)
        return std::vector<T> {};
    save_pending(c);
    // A needle the search rows cannot answer for: what instr does with
    // broken UTF-8 or a NUL is left to the plain statement, as is every
    // needle while the rows are not checked yet.
    if (!zub_base::utf8::is_valid(needle) || needle.find('\0') != std::string::npos || !trust_of(c).rows_checked)
        return zub_persistence::query_raw<T>(c, plain_sql(s, limit), { Value::text(needle), Value::text(needle) },
                                             { std::string(s.table) })
            .try_collect();
    auto ids = ZUB_TRY(find_ids(c, completion_order(s, Strays::None), completion_order(s, Strays::Possible), needle, limit));
    return collect<T>(c, ids);
}

} // namespace

DbResult<std::vector<HistoryPage>> history_candidates(ModelContainer& c, const std::string& needle, std::uint64_t limit)
{
    return find<HistoryPage>(c, history_search(), needle, limit);
}

DbResult<std::vector<HistoryPage>> recent_matches(ModelContainer& c, const std::string& needle, std::uint64_t limit)
{
    if (limit == 0)
        return std::vector<HistoryPage> {};
    save_pending(c);
    auto ids = ZUB_TRY(find_ids(c, recent_order(), recent_order(), needle, limit));
    return collect<HistoryPage>(c, ids);
}

DbResult<std::vector<Bookmark>> bookmark_candidates(ModelContainer& c, const std::string& needle, std::uint64_t limit)
{
    return find<Bookmark>(c, bookmarks_search(), needle, limit);
}

} // namespace zubapp::store::detail