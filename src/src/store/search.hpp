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
#include <string>
#include <vector>

#include <zubapp/store.hpp>

namespace zubapp::store::detail {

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
