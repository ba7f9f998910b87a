#pragma once

// Completion's way into the library. Beside `history` and `bookmarks` the
// library keeps `history_search` and `bookmarks_search`: one row per record,
// clustered in the order completion reads them (for history visits + 2 *
// typed, then last visit, both descending; for bookmarks the position; then
// the id) and holding the record's address and title lower-cased, so that
// finding the first records that contain a needle walks rows in that order
// and folds nothing. Triggers that use only SQLite's own functions keep them
// in step with every write, ours or a plain sqlite3 shell's; a row they could
// not fold (they have no Unicode lower case) is folded as it is read, and
// folded for good by our next write or open.
//
// Beside the order, `history_grams` indexes the folded texts by trigram, so
// that a needle few records hold is found without walking the order: each
// read walks the order and reads the index by turns, and whichever finishes
// first answers.
// `history_keys` holds each record's key in the order by its id, for
// sorting what the index finds; its triggers keep it as the others do.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zub_persistence/schema.hpp>
#include <zubapp/store.hpp>

namespace zubapp::store::detail {

// The library's migrations: version 1 adds the completion orders and folds
// the records already stored; version 2 indexes the folded texts; version 3
// adds the history's keys by id, which the upkeep reads from the records.
zub_persistence::MigrationPlan library_migrations();

// Run after the tables are in place: the triggers, then the folding of rows
// written without us; an order that disagrees with its table on the number
// of records is rebuilt whole, and so is an index that disagrees with the
// folded texts.
DbStatus ensure_search(ModelContainer& c);

// Whether the library was left as its last session left it, closed cleanly.
enum class Checked : bool { Unknown, Whole };

// The cheap part of `ensure_search`: the tables and triggers. A library
// not known to be whole answers reads from the plain statements until
// `upkeep_step` has checked its rows, and walks without the index until the
// index is whole.
DbStatus prepare_search(ModelContainer& c, Checked checked);

// The count the upkeep's next step turns on, if any: whether the search rows
// agree with their records, or the index with the folded texts.
enum class UpkeepQuestion : std::uint8_t { None, Rows, Index };
UpkeepQuestion upkeep_question(ModelContainer& c);
// That count on any connection to the library; a reader of its own lets a
// thread of low priority make it instead of the worker.
DbResult<bool> answer_upkeep_question(zub_persistence::SqliteConnection& conn, UpkeepQuestion question);

// One small transaction of what `ensure_search` would do at once: answers
// true when nothing is left. `agreed` is the answer to the step's question
// when it was made elsewhere; without it the step counts for itself.
DbResult<bool> upkeep_step(ModelContainer& c, std::optional<bool> agreed = std::nullopt);
// Whether `upkeep_step` has something left.
bool upkeep_pending(ModelContainer& c);

// Folds the rows the triggers left unfolded, a bounded number of them. Run
// after our own writes.
DbStatus fold_pending(ModelContainer& c);

// The pages whose address or title contains `needle` (already lower-cased),
// at most `limit`: the rows and order of
//   SELECT id FROM history WHERE instr(zub_fold(url), ?) > 0 OR instr(zub_fold(title), ?) > 0
//   ORDER BY visits + 2 * typed DESC, last_visit DESC LIMIT {limit}
// whose ties come in id order. A needle that extends the previous one, with
// the library unchanged in between, narrows that one's answer first.
DbResult<std::vector<HistoryPage>> history_candidates(ModelContainer& c, const std::string& needle, std::uint64_t limit);

// The history list's search: the pages whose address or title contains
// `needle` (lower-cased, valid UTF-8 without a NUL or a line feed), at most
// `limit`, the rows and order of
//   SELECT id FROM history WHERE instr(zub_fold(url), ?) > 0 OR instr(zub_fold(title), ?) > 0
//   ORDER BY last_visit DESC, id DESC LIMIT {limit}
DbResult<std::vector<HistoryPage>> recent_matches(ModelContainer& c, const std::string& needle, std::uint64_t limit);

// The same for bookmarks, in the order of `position`, ties by id:
//   SELECT id FROM bookmarks WHERE instr(zub_fold(url), ?) > 0 OR instr(zub_fold(title), ?) > 0
//   ORDER BY position LIMIT {limit}
DbResult<std::vector<Bookmark>> bookmark_candidates(ModelContainer& c, const std::string& needle, std::uint64_t limit);

} // namespace zubapp::store::detail
