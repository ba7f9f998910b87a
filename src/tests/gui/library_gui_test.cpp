// The library as a new user meets it, in the browser started from its entry
// on pages of a loopback server: the start page of a new tab, the library
// cover with its history, bookmarks and downloads panes, and clearing
// history by range and the engine's website data.

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/env.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_piece_webview/testing/environment.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zubapp/clock.hpp>
#include <zubapp/downloads.hpp>
#include <zubapp/library.hpp>
#include <zubapp/settings.hpp>
#include <zubapp/store.hpp>
#include <zubapp/testing/browser.hpp>
#include <zubapp/testing/widgets.hpp>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace browser_gui;

constexpr std::int64_t DAY_MS = 86'400'000;

// ---- In the browser process

// Writes through the library's worker, as the browser's own actions do, and tells the open lists.
std::uint64_t written(zubapp::store::Job<std::uint64_t> job)
{
    auto result = zubapp::store::write<std::uint64_t>(std::move(job)).wait();
    check(result.is_ok(), "the library takes the write");
    zubapp::library::changed();
    return result.is_ok() ? result.value() : 0;
}
std::uint64_t visit(const std::string& url, const std::string& title, std::int64_t at)
{
    return written([=](zubapp::store::ModelContainer& c) { return zubapp::store::record_visit(c, url, title, false, at); });
}
std::uint64_t bookmark(const std::string& url, const std::string& title)
{
    return written([=](zubapp::store::ModelContainer& c) { return zubapp::store::add_bookmark(c, url, title, zubapp::clock::now_ms()); });
}

std::string label_text(GtkWidget* w)
{
    if (GTK_IS_LABEL(w))
        return zub_localization::strip_isolates(gtk_label_get_text(GTK_LABEL(w)));
    return {};
}
GtkWidget* label_showing(const std::string& text, GtkWidget* within = nullptr)
{
    return find_widget([&](GtkWidget* w) { return label_text(w) == text; }, within);
}
// Every label text under the widget, in widget order.
void texts(GtkWidget* w, std::vector<std::string>& out)
{
    if (GTK_IS_LABEL(w) && gtk_widget_get_mapped(w))
        out.push_back(label_text(w));
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        texts(c, out);
}
std::string joined(GtkWidget* w)
{
    std::vector<std::string> all;
    if (w)
        texts(w, all);
    std::string out;
    for (const auto& t : all)
        out += (out.empty() ? "" : " | ") + t;
    return out;
}

// Shown to a person: mapped, and neither it nor a parent faded out (a list
// keeps cells it has no row for mapped, but transparent).
bool visible(GtkWidget* w)
{
    for (GtkWidget* at = w; at; at = gtk_widget_get_parent(at))
        if (gtk_widget_get_opacity(at) == 0 || !gtk_widget_get_child_visible(at))
            return false;
    return w != nullptr && gtk_widget_get_width(w) > 0 && gtk_widget_get_height(w) > 0;
}
GtkWidget* shown(const std::string& id)
{
    return find_widget([&](GtkWidget* w) { return id == gtk_widget_get_name(w) && visible(w); });
}

std::string focus_type()
{
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(browser_gui::main_window()));
    return focus ? G_OBJECT_TYPE_NAME(focus) : "nothing";
}
bool focus_in_window()
{
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(browser_gui::main_window()));
    return !focus || gtk_widget_get_root(focus) == GTK_ROOT(browser_gui::main_window());
}

bool click_centre(GtkWidget* w, unsigned button = 1)
{
    return w && zub_toolkit_gtk::testing::click(w, gtk_widget_get_width(w) / 2.0, gtk_widget_get_height(w) / 2.0, 0ms, button);
}
// Chooses the entry of the context menu that a right click on the widget opens.
bool choose_from_menu(GtkWidget* w, const std::string& entry)
{
    if (!click_centre(w, 3))
        return false;
    GtkWidget* item = nullptr;
    if (!pump_until([&] { return (item = label_showing(entry)) != nullptr && visible(item); }, 10s))
        return false;
    return click_centre(item);
}
std::string current_id()
{
    auto tab = running_browser()->current_untracked();
    return tab ? std::to_string(tab->id) : "";
}
std::string escaped(const std::string& url)
{
    char* out = g_uri_escape_string(url.c_str(), nullptr, FALSE);
    std::string s = out;
    g_free(out);
    return s;
}
std::size_t tab_count() { return zub_reactive::untrack([] { return running_browser()->tabs.ids().size(); }); }

void scenario_start_page()
{
    await_page("Home", "the first page loads");
    check(keys_then(
              { GDK_KEY_Control_L, GDK_KEY_t }, [] { return shown("start_page:" + current_id()) != nullptr; }, 15s),
          "Ctrl+T shows the new tab's start page");
    check(pump_until([] { return label_showing("Your bookmarks appear here.") != nullptr; }), "with the empty favourites text");
    save_screen("library-start-empty");

    // The bookmark on a site of its own: a site with a bookmarked page is no frequent site.
    std::string b = env("VELTO_TEST_B"), c = env("VELTO_TEST_C");
    std::string a = env("VELTO_TEST_A");
    a.replace(a.find("127.0.0.1"), std::string_view("127.0.0.1").size(), "localhost");
    std::uint64_t mark = bookmark(a, "Page A");
    std::int64_t now = zubapp::clock::now_ms();
    visit(a, "Page A", now - 60'000);
    visit(b, "Page B", now - 50'000);
    visit(c, "Page C", now - 40'000);
    visit(c, "Page C", now - 30'000);
    std::string favourite = "favorite:" + std::to_string(mark);
    // One tile per site: its page visited most.
    std::string frequent = "frequent:" + escaped(c);
    check(pump_until([&] { return shown(favourite) && shown(frequent); }), "the favourite and the frequent site appear once the library holds them");
    check(shown("frequent:" + escaped(a)) == nullptr && shown("frequent:" + escaped(b)) == nullptr,
          "a bookmarked site is left out, and a site has one tile");
    check(label_showing("Your bookmarks appear here.") == nullptr, "the empty text has gone");
    note("start " + joined(shown("start_page:" + current_id())));
    // A favourite whose title wraps onto a second line lines up with its neighbour by the top.
    std::uint64_t wrapping = bookmark(b + "?long", "A Bookmark Whose Title Wraps Onto Two Lines");
    std::string wrapped = "favorite:" + std::to_string(wrapping);
    check(pump_until([&] { return shown(wrapped) != nullptr; }), "a second favourite appears");
    pump_for(300ms);
    auto top = [&](const std::string& id) {
        graphene_point_t p {};
        GtkWidget* w = shown(id);
        GtkWidget* page = shown("start_page:" + current_id());
        return w && page && gtk_widget_compute_point(w, page, &p, &p) ? static_cast<int>(p.y) : -1;
    };
    note("favourite tops " + std::to_string(top(favourite)) + " " + std::to_string(top(wrapped)));
    save_screen("library-start-page");

    std::string tab = current_id();
    check(click_centre(shown(frequent)), "the tile can be clicked");
    await_page("Page C", "clicking the tile loads its page in this tab");
    check(current_id() == tab, "in the same tab");

    check(keys_then(
              { GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_n }, [] { return shown("private_explainer") != nullptr; },
              15s),
          "a private tab explains private browsing");
    check(pump_until([&] { return shown(favourite) != nullptr; }), "and shows the favourites");
    check(shown(frequent) == nullptr, "but no frequent sites");
    save_screen("library-start-private");
}

void scenario_history()
{
    await_page("Home", "the first page loads");
    auto& browser = *running_browser();
    std::int64_t now = zubapp::clock::now_ms();
    std::int64_t offset = zubapp::clock::utc_offset_secs();
    // Noon of the local day `back` days ago, or a minute ago for today.
    auto day = [&](int back) {
        std::int64_t local = velto_model::history::local_day(now, offset) - back;
        return back == 0 ? now - 60'000 : local * DAY_MS + DAY_MS / 2 - offset * 1000;
    };
    std::uint64_t today = visit(env("VELTO_TEST_A"), "Page A", day(0));
    visit(env("VELTO_TEST_B"), "Page B", day(1));
    std::uint64_t weekday = visit(env("VELTO_TEST_C"), "Page C", day(3));
    visit(env("VELTO_TEST_D"), "Page D", day(10));

    check(keys_then(
              { GDK_KEY_Control_L, GDK_KEY_y }, [] { return shown("history_list") != nullptr; }, 15s),
          "Ctrl+Y opens the library on its history");
    check(pump_until([&] { return shown("history_row:" + std::to_string(today)) != nullptr; }), "the rows are read");
    std::string listed = joined(shown("history_list"));
    note("history " + listed);
    for (const char* heading : { "Today", "Yesterday" })
        check(listed.find(heading) != std::string::npos, std::string("the rows sit under ") + heading);
    save_screen("library-history");

    // Typing filters.
    GtkWidget* search = shown("library_search");
    check(search && GTK_IS_EDITABLE(search), "the library has its search field");
    if (search)
        gtk_editable_set_text(GTK_EDITABLE(search), "page c");
    check(pump_until([&] { return shown("history_row:" + std::to_string(today)) == nullptr && shown("history_row:" + std::to_string(weekday)); }),
          "a search keeps only the matching rows");
    save_screen("library-history-search");
    if (search)
        gtk_editable_set_text(GTK_EDITABLE(search), "");
    check(pump_until([&] { return shown("history_row:" + std::to_string(today)) != nullptr; }), "clearing the search shows them all again");

    // A row's swipe towards the leading edge shows its Delete action; lists
    // that swipe need no remove button in the row.
    GtkWidget* swiped = shown("history_row:" + std::to_string(weekday));
    check(swiped != nullptr, "the row to remove is shown");
    check(!shown("history_remove:" + std::to_string(weekday)), "a row that swipes has no remove button");
    if (swiped) {
        double y = gtk_widget_get_height(swiped) / 2.0;
        double x = gtk_widget_get_width(swiped) * 0.8;
        check(zub_toolkit_gtk::testing::drag(swiped, { x, y }, { x - 240, y }, 16), "the row takes a swipe");
    }
    GtkWidget* delete_action = nullptr;
    check(
        pump_until([&] { return (delete_action = label_showing("Delete")) != nullptr && visible(delete_action); }, 10s),
        "the swipe shows the row's Delete action");
    save_screen("library-history-swiped");
    check(click_centre(delete_action), "the Delete action can be clicked");
    check(pump_until([&] { return shown("history_row:" + std::to_string(weekday)) == nullptr; }), "the removed row leaves the list");
    note("after removal " + joined(shown("history_list")));
    save_screen("library-history-removed");

    // The row menu's Open in New Tab.
    std::size_t tabs = tab_count();
    check(choose_from_menu(shown("history_row:" + std::to_string(today)), "Open in New Tab"), "the row menu offers Open in New Tab");
    check(pump_until([&] { return tab_count() == tabs + 1 && !browser.library_pane.get_untracked(); }),
          "it opens the page in a new tab and closes the library");
    note("tabs " + std::to_string(tab_count()) + " library " + std::to_string(browser.library_pane.get_untracked().has_value()));
    await_page("Page A", "the new tab loads the page");

    // Activating a row loads it in the current tab and closes the library.
    check(keys_then(
              { GDK_KEY_Control_L, GDK_KEY_y }, [] { return shown("history_list") != nullptr; }, 15s),
          "the library opens again");
    GtkWidget* row = nullptr;
    check(pump_until([&] { return (row = shown("history_row:" + std::to_string(today))) != nullptr; }), "with its rows");
    tabs = tab_count();
    if (row) {
        zub_toolkit_gtk::testing::click(row, 20, gtk_widget_get_height(row) / 2.0);
        zub_toolkit_gtk::testing::click(row, 20, gtk_widget_get_height(row) / 2.0);
    }
    check(pump_until([&] { return !browser.library_pane.get_untracked(); }), "activating a row closes the library");
    check(tab_count() == tabs, "and loads the page in the current tab");
}

void scenario_bookmarks()
{
    await_page("Home", "the first page loads");
    auto& browser = *running_browser();
    std::uint64_t a = bookmark(env("VELTO_TEST_A"), "Page A");
    std::uint64_t b = bookmark(env("VELTO_TEST_B"), "Page B");
    std::uint64_t c = bookmark(env("VELTO_TEST_C"), "Page C");
    note("ids " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    check(keys_then(
              { GDK_KEY_Control_L, GDK_KEY_Alt_L, GDK_KEY_b }, [] { return shown("bookmarks_list") != nullptr; }, 15s),
          "Ctrl+Alt+B opens the library on its bookmarks");
    auto row = [](std::uint64_t id) { return shown("bookmark_row:" + std::to_string(id)); };
    check(pump_until([&] { return row(a) && row(b) && row(c); }), "every bookmark has its row");
    auto y = [&](std::uint64_t id) {
        graphene_point_t p {};
        GtkWidget* w = row(id);
        if (!w || !gtk_widget_compute_point(w, shown("bookmarks_list"), &p, &p))
            return -1.0f;
        return p.y;
    };
    check(y(a) < y(b) && y(b) < y(c), "the rows are in the bookmarks' order");
    save_screen("library-bookmarks");

    // A drag of the first row into the lower half of the last, on the list's view.
    GtkWidget* view = find_widget([](GtkWidget* w) { return GTK_IS_LIST_VIEW(w); }, shown("bookmarks_list"));
    check(view != nullptr, "the bookmarks are a native list");
    auto point = [&](std::uint64_t id, double fraction) -> std::array<double, 2> {
        graphene_point_t p { 40, 0 };
        GtkWidget* w = row(id);
        if (w)
            p.y = static_cast<float>(gtk_widget_get_height(w) * fraction);
        if (!w || !view || !gtk_widget_compute_point(w, view, &p, &p))
            return { 0, 0 };
        return { p.x, p.y };
    };
    if (view)
        zub_toolkit_gtk::testing::drag(view, point(a, 0.5), point(c, 0.8), 12);
    check(pump_until([&] { return y(a) > y(c); }, 15s), "dragging moves the row");
    pump_for(500ms);
    save_screen("library-bookmarks-moved");

    // Removing one through its menu; the start page loses its tile too.
    check(choose_from_menu(row(b), "Remove Bookmark"), "the row menu offers Remove Bookmark");
    check(pump_until([&] { return row(b) == nullptr; }), "the removed bookmark leaves the list");
    // A widget out of the window that keeps its focus takes the next keys, lost.
    check(focus_in_window(), "the focus stays in the window as the menu and the row go: " + focus_type());
    browser.library_pane.set(std::nullopt);
    check(pump_until([] { return shown("bookmarks_list") == nullptr; }), "the library closes");
    check(focus_type() == "WebKitWebView", "the page it covered has the focus back: " + focus_type());
    // The next key is pressed at once, as a person's often is.
    check(keys_then(
              { GDK_KEY_Control_L, GDK_KEY_t }, [&] { return shown("favorite:" + std::to_string(a)) != nullptr; }, 15s),
          "a new tab's start page shows the favourites");
    check(shown("favorite:" + std::to_string(b)) == nullptr, "but not the removed one");
    note("favourites " + joined(shown("start_page:" + current_id())));
}

void scenario_downloads()
{
    await_page("Home", "the first page loads");
    using zubapp::downloads::Download;
    zubapp::downloads::list_signal().update([](std::vector<Download>& all) {
        all.insert(all.begin(), Download { 1, "report.pdf", "http://127.0.0.1/report.pdf", "/tmp/none/report.pdf", 1'500'000, 1'500'000, Download::Done {} });
        all.insert(all.begin(), Download { 2, "stopped.zip", "http://127.0.0.1/stopped.zip", "", 4000, 12'000'000, Download::Failed { "canceled" } });
        all.insert(all.begin(), Download { 3, "movie.mkv", "http://127.0.0.1/movie.mkv", "", 6'000'000, 12'000'000, Download::Running {} });
    });
    running_browser()->library_pane.set(zubapp::library::Pane::Downloads);
    check(pump_until([] { return shown("download_row:report.pdf") && shown("download_row:movie.mkv"); }), "the downloads pane lists them");
    check(label_text(shown("download_status:report.pdf")) == "1.5 MB",
          "a finished download shows its size: " + label_text(shown("download_status:report.pdf")));
    check(label_text(shown("download_status:stopped.zip")) == "Canceled", "a cancelled one says so");
    check(label_text(shown("download_status:movie.mkv")) == "6.0 MB of 12 MB",
          "a running one its progress: " + label_text(shown("download_status:movie.mkv")));
    check(find_widget([](GtkWidget* w) { return GTK_IS_PROGRESS_BAR(w); }, shown("download_row:movie.mkv")) != nullptr,
          "and its progress bar");
    check(find_widget([](GtkWidget* w) { return GTK_IS_PROGRESS_BAR(w); }, shown("download_row:report.pdf")) == nullptr,
          "a finished one has none");
    save_screen("library-downloads");
    GtkWidget* clear = shown("clear_downloads");
    check(clear && gtk_widget_is_sensitive(clear), "Clear is enabled with finished downloads");
    check(click_centre(clear), "Clear can be clicked");
    check(pump_until([] { return shown("download_row:report.pdf") == nullptr && shown("download_row:stopped.zip") == nullptr; }),
          "Clear removes the finished ones");
    check(pump_until([] { return shown("download_row:movie.mkv") != nullptr; }), "and keeps the running one");
}

void scenario_clearing()
{
    await_page("Cookie", "the page that sets a cookie loads");
    running_browser()->load_in_current(env("VELTO_TEST_COOKIE") + "?kept", true);
    await_page("Cookie", "the page loads again with its cookie");
    std::int64_t now = zubapp::clock::now_ms();
    visit(env("VELTO_TEST_A"), "Recent", now - 10 * 60'000);
    visit(env("VELTO_TEST_B"), "Earlier", now - 3 * 3'600'000);
    check(keys_then(
              { GDK_KEY_Control_L, GDK_KEY_y }, [] { return shown("clear_history") != nullptr; }, 15s),
          "the history pane has Clear…");
    check(click_centre(shown("clear_history")), "Clear… can be clicked");
    GtkWidget* last_hour = nullptr;
    check(pump_until([&] { return (last_hour = button_titled("The Last Hour")) != nullptr; }, 15s), "it asks which range to clear");
    save_screen("library-clear-range");
    check(click_centre(last_hour), "the last hour can be chosen");
    pump_for(1500ms);

    // Website data: the engine's cookies go.
    zubapp::settings::clear_website_data();
    pump_for(3s);
    running_browser()->library_pane.set(std::nullopt);
    running_browser()->load_in_current(env("VELTO_TEST_COOKIE") + "?again", true);
    await_page("Cookie", "the page loads again after the clearing");
    pump_for(500ms);
}

const bool registered = add_scenarios({
    { "library-start", scenario_start_page },
    { "library-history", scenario_history },
    { "library-bookmarks", scenario_bookmarks },
    { "library-downloads", scenario_downloads },
    { "library-clearing", scenario_clearing },
});

// ---- In the test

std::optional<fs::path> library_db(const Profile& profile)
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(profile.root, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == "library.db")
            return it->path();
    return std::nullopt;
}

// A server with a home page and pages A to D.
struct Site {
    Server server;
    Site()
    {
        server.route("/home.html", [](const std::string&, SoupServerMessage*) {
            return page("Home", "", Heading::Title, Background::Theme);
        });
        for (const char* name : { "A", "B", "C", "D" })
            server.route(std::string("/") + name + ".html", [name](const std::string&, SoupServerMessage*) {
                return page(std::string("Page ") + name, "", Heading::Title, Background::Theme);
            });
    }
    std::map<std::string, std::string> env()
    {
        return { { "VELTO_START_URL", server.url("/home.html") }, { "VELTO_TEST_A", server.url("/A.html") }, { "VELTO_TEST_B", server.url("/B.html") },
                 { "VELTO_TEST_C", server.url("/C.html") }, { "VELTO_TEST_D", server.url("/D.html") } };
    }
};

TEST(Library, ANewTabShowsTheStartPageWithFavouritesAndFrequentSites)
{
    Site site;
    auto run = launch("library-start", fresh_profile("library-start"), site.env());
    ASSERT_FALSE(run.failed()) << run.text();
    std::istringstream tops(run.line_after("NOTE favourite tops "));
    int first = -1, second = -2;
    tops >> first >> second;
    EXPECT_GE(first, 0) << run.text();
    EXPECT_EQ(first, second) << "the tiles of a row line up by their tops";
}

TEST(Library, TheHistoryPaneGroupsByDayFiltersRemovesAndOpens)
{
    Site site;
    auto profile = fresh_profile("library-history");
    auto run = launch("library-history", profile, site.env());
    ASSERT_FALSE(run.failed()) << run.text();
    auto db = library_db(profile);
    ASSERT_TRUE(db);
    auto left = query(*db, "SELECT title FROM history ORDER BY title");
    EXPECT_EQ(std::count(left.begin(), left.end(), "Page C"), 0) << "the removed page is gone from library.db";
}

TEST(Library, TheBookmarksPaneReordersByDragAndRemoves)
{
    Site site;
    auto profile = fresh_profile("library-bookmarks");
    auto run = launch("library-bookmarks", profile, site.env());
    ASSERT_FALSE(run.failed()) << run.text();
    auto db = library_db(profile);
    ASSERT_TRUE(db);
    EXPECT_EQ(query(*db, "SELECT title FROM bookmarks ORDER BY position"), (std::vector<std::string> { "Page C", "Page A" }))
        << "the drag is stored, and the removed one is gone";
}

TEST(Library, TheDownloadsPaneShowsEachStateAndClearsTheFinished)
{
    Site site;
    auto run = launch("library-downloads", fresh_profile("library-downloads"), site.env());
    ASSERT_FALSE(run.failed()) << run.text();
}

TEST(Library, ClearingTheLastHourAndWebsiteData)
{
    Site site;
    std::vector<std::string> cookies;
    site.server.route("/cookie.html", [&cookies](const std::string&, SoupServerMessage* message) {
        const char* cookie = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Cookie");
        cookies.push_back(cookie ? cookie : "");
        Served s = page("Cookie", "", Heading::Title, Background::Theme);
        s.headers.emplace_back("Set-Cookie", "visited=yes; Path=/; Max-Age=3600");
        return s;
    });
    auto env = site.env();
    env["VELTO_START_URL"] = site.server.url("/cookie.html");
    env["VELTO_TEST_COOKIE"] = site.server.url("/cookie.html");
    auto profile = fresh_profile("library-clearing");
    auto run = launch("library-clearing", profile, env);
    ASSERT_FALSE(run.failed()) << run.text();
    auto db = library_db(profile);
    ASSERT_TRUE(db);
    auto titles = query(*db, "SELECT title FROM history ORDER BY title");
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Recent"), 0) << "the last hour's visit is cleared";
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Earlier"), 1) << "the earlier one is kept";
    ASSERT_GE(cookies.size(), 3u);
    EXPECT_EQ(cookies.front(), "") << "the first request has no cookie yet";
    EXPECT_EQ(cookies[1], "visited=yes") << "the engine keeps the cookie";
    EXPECT_EQ(cookies.back(), "") << "after clearing website data the next request carries none";
}

} // namespace
