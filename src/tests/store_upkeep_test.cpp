// The library's upkeep beside the session's own jobs: a job that waits for
// the worker while the upkeep works is served after the piece under way,
// not after the upkeep's whole batch.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <future>
#include <string>

#include <zub_base/testing/temp_dir.hpp>
#include <zubapp/store.hpp>

#include "support/library.hpp"

#include "store/open.hpp"
#include "store/search_schema.hpp"

using namespace zubapp::store;
using namespace library_support;
using zub_base::testing::TempDir;

namespace {

// Pages as an outside import writes them: through the triggers, texts unfolded.
constexpr const char* IMPORT
    = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
      "INSERT INTO history (id, url, title, visits, typed, last_visit, first_visit) "
      "SELECT i, 'https://site' || (i % 50) || '.test/articles/' || i, 'Article ' || i, 1 + i % 13, i % 3, "
      "1700000000000 + i, 1600000000000 + i FROM n";

// Alone, the upkeep does far more than this in one step.
constexpr std::int64_t MOST_IN_A_PIECE = 256;

std::int64_t count(ModelContainer& c, const std::string& sql)
{
    auto loan = c.conn();
    std::int64_t out = -1;
    ok(loan->query(sql, {}, [&](const zub_persistence::Row& row) {
        zub_persistence::Value v = row.get(0);
        out = v.is_int() ? v.int_unchecked() : -1;
    }));
    return out;
}

std::int64_t left_on(const zub_persistence::DatabaseWorker& w, const std::string& sql)
{
    return ok(w.submit<std::int64_t>(zub_persistence::OnDrop::Run,
                                     [sql](zub_persistence::worker::Session& s) -> DbResult<std::int64_t> {
                                         return count(s.container, sql);
                                     })
                  .wait());
}

bool step(const zub_persistence::DatabaseWorker& w)
{
    return ok(w.submit<bool>(zub_persistence::OnDrop::Run, [](zub_persistence::worker::Session& s) {
                   return detail::upkeep_step(s.container);
               }).wait());
}

// A library in `dir` closed cleanly, then written by a shell: the next open leaves its upkeep to do.
void library_written_outside(const std::filesystem::path& dir, bool index_emptied)
{
    auto w = detail::open_library(false, dir);
    ASSERT_EQ(detail::close_cleanly(w).wait().value_or(false), true);
    ASSERT_TRUE(w.close_blocking().is_ok());
    shell(dir / "library.db", IMPORT);
    if (!index_emptied)
        return;
    auto again = detail::open_library(false, dir);
    detail::keep_up(again);
    ASSERT_EQ(detail::close_cleanly(again).wait().value_or(false), true);
    ASSERT_TRUE(again.close_blocking().is_ok());
    shell(dir / "library.db", "DELETE FROM history_grams");
}

} // namespace

// The session's reads and writes, submitted the way the browser submits
// them, while the upkeep folds an import or indexes it again: the worker
// takes them between two of the upkeep's pieces.
TEST(StoreUpkeep, AJobOfTheSessionWaitingGoesBeforeTheRestOfTheUpkeepsBatch)
{
    struct Case {
        const char* name;
        bool index_emptied;
        const char* left;
    };
    const Case cases[] = {
        { "an import's texts folded", false, "SELECT count(*) FROM history_search WHERE folded IS NULL" },
        { "the index read again", true,
          "SELECT (SELECT count(*) FROM history) - (SELECT count(*) FROM history_grams)" },
    };
    for (const auto& k : cases)
        for (const bool writes : { false, true }) {
            SCOPED_TRACE(std::string(k.name) + (writes ? ", a write waiting" : ", a read waiting"));
            TempDir tmp("zubapp-upkeep");
            auto dir = tmp.path() / "data";
            ASSERT_NO_FATAL_FAILURE(library_written_outside(dir, k.index_emptied));
            auto w = detail::open_library(false, dir);
            const std::int64_t all = left_on(w, k.left);
            ASSERT_EQ(all, 5000);

            // Alone, a step of the upkeep does a whole batch.
            std::int64_t left = all;
            for (int steps = 0; left == all; ++steps) {
                ASSERT_LT(steps, 10) << "the upkeep does nothing";
                step(w);
                left = left_on(w, k.left);
            }
            EXPECT_GT(all - left, 4 * MOST_IN_A_PIECE) << "a batch alone";

            // The worker held while the next step and the session's job queue behind it.
            std::promise<void> release;
            auto held = w.submit<bool>(zub_persistence::OnDrop::Run,
                                       [gate = release.get_future().share()](zub_persistence::worker::Session&) {
                                           gate.wait();
                                           return DbResult<bool>(true);
                                       });
            auto stepped = w.submit<bool>(zub_persistence::OnDrop::Run, [](zub_persistence::worker::Session& s) {
                return detail::upkeep_step(s.container);
            });
            auto seen
                = [&, sql = std::string(k.left)](ModelContainer& c) -> DbResult<std::int64_t> { return count(c, sql); };
            auto waiting = writes ? w.write<std::int64_t>(detail::counted<std::int64_t>(seen))
                                  : w.read<std::int64_t>(detail::counted<std::int64_t>(seen));
            release.set_value();
            ASSERT_TRUE(held.wait().is_ok());
            ASSERT_EQ(ok(stepped.wait()), false);
            const std::int64_t at_the_job = ok(waiting.wait());
            EXPECT_LT(at_the_job, left) << "the step did nothing";
            EXPECT_LE(left - at_the_job, MOST_IN_A_PIECE) << "the job waited for the whole batch";

            // The rest goes on, and is whole at the end.
            detail::keep_up(w);
            EXPECT_EQ(left_on(w, k.left), 0);
            EXPECT_EQ(detail::close_cleanly(w).wait().value_or(false), true) << "the upkeep still had something to do";
            ASSERT_TRUE(w.close_blocking().is_ok());
        }
}
