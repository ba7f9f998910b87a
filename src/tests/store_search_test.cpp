// Completion's history read and the history list's search: the walk in
// order with its narrowing, and the trigram index beside it, against the
// plain statements, which fold every page, on fixtures where they could
// part: case, needles that extend each other, ties in the ranking, needles
// the index answers, writes in between, and files written by a plain sqlite3
// shell.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include <zub_base/testing/fresh_thread.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_persistence/live_query.hpp>
#include <zub_persistence/model_binding.hpp>
#include <zub_persistence/statement.hpp>
#include <zubapp/store.hpp>

#include "support/library.hpp"

#include "store/open.hpp"
#include "store/search.hpp"
#include "store/search_schema.hpp"

using namespace zubapp::store;
using namespace library_support;
using zub_base::testing::TempDir;

namespace {

std::vector<std::uint64_t> ids(const std::vector<HistoryPage>& pages)
{
    std::vector<std::uint64_t> out;
    for (const auto& p : pages)
        out.push_back(p.id);
    return out;
}

// The statements the library has always run.
template <class T>
DbResult<std::vector<T>> plain(ModelContainer& c, const std::string& table, const std::string& order, const std::string& needle,
                               std::uint64_t limit)
{
    return zub_persistence::query_raw<T>(c,
        "SELECT id FROM " + table + " WHERE instr(zub_fold(url), ?) > 0 OR instr(zub_fold(title), ?) > 0 ORDER BY " + order + " LIMIT "
            + std::to_string(limit),
        { Value::text(needle), Value::text(needle) }, { table })
        .try_collect();
}

// Types `text` one character at a time; after each keystroke the fast
// answers must be the plain ones, record for record.
// From the character `from` on, the ones before having been typed already.
void type_and_compare(ModelContainer& c, std::string_view text, std::uint64_t limit, std::size_t from = 1)
{
    for (std::size_t n = from; n <= text.size(); ++n) {
        // Keystrokes in the middle of a character are not keystrokes.
        if (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            continue;
        auto needle = completion_needle(text.substr(0, n));
        if (!needle)
            continue;
        auto fast = ok(detail::history_candidates(c, *needle, limit));
        auto reference = ok(plain<HistoryPage>(c, "history", "visits + 2 * typed DESC, last_visit DESC", *needle, limit));
        ASSERT_EQ(ids(fast), ids(reference)) << "typed \"" << text.substr(0, n) << "\", limit " << limit;
        ASSERT_EQ(fast, reference) << "typed \"" << text.substr(0, n) << "\": the records themselves";
        auto marks = ok(detail::bookmark_candidates(c, *needle, limit));
        ASSERT_EQ(marks, ok(plain<Bookmark>(c, "bookmarks", "position", *needle, limit))) << "bookmarks, typed \"" << text.substr(0, n) << "\", limit " << limit;
    }
}

void insert(ModelContainer& c, std::uint64_t id, std::string url, std::string title, std::int64_t visits, std::int64_t typed,
            std::int64_t last_visit)
{
    c.insert(HistoryPage { id, std::move(url), std::move(title), visits, typed, last_visit, 1 });
}

// Ranks that tie (equal visits + 2 * typed and last visit, reached through
// different counts), case in addresses and titles, Unicode lower case with
// a final sigma, prefixes the needle loses, and enough other pages that a
// short limit stops the walk early.
void fill(ModelContainer& c)
{
    insert(c, 1, "https://news.example.com/a", "Daily", 3, 0, 100);
    insert(c, 2, "https://NEWS.Example.com/b", "x", 1, 1, 100);
    insert(c, 3, "https://other.test/", "The NEWS today", 3, 0, 100);
    insert(c, 4, "https://www.newsroom.test/", "Room", 5, 0, 50);
    insert(c, 5, "https://example.org/%C3%A4rger", "\xC3\x84RGER \xC3\x9C" "ber news", 1, 0, 300);
    insert(c, 6, "https://sigma.test/", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 news", 2, 0, 10);
    insert(c, 7, "https://news.example.com/c", "", 0, 0, 0);
    insert(c, 8, "https://n.test/", "N", 1, 1, 200);
    insert(c, 9, "https://www.www.news.example.com/", "Twice www", 3, 0, 100);
    for (std::uint64_t i = 10; i < 70; ++i)
        insert(c, i, "https://site" + std::to_string(i) + ".test/" + (i % 4 == 0 ? "news" : "page"), "Site " + std::to_string(i) + " Example",
               static_cast<std::int64_t>(i % 5), static_cast<std::int64_t>(i % 2), static_cast<std::int64_t>(100 + i % 3 * 50));
    // Bookmarks in position order, two pairs sharing a position.
    c.insert(Bookmark { 1, "https://NEWS.example.com/b", "Paper", 4, 1 });
    c.insert(Bookmark { 2, "https://example.org/", "\xC3\x84RGER news", 2, 1 });
    c.insert(Bookmark { 3, "https://www.news.test/", "", 2, 1 });
    c.insert(Bookmark { 4, "https://sigma.test/", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", 0, 1 });
    c.insert(Bookmark { 5, "https://site12.test/news", "Site 12", 4, 1 });
    c.insert(Bookmark { 6, "https://n.test/", "N", 9, 1 });
    ok(c.save());
    ok(detail::fold_pending(c));
}

const char* const TYPED[] = {
    "NEWS.Example.com/b",
    "https://www.news",
    "www.www.news.example",
    "\xC3\x84RGER",
    "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
    "site1",
    "ne", // then a needle that does not extend it
    "nx",
    "zzz",
    "zzzz", // a needle with no page extends one with none
};


std::string shell_value(const std::filesystem::path& file, const char* sql)
{
    sqlite3* db = nullptr;
    std::string out = "none";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        auto stmt = zub_persistence::PreparedStatement::prepare(db, sql);
        if (stmt.is_ok() && stmt->step().value_or(false) && sqlite3_column_text(stmt->get(), 0))
            out = reinterpret_cast<const char*>(sqlite3_column_text(stmt->get(), 0));
    }
    sqlite3_close(db);
    return out;
}

// The filled rows, written through the worker.
DbResult<bool> write_fill(const zub_persistence::DatabaseWorker& w)
{
    return w
        .write<bool>([](ModelContainer& c) -> DbResult<bool> {
            fill(c);
            return true;
        })
        .wait();
}

// Compares the two answers for every keystroke of every text, in a read job.
void compare_on(const zub_persistence::DatabaseWorker& w, std::uint64_t limit)
{
    auto done = w.read<bool>([limit](ModelContainer& c) -> DbResult<bool> {
                     for (const char* text : TYPED)
                         type_and_compare(c, text, limit);
                     return true;
                 }).wait();
    ASSERT_TRUE(done.is_ok()) << done.error().display();
}

} // namespace

TEST(StoreSearch, TypedOneCharacterAtATimeMatchesThePlainStatement)
{
    with_library([](ModelContainer& c) {
        fill(c);
        // Short limits stop each walk early, so the next keystroke narrows
        // what was found and walks on from there; ties fall across the cut.
        for (std::uint64_t limit : { 1, 2, 3, 5, 300 })
            for (const char* text : TYPED)
                type_and_compare(c, text, limit);
        EXPECT_TRUE(ok(detail::history_candidates(c, "news", 0)).empty());
    });
}

TEST(StoreSearch, WritesBetweenKeystrokesAreSeen)
{
    with_library([](ModelContainer& c) {
        fill(c);
        constexpr std::string_view TEXT = "news.example";
        type_and_compare(c, TEXT.substr(0, 2), 3);
        // A page that the narrowed answer cannot know of, ranked first.
        ok(record_visit(c, "https://NEWER.test/", std::string("Newer"), true, 900));
        ok(record_visit(c, "https://NEWER.test/", std::nullopt, true, 901));
        type_and_compare(c, TEXT.substr(0, 3), 3, 3);
        // A renamed page leaves the matches; a page gone leaves them too.
        ok(set_title(c, "https://NEWER.test/", "Renamed"));
        ok(delete_pages(c, { 7 }));
        type_and_compare(c, TEXT.substr(0, 4), 3, 4);
        // A page edited without a save: the read writes it first, as any query does.
        insert(c, 200, "https://news.unsaved.test/", "Unsaved", 50, 0, 1);
        type_and_compare(c, TEXT.substr(0, 5), 3, 5);
        // A bookmark added, then moved to the front.
        std::uint64_t mark = ok(add_bookmark(c, "https://news.example.net/", "Net", 2));
        type_and_compare(c, TEXT.substr(0, 6), 1, 6);
        ok(move_bookmark(c, mark, 0));
        type_and_compare(c, TEXT, 1, 7);
    });
}

TEST(StoreSearch, AFileWrittenByAPlainShellStaysRightAndWritable)
{
    TempDir tmp("zubapp-search");
    auto dir = tmp.path() / "data";
    auto file = dir / "library.db";
    auto w = detail::open_library(false, dir);
    auto filled = write_fill(w);
    ASSERT_TRUE(filled.is_ok()) << filled.error().display();
    compare_on(w, 3);
    auto typed = w.read<bool>([](ModelContainer& c) -> DbResult<bool> {
                      type_and_compare(c, "ne", 2);
                      return true;
                  }).wait();
    ASSERT_TRUE(typed.is_ok());

    // Every kind of write a shell could make, while the library is open.
    shell(file, "INSERT INTO history VALUES (100, 'https://NEWS.shell.test/', 'Shell \xC3\x84rger', 9, 0, 500, 500)");
    shell(file, "UPDATE history SET title = 'Renamed NEWS' WHERE id = 8");
    shell(file, "UPDATE history SET visits = visits + 10 WHERE id = 2");
    shell(file, "DELETE FROM history WHERE id = 3");
    // Replaced in place: the same id and rank, other text.
    shell(file, "INSERT OR REPLACE INTO history VALUES (4, 'https://replaced.test/', 'gone', 5, 0, 50, 50)");
    // Replaced through its address: the page with id 1 goes without its delete trigger.
    shell(file, "INSERT OR REPLACE INTO history VALUES (101, 'https://news.example.com/a', 'Moved', 1, 0, 1, 1)");
    shell(file, "UPDATE OR IGNORE history SET title = 'ignored' WHERE id = 6");
    shell(file, "UPDATE OR REPLACE history SET url = 'https://news.example.com/c', last_visit = 7 WHERE id = 9");
    shell(file, "INSERT INTO bookmarks VALUES (7, 'https://shell.test/', 'NEWS from the shell', 1, 1)");
    shell(file, "UPDATE bookmarks SET position = 0, title = 'Moved paper' WHERE id = 1");
    shell(file, "DELETE FROM bookmarks WHERE id = 3");
    // The next keystroke narrows nothing the shell changed under it.
    typed = w.read<bool>([](ModelContainer& c) -> DbResult<bool> {
                 type_and_compare(c, "new", 2, 3);
                 return true;
             }).wait();
    ASSERT_TRUE(typed.is_ok());
    compare_on(w, 3);
    compare_on(w, 300);

    // Our next write folds what the shell left unfolded.
    auto visited = w.write<std::uint64_t>([](ModelContainer& c) { return record_visit(c, "https://after.test/", std::string("After"), false, 1000); }).wait();
    ASSERT_TRUE(visited.is_ok()) << visited.error().display();
    compare_on(w, 3);
    ASSERT_TRUE(w.close_blocking().is_ok());
    EXPECT_EQ(shell_value(file, "SELECT count(*) FROM history_search WHERE folded IS NULL"), "0");

    // Opened again: the reads agree while the rows are not checked, and once
    // they are, the stray row of the replaced page is dropped.
    auto again = detail::open_library(false, dir);
    compare_on(again, 2);
    detail::keep_up(again);
    compare_on(again, 2);
    ASSERT_TRUE(again.close_blocking().is_ok());
    EXPECT_EQ(shell_value(file, "SELECT (SELECT count(*) FROM history) = (SELECT count(*) FROM history_search)"), "1");
    shell(file, "INSERT INTO history VALUES (300, 'https://closed.test/', 'Closed', 1, 0, 1, 1)");
}

TEST(StoreSearch, ALibraryFromBeforeTheSearchTableIsMigrated)
{
    TempDir tmp("zubapp-search");
    auto dir = tmp.path() / "data";
    std::filesystem::create_directories(dir);
    auto file = dir / "library.db";
    // The library as earlier builds wrote it: the two tables, no migrations.
    zub_base::testing::on_fresh_thread([&] {
        auto schema = zub_persistence::Schema()
                          .with<HistoryPage>(zub_persistence::model_store<HistoryPage>())
                          .with<Bookmark>(zub_persistence::model_store<Bookmark>());
        auto opened = ModelContainer::open_with(Sqlite::file(file.string()), std::move(schema), zub_persistence::MigrationPlan {});
        ASSERT_TRUE(opened.is_ok()) << opened.error().display();
        ModelContainer c = std::move(opened).value();
        for (std::uint64_t i = 1; i <= 40; ++i)
            insert(c, i, "https://old" + std::to_string(i) + ".test/" + (i % 3 ? "News" : "page"), "Old \xC3\x84 " + std::to_string(i),
                   static_cast<std::int64_t>(i % 4), 0, static_cast<std::int64_t>(i % 5));
        ok(c.save());
    });
    EXPECT_EQ(shell_value(file, "SELECT count(*) FROM sqlite_master WHERE name = 'history_search'"), "0");

    auto w = detail::open_library(false, dir);
    compare_on(w, 4);
    auto read = w.read<std::vector<HistoryPage>>([](ModelContainer& c) { return detail::history_candidates(c, "\xC3\xA4", 300); }).wait();
    ASSERT_TRUE(read.is_ok()) << read.error().display();
    EXPECT_EQ(read.value().size(), 40u) << "every old page is found";
    ASSERT_TRUE(w.close_blocking().is_ok());
    EXPECT_EQ(shell_value(file, "SELECT version FROM _zub_schema WHERE table_name = '_db'"), "3");
    EXPECT_EQ(shell_value(file, "SELECT count(*) FROM history_search WHERE folded IS NOT NULL"), "40");
    EXPECT_EQ(shell_value(file, "SELECT count(*) FROM history_grams AS g JOIN history_search AS s ON s.id = g.rowid WHERE g.folded = s.folded || char(10, 10)"), "40");
}

namespace {

// Pages ranked above every other in both orders (the most visits, the latest
// visits) whose texts hold none of the needles below: a read of one of those
// walks past all of them without finding it, so the index answers it.
void fill_above(ModelContainer& c, std::uint64_t from, std::uint64_t count)
{
    for (std::uint64_t i = from; i < from + count; ++i)
        insert(c, i, "https://filler" + std::to_string(i) + ".test/", "Filler", 1000, 0, 10'000 + static_cast<std::int64_t>(i));
    ok(c.save());
    ok(detail::fold_pending(c));
}

// Texts for the history list's search, already lower-cased as it folds
// them: one and two characters (at the start, the middle and the very end of
// a title), phrases, Unicode, and needles no page holds.
const char* const SEARCHED_TEXTS[] = {
    "news.example.com/b", "\xC3\xA4rger", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "daily", "y", "ly", "nx", "zzz", "/a", "www.www", "site1",
};

// Types `text` one character at a time into the history list's search; after
// each keystroke the answer must be the plain statement's, record for record.
void search_and_compare(ModelContainer& c, std::string_view text, std::uint64_t limit)
{
    for (std::size_t n = 1; n <= text.size(); ++n) {
        if (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            continue;
        std::string needle(text.substr(0, n));
        auto fast = ok(history(c, needle, limit));
        auto reference = ok(plain<HistoryPage>(c, "history", "last_visit DESC, id DESC", needle, limit));
        ASSERT_EQ(ids(fast), ids(reference)) << "searched \"" << needle << "\", limit " << limit;
        ASSERT_EQ(fast, reference) << "searched \"" << needle << "\": the records themselves";
    }
}

void compare_everything(ModelContainer& c)
{
    for (std::uint64_t limit : { 1, 3, 300 })
        for (const char* text : TYPED)
            type_and_compare(c, text, limit);
    for (std::uint64_t limit : { 1, 3, 1000 })
        for (const char* text : SEARCHED_TEXTS)
            search_and_compare(c, text, limit);
}

// The index holds each record's folded text (and two line feeds), and nothing else.
constexpr const char* INDEX_IN_STEP =
    "SELECT (SELECT count(*) FROM history_grams) = (SELECT count(*) FROM history) AND NOT EXISTS (SELECT 1 FROM history AS h "
    "LEFT JOIN history_search AS s ON s.id = h.id LEFT JOIN history_grams AS g ON g.rowid = h.id WHERE g.folded IS NOT s.folded || char(10, 10))";

bool index_in_step(ModelContainer& c)
{
    auto loan = c.conn();
    std::int64_t agree = -1;
    ok(loan->query(INDEX_IN_STEP, {}, [&](const zub_persistence::Row& row) {
        Value v = row.get(0);
        agree = v.is_int() ? v.int_unchecked() : -1;
    }));
    return agree == 1;
}

} // namespace

TEST(StoreSearch, RareNeedlesAreReadThroughTheIndexAsThePlainStatementReadsThem)
{
    with_library([](ModelContainer& c) {
        fill(c);
        fill_above(c, 1000, 600);
        EXPECT_TRUE(index_in_step(c));
        compare_everything(c);
        EXPECT_TRUE(ok(history(c, "news", 0)).empty());
    });
}

TEST(StoreSearch, ANeedleManyPagesHoldIsWalkedAloneAndOneThatThinsOutIsIndexedAgain)
{
    with_library([](ModelContainer& c) {
        // Ranked in id order. "common" in every fourth page, too many for
        // the index to catch up with the walk; "early" in every other page
        // at the top of the order and then in every 500th, so that the
        // walk's rate of finding falls and the index takes its turns again.
        for (std::uint64_t i = 1; i <= 12'000; ++i) {
            std::string title = "Page " + std::to_string(i);
            if (i % 4 == 0)
                title += " common";
            if ((i <= 1'500 && i % 2 == 0) || i % 500 == 0)
                title += " early";
            insert(c, i, "https://page" + std::to_string(i) + ".test/", title, static_cast<std::int64_t>(20'000 - i), 0,
                   100);
        }
        ok(c.save());
        ok(detail::fold_pending(c));
        for (std::uint64_t limit : { 300, 1000, 3000 })
            for (const char* text : { "common", "early" }) {
                type_and_compare(c, text, limit, std::string_view(text).size());
                type_and_compare(c, text, limit);
            }
    });
}

TEST(StoreSearch, AFreshNeedleAsksTheIndexFirstAndHandsOverWhereItsIdsCrowd)
{
    // "spread" in every 50th page: the index's first batches predict few
    // enough to read them all, in batches that grow. "crowd" in every 100th
    // of the first 3,200 pages and then in every page: the second batch's
    // ids crowd, and the walk takes over with the index's first records
    // read. Ranked both ways, so that the walk meets the crowd first or
    // last; each needle is typed afresh, and then narrowed to nothing.
    for (bool latest_first : { false, true }) {
        with_library([latest_first](ModelContainer& c) {
            for (std::uint64_t i = 1; i <= 8'000; ++i) {
                std::string title = "Page " + std::to_string(i);
                if (i % 50 == 0)
                    title += " spread";
                if (i > 3'200 || i % 100 == 0)
                    title += " crowd";
                const auto rank = static_cast<std::int64_t>(latest_first ? i : 10'000 - i);
                insert(c, i, "https://page" + std::to_string(i) + ".test/", title, rank % 7, 0, rank);
            }
            ok(c.save());
            ok(detail::fold_pending(c));
            for (std::uint64_t limit : { 1, 100, 300, 5'000 })
                for (std::string text : { "spread", "crowd", "page1" }) {
                    type_and_compare(c, text, limit, text.size());
                    type_and_compare(c, text + "s", limit, text.size() + 1);
                }
        });
    }
}

TEST(StoreSearch, WalkedBatchesThatEndInsideTiesReadEachRowOnce)
{
    with_library([](ModelContainer& c) {
        // Few ranks and few times, so that each batch of the walk ends
        // inside a run of pages equal in rank, or in rank and time: the
        // rows on either side of its last row, and that row itself, are
        // read once. "tie" in every third page keeps the walk going; the
        // pages' ids do not follow the order.
        for (std::uint64_t i = 1; i <= 6'000; ++i) {
            const std::uint64_t id = 1 + (i * 7'919) % 6'007;
            insert(c, id, "https://page" + std::to_string(id) + ".test/", id % 3 == 0 ? "A tie" : "Other",
                   static_cast<std::int64_t>(i % 4), static_cast<std::int64_t>(i % 2),
                   static_cast<std::int64_t>(i % 5));
        }
        for (std::uint64_t i = 1; i <= 3'000; ++i)
            c.insert(Bookmark { i, "https://mark" + std::to_string(i) + ".test/", i % 3 == 0 ? "A tie" : "Other",
                                static_cast<std::int64_t>(i % 7), 1 });
        ok(c.save());
        ok(detail::fold_pending(c));
        for (std::uint64_t limit : { 1'000, 1'900, 3'000 }) {
            type_and_compare(c, "tie", limit, 3);
            type_and_compare(c, "a tie", limit);
            search_and_compare(c, "tie", limit);
        }
    });
}

TEST(StoreSearch, AWalkWithoutTheIndexStoppedByItsLimitGoesOnWhereItStopped)
{
    with_library([](ModelContainer& c) {
        // Bookmarks have no index: each keystroke walks their order until it
        // has the records asked for. A short limit stops the walk inside a
        // run of equal positions; the narrowing keystroke goes on from that
        // record, through the rest of its run and then the later positions.
        for (std::uint64_t i = 1; i <= 3'000; ++i) {
            std::string title = i % 3 == 0 ? "A tie" : "Other";
            if (i % 6 == 0)
                title += i % 12 == 0 ? " more" : " less";
            c.insert(Bookmark { i, "https://mark" + std::to_string(i) + ".test/", title,
                                static_cast<std::int64_t>(i % 7), 1 });
        }
        ok(c.save());
        ok(detail::fold_pending(c));
        for (std::uint64_t limit : { 1, 100, 333, 600 })
            for (const char* text : { "tie more", "tie less", "a tie m" })
                type_and_compare(c, text, limit);
    });
}

TEST(StoreSearch, AnAnswerOfTheIndexWithUnfoldedPagesNarrowsAsThePlainStatementReads)
{
    with_library([](ModelContainer& c) {
        fill(c);
        fill_above(c, 1000, 600);
        // Pages the triggers cannot fold (Unicode case) and that are left
        // unfolded: the index does not hold them, so its answer carries
        // their texts beside its own records'. One keeps the longer
        // needles, the other loses them on the way.
        insert(c, 2000, "https://NEWS.example.com/\xC3\x84", "\xC3\x9C", 2, 0, 400);
        insert(c, 2001, "https://news.EXAMPLE.org/\xC3\x84", "\xC3\x9C", 3, 0, 10);
        ok(c.save());
        for (std::uint64_t limit : { 1, 3, 300 })
            for (const char* text : { "news.example.com", "ne", "\xC3\xA4" "rger" }) {
                type_and_compare(c, text, limit);
                search_and_compare(c, text, limit);
            }
    });
}

TEST(StoreSearch, AWholeAnswerOfTheIndexNarrowsByItsFirstTextsAsThePlainStatementReads)
{
    with_library([](ModelContainer& c) {
        // Fillers above every marked page in both orders, so that "mark" is
        // read from the index alone; the marked pages below them rank in
        // runs of equal visits and pairs of equal times. Narrowed from
        // "mark": "markx" holds in every one (the first texts answer),
        // "markx3" in every third (the texts go on past those read for the
        // last keystroke), "markxlate" only in the lowest ranked, past the
        // texts a keystroke reads before the index is asked for the rest.
        fill_above(c, 1, 1'100);
        for (std::uint64_t i = 1'101; i <= 3'600; ++i)
            insert(c, i,
                   "https://p" + std::to_string(i) + ".test/markx" + (i % 3 == 0 ? "3" : "")
                       + (i >= 3'000 ? "late" : ""),
                   "Page", static_cast<std::int64_t>(500 - i / 1'000), 0, 5'000 - static_cast<std::int64_t>(i / 2));
        ok(c.save());
        ok(detail::fold_pending(c));
        for (std::uint64_t limit : { 1, 300, 3'000 })
            for (const char* text : { "markx3", "markxlate", "markx" }) {
                type_and_compare(c, text, limit, 4);
                search_and_compare(c, text, limit);
            }
    });
}

TEST(StoreSearch, TheIndexKeepsInStepWithVisitsRenamesDeletionsAndClearing)
{
    with_library([](ModelContainer& c) {
        fill(c);
        fill_above(c, 1000, 600);
        // A new page, then visited again under another title.
        ok(record_visit(c, "https://rare.test/qq", std::string("Quux"), false, 500));
        EXPECT_TRUE(index_in_step(c));
        search_and_compare(c, "quux", 1000);
        type_and_compare(c, "rare.test/qq", 300);
        ok(record_visit(c, "https://rare.test/qq", std::string("Corge"), true, 600));
        ok(set_title(c, "https://news.example.com/c", "Grault"));
        EXPECT_TRUE(index_in_step(c));
        search_and_compare(c, "quux", 1000);
        search_and_compare(c, "corge", 1000);
        search_and_compare(c, "grault", 1000);
        // Deleted, among them a page above the others.
        ok(delete_pages(c, { 5, 1001 }));
        EXPECT_TRUE(index_in_step(c));
        compare_everything(c);
        // Cleared by range: the fillers after the 1300th and the page visited at 600.
        EXPECT_EQ(ok(clear_history(c, 10'000 + 1300)), 300u);
        ok(clear_history(c, 550));
        EXPECT_TRUE(index_in_step(c));
        compare_everything(c);
        ok(clear_history(c, std::nullopt));
        EXPECT_TRUE(index_in_step(c));
        EXPECT_TRUE(ok(history(c, "news", 1000)).empty());
        EXPECT_TRUE(ok(detail::history_candidates(c, "news", 300)).empty());
    });
}

enum class Close { MarkedClean, Unmarked };

// The filled rows written to a library in `dir` and closed, with the clean
// close marked (as a session that ended well leaves it) or not.
void write_filled(const std::filesystem::path& dir, Close close)
{
    auto w = detail::open_library(false, dir);
    auto filled = w.write<bool>([](ModelContainer& c) -> DbResult<bool> {
                       fill(c);
                       fill_above(c, 1000, 600);
                       return true;
                   }).wait();
    ASSERT_TRUE(filled.is_ok()) << filled.error().display();
    if (close == Close::MarkedClean) {
        EXPECT_EQ(detail::close_cleanly(w).wait().value_or(false), true);
    }
    ASSERT_TRUE(w.close_blocking().is_ok());
}

TEST(StoreSearch, ALibraryFromBeforeTheIndexIsIndexedOnOpenAndAStaleIndexIsRebuilt)
{
    TempDir tmp("zubapp-search");
    auto dir = tmp.path() / "data";
    auto file = dir / "library.db";
    ASSERT_NO_FATAL_FAILURE(write_filled(dir, Close::Unmarked));
    // The library as the build before the index left it.
    shell(file, "DROP TRIGGER history_grams_ai; DROP TRIGGER history_grams_au; DROP TRIGGER history_grams_ad; DROP TABLE history_grams; "
                "DROP INDEX history_search_id; UPDATE _zub_schema SET version = 1 WHERE table_name = '_db'");
    EXPECT_EQ(shell_value(file, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'history_grams%'"), "0");
    auto check = [&] {
        auto w = detail::open_library(false, dir);
        detail::keep_up(w);
        auto done = w.read<bool>([](ModelContainer& c) -> DbResult<bool> {
                         EXPECT_TRUE(index_in_step(c));
                         compare_everything(c);
                         return true;
                     }).wait();
        ASSERT_TRUE(done.is_ok()) << done.error().display();
        ASSERT_TRUE(w.close_blocking().is_ok());
        EXPECT_EQ(shell_value(file, "SELECT version FROM _zub_schema WHERE table_name = '_db'"), "3");
        EXPECT_EQ(shell_value(file, "SELECT count(*) FROM history"), "669") << "no page is lost";
        EXPECT_EQ(shell_value(file, INDEX_IN_STEP), "1");
    };
    check();

    // Written behind the index's back: a row gone.
    shell(file, "DELETE FROM history_grams WHERE rowid = 1");
    check();
    // A shell's writes keep the index as ours do: its triggers are SQLite's own.
    shell(file, "INSERT INTO history VALUES (3000, 'https://shell.test/', 'Shell', 9, 0, 500, 500); DELETE FROM history WHERE id = 3;"
                "UPDATE history SET title = 'Renamed' WHERE id = 8");
    check();
}

// What a shell leaves behind: the texts unfolded (the index loses them with
// them), or only the index emptied. The open leaves both as they are and
// reads answer as the plain statements do; the upkeep then makes them whole.
TEST(StoreSearch, ALibraryLeftUnfoldedOrUnindexedAnswersAtOnceAndIsWholeAfterTheUpkeep)
{
    struct Case {
        const char* name;
        const char* damage;
        const char* left;
    };
    const Case cases[] = {
        { "texts unfolded", "UPDATE history_search SET folded = NULL",
          "SELECT count(*) > 600 FROM history_search WHERE folded IS NULL" },
        { "index emptied", "DELETE FROM history_grams", "SELECT count(*) = 0 FROM history_grams" },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir tmp("zubapp-search");
        auto dir = tmp.path() / "data";
        auto file = dir / "library.db";
        ASSERT_NO_FATAL_FAILURE(write_filled(dir, Close::MarkedClean));
        // Written after a clean close: the open sees the file changed since.
        shell(file, k.damage);
        auto w = detail::open_library(false, dir);
        auto before = w.read<bool>([](ModelContainer& c) -> DbResult<bool> {
                           compare_everything(c);
                           return true;
                       }).wait();
        ASSERT_TRUE(before.is_ok()) << before.error().display();
        EXPECT_EQ(shell_value(file, k.left), "1") << "the open did not repair it on the way";
        EXPECT_EQ(detail::close_cleanly(w).wait().value_or(true), false)
            << "not closed cleanly with the upkeep still to do";
        // A visit made meanwhile is seen at once and kept.
        auto visit = w.write<std::uint64_t>([](ModelContainer& c) {
                          return record_visit(c, "https://news.during.test/", std::string("During"), true, 9);
                      }).wait();
        ASSERT_TRUE(visit.is_ok()) << visit.error().display();

        detail::keep_up(w);
        EXPECT_EQ(shell_value(file, "SELECT count(*) FROM history_search WHERE folded IS NULL"), "0");
        EXPECT_EQ(shell_value(file, INDEX_IN_STEP), "1");
        auto after = w.read<bool>([](ModelContainer& c) -> DbResult<bool> {
                          EXPECT_TRUE(index_in_step(c));
                          compare_everything(c);
                          EXPECT_EQ(ids(ok(detail::history_candidates(c, "during", 5))),
                                    (std::vector<std::uint64_t> { 1600 }));
                          return true;
                      }).wait();
        ASSERT_TRUE(after.is_ok()) << after.error().display();
        EXPECT_EQ(detail::close_cleanly(w).wait().value_or(false), true);
        ASSERT_TRUE(w.close_blocking().is_ok());

        // Closed cleanly once whole: the next open trusts it at once.
        auto again = detail::open_library(false, dir);
        auto trusted = again
                           .read<bool>([](ModelContainer& c) -> DbResult<bool> {
                               compare_everything(c);
                               return true;
                           })
                           .wait();
        ASSERT_TRUE(trusted.is_ok()) << trusted.error().display();
        ASSERT_TRUE(again.close_blocking().is_ok());
    }
}

// The last batch the upkeep folds leaves nothing for it to do: a session
// that ends right after it closes cleanly, and the next open trusts the file.
TEST(StoreSearch, TheUpkeepsLastFoldLeavesTheIndexWholeAndNothingPending)
{
    TempDir tmp("zubapp-search");
    auto dir = tmp.path() / "data";
    auto file = dir / "library.db";
    ASSERT_NO_FATAL_FAILURE(write_filled(dir, Close::MarkedClean));
    shell(file, "UPDATE history_search SET folded = NULL");
    auto w = detail::open_library(false, dir);
    auto step = [&] {
        return w
            .submit<bool>(zub_persistence::OnDrop::Run,
                          [](zub_persistence::worker::Session& s) { return detail::upkeep_step(s.container); })
            .wait();
    };
    for (int steps = 0; shell_value(file, "SELECT count(*) FROM history_search WHERE folded IS NULL") != "0"; ++steps) {
        ASSERT_LT(steps, 100) << "the upkeep folds nothing";
        auto stepped = step();
        ASSERT_TRUE(stepped.is_ok()) << stepped.error().display();
    }
    EXPECT_EQ(shell_value(file, INDEX_IN_STEP), "1");
    EXPECT_EQ(detail::close_cleanly(w).wait().value_or(false), true) << "the upkeep still had something to do";
    ASSERT_TRUE(w.close_blocking().is_ok());
}

// The upkeep's counts, made on a reader of their own beside the worker: each
// answers for what was written behind its tables' back and for nothing else.
TEST(StoreSearch, TheUpkeepsCountsOnAReaderOfTheirOwnSeeWhatWasWrittenBehindTheTables)
{
    struct Case {
        const char* name;
        const char* written;
        bool rows;
        bool index;
    };
    const Case cases[] = {
        { "as the library left it", "", true, true },
        { "a search row gone", "DELETE FROM history_search WHERE id = 5", false, true },
        { "a stray search row", "INSERT INTO history_search VALUES (1, 1, 99999, 'stray')", false, true },
        { "a bookmark's search row gone", "DELETE FROM bookmarks_search WHERE id = 1", false, true },
        { "an index row gone", "DELETE FROM history_grams WHERE rowid = 1", true, false },
        { "a shell's writes through the triggers",
          "INSERT INTO history VALUES (3000, 'https://shell.test/', 'Shell', 9, 0, 500, 500); DELETE FROM history "
          "WHERE id = 3",
          true, true },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir tmp("zubapp-search");
        auto dir = tmp.path() / "data";
        auto file = dir / "library.db";
        {
            auto w = detail::open_library(false, dir);
            auto filled = write_fill(w);
            ASSERT_TRUE(filled.is_ok()) << filled.error().display();
            ASSERT_TRUE(w.close_blocking().is_ok());
        }
        shell(file, k.written);
        // Held by the worker meanwhile, as it is while the upkeep counts.
        auto w = detail::open_library(false, dir);
        auto reader = Sqlite::file(file.string()).open();
        ASSERT_TRUE(reader.is_ok()) << reader.error().display();
        EXPECT_EQ(ok(detail::answer_upkeep_question(*reader.value(), detail::UpkeepQuestion::Rows)), k.rows);
        EXPECT_EQ(ok(detail::answer_upkeep_question(*reader.value(), detail::UpkeepQuestion::Index)), k.index);
        ASSERT_TRUE(w.close_blocking().is_ok());
    }
}

namespace {

// Every record has its key in the table of keys by id, and no id gone has one.
constexpr const char* KEYS_IN_STEP = "SELECT (SELECT count(*) FROM history_keys) = (SELECT count(*) FROM history) AND "
                                     "NOT EXISTS (SELECT 1 FROM history AS h "
                                     "LEFT JOIN history_keys AS k ON k.id = h.id WHERE k.score IS NOT h.visits + 2 * "
                                     "h.typed OR k.last_visit IS NOT h.last_visit)";

constexpr const char* REFILL_AT = "SELECT coalesce(at, 'start') FROM history_keys_refill";

std::uint64_t visit(const zub_persistence::DatabaseWorker& w, const char* address, std::int64_t at)
{
    auto visited = w.write<std::uint64_t>([=](ModelContainer& c) {
                        return record_visit(c, address, std::string("Quux visit"), true, at);
                    }).wait();
    EXPECT_TRUE(visited.is_ok()) << visited.error().display();
    return visited.value_or(0);
}

void compare_on_worker(const zub_persistence::DatabaseWorker& w)
{
    auto done = w.read<bool>([](ModelContainer& c) -> DbResult<bool> {
                     for (const char* text : TYPED)
                         type_and_compare(c, text, 3);
                     // Rare: read through the index, which needs every key it finds.
                     for (std::uint64_t limit : { 2, 300 })
                         type_and_compare(c, "quux", limit);
                     return true;
                 }).wait();
    ASSERT_TRUE(done.is_ok()) << done.error().display();
}

} // namespace

// The keys by id follow every write to the records, ours through the worker
// and a shell's through the triggers; a record replaced behind the triggers
// leaves a stray key that the next upkeep drops.
TEST(StoreSearch, TheKeysByIdFollowEveryWriteOursOrAShells)
{
    TempDir tmp("zubapp-search");
    auto dir = tmp.path() / "data";
    auto file = dir / "library.db";
    ASSERT_NO_FATAL_FAILURE(write_filled(dir, Close::MarkedClean));
    EXPECT_EQ(shell_value(file, KEYS_IN_STEP), "1");
    const char* const writes[] = {
        "INSERT INTO history VALUES (5000, 'https://quux.shell.test/', 'Quux', 4, 1, 77, 77)",
        "UPDATE history SET visits = visits + 3 WHERE id = 5000",
        "UPDATE history SET typed = typed + 1 WHERE id = 12",
        "UPDATE history SET last_visit = 9 WHERE id = 13",
        "UPDATE history SET title = 'Quux renamed' WHERE id = 14",
        "UPDATE history SET id = 5001, visits = 40 WHERE id = 15",
        "UPDATE history SET visits = 4611686018427387904, typed = 4611686018427387904 WHERE id = 16",
        "INSERT OR REPLACE INTO history VALUES (17, 'https://quux.replaced.test/', 'Quux', 8, 0, 50, 50)",
        "DELETE FROM history WHERE id = 18",
        "DELETE FROM history WHERE id BETWEEN 1100 AND 1200",
    };
    for (const char* sql : writes) {
        SCOPED_TRACE(sql);
        shell(file, sql);
        EXPECT_EQ(shell_value(file, KEYS_IN_STEP), "1");
    }

    // Opened after the shell's writes, and written through the worker.
    auto w = detail::open_library(false, dir);
    detail::keep_up(w);
    visit(w, "https://quux.new.test/", 600);
    visit(w, "https://quux.new.test/", 601);
    EXPECT_EQ(shell_value(file, KEYS_IN_STEP), "1") << "a new page, then visited again";
    auto edited = w.write<bool>([](ModelContainer& c) -> DbResult<bool> {
                       ZUB_TRY(set_title(c, "https://news.example.com/c", "Quux"));
                       ZUB_TRY(delete_pages(c, { 5, 1001 }));
                       ZUB_TRY(clear_history(c, 10'000 + 1500));
                       return true;
                   }).wait();
    ASSERT_TRUE(edited.is_ok()) << edited.error().display();
    EXPECT_EQ(shell_value(file, KEYS_IN_STEP), "1") << "renamed, deleted and cleared";
    compare_on_worker(w);
    EXPECT_EQ(detail::close_cleanly(w).wait().value_or(false), true);
    ASSERT_TRUE(w.close_blocking().is_ok());

    // Replaced through its address: the page with id 1 goes without its delete trigger.
    shell(file, "INSERT OR REPLACE INTO history VALUES (5002, 'https://news.example.com/a', 'Quux moved', 1, 0, 1, 1)");
    EXPECT_EQ(shell_value(file, KEYS_IN_STEP), "0");
    auto again = detail::open_library(false, dir);
    compare_on_worker(again);
    detail::keep_up(again);
    EXPECT_EQ(shell_value(file, KEYS_IN_STEP), "1") << "the stray key is dropped";
    compare_on_worker(again);
    ASSERT_TRUE(again.close_blocking().is_ok());
}

// A library from before the keys by id, closed cleanly by the build before:
// the open adds the table and leaves its filling to the upkeep, a batch at a
// time, the reads answering as before meanwhile; a session that ends in the
// middle leaves the rest to the next, which goes on from where it was.
TEST(StoreSearch, ALibraryFromBeforeTheKeysIsRefilledByTheUpkeepAcrossSessions)
{
    TempDir tmp("zubapp-search");
    auto dir = tmp.path() / "data";
    auto file = dir / "library.db";
    {
        auto w = detail::open_library(false, dir);
        auto filled = write_fill(w);
        ASSERT_TRUE(filled.is_ok()) << filled.error().display();
        // Enough pages for several of the upkeep's batches, a few of them rare.
        shell(file,
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
              "INSERT INTO history SELECT 5000 + i, 'https://more' || i || '.test/', CASE WHEN i % 1000 = 0 THEN "
              "'Quux' ELSE 'More' END, i % 9, i % 2, i % 77, 1 FROM n");
        auto folded = w.write<bool>([](ModelContainer& c) -> DbResult<bool> {
                           ZUB_TRY(detail::fold_pending(c));
                           ZUB_TRY(detail::fold_pending(c));
                           return true;
                       }).wait();
        ASSERT_TRUE(folded.is_ok()) << folded.error().display();
        // The library as the build before the keys left it.
        shell(file,
              "DROP TRIGGER history_keys_ai; DROP TRIGGER history_keys_au; DROP TRIGGER history_keys_ad; "
              "DROP TABLE history_keys; UPDATE _zub_schema SET version = 2 WHERE table_name = '_db'");
        ASSERT_EQ(detail::close_cleanly(w).wait().value_or(false), true);
        ASSERT_TRUE(w.close_blocking().is_ok());
    }
    const std::string pages = shell_value(file, "SELECT count(*) FROM history");

    auto w = detail::open_library(false, dir);
    compare_on_worker(w);
    EXPECT_EQ(shell_value(file, REFILL_AT), "start") << "the open fills nothing";
    auto step = [&] {
        auto stepped = w.submit<bool>(zub_persistence::OnDrop::Run, [](zub_persistence::worker::Session& s) {
                            return detail::upkeep_step(s.container);
                        }).wait();
        ASSERT_TRUE(stepped.is_ok()) << stepped.error().display();
    };
    for (int steps = 0; shell_value(file, REFILL_AT) == "start"; ++steps) {
        ASSERT_LT(steps, 100) << "the upkeep refills nothing";
        ASSERT_NO_FATAL_FAILURE(step());
    }
    const std::string left_at = shell_value(file, REFILL_AT);
    ASSERT_NE(left_at, "none") << "one batch filled every key";
    // Partly filled: the reads still answer whole, and a visit meanwhile keeps its key.
    compare_on_worker(w);
    const std::uint64_t visited = visit(w, "https://quux.during.test/", 700);
    EXPECT_EQ(detail::close_cleanly(w).wait().value_or(true), false)
        << "not closed cleanly with the refill still to do";
    ASSERT_TRUE(w.close_blocking().is_ok());

    auto again = detail::open_library(false, dir);
    compare_on_worker(again);
    EXPECT_EQ(shell_value(file, REFILL_AT), left_at) << "the next session starts where this one stopped";
    detail::keep_up(again);
    EXPECT_EQ(shell_value(file, REFILL_AT), "none") << "the refill ended";
    EXPECT_EQ(shell_value(file, KEYS_IN_STEP), "1");
    EXPECT_EQ(shell_value(file, "SELECT version FROM _zub_schema WHERE table_name = '_db'"), "3");
    EXPECT_EQ(shell_value(file, "SELECT count(*) - 1 FROM history"), pages) << "no page is lost";
    EXPECT_EQ(shell_value(file, ("SELECT count(*) FROM history_keys WHERE id = " + std::to_string(visited)).c_str()),
              "1");
    compare_on_worker(again);
    EXPECT_EQ(detail::close_cleanly(again).wait().value_or(false), true);
    ASSERT_TRUE(again.close_blocking().is_ok());
}

// The library's worker is leaked and never joined, so a completion walk can
// still be running on it while the process exits and static objects are
// destroyed: what the walk reads must outlive them (the sanitizer build
// reports a read of anything freed, and the child then exits non-zero).
TEST(StoreSearchDeathTest, AWalkRunningOnTheWorkerAtExitReadsNothingFreed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto* w = new zub_persistence::DatabaseWorker(detail::open_library(true, std::nullopt));
            auto filled = write_fill(*w);
            if (filled.is_error())
                std::_Exit(3);
            auto* walks = new std::atomic<std::uint64_t>(0);
            // Needles that do not extend each other: every walk reads the tables' orders afresh.
            auto* job = new auto(w->read<bool>([walks](ModelContainer& c) -> DbResult<bool> {
                for (;;) {
                    for (const char* needle : { "news", "site", "example" }) {
                        (void)detail::history_candidates(c, needle, 3);
                        (void)detail::bookmark_candidates(c, needle, 3);
                    }
                    walks->fetch_add(1);
                }
            }));
            (void)job;
            while (walks->load() < 2)
                std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
