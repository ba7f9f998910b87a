// The library's pages on the recording toolkit: the start page of a new tab,
// the library cover with its three panes, the history rows and their day
// headings, the filters of the bookmarks and downloads panes, and clearing.

#include <gtest/gtest.h>

#include <velto_model/history.hpp>
#include <zub_pieces/structure/items.hpp>
#include <zubapp/clock.hpp>
#include <zubapp/downloads.hpp>
#include <zubapp/library_pages.hpp>
#include <zubapp/settings.hpp>

#include "support/chrome_window.hpp"

using namespace zubapp;
using velto_model::history::DayGroup;

namespace {

constexpr std::int64_t DAY_MS = 86'400'000;

class LibraryPagesTest : public test_chrome::ChromeWindowTest {
protected:
    template <class T>
    T write(store::Job<T> job)
    {
        auto result = store::write<T>(std::move(job)).wait();
        EXPECT_TRUE(result.is_ok()) << result.error().display();
        library::changed();
        return std::move(result).value();
    }
    std::uint64_t bookmark(std::string url, std::string title)
    {
        return write<std::uint64_t>([url, title](store::ModelContainer& c) { return store::add_bookmark(c, url, title, 1); });
    }
    std::uint64_t visit(std::string url, std::string title, std::int64_t at)
    {
        return write<std::uint64_t>([url, title, at](store::ModelContainer& c) { return store::record_visit(c, url, title, false, at); });
    }
    // Nothing else of the process's library in the way of what a test counts.
    void empty_library()
    {
        write<bool>([](store::ModelContainer& c) -> store::DbResult<bool> {
            ZUB_TRY(store::clear_history(c, std::nullopt));
            for (const auto& b : ZUB_TRY(store::bookmarks(c)))
                ZUB_TRY(store::remove_bookmark(c, b.id));
            return true;
        });
    }
    bool has(const std::string& id) { return find(id).has_value(); }
    std::optional<test_chrome::RNode> node_under(test_chrome::RNode top, const std::string& id)
    {
        return with([&](test_chrome::Tree& t) -> std::optional<test_chrome::RNode> {
            std::vector<test_chrome::RNode> todo { top };
            while (!todo.empty()) {
                test_chrome::RNode at = todo.back();
                todo.pop_back();
                auto* data = t.node(at);
                if (!data)
                    continue;
                if (data->id && *data->id == id)
                    return at;
                todo.insert(todo.end(), data->children.begin(), data->children.end());
            }
            return std::nullopt;
        });
    }
    // What a label shows now: its text as built, or as last patched.
    std::string text(const std::string& id)
    {
        auto& v = view(id);
        std::string out;
        if (const auto* p = v.props_as<zub_spec::props::LabelProps>())
            out = p->text;
        for (const auto& patch : v.patches_as<zub_spec::props::LabelPatch>())
            if (const auto* t = std::get_if<zub_spec::props::LabelPatch::Text>(&patch.value))
                out = t->text;
        return zub_localization::strip_isolates(out);
    }
    // Turns until `done` holds, laying the window out each turn; the worker answers meanwhile.
    bool until(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            turn();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::string start_id() { return "start_page:" + std::to_string(current().id); }
    // On the current tab's start page: the other tabs show start pages of their own.
    bool on_start(const std::string& id) { return has(start_id()) && node_under(node(start_id()), id).has_value(); }
    // The row tokens a list shows, headers left out.
    std::vector<std::uint64_t> rows_of(const std::string& id)
    {
        std::vector<std::uint64_t> out;
        auto& v = view(id);
        if (!v.list_source)
            return out;
        for (std::size_t i = 0; i < v.list_source->row_count(); ++i)
            if (!v.list_source->is_header || !v.list_source->is_header(i))
                out.push_back(v.list_source->row_key(i));
        return out;
    }
    std::size_t headers_of(const std::string& id)
    {
        auto& v = view(id);
        std::size_t n = 0;
        if (v.list_source && v.list_source->is_header)
            for (std::size_t i = 0; i < v.list_source->row_count(); ++i)
                n += v.list_source->is_header(i) ? 1 : 0;
        return n;
    }
    // Plays the native list: every row gets a cell, so its piece is built.
    void bind_rows(const std::string& id)
    {
        auto& v = view(id);
        if (!v.list_source)
            return;
        for (std::size_t i = 0; i < v.list_source->row_count(); ++i) {
            cells.push_back(zub_spec::testing::MockToolkit::make_view());
            v.list_source->bind(i, cells.back());
        }
        turn();
    }
    // Every line logged for the targets until `done` holds of them.
    bool logged_until(test_loop::LogLines& log, std::vector<std::string>& lines, const std::function<bool()>& done)
    {
        return settle([&] {
            auto more = log.take();
            lines.insert(lines.end(), more.begin(), more.end());
            return done();
        });
    }
    std::vector<zub_spec::Handle> cells;
    static std::uint64_t token(std::uint64_t id) { return zub_pieces::structure::key_token(id); }
    void SetUp() override
    {
        ChromeWindowTest::SetUp();
        // Where lists have no swipe actions the history rows carry their remove buttons.
        kit->set_capability(zub_spec::Cap::ListSwipeActions, zub_spec::Support::Unsupported);
        empty_library();
        turn();
    }
};

} // namespace

TEST(DayHeadings, EachGroupHasItsText)
{
    test_catalogs::install();
    struct Case {
        DayGroup group;
        std::string text;
    };
    for (const auto& c : { Case { DayGroup::today(), "Today" }, Case { DayGroup::yesterday(), "Yesterday" },
                           Case { DayGroup::on_weekday(0), "Monday" }, Case { DayGroup::on_weekday(6), "Sunday" } })
        EXPECT_EQ(zub_localization::strip_isolates(library::format_day_group(c.group)), c.text);
    // Day 19723 is 2024-01-01: the date, formatted for the locale, names its year.
    std::string date = library::format_day_group(DayGroup::on_date(19723));
    EXPECT_NE(date.find("2024"), std::string::npos) << date;
}

TEST(DayHeadings, RowsAreGroupedFromOneClockReading)
{
    // Thursday 1970-01-08 12:00 UTC, in UTC.
    const std::int64_t now = 7 * DAY_MS + DAY_MS / 2;
    struct Case {
        std::int64_t visit;
        DayGroup group;
        const char* why;
    };
    const Case cases[] = {
        { now + DAY_MS, DayGroup::today(), "stamped in the future" },
        { now - 1000, DayGroup::today(), "a second ago" },
        { now - DAY_MS, DayGroup::yesterday(), "a day ago" },
        { now - 6 * DAY_MS, DayGroup::on_weekday(4), "six days ago: its weekday (a Friday)" },
        { now - 7 * DAY_MS, DayGroup::on_date(0), "seven days ago: its date" },
    };
    std::vector<store::HistoryPage> pages;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        pages.push_back(store::HistoryPage { i + 1, "https://e.test/" + std::to_string(i), "", 1, 0, cases[i].visit, cases[i].visit });
    auto rows = library::entries(pages, now, 0);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].group, cases[i].group) << cases[i].why;
        EXPECT_EQ(rows[i].page.id, i + 1) << "in the order read";
    }
    EXPECT_NE(library::day_key(DayGroup::on_weekday(1)), library::day_key(DayGroup::on_date(1))) << "the case is part of the key";
    EXPECT_EQ(library::day_key(DayGroup::on_date(-3)), library::day_key(DayGroup::on_date(-3)));
}

TEST(LibraryFilters, BookmarksMatchTitleThenAddressIgnoringCase)
{
    std::vector<store::Bookmark> all { { 1, "https://news.test/", "Morning Paper", 0, 0 },
                                       { 2, "https://pdf.test/report", "", 1, 0 },
                                       { 3, "https://x.test/", "two  spaces", 2, 0 } };
    struct Case {
        std::string search;
        std::vector<std::uint64_t> ids;
        const char* why;
    };
    for (const auto& c : { Case { "", { 1, 2, 3 }, "empty: all, in order" }, Case { "PAPER", { 1 }, "the title, in capitals" },
                           Case { "REPORT", { 2 }, "the address, in capitals" }, Case { "  ", { 3 }, "spaces are looked for, not trimmed" },
                           Case { "nothing", {}, "no match" } }) {
        std::vector<std::uint64_t> ids;
        for (const auto& b : library::filter_bookmarks(all, c.search))
            ids.push_back(b.id);
        EXPECT_EQ(ids, c.ids) << c.why;
    }
}

TEST(LibraryFilters, DownloadsMatchTheirNameOnly)
{
    using downloads::Download;
    std::vector<Download> all { { 1, "report.pdf", "https://a.test/pdf", "", 0, {}, Download::Done {} },
                                { 2, "photo.jpg", "https://pdf.test/x", "", 0, {}, Download::Running {} } };
    struct Case {
        std::string search;
        std::vector<std::uint64_t> ids;
    };
    for (const auto& c : { Case { "PDF", { 1 } }, Case { "   ", { 1, 2 } }, Case { " photo ", { 2 } }, Case { "zip", {} } }) {
        std::vector<std::uint64_t> ids;
        for (const auto& d : downloads::filtered(all, c.search))
            ids.push_back(d.id);
        EXPECT_EQ(ids, c.ids) << "search \"" << c.search << "\"";
    }
}

TEST(LibraryFilters, BlankTitlesShowTheShortAddress)
{
    EXPECT_EQ(library::shown_title("", "https://www.example.org/a?b"), "example.org");
    EXPECT_EQ(library::shown_title(" \t", "https://example.org:8080/"), "example.org:8080");
    EXPECT_EQ(library::shown_title("  Lead", "https://example.org/"), "  Lead") << "a title is kept as stored";
}

TEST_F(LibraryPagesTest, ANewTabShowsItsStartPageThenTheFavouritesAndFrequentSites)
{
    browser->new_tab(browser::Privacy::Normal);
    ASSERT_TRUE(until([&] { return has(start_id()); }));
    EXPECT_TRUE(on_start("favorites_empty")) << "no bookmarks yet";

    std::uint64_t mark = bookmark("https://marked.test/", "Marked");
    visit("https://marked.test/", "Marked", 1000);
    visit("https://often.test/", "Often", 2000);
    ASSERT_TRUE(until([&] {
        return on_start("favorite:" + std::to_string(mark)) && on_start("frequent:https%3A%2F%2Foften.test%2F");
    })) << "the bookmark's tile, and the visited site without a bookmark";
    EXPECT_FALSE(on_start("favorites_empty"));
    EXPECT_FALSE(on_start("frequent:https%3A%2F%2Fmarked.test%2F")) << "a bookmarked site is no frequent site";
    EXPECT_FALSE(on_start("private_explainer"));

    // Tapping the tile loads its address in this tab, as typed. (The first
    // tab shows a start page of its own with the same tile.)
    auto tile = node_under(node(start_id()), "favorite:" + std::to_string(mark));
    ASSERT_TRUE(tile);
    kit->emit(tile->id(), zub_spec::events::Tap {});
    turn();
    EXPECT_EQ(current().url_untracked(), "https://marked.test/");
    EXPECT_TRUE(current().typed.get_untracked());
    EXPECT_FALSE(current().start_page.get_untracked());
}

TEST_F(LibraryPagesTest, APrivateTabExplainsAndListsNoFrequentSites)
{
    visit("https://often.test/", "Often", 2000);
    browser->new_tab(browser::Privacy::Private);
    ASSERT_TRUE(until([&] { return has(start_id()) && has("private_explainer"); }));
    auto ids = ids_under(node(start_id()));
    EXPECT_TRUE(std::none_of(ids.begin(), ids.end(), [](const std::string& id) { return id.starts_with("frequent:"); }));

    browser->new_tab(browser::Privacy::Normal);
    ASSERT_TRUE(until([&] { return on_start("frequent:https%3A%2F%2Foften.test%2F"); })) << "a normal tab lists it";
    settings::SHOW_FREQUENT.set(false);
    ASSERT_TRUE(until([&] { return !has("frequent:https%3A%2F%2Foften.test%2F"); })) << "the preference hides the section at once";
    settings::SHOW_FREQUENT.set(true);
}

TEST_F(LibraryPagesTest, TheLibraryOpensOnItsPaneAndSwitchesWithThePicker)
{
    browser->library_pane.set(library::Pane::History);
    ASSERT_TRUE(until([&] { return has("library_page") && has("history_list"); }));
    EXPECT_TRUE(has("clear_history"));
    EXPECT_FALSE(has("clear_downloads"));
    EXPECT_TRUE(has("history_empty"));

    // A search, then another pane: the search starts empty there.
    kit->emit(node("library_search").id(), zub_spec::events::TextChanged { "abc" });
    turn();
    kit->emit(node("library_pane").id(), zub_spec::events::Selected { 2 });
    ASSERT_TRUE(until([&] { return has("downloads_list"); }));
    EXPECT_TRUE(has("clear_downloads"));
    EXPECT_FALSE(has("clear_history"));
    EXPECT_FALSE(has("history_list"));
    EXPECT_EQ(text("downloads_empty"), "Files you download appear here.") << "the search was emptied";
    EXPECT_EQ(browser->library_pane.get_untracked(), library::Pane::History) << "the route keeps the pane it was opened with";

    kit->emit(node("library_pane").id(), zub_spec::events::Selected { 0 });
    ASSERT_TRUE(until([&] { return has("bookmarks_list"); }));
    EXPECT_EQ(text("bookmarks_empty"), "Bookmark a page to keep it here and on the start page.");

    press("library_done");
    turn();
    EXPECT_EQ(browser->library_pane.get_untracked(), std::nullopt);
}

// The history pane's search answers from the folded rows, folds a row the
// triggers left unfolded on the spot, and skips a row left behind a record
// whose visit has changed since.
TEST_F(LibraryPagesTest, HistorySearchReadsFoldedUnfoldedAndStaleRowsAsTheRecordsSay)
{
    empty_library();
    std::int64_t now = zubapp::clock::now_ms();
    visit("https://alpha.test/Zebra", "First", now - 3000);
    visit("https://beta.test/", "ZEBRA crossing", now - 1000);
    visit("https://gamma.test/", "Nothing here", now - 2000);
    write<bool>([now](store::ModelContainer& c) -> store::DbResult<bool> {
        auto loan = c.conn();
        // Written behind the library's back: its search row stays unfolded.
        ZUB_TRY(loan->execute("INSERT INTO history VALUES (900001, 'https://delta.test/', 'Zébra Ünfolded', 1, 0, ?, ?)",
                              std::vector { store::Value::integer(now - 500), store::Value::integer(now - 500) }));
        // A stale search row of the "Nothing here" page that still says zebra.
        ZUB_TRY(loan->execute("INSERT INTO history_search SELECT 1, last_visit - 7, id, 'zebra' FROM history WHERE url = 'https://gamma.test/'",
                              std::vector<store::Value> {}));
        return true;
    });
    auto titles = [](std::string search, std::uint64_t limit) {
        auto read = store::read<std::vector<store::HistoryPage>>([search, limit](store::ModelContainer& c) {
                        return store::history(c, search, limit);
                    }).wait();
        EXPECT_TRUE(read.is_ok()) << read.error().display();
        std::vector<std::string> out;
        for (const auto& page : read.value_or(std::vector<store::HistoryPage> {}))
            out.push_back(page.title);
        return out;
    };
    struct Case {
        std::string search;
        std::uint64_t limit;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        { "zebra", 10, { "ZEBRA crossing", "First" } },
        { "  ZÉBRA ", 10, { "Zébra Ünfolded" } },
        { "ünfolded", 10, { "Zébra Ünfolded" } },
        { ".test/", 2, { "Zébra Ünfolded", "ZEBRA crossing" } },
        { "", 10, { "Zébra Ünfolded", "ZEBRA crossing", "Nothing here", "First" } },
        { "no such page", 10, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(c.search, c.limit), c.titles) << "searching \"" << c.search << "\"";
    empty_library();
}

TEST_F(LibraryPagesTest, HistoryRowsSitUnderTheirDaysAndARemovedRowNeverComesBack)
{
    std::int64_t now = zubapp::clock::now_ms();
    std::uint64_t today = visit("https://today.test/", "Today's", now - 1000);
    std::uint64_t old = visit("https://old.test/", "Old", now - 30 * DAY_MS);
    browser->library_pane.set(library::Pane::History);
    ASSERT_TRUE(until([&] { return rows_of("history_list").size() == 2; }));
    EXPECT_EQ(rows_of("history_list"), (std::vector { token(today), token(old) })) << "newest first";
    EXPECT_EQ(headers_of("history_list"), 2u) << "Today, and the old visit's date";

    // Typing filters through the database.
    kit->emit(node("library_search").id(), zub_spec::events::TextChanged { "OLD" });
    ASSERT_TRUE(until([&] { return rows_of("history_list") == std::vector { token(old) }; }));
    kit->emit(node("library_search").id(), zub_spec::events::TextChanged { "" });
    ASSERT_TRUE(until([&] { return rows_of("history_list").size() == 2; }));

    // A read is in flight (the search changed) when the row is removed: its
    // answer, read before the removal, must not bring the row back.
    kit->emit(node("library_search").id(), zub_spec::events::TextChanged { "test" });
    zub_reactive::flush_sync();
    bind_rows("history_list");
    ASSERT_TRUE(has("history_remove:" + std::to_string(today)))
        << "lists without swipe actions: the row has its button";
    press("history_remove:" + std::to_string(today));
    zub_reactive::flush_sync();
    EXPECT_EQ(rows_of("history_list"), std::vector { token(old) }) << "the row leaves at once";
    for (int i = 0; i < 20; ++i) {
        turn();
        settle([] { return true; });
        ASSERT_EQ(rows_of("history_list"), std::vector { token(old) }) << "turn " << i;
    }
    auto stored = store::read<std::optional<store::HistoryPage>>([](store::ModelContainer& c) {
                      return store::page_by_url(c, "https://today.test/");
                  }).wait();
    ASSERT_TRUE(stored.is_ok());
    EXPECT_FALSE(stored.value().has_value()) << "and is gone from the database";
}

TEST_F(LibraryPagesTest, BookmarksListInOrderAndMoveInTheDatabase)
{
    std::uint64_t a = bookmark("https://a.test/", "A");
    std::uint64_t b = bookmark("https://b.test/", "B");
    std::uint64_t c = bookmark("https://c.test/", "C");
    browser->library_pane.set(library::Pane::Bookmarks);
    ASSERT_TRUE(until([&] { return rows_of("bookmarks_list").size() == 3; }));
    EXPECT_EQ(rows_of("bookmarks_list"), (std::vector { token(a), token(b), token(c) }));

    // The list's own move, as a drag ends: the first becomes the last.
    auto& source = view("bookmarks_list").list_source;
    ASSERT_TRUE(source && source->reorder_commit);
    source->reorder_commit(0, 2);
    ASSERT_TRUE(until([&] {
        auto marks = store::read<std::vector<store::Bookmark>>([](store::ModelContainer& c) { return store::bookmarks(c); }).wait().value();
        return marks.size() == 3 && marks[2].id == a;
    }));
    auto marks = store::read<std::vector<store::Bookmark>>([](store::ModelContainer& c) { return store::bookmarks(c); }).wait().value();
    EXPECT_EQ((std::vector { marks[0].position, marks[1].position, marks[2].position }), (std::vector<std::int64_t> { 0, 1, 2 }));
    ASSERT_TRUE(until([&] { return rows_of("bookmarks_list") == std::vector { token(b), token(c), token(a) }; }));

    // With a search, rows cannot be dragged.
    kit->emit(node("library_search").id(), zub_spec::events::TextChanged { "a.test" });
    ASSERT_TRUE(until([&] { return rows_of("bookmarks_list") == std::vector { token(a) }; }));
    ASSERT_TRUE(source->reorder_target);
    EXPECT_EQ(source->reorder_target(0, 0), -1);
}

TEST_F(LibraryPagesTest, AClearThatFailsInTheDatabaseIsLoggedAndChangesNothing)
{
    std::uint64_t page = visit("https://kept.test/", "Kept", zubapp::clock::now_ms());
    browser->library_pane.set(library::Pane::History);
    ASSERT_TRUE(until([&] { return rows_of("history_list") == std::vector { token(page) }; }));
    // The library's connection refuses every deletion of a history row.
    write<bool>([](store::ModelContainer& c) -> store::DbResult<bool> {
        auto loan = c.conn();
        ZUB_TRY(loan->execute_batch("CREATE TEMP TRIGGER refuse_clear BEFORE DELETE ON history BEGIN SELECT RAISE(ABORT, 'clearing refused'); END"));
        return true;
    });
    test_loop::LogLines log({ "zubapp::settings" });
    settings::clear_history(velto_model::history::ClearRange::All);
    std::vector<std::string> lines;
    ASSERT_TRUE(logged_until(log, lines, [&] { return !lines.empty(); }));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("ERROR zubapp::settings: clearing history failed: ")) << lines[0];
    EXPECT_NE(lines[0].find("clearing refused"), std::string::npos) << "with its cause: " << lines[0];
    for (int i = 0; i < 5; ++i)
        turn();
    EXPECT_EQ(rows_of("history_list"), std::vector { token(page) }) << "the row stays";
    write<bool>([](store::ModelContainer& c) -> store::DbResult<bool> {
        auto loan = c.conn();
        ZUB_TRY(loan->execute_batch("DROP TRIGGER temp.refuse_clear"));
        return true;
    });
}

TEST(WebsiteData, AFailedEngineClearIsLoggedWithItsCause)
{
    test_loop::LogLines log({ "zubapp::browser" });
    settings::detail::website_data_cleared(std::nullopt);
    settings::detail::website_data_cleared("the network process crashed");
    EXPECT_EQ(log.take(), (std::vector<std::string> { "WARN zubapp::browser: clearing website data failed: the network process crashed" }));
}
