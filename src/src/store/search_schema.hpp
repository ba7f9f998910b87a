#pragma once

// The upkeep of the search tables that search.hpp describes: the library's
// migrations, the repair an open makes, and the small steps that check and
// fold what was written without us.

#include <cstdint>
#include <optional>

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

} // namespace zubapp::store::detail
