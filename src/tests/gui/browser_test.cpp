// The browser with real pages: a start address from the environment, the
// visit and the session it leaves for the next launch, content blocking
// with lists already on disk, a download the page offers, the error page
// and the sign-in page. Each test runs the browser as a process of its own.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <thread>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <velto_adblock/adblock.hpp>
#include <velto_adblock/prefs.hpp>
#include <velto_adblock/update.hpp>
#include <zub_base/env.hpp>
#include <zub_base/log.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_part_http/session.hpp>
#include <zub_part_http/simulation.hpp>
#include <zub_part_http/test_certificates.hpp>
#include <zub_part_http/test_server.hpp>
#include <zub_part_preferences/preferences.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_piece_webview/testing/environment.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zubapp/adblock.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/clock.hpp>
#include <zubapp/downloads.hpp>
#include <zubapp/settings.hpp>
#include <zubapp/store.hpp>
#include <zubapp/testing/browser.hpp>
#include <zubapp/testing/widgets.hpp>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace browser_gui;

// ---- In the browser process

void scenario_visit()
{
    await_page("Page A", "the start address loads");
    auto& browser = *running_browser();
    note("resting " + zub_reactive::untrack([&] { return browser.omnibox.resting_text(browser); }));
    GtkWidget* web = webkitgtk_test::web_view_widget();
    check(web != nullptr, "the page has its web view");
    if (web)
        note("web view " + std::to_string(gtk_widget_get_width(web)) + "x" + std::to_string(gtk_widget_get_height(web)) + " opacity "
             + std::to_string(gtk_widget_get_opacity(web)) + " mapped " + std::to_string(gtk_widget_get_mapped(web)));
    save_screen("browser-page", PAGE_SHOWN);
    // The visit is written by the library's worker after the load.
    pump_for(1500ms);
}

void scenario_restore()
{
    await_page("Page A", "the saved tab loads again");
    auto& browser = *running_browser();
    note("tabs " + std::to_string(zub_reactive::untrack([&] { return browser.tabs.tabs.get().size(); })));
    note("address " + browser.current_untracked()->url_untracked());
}

// Waits for the browser's question before a download and notes what it asks;
// false when none came.
bool download_question()
{
    GtkWidget* dialog = nullptr;
    check(pump_until(
              [&] { return (dialog = find_widget([](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w); })) != nullptr; },
              30s),
          "the browser asks before it downloads");
    if (!dialog)
        return false;
    char* text = nullptr;
    g_object_get(dialog, "text", &text, nullptr);
    note("asks " + zub_localization::strip_isolates(text ? text : ""));
    g_free(text);
    return true;
}

void scenario_blocking()
{
    std::vector<std::string> lines;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        lines.push_back(std::string(r.target) + ": " + std::string(r.message));
    });
    auto logged = [&](std::string_view text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    await_page("Page A", "the first page loads");
    // The rules are told of once, which may have been before this scenario listened.
    check(pump_until(
              [&] {
                  return logged("zubapp::adblock: content rules for strong: version ")
                      || !zubapp::adblock::content_rules(env("VELTO_TEST_BLOCKED_PAGE")).empty();
              },
              60s),
          "the content rules of the strong level are in hand");
    // Web processes started from now on decide with the compiled level.
    pump_for(500ms);
    auto& browser = *running_browser();
    browser.open(env("VELTO_TEST_BLOCKED_PAGE"),
            zubapp::browser::Selection::Selected, zubapp::browser::Privacy::Normal, std::nullopt);
    await_page("Page B", "the page with blocked items loads");
    auto tab = *browser.current_untracked();
    // The page's image, two scripts and frame; reports come from the web process in no fixed order.
    check(pump_until([&] { return tab.blocked.get_untracked() >= 4; }, 20s), "every blocked load is reported");
    // A load counted twice would show as more.
    pump_for(1s);
    std::size_t blocked = tab.blocked.get_untracked();
    note("blocked " + std::to_string(blocked));
    auto menu = zub_reactive::untrack([&] { return zubapp::chrome::blocking_menu(browser); });
    check(!menu.empty(), "the blocking menu has entries");
    if (!menu.empty())
        note("menu " + zub_localization::strip_isolates(menu.front().title.initial()));
    // Choosing a level for this site, as the menu's entry does.
    auto strong = std::find_if(menu.begin(), menu.end(), [](const auto& item) { return zub_localization::strip_isolates(item.title.initial()) == "Strong"; });
    check(strong != menu.end(), "the blocking menu offers Strong");
    if (strong != menu.end()) {
        strong->m_action();
        note("sites " + velto_adblock::prefs::SITE_LEVELS.signal().get_untracked());
    }
    // Another site's page, in a web process of its own, asks for the same rules.
    browser.open(env("VELTO_START_URL"), zubapp::browser::Selection::Selected, zubapp::browser::Privacy::Normal,
                 std::nullopt);
    await_page("Page A", "a page of the first site loads in a new tab");
    pump_for(500ms);
    std::size_t told = 0;
    for (const auto& l : lines)
        if (l.find("content rules") != std::string::npos) {
            note("log " + l);
            told += l.find("content rules for strong: version ") != std::string::npos ? 1 : 0;
        }
    note("rules told " + std::to_string(told));
}

void scenario_download()
{
    await_page("Downloads", "the page offering a download loads");
    auto tab = *running_browser()->current_untracked();
    // The page's own link, clicked from within the page.
    auto clicked = webkitgtk_test::spawn_capture(tab.js.eval("document.getElementById('get').click(), true"));
    if (!download_question())
        return;
    save_screen("browser-download-offer", PAGE_SHOWN);
    accept_download("the question offers Download", "report.txt", "quarterly numbers\n");
}

// A name as long as a file name may be, which the engine's temporary name
// for the download makes too long: the row says how the download ended.
void scenario_long_download()
{
    await_page("Downloads", "the page offering a download loads");
    auto tab = *running_browser()->current_untracked();
    auto clicked = webkitgtk_test::spawn_capture(tab.js.eval("document.getElementById('get').click(), true"));
    GtkWidget* download = nullptr;
    check(pump_until([&] { return (download = button_titled("Download")) != nullptr; }, 30s),
          "the browser asks before it downloads");
    if (download)
        g_signal_emit_by_name(download, "clicked");
    auto ended = [] {
        auto all = zubapp::downloads::list_signal().get_untracked();
        return !all.empty() && !all.front().running() ? std::optional(all.front()) : std::nullopt;
    };
    check(pump_until([&] { return ended().has_value(); }, 30s), "the download ends");
    if (auto d = ended()) {
        note("name " + d->name);
        note("status " + d->status());
        auto row = [&] {
            GtkWidget* status = named("download_status:" + d->name);
            return status && GTK_IS_LABEL(status)
                ? zub_localization::strip_isolates(gtk_label_get_text(GTK_LABEL(status)))
                : std::string();
        };
        pump_until([&] { return row() == d->status(); }, 5s);
        note("row " + row());
    }
    save_screen("browser-long-download");
}

// The address of a file typed into the field of a tab showing a page, as a
// person does: the answer is a download, and the tab still shows its page.
void scenario_typed_download()
{
    await_page("Page A", "the page loads");
    auto& browser = *running_browser();
    std::string address = env("VELTO_TEST_FILE_URL");
    address = address.substr(address.find("://") + 3);
    GtkWidget* field = named("address");
    check(field && zub_toolkit_gtk::testing::click(field, 40, gtk_widget_get_height(field) / 2.0),
          "the address field takes a click");
    pump_for(200ms);
    check(zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Control_L, GDK_KEY_a }) && type_text(address)
              && zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Return }),
          "the address is typed");
    if (!download_question())
        return;
    accept_download("the question offers Download", "harbor-report.pdf", "%PDF-1.4 harbour\n");
    // Past the session's write.
    pump_for(1500ms);
    auto tab = *browser.current_untracked();
    note("address " + tab.url_untracked());
    note("title " + tab.title.get_untracked());
    save_screen("browser-typed-download", PAGE_SHOWN);
}

void scenario_error()
{
    auto& browser = *running_browser();
    check(pump_until([&] {
              auto t = browser.current_untracked();
              return t && t->error.get_untracked().has_value();
          }, 60s),
          "the load fails");
    GtkWidget* retry = nullptr;
    check(pump_until([&] { return (retry = button_titled("Try Again")) != nullptr; }, 20s), "the error page offers Try Again");
    auto tab = *browser.current_untracked();
    note("error " + std::to_string(static_cast<int>(tab.error.get_untracked()->kind)));
    save_screen("browser-error-page");
    if (!retry)
        return;
    auto loads = tab.navigations.get_untracked();
    g_signal_emit_by_name(retry, "clicked");
    check(pump_until([&] { return tab.navigations.get_untracked() > loads; }, 20s), "Try Again loads the page again");
    check(pump_until([&] { return tab.error.get_untracked().has_value(); }, 60s), "and, the server still gone, fails again");
}

void scenario_sign_in()
{
    auto& browser = *running_browser();
    check(pump_until([&] { return browser.sign_in.get_untracked().has_value(); }, 60s), "the challenge opens the sign-in page");
    GtkWidget* password = nullptr;
    check(pump_until([&] { return (password = named("sign_in_password")) != nullptr; }, 20s), "the sign-in page has its password field");
    GtkWidget* user = named("sign_in_user");
    check(user != nullptr, "and its user-name field");
    if (!password || !user)
        return;
    check(GTK_IS_ENTRY(password) && !gtk_entry_get_visibility(GTK_ENTRY(password)), "the password is masked");
    gtk_editable_set_text(GTK_EDITABLE(user), "ada");
    gtk_editable_set_text(GTK_EDITABLE(password), "pw");
    save_screen("browser-sign-in");
    // Return in the password field signs in.
    g_signal_emit_by_name(password, "activate");
    await_page("Secret", "the page loads once signed in");
    check(!browser.sign_in.get_untracked().has_value(), "the sign-in page closes");
}

void scenario_frames()
{
    await_page("Frames", "the page with its frames loads");
    auto& browser = *running_browser();
    auto tab = *browser.current_untracked();
    // Time for both frames to fail and to offer their file.
    pump_for(3000ms);
    check(!tab.error.get_untracked().has_value(), "a frame's failure shows no error page in the tab");
    check(find_widget([](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w); }) == nullptr, "a frame's file is not offered as a download");
    note("address " + tab.url_untracked());
    note("title " + tab.title.get_untracked());
    save_screen("browser-frames", PAGE_SHOWN);
}

// A session of browsing as a person has it: a site that sets a cookie and
// keeps data in the page's storage, then an address with a user name and a
// password, typed.
void scenario_engine_data()
{
    await_page("Stored", "the page that stores its data loads");
    auto& browser = *running_browser();
    check(page_value(*browser.current_untracked(), "localStorage.getItem('kept')") == "\"by the site\"",
          "the page keeps its data");
    GtkWidget* field = named("address");
    check(field && zub_toolkit_gtk::testing::click(field, 40, gtk_widget_get_height(field) / 2.0),
          "the address field takes a click");
    pump_for(200ms);
    check(zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Control_L, GDK_KEY_a }) && type_text(env("VELTO_TEST_TYPED"))
              && zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Return }),
          "the address is typed");
    await_page("Secret", "the typed address signs in");
    // The engine writes its cache records a moment after the load.
    pump_for(2s);
}

void scenario_signal()
{
    await_page("Page A", "the page loads");
    // The exit line comes after the scenario has returned: the log reaches the report.
    static auto* exit_lines = new zub_base::log::Observer([](const zub_base::log::Record& r) {
        if (r.target == "zub_core::lifecycle")
            note("log " + std::string(r.message));
    });
    static_cast<void>(exit_lines);
    // A write the library is still busy with when the signal comes.
    static std::optional<zub_persistence::WorkerRequest<bool>> pending;
    pending.emplace(zubapp::store::write<bool>([mark = env("VELTO_TEST_MARK")](zubapp::store::ModelContainer& c) -> zubapp::store::DbResult<bool> {
        std::this_thread::sleep_for(1500ms);
        ZUB_TRY(zubapp::store::add_bookmark(c, mark, "Kept through the signal", zubapp::clock::now_ms()));
        return true;
    }));
    zubapp::settings::HOME_PAGE.set(env("VELTO_TEST_MARK"));
    note("ready");
    keep_running();
}

// The exit line comes after the scenario has returned: the log reaches the report.
void note_exit_lines()
{
    static auto* exit_lines = new zub_base::log::Observer([](const zub_base::log::Record& r) {
        if (r.target == "zub_core::lifecycle")
            note("log " + std::string(r.message));
    });
    static_cast<void>(exit_lines);
}

// A page's print dialog, or its script dialog over the page.
gboolean note_page_dialog(gpointer)
{
    if (!find_widget([](GtkWidget* w) {
            return std::string_view(G_OBJECT_TYPE_NAME(w)) == "GtkPrintUnixDialog"
                || (GTK_IS_POPOVER(w) && gtk_widget_has_css_class(w, "zub-page-dialog"));
        }))
        return G_SOURCE_CONTINUE;
    note("ready");
    return G_SOURCE_REMOVE;
}

void scenario_dialog_signal()
{
    note_exit_lines();
    // Looked for from the main loop, whichever loop runs it: a dialog may run one of its own.
    g_timeout_add(100, note_page_dialog, nullptr);
    keep_running();
}

const bool registered = add_scenarios({
    { "signal", scenario_signal },
    { "dialog-signal", scenario_dialog_signal },
    { "frames", scenario_frames },
    { "visit", scenario_visit },
    { "restore", scenario_restore },
    { "blocking", scenario_blocking },
    { "download", scenario_download },
    { "typed-download", scenario_typed_download },
    { "error", scenario_error },
    { "sign-in", scenario_sign_in },
    { "engine-data", scenario_engine_data },
    { "long-download", scenario_long_download },
});

// ---- In the test

TEST(Browser, LoadsTheStartAddressRecordsTheVisitAndRestoresTheTabOnTheNextLaunch)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "<h1>Velto test page A</h1>"); });
    auto profile = fresh_profile("visit");
    std::string start = server.url("/a.html#part");
    auto first = launch("visit", profile, { { "VELTO_START_URL", start } });
    ASSERT_FALSE(first.failed()) << first.text();
    // The display form: the host and its port, without scheme, path or fragment.
    std::string host = server.url("");
    host.erase(0, std::string_view("http://").size());
    EXPECT_EQ(first.line_after("NOTE resting "), host) << "the resting address is the display form";

    auto db = find_file(profile.root, "library.db");
    ASSERT_TRUE(db) << "the library is kept on disk";
    EXPECT_EQ(query(*db, "SELECT url || ' | ' || title || ' | ' || visits FROM history"),
              (std::vector<std::string> { server.url("/a.html") + " | Page A | 1" }))
        << "one visit, its address without the fragment";
    auto file = find_file(profile.root, "session.json");
    ASSERT_TRUE(file) << "the session has a file of its own";
    std::string saved = read_text(*file);
    EXPECT_NE(saved.find("velto.session"), std::string::npos) << saved;
    EXPECT_NE(saved.find(server.url("/a.html")), std::string::npos) << "the session holds the tab: " << saved;
    auto prefs = find_file(profile.root, "preferences.json");
    EXPECT_TRUE(!prefs || read_text(*prefs).find("velto.session") == std::string::npos) << "the preferences do not";

    auto requests = server.requests.size();
    auto second = launch("restore", profile, {});
    ASSERT_FALSE(second.failed()) << second.text();
    EXPECT_EQ(second.line_after("NOTE tabs "), "1");
    EXPECT_EQ(second.line_after("NOTE address "), start) << "the tab comes back with its address";
    EXPECT_GT(server.requests.size(), requests) << "and loads it again";
}

// Another user of the machine reads nothing of the profile: not the visited
// addresses in the library's WAL, the preferences or the icons, and not what
// an earlier run left readable either.
TEST(Browser, TheProfileIsTheUsersAloneAndAnOpenOneIsClosedAtStart)
{
    Server server;
    server.route("/a.html",
                 [](const std::string&, SoupServerMessage*) { return page("Page A", "<h1>Velto test page A</h1>"); });
    auto profile = fresh_profile("modes");
    for (const char* d : { "zub-data", "zub-cache" }) {
        fs::create_directories(fs::path(profile.dir(d)) / "left-open");
        std::ofstream(fs::path(profile.dir(d)) / "left-open" / "old.txt") << "an earlier run's file";
        fs::permissions(profile.dir(d),
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                            | fs::perms::others_exec);
        fs::permissions(fs::path(profile.dir(d)) / "left-open",
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                            | fs::perms::others_exec);
        fs::permissions(fs::path(profile.dir(d)) / "left-open" / "old.txt",
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                            | fs::perms::others_read);
    }
    auto run = launch("visit", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    ASSERT_TRUE(find_file(profile.root, "library.db"));
    ASSERT_TRUE(find_file(profile.root, "preferences.json"));

    std::vector<std::string> open_to_others;
    std::size_t seen = 0;
    for (const char* d : { "zub-data", "zub-cache" }) {
        fs::path top = profile.dir(d);
        if ((fs::symlink_status(top).permissions() & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
            open_to_others.push_back(top.string());
        for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
            auto status = it->symlink_status();
            if (!fs::is_regular_file(status) && !fs::is_directory(status))
                continue;
            ++seen;
            if ((status.permissions() & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
                open_to_others.push_back(fs::relative(it->path(), profile.root).string());
        }
    }
    EXPECT_GT(seen, 4u);
    EXPECT_EQ(open_to_others, std::vector<std::string> {});
}

// What another user of the machine can open, trying as that user where the
// test runs as root: the entries under `top` it reads or lists.
std::vector<std::string> open_to_another_user(const fs::path& top)
{
    std::vector<fs::path> entries { top };
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it)
        if (!it->is_symlink())
            entries.push_back(it->path());
    std::vector<std::string> found;
    int fds[2];
    if (::geteuid() != 0 || ::pipe(fds) != 0)
        return found;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        for (const auto& entry : entries) {
            int fd = ::open(entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
            if (fd >= 0) {
                std::string line = entry.string() + "\n";
                ssize_t ignored = ::write(fds[1], line.data(), line.size());
                static_cast<void>(ignored);
                ::close(fd);
            }
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the check ran as another user";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        found.push_back(line);
    return found;
}

// Another user reads nothing of the engine's data after a session of
// browsing, cookies, a site's storage and an address typed with a password:
// it is kept in the profile's own folders, each 0700 with its files 0600,
// nothing under the program's name in the user's shared folders, the
// password nowhere on disk; and what an earlier run left there moves in.
TEST(Browser, AnotherUserReadsNothingOfTheEnginesDataAndTheTypedPasswordIsNeverWritten)
{
    Server server;
    server.route("/stored.html", [](const std::string&, SoupServerMessage*) {
        auto served = page("Stored", "<script>localStorage.setItem('kept', 'by the site')</script><h1>Stored</h1>");
        served.headers = { { "Set-Cookie", "session=visited-secret; Path=/; Max-Age=86400" },
                           { "Cache-Control", "max-age=86400" } };
        return served;
    });
    server.route("/secret", [](const std::string&, SoupServerMessage* message) {
        const char* given
            = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Authorization");
        // "ada:s3cret-pw"
        if (given && std::string_view(given) == "Basic YWRhOnMzY3JldC1wdw==") {
            auto served = page("Secret", "<h1>Signed in</h1>");
            served.headers = { { "Cache-Control", "max-age=86400" } };
            return served;
        }
        return Served { 401,
                        "text/html",
                        "<html><body>Who are you?</body></html>",
                        { { "WWW-Authenticate", "Basic realm=\"Velto test\"" } } };
    });
    auto profile = fresh_profile("engine-data");
    // The engine's folders under the program's name, as an earlier run left them.
    std::string program = fs::read_symlink("/proc/self/exe").filename().string();
    const fs::path earlier_data = fs::path(profile.dir("data")) / program;
    const fs::path earlier_cache = fs::path(profile.dir("cache")) / program;
    for (const auto& earlier : { earlier_data, earlier_cache }) {
        fs::create_directories(earlier / "storage");
        std::ofstream(earlier / "storage" / "earlier.txt") << "an earlier run's site data";
    }
    // Open to others as a shared folder is, so that only the browser's own modes keep them out.
    const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
        | fs::perms::others_exec;
    for (fs::path at = profile.root; at != webkitgtk_test::private_root().parent_path(); at = at.parent_path())
        fs::permissions(at, open);
    for (const char* d : { "zub-data", "zub-cache", "data", "cache" })
        fs::permissions(profile.dir(d), open);
    for (const auto& earlier : { earlier_data, earlier_cache }) {
        fs::permissions(earlier, open);
        fs::permissions(earlier / "storage", open);
        fs::permissions(earlier / "storage" / "earlier.txt",
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                            | fs::perms::others_read);
    }
    std::string typed = server.url("/secret");
    typed.replace(typed.find("://") + 3, 0, "ada:s3cret-pw@");
    auto run = launch("engine-data", profile,
                      { { "VELTO_START_URL", server.url("/stored.html") }, { "VELTO_TEST_TYPED", typed } });
    ASSERT_FALSE(run.failed()) << run.text();

    EXPECT_FALSE(fs::exists(earlier_data)) << "nothing under the program's name in the shared data folder";
    EXPECT_FALSE(fs::exists(earlier_cache)) << "nor in the shared cache folder";
    std::vector<std::string> open_modes;
    std::vector<std::string> with_password;
    std::size_t earlier_kept = 0;
    for (const char* d : { "zub-data", "zub-cache", "data", "cache", "config", "home" }) {
        fs::path top = profile.dir(d);
        bool own = std::string_view(d).starts_with("zub-");
        for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
            auto status = it->symlink_status();
            std::string name = fs::relative(it->path(), profile.root).string();
            auto mode = status.permissions() & fs::perms::all;
            if (own && fs::is_directory(status) && mode != fs::perms::owner_all)
                open_modes.push_back(name);
            if (own && fs::is_regular_file(status) && mode != (fs::perms::owner_read | fs::perms::owner_write))
                open_modes.push_back(name);
            if (!fs::is_regular_file(status))
                continue;
            std::string bytes = read_text(it->path());
            if (bytes.find("s3cret-pw") != std::string::npos)
                with_password.push_back(name);
            earlier_kept += it->path().filename() == "earlier.txt" && bytes == "an earlier run's site data" ? 1 : 0;
        }
    }
    EXPECT_EQ(open_modes, std::vector<std::string> {}) << "every folder 0700, every file 0600";
    EXPECT_EQ(with_password, std::vector<std::string> {}) << "the typed password is written nowhere";
    EXPECT_EQ(earlier_kept, 2u) << "an earlier run's engine data is kept, in the profile";
    ASSERT_TRUE(find_file(profile.dir("zub-cache"), "WebKitCache")) << "the engine's cache is in the profile";
    ASSERT_TRUE(find_file(profile.dir("zub-cache"), "hsts-storage.sqlite")) << "and what it knows of sites";
    ASSERT_TRUE(find_file(profile.dir("zub-data"), "localstorage.sqlite3")) << "and its site data";
    for (const char* d : { "zub-data", "zub-cache" })
        EXPECT_EQ(open_to_another_user(profile.dir(d)), std::vector<std::string> {}) << d;
}

// The engine's sandbox helpers (the bus proxy and the sandbox around it)
// whose environment holds `entry`.
std::vector<pid_t> helpers_with(const std::string& entry)
{
    std::vector<pid_t> found;
    for (const auto& process : fs::directory_iterator("/proc")) {
        std::string pid = process.path().filename().string();
        std::string comm
            = pid.find_first_not_of("0123456789") == std::string::npos ? read_text(process.path() / "comm") : "";
        if (comm != "xdg-dbus-proxy\n" && comm != "bwrap\n")
            continue;
        std::string environment = read_text(process.path() / "environ");
        if (("\0" + environment).find(std::string(1, '\0') + entry + '\0') != std::string::npos)
            found.push_back(static_cast<pid_t>(std::stol(pid)));
    }
    return found;
}

// A runtime folder that is full (or, where no file system can be mounted,
// that the user cannot write): the engine's sandbox cannot keep its files
// there, and the browser still shows its page and ends cleanly, leaving none
// of the helpers it started running.
TEST(Browser, AFullRuntimeFolderNeitherEndsTheBrowserNorLeavesItsHelpersRunning)
{
    Server server;
    server.route("/a.html",
                 [](const std::string&, SoupServerMessage*) { return page("Page A", "<h1>Velto test page A</h1>"); });
    auto profile = fresh_profile("full-runtime");
    // Short, as the sockets made in a runtime folder need.
    zub_base::testing::TempDir runtime { "velto-runtime", "/tmp" };
    bool mounted = ::mount("tmpfs", runtime.path().c_str(), "tmpfs", 0, "size=16k,mode=0700") == 0;
    if (mounted) {
        std::ofstream fill(runtime.path() / "fill", std::ios::binary);
        for (int i = 0; i < 64 && fill; ++i)
            fill << std::string(1024, 'f') << std::flush;
    } else {
        fs::permissions(runtime.path(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    }
    auto run = launch("visit", profile,
                      { { "VELTO_START_URL", server.url("/a.html") }, { "XDG_RUNTIME_DIR", runtime.path().string() } });
    // Each process the browser started carries the run's report in its environment.
    std::string mark = "VELTO_TEST_REPORT=" + profile.dir("report-visit.txt");
    bool none_left = pump_until([&] { return helpers_with(mark).empty(); }, 10s);
    for (pid_t left : helpers_with(mark))
        ::kill(left, SIGKILL);
    if (mounted)
        ::umount2(runtime.path().c_str(), MNT_DETACH);
    else
        fs::permissions(runtime.path(), fs::perms::owner_all);
    EXPECT_FALSE(run.failed()) << run.text();
    EXPECT_TRUE(run.has("NOTE resting " + host_of(server.url("/a.html")))) << "the page was shown: " << run.text();
    EXPECT_TRUE(none_left) << "no sandbox helper of the browser's is left running";
}

TEST(Browser, AnEndSignalEndsItAsQuitDoesWithPendingWritesKept)
{
    for (int signal : { SIGTERM, SIGINT }) {
        std::string name = signal == SIGTERM ? "sigterm" : "sigint";
        SCOPED_TRACE(name);
        Server server;
        server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "<h1>Ended by a signal</h1>"); });
        auto profile = fresh_profile(name);
        std::string mark = server.url("/kept-" + name);
        bool sent = false;
        auto run
            = launch("signal", profile, { { "VELTO_START_URL", server.url("/a.html") }, { "VELTO_TEST_MARK", mark } },
                     [&](int pid, const std::vector<std::string>& report) {
                         if (!sent && std::find(report.begin(), report.end(), "NOTE ready") != report.end()) {
                             ::kill(pid, signal);
                             sent = true;
                         }
                     });
        ASSERT_TRUE(sent) << run.text();
        EXPECT_FALSE(run.failed()) << "the process ends by itself, status 0: " << run.text();
        EXPECT_TRUE(run.line_after("NOTE log ").starts_with("Clean exit for Velto")) << run.text();
        auto db = find_file(profile.root, "library.db");
        ASSERT_TRUE(db);
        EXPECT_EQ(query(*db, "SELECT url FROM bookmarks"), (std::vector<std::string> { mark })) << "the pending write finished first";
        auto prefs = find_file(profile.root, "preferences.json");
        ASSERT_TRUE(prefs);
        EXPECT_NE(read_text(*prefs).find(mark), std::string::npos) << "the preference written before the signal is kept";
    }
}

TEST(Browser, AnEndSignalEndsItWhileAPageAsksInADialog)
{
    struct Case {
        const char* name;
        const char* asks;
    };
    for (const Case& c : { Case { "print", "print()" }, Case { "confirm", "confirm('Keep going?')" } }) {
        SCOPED_TRACE(c.name);
        Server server;
        std::string body
            = std::string("<h1>Asks</h1><script>onload = () => setTimeout(() => ") + c.asks + ", 50);</script>";
        server.route("/asks.html", [body](const std::string&, SoupServerMessage*) { return page("Asks", body); });
        auto profile = fresh_profile(std::string("dialog-signal-") + c.name);
        bool sent = false;
        auto run = launch("dialog-signal", profile, { { "VELTO_START_URL", server.url("/asks.html") } },
                          [&](int pid, const std::vector<std::string>& report) {
                              if (!sent && std::find(report.begin(), report.end(), "NOTE ready") != report.end()) {
                                  ::kill(pid, SIGTERM);
                                  sent = true;
                              }
                          });
        ASSERT_TRUE(sent) << "the page's dialog shows: " << run.text();
        EXPECT_FALSE(run.failed()) << "the process ends by itself, status 0: " << run.text();
        EXPECT_TRUE(run.line_after("NOTE log ").starts_with("Clean exit for Velto")) << run.text();
    }
}

TEST(Browser, WhatAFrameLoadsIsTheFramesOwnNeverThePages)
{
    Server server;
    std::string failing = "http://127.0.0.1:" + std::to_string(zub_part_http::testing::unused_loopback_port()) + "/gone";
    int files = 0;
    server.route("/frames.html", [&](const std::string&, SoupServerMessage*) {
        return page("Frames", "<h1>Two frames</h1><iframe name=gone src='" + failing + "'></iframe><iframe name=file src='/report.bin'></iframe>");
    });
    server.route("/report.bin", [&](const std::string&, SoupServerMessage*) {
        ++files;
        return Served { 200, "application/octet-stream", "binary numbers", { { "Content-Disposition", "attachment; filename=report.bin" } } };
    });
    auto profile = fresh_profile("frames");
    auto run = launch("frames", profile, { { "VELTO_START_URL", server.url("/frames.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE address "), server.url("/frames.html")) << "the tab stays on its page";
    EXPECT_EQ(run.line_after("NOTE title "), "Frames");
    EXPECT_GE(files, 1) << "the frame asked for its file";
    EXPECT_FALSE(find_file(profile.root, "report.bin").has_value()) << "and nothing was saved";
}

TEST(Browser, BlocksWithListsOnDiskAndCountsEveryLoadItStopped)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "<h1>A plain page</h1>"); });
    // The page is on "localhost"; what it loads from "127.0.0.1" is another site's, which the lists are for.
    std::string blocked_page = serve_ad_page(server);

    auto profile = fresh_profile("blocking");
    // The lists of the strong level as downloads would have left them, fresh, so nothing is fetched.
    ASSERT_TRUE(write_fresh_lists(profile, velto_adblock::Level::strong(), AD_RULES));
    auto run = launch("blocking", profile,
                      { { "VELTO_START_URL", server.url("/a.html") },
                        { "VELTO_TEST_BLOCKED_PAGE", blocked_page },
                        { "VELTO_TEST_LEVEL", "strong" } });
    ASSERT_FALSE(run.failed()) << run.text();
    auto requested = [&](const std::string& path) { return std::find(server.requests.begin(), server.requests.end(), path) != server.requests.end(); };
    EXPECT_TRUE(requested("/b.html"));
    EXPECT_FALSE(requested("/banner-ad.png")) << "the blocked image never reaches the server";
    EXPECT_FALSE(requested("/tracker1.js"));
    EXPECT_FALSE(requested("/tracker2.js"));
    EXPECT_FALSE(requested("/adserver/frame.html")) << "nor does the blocked frame";
    // The image, both scripts and the frame, whichever of the compiled rules or the request filter stopped each.
    EXPECT_EQ(run.line_after("NOTE blocked "), "4") << run.text();
    EXPECT_EQ(run.line_after("NOTE menu "), "4 items blocked") << run.text();
    std::string sites = run.line_after("NOTE sites ");
    EXPECT_NE(sites.find("\"localhost\""), std::string::npos) << "the site's level is stored under its host: " << sites;
    EXPECT_NE(sites.find("strong"), std::string::npos) << sites;
    EXPECT_LE(std::stoi("0" + run.line_after("NOTE rules told ")), 1)
        << "told once, not once per web process: " << run.text();
}

TEST(Browser, ADownloadThePageOffersIsAskedAboutAndSavedInDownloads)
{
    Server server;
    server.route("/d.html", [](const std::string&, SoupServerMessage*) {
        return page("Downloads", "<a id=get href='/report.txt' download='report.txt'>Get the report</a>");
    });
    server.route("/report.txt", [](const std::string&, SoupServerMessage*) {
        return Served { 200, "text/plain", "quarterly numbers\n", { { "Content-Disposition", "attachment; filename=\"report.txt\"" } } };
    });
    auto profile = fresh_profile("download");
    auto run = launch("download", profile, { { "VELTO_START_URL", server.url("/d.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE asks "), "Download “report.txt”?");
    EXPECT_EQ(read_text(fs::path(profile.dir("home")) / "Downloads" / "report.txt"), "quarterly numbers\n");
}

// A name of 255 bytes fits a file, but not the engine's temporary name for
// the download beside it: the file is saved under a shorter name that keeps
// the extension.
TEST(Browser, ADownloadWithTheLongestNameIsSavedUnderOneThatLeavesTheEngineRoom)
{
    Server server;
    std::string offered = std::string(251, 'n') + ".txt";
    server.route("/d.html", [](const std::string&, SoupServerMessage*) {
        return page("Downloads", "<a id=get href='/long.txt'>Get the file</a>");
    });
    server.route("/long.txt", [&](const std::string&, SoupServerMessage*) {
        return Served { 200,
                        "text/plain",
                        "a long name\n",
                        { { "Content-Disposition", "attachment; filename=\"" + offered + "\"" } } };
    });
    auto profile = fresh_profile("long-download");
    auto run = launch("long-download", profile, { { "VELTO_START_URL", server.url("/d.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    std::string saved = std::string(240, 'n') + ".txt";
    EXPECT_EQ(run.line_after("NOTE name "), saved);
    EXPECT_EQ(run.line_after("NOTE status "), "12 bytes");
    EXPECT_EQ(run.line_after("NOTE row "), "12 bytes") << "the list says how it ended";
    EXPECT_EQ(read_text(fs::path(profile.dir("home")) / "Downloads" / saved), "a long name\n");
}

// A download typed into a tab leaves the tab, and its saved session entry,
// at the page it showed: the next start shows that page again, asking nothing.
TEST(Browser, ATypedAddressThatIsADownloadLeavesTheTabAtItsPage)
{
    Server server;
    server.route("/a.html",
                 [](const std::string&, SoupServerMessage*) { return page("Page A", "<h1>Velto test page A</h1>"); });
    int files = 0;
    server.route("/harbor-report.pdf", [&](const std::string&, SoupServerMessage*) {
        ++files;
        return Served { 200,
                        "application/pdf",
                        "%PDF-1.4 harbour\n",
                        { { "Content-Disposition", "attachment; filename=\"harbor-report.pdf\"" } } };
    });
    auto profile = fresh_profile("typed-download");
    auto first = launch(
        "typed-download", profile,
        { { "VELTO_START_URL", server.url("/a.html") }, { "VELTO_TEST_FILE_URL", server.url("/harbor-report.pdf") } });
    ASSERT_FALSE(first.failed()) << first.text();
    EXPECT_EQ(first.line_after("NOTE asks "), "Download “harbor-report.pdf”?");
    EXPECT_EQ(first.line_after("NOTE address "), server.url("/a.html")) << "the field shows the page's address";
    EXPECT_EQ(first.line_after("NOTE title "), "Page A");
    auto file = find_file(profile.root, "session.json");
    ASSERT_TRUE(file);
    std::string saved = read_text(*file);
    EXPECT_NE(saved.find(server.url("/a.html")), std::string::npos) << "the saved entry is the page: " << saved;
    EXPECT_EQ(saved.find("harbor-report"), std::string::npos) << "not the file: " << saved;

    int downloads = files;
    auto second = launch("restore", profile, {});
    ASSERT_FALSE(second.failed()) << second.text();
    EXPECT_EQ(second.line_after("NOTE address "), server.url("/a.html")) << "the restored tab shows the page";
    EXPECT_EQ(files, downloads) << "and asks for the file no more";
}

TEST(Browser, AFailedLoadShowsTheErrorPageWithTryAgain)
{
    auto profile = fresh_profile("error");
    std::string start = "http://127.0.0.1:" + std::to_string(zub_part_http::testing::unused_loopback_port()) + "/gone.html";
    auto run = launch("error", profile, { { "VELTO_START_URL", start } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE error "), std::to_string(static_cast<int>(zubapp::browser::PageError::Kind::Connection)));
}

TEST(Browser, AChallengeShowsTheSignInPageWithAMaskedPasswordAndSignsIn)
{
    Server server;
    std::vector<std::string> authorizations;
    server.route("/secret", [&](const std::string&, SoupServerMessage* message) {
        const char* given = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Authorization");
        authorizations.emplace_back(given ? given : "");
        // "ada:pw"
        if (given && std::string_view(given) == "Basic YWRhOnB3")
            return page("Secret", "<h1>Signed in</h1>");
        return Served { 401, "text/html", "<html><body>Who are you?</body></html>", { { "WWW-Authenticate", "Basic realm=\"Velto test\"" } } };
    });
    auto profile = fresh_profile("sign-in");
    auto run = launch("sign-in", profile, { { "VELTO_START_URL", server.url("/secret") } });
    ASSERT_FALSE(run.failed()) << run.text();
    ASSERT_FALSE(authorizations.empty());
    EXPECT_EQ(authorizations.front(), "") << "the first request carries no credentials";
    EXPECT_EQ(authorizations.back(), "Basic YWRhOnB3") << "the page's answer carries what was typed";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--browser") == 0) {
        // The test's own preferences before the launch reads them: no list downloads from a test.
        std::string level = env("VELTO_TEST_LEVEL");
        zub_part_preferences::set("velto.blocking.level", level.empty() ? "off" : level);
        // The test's own TLS server is trusted when the test names its authority.
        if (std::string trusted = env("VELTO_TEST_TRUST"); !trusted.empty())
            zub_part_http::Session::global().set_provider(zub_part_http::testing::trusting(read_text(trusted)));
        // A machine without a network, for the process's own exchanges (pages load through the engine).
        if (!env("VELTO_TEST_OFFLINE").empty()) {
            zub_part_http::Simulation offline;
            offline.set_strict(true);
            zub_part_http::Conditions conditions;
            conditions.offline = true;
            offline.set_conditions(conditions);
            zub_part_http::Session::global().set_simulation(offline);
        }
        return run_browser(argv[2]);
    }
    // Wide enough for the browser window of 1280 points and its frame.
    return webkitgtk_test::run_tests(argc, argv, "1600x1200");
}
