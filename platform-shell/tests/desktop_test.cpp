// The installed browser on a desktop session: run from a staging root in the
// system's temporary folder, on a display and session bus of the test's own.
// A first launch opens its address; later launches, from the command line and
// through the desktop's default browser, hand theirs to the running browser
// and end; the request filter blocks there as anywhere.

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include <zub_base/env.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_piece_webview/testing/environment.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zubapp/testing/browser.hpp>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webkitgtk_test::pump_until;
using webkitgtk_test::Served;
using webkitgtk_test::Server;

constexpr const char* APP_ID = "org.velto.Velto";

// How soon a launch that hands its address over has ended, and how long one is
// waited for. A sanitized launch needs seconds more: it unwinds every
// allocation in full, and its leak check at exit reads the whole program's
// debug information to match the system libraries' leaks.
#ifdef ZUB_SANITIZE
constexpr auto HANDOVER_RETURNS = 10s;
constexpr auto HANDOVER_WAIT = 30s;
#else
constexpr auto HANDOVER_RETURNS = 2s;
constexpr auto HANDOVER_WAIT = 10s;
#endif

Served page(const std::string& title, const std::string& body)
{
    return Served { 200, "text/html", "<html><head><title>" + title + "</title></head><body style='background:#fdf2d0;font:20px sans-serif'>" + body
                                           + "</body></html>",
                    {} };
}

// A process the test started, its output kept in a file.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log)
    {
        GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
        std::vector<const char*> envp;
        for (const auto& e : env)
            envp.push_back(e.c_str());
        envp.push_back(nullptr);
        g_subprocess_launcher_set_environ(launcher, const_cast<char**>(envp.data()));
        g_subprocess_launcher_set_stdout_file_path(launcher, log.c_str());
        g_subprocess_launcher_set_flags(launcher, G_SUBPROCESS_FLAGS_STDERR_MERGE);
        std::vector<const char*> args;
        for (const auto& a : argv)
            args.push_back(a.c_str());
        args.push_back(nullptr);
        GError* error = nullptr;
        m_process = g_subprocess_launcher_spawnv(launcher, args.data(), &error);
        if (error) {
            m_error = error->message;
            g_error_free(error);
        }
        g_object_unref(launcher);
    }
    ~Process()
    {
        if (m_process && !ended()) {
            g_subprocess_force_exit(m_process);
            pump_until([&] { return ended(); }, 10s);
        }
        if (m_process)
            g_object_unref(m_process);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    const std::string& error() const { return m_error; }
    bool ended() const { return !m_process || g_subprocess_get_identifier(m_process) == nullptr; }
    // Waits, running the main loop, until the process ended; its exit status, or none in time.
    std::optional<int> wait(std::chrono::milliseconds timeout)
    {
        if (!m_process || !pump_until([&] { return ended(); }, timeout))
            return std::nullopt;
        return g_subprocess_get_if_exited(m_process) ? g_subprocess_get_exit_status(m_process) : 128 + g_subprocess_get_term_sig(m_process);
    }
    void terminate()
    {
        if (m_process && !ended())
            g_subprocess_send_signal(m_process, SIGTERM);
    }
    pid_t pid() const
    {
        const char* id = m_process ? g_subprocess_get_identifier(m_process) : nullptr;
        return id ? static_cast<pid_t>(std::stol(id)) : -1;
    }

private:
    GSubprocess* m_process = nullptr;
    std::string m_error;
};

std::string read_text(const fs::path& path) { return zub_base::testing::read_text(path).value_or(""); }

// The processes running this program.
std::set<pid_t> processes_of(const fs::path& program)
{
    std::set<pid_t> found;
    std::error_code ec;
    fs::path wanted = fs::canonical(program, ec);
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code gone;
        if (fs::read_symlink(entry.path() / "exe", gone) == wanted)
            found.insert(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

bool requested(const Server& server, const std::string& path)
{
    return std::find(server.requests.begin(), server.requests.end(), path) != server.requests.end();
}

class Desktop : public ::testing::Test {
protected:
    // The staging root lives in the system's temporary folder, wherever the build is.
    zub_base::testing::TempDir stage { "velto-desktop" };
    fs::path usr = stage.path() / "usr";
    browser_gui::Profile profile = browser_gui::fresh_profile("desktop");
    Server server;

    void SetUp() override
    {
        std::string make = "make --no-print-directory -C '" + std::string(VELTO_SOURCE_DIR) + "' install-files BUILD_DIR='" + VELTO_BUILD_DIR
            + "' DESTDIR='" + stage.path().string() + "' PREFIX=/usr >'" + (stage.path() / "install.log").string() + "' 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0) << read_text(stage.path() / "install.log");
        ASSERT_TRUE(stage.path().string().starts_with(fs::temp_directory_path().string()));
    }

    std::vector<std::string> env(std::map<std::string, std::string> more = {}) const
    {
        std::string path = (usr / "bin").string() + ":" + zub_base::env::get("PATH").value_or("/usr/bin:/bin");
        more.insert({ { "PATH", path }, { "ZUB_LOG", "info" } });
        return browser_gui::environment(profile, more);
    }
    std::unique_ptr<Process> velto(std::vector<std::string> args, const std::string& log,
                                   const std::map<std::string, std::string>& more = {})
    {
        args.insert(args.begin(), (usr / "bin/velto").string());
        return std::make_unique<Process>(args, env(more), profile.dir(log));
    }
    std::string log(const std::string& name) const { return read_text(profile.dir(name)); }
    // The window's saved session: a file of its own in the data folder.
    fs::path session_file() const { return profile.dir("zub-data") + "/session.json"; }
};

TEST_F(Desktop, LaterLaunchesAndTheDefaultBrowserOpenTheirAddressesInTheRunningBrowserWhereTheFilterBlocks)
{
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "<h1>Velto desktop page A</h1>"); });
    // On "localhost", what the page loads from "127.0.0.1" is another site's, which the lists are for.
    server.route("/b.html", [this](const std::string&, SoupServerMessage*) {
        return page("Page B", "<h1>Page B</h1><script src='" + server.url("/tracker1.js") + "'></script><img src='/b-done.png'>");
    });
    server.route("/c.html", [](const std::string&, SoupServerMessage*) { return page("Page C", "<h1>Page C</h1>"); });
    server.route("/t.html",
                 [](const std::string&, SoupServerMessage*) { return page("Page T", "<h1>From a terminal</h1>"); });
    server.route("/n.html", [](const std::string&, SoupServerMessage*) { return page("Page N", "<h1>A new window</h1>"); });
    server.route("/d.html", [](const std::string&, SoupServerMessage*) { return page("Page D", "<h1>To the focused window</h1>"); });
    server.route("/p.html", [](const std::string&, SoupServerMessage*) { return page("Page P", "<h1>A private window</h1>"); });
    for (const char* path : { "/tracker1.js", "/b-done.png", "/from-file.png" })
        server.route(path, [](const std::string&, SoupServerMessage*) { return Served { 200, "text/plain", "x", {} }; });
    std::string b = server.url("/b.html");
    b.replace(b.find("127.0.0.1"), 9, "localhost");

    // The strong level, its lists fresh on disk: nothing is downloaded.
    ASSERT_TRUE(browser_gui::write_fresh_lists(profile, velto_adblock::Level::strong(), "! Title: test rules\n/tracker\\d+\\.js/\n"));
    fs::create_directories(profile.dir("zub-data") + "/config");
    std::ofstream(profile.dir("zub-data") + "/config/preferences.json") << "{ \"velto.blocking.level\": \"strong\" }\n";

    // 1. The first launch opens the address of its command line.
    auto first = velto({ server.url("/a.html") }, "first.log");
    ASSERT_EQ(first->error(), "");
    ASSERT_TRUE(pump_until([&] { return requested(server, "/a.html"); }, 60s)) << log("first.log");
    ASSERT_TRUE(pump_until([&] { return log("first.log").find("content rules for strong: version") != std::string::npos; }, 60s))
        << log("first.log");
    ASSERT_TRUE(pump_until([&] { return zub_toolkit_gtk::testing::windows_of_class(APP_ID) == 1; }, 30s)) << "one window of the entry's class; " << zub_toolkit_gtk::testing::windows_of_class(APP_ID);
    std::set<pid_t> running = processes_of(usr / "bin/velto");
    EXPECT_EQ(running, std::set<pid_t> { first->pid() });

    // 2. A second launch hands its address to the first and ends at once.
    auto started = std::chrono::steady_clock::now();
    auto second = velto({ b }, "second.log");
    std::optional<int> status = second->wait(HANDOVER_WAIT);
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(status, 0) << log("second.log");
    EXPECT_LT(took, HANDOVER_RETURNS) << "the second launch returns within " << HANDOVER_RETURNS.count() << " s";
    EXPECT_NE(log("second.log").find("runs already; the launch goes to it"), std::string::npos) << log("second.log");
    EXPECT_EQ(processes_of(usr / "bin/velto"), running) << "no second browser process";
    ASSERT_TRUE(pump_until([&] { return requested(server, "/b-done.png"); }, 60s)) << log("first.log");
    webkitgtk_test::pump_for(1s);
    EXPECT_TRUE(requested(server, "/b.html"));
    EXPECT_FALSE(requested(server, "/tracker1.js")) << "the request filter blocks in a program under " << fs::temp_directory_path();
    EXPECT_EQ(log("first.log").find("request filter is off"), std::string::npos) << log("first.log");
    EXPECT_EQ(zub_toolkit_gtk::testing::windows_of_class(APP_ID), 1) << "in the same window";
    // The handover comes before anything of the toolkit starts: a launch from
    // a terminal without a display, on the same session bus, hands its
    // address over just the same.
    auto headless = velto({ server.url("/t.html") }, "headless.log", { { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "" } });
    EXPECT_EQ(headless->wait(HANDOVER_WAIT), 0) << log("headless.log");
    EXPECT_TRUE(pump_until([&] { return requested(server, "/t.html"); }, 60s))
        << log("headless.log") << log("first.log");
    EXPECT_EQ(processes_of(usr / "bin/velto"), running);

    // 3. The desktop's default browser for http is the installed entry.
    fs::create_directories(profile.dir("data") + "/applications");
    fs::copy_file(usr / "share/applications/org.velto.Velto.desktop", profile.dir("data") + "/applications/org.velto.Velto.desktop");
    std::ofstream(profile.dir("config") + "/mimeapps.list") << "[Default Applications]\nx-scheme-handler/http=org.velto.Velto.desktop\n";
    Process gio({ "gio", "open", server.url("/c.html") }, env(), profile.dir("gio.log"));
    EXPECT_EQ(gio.wait(30s), 0) << log("gio.log");
    EXPECT_TRUE(pump_until([&] { return requested(server, "/c.html"); }, 60s)) << log("gio.log") << log("first.log");
    // What gio started has ended by now or soon: it handed the address over too.
    EXPECT_TRUE(pump_until([&] { return processes_of(usr / "bin/velto") == running; }, 10s));
    EXPECT_EQ(zub_toolkit_gtk::testing::windows_of_class(APP_ID), 1) << "the same window";
    // The window's session holds the three addresses as tabs of its own.
    fs::path prefs = session_file();
    EXPECT_TRUE(pump_until(
        [&] {
            std::string saved = read_text(prefs);
            return saved.find("/a.html") != std::string::npos && saved.find("localhost") != std::string::npos && saved.find("/c.html") != std::string::npos;
        },
        20s))
        << read_text(prefs);

    // A page on disk, as a file manager opens it, is a tab of its own too.
    fs::path file = fs::path(profile.dir("home")) / "saved page.html";
    std::ofstream(file) << "<html><head><title>Saved</title></head><body><img src='" << server.url("/from-file.png") << "'></body></html>";
    auto from_file = velto({ file.string() }, "file.log");
    EXPECT_EQ(from_file->wait(HANDOVER_WAIT), 0) << log("file.log");
    EXPECT_TRUE(pump_until([&] { return requested(server, "/from-file.png"); }, 60s)) << "the file's page loads: " << log("first.log");
    EXPECT_EQ(zub_toolkit_gtk::testing::windows_of_class(APP_ID), 1);

    // 4. The options open windows of their kind in the running browser.
    auto new_window = velto({ "--new-window", server.url("/n.html") }, "new-window.log");
    EXPECT_EQ(new_window->wait(HANDOVER_WAIT), 0) << log("new-window.log");
    EXPECT_TRUE(pump_until([&] { return requested(server, "/n.html") && zub_toolkit_gtk::testing::windows_of_class(APP_ID) == 2; }, 60s)) << zub_toolkit_gtk::testing::windows_of_class(APP_ID);
    // A later address goes to the focused window, which is the new one now.
    auto to_focused = velto({ server.url("/d.html") }, "focused.log");
    EXPECT_EQ(to_focused->wait(HANDOVER_WAIT), 0) << log("focused.log");
    EXPECT_TRUE(pump_until([&] { return requested(server, "/d.html"); }, 60s));
    EXPECT_EQ(zub_toolkit_gtk::testing::windows_of_class(APP_ID), 2);
    auto private_window = velto({ "--private-window", server.url("/p.html") }, "private-window.log");
    EXPECT_EQ(private_window->wait(HANDOVER_WAIT), 0) << log("private-window.log");
    EXPECT_TRUE(pump_until([&] { return requested(server, "/p.html") && zub_toolkit_gtk::testing::windows_of_class(APP_ID) == 3; }, 60s)) << zub_toolkit_gtk::testing::windows_of_class(APP_ID);
    // A launch that names nothing brings a window forward and opens none.
    auto plain = velto({}, "plain.log");
    EXPECT_EQ(plain->wait(HANDOVER_WAIT), 0) << log("plain.log");
    webkitgtk_test::pump_for(1500ms);
    EXPECT_EQ(zub_toolkit_gtk::testing::windows_of_class(APP_ID), 3);
    zub_toolkit_gtk::testing::save_screen_png(std::string(PLATFORM_SHELL_SHOT_DIR) + "/desktop-three-windows.png");
    EXPECT_EQ(processes_of(usr / "bin/velto"), running);
    std::string saved = read_text(prefs);
    EXPECT_EQ(saved.find("/n.html"), std::string::npos) << "another window's tabs are not the first window's session: " << saved;
    EXPECT_EQ(saved.find("/p.html"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("/d.html"), std::string::npos) << "the focused window took the later address: " << saved;
    // The new window's visit is in the history; the private window's is not.
    auto history = [&] {
        auto db = browser_gui::find_file(profile.root, "library.db");
        return db ? browser_gui::query(*db, "SELECT url FROM history ORDER BY url") : std::vector<std::string> {};
    };
    EXPECT_TRUE(pump_until([&] { auto h = history(); return std::find(h.begin(), h.end(), server.url("/n.html")) != h.end(); }, 20s));
    auto visited = history();
    EXPECT_EQ(std::find(visited.begin(), visited.end(), server.url("/p.html")), visited.end()) << "a private tab leaves no visit";

    first->terminate();
    EXPECT_TRUE(first->wait(30s).has_value());
}

// Two launches at the same moment both find no browser running yet: the one
// that registers second learns only then that the other owns the id, and
// hands its address over from within its start, on the bus connection its
// first look opened, and ends. One browser is left, with both addresses.
TEST_F(Desktop, TwoLaunchesAtOnceLeaveOneBrowserWithBothAddresses)
{
    server.route("/one.html", [](const std::string&, SoupServerMessage*) { return page("Page One", "<h1>One</h1>"); });
    server.route("/two.html", [](const std::string&, SoupServerMessage*) { return page("Page Two", "<h1>Two</h1>"); });
    auto one = velto({ server.url("/one.html") }, "one.log");
    auto two = velto({ server.url("/two.html") }, "two.log");
    ASSERT_EQ(one->error(), "");
    ASSERT_EQ(two->error(), "");
    auto logs = [&] { return "first launch:\n" + log("one.log") + "\nsecond launch:\n" + log("two.log"); };
    ASSERT_TRUE(pump_until([&] { return requested(server, "/one.html") && requested(server, "/two.html"); }, 60s))
        << logs();
    ASSERT_TRUE(pump_until([&] { return one->ended() || two->ended(); }, HANDOVER_WAIT))
        << "one launch hands over and ends; " << logs();
    webkitgtk_test::pump_for(1s);
    ASSERT_NE(one->ended(), two->ended()) << "one browser is left running; " << logs();
    Process& ended = one->ended() ? *one : *two;
    Process& kept = one->ended() ? *two : *one;
    EXPECT_EQ(ended.wait(0s), 0) << logs();
    EXPECT_NE(log(one->ended() ? "one.log" : "two.log").find("runs already; the launch goes to it"), std::string::npos)
        << logs();
    EXPECT_EQ(processes_of(usr / "bin/velto"), std::set<pid_t> { kept.pid() });
    EXPECT_EQ(zub_toolkit_gtk::testing::windows_of_class(APP_ID), 1) << "both addresses in one window";
    fs::path prefs = session_file();
    EXPECT_TRUE(pump_until(
        [&] {
            std::string saved = read_text(prefs);
            return saved.find("/one.html") != std::string::npos && saved.find("/two.html") != std::string::npos;
        },
        20s))
        << "the window's session holds both: " << read_text(prefs);
    kept.terminate();
    EXPECT_TRUE(kept.wait(30s).has_value());
}

TEST_F(Desktop, AFirstLaunchForAPrivateWindowOpensItsAddressThereOnly)
{
    server.route("/p.html", [](const std::string&, SoupServerMessage*) { return page("Page P", "<h1>A private window</h1>"); });
    auto first = velto({ "--private-window", server.url("/p.html") }, "first.log");
    ASSERT_EQ(first->error(), "");
    EXPECT_TRUE(pump_until(
        [&] { return requested(server, "/p.html") && zub_toolkit_gtk::testing::windows_of_class(APP_ID) >= 1; }, 60s))
        << log("first.log");
    EXPECT_EQ(std::count(server.requests.begin(), server.requests.end(), "/p.html"), 1) << "opened once, in the private window";
    webkitgtk_test::pump_for(1500ms);
    EXPECT_EQ(zub_toolkit_gtk::testing::windows_of_class(APP_ID), 1)
        << "the private window alone, no normal one beside it";
    zub_toolkit_gtk::testing::save_screen_png(std::string(PLATFORM_SHELL_SHOT_DIR) + "/desktop-first-private-window.png");
    std::string saved = read_text(profile.dir("zub-data") + "/config/preferences.json");
    EXPECT_EQ(saved.find("/p.html"), std::string::npos) << "not in the main window's session: " << saved;
    EXPECT_EQ(saved.find("velto.session"), std::string::npos)
        << "a private window saves no session over the user's: " << saved;
    EXPECT_FALSE(fs::exists(session_file())) << "nor in the session's own file";
    auto db = browser_gui::find_file(profile.root, "library.db");
    auto visited = db ? browser_gui::query(*db, "SELECT url FROM history") : std::vector<std::string> {};
    EXPECT_EQ(std::find(visited.begin(), visited.end(), server.url("/p.html")), visited.end()) << "no visit";
    first->terminate();
    EXPECT_TRUE(first->wait(30s).has_value());
}

// The lists are on disk but not yet compiled, so the start builds the engine
// while the toolkit starts: the first page still waits for it, and what the
// lists block on that page never reaches the server.
TEST_F(Desktop, AFirstLaunchBlocksWhatTheListsBlockOnItsOwnFirstPage)
{
    server.route("/b.html", [this](const std::string&, SoupServerMessage*) {
        return page("Page B",
                    "<h1>Page B</h1><script src='" + server.url("/tracker1.js") + "'></script><img src='/b-done.png'>");
    });
    for (const char* path : { "/tracker1.js", "/b-done.png" })
        server.route(path, [](const std::string&, SoupServerMessage*) {
            return Served { 200, "text/plain", "x", {} };
        });
    std::string b = server.url("/b.html");
    b.replace(b.find("127.0.0.1"), 9, "localhost");
    ASSERT_TRUE(browser_gui::write_fresh_lists(profile, velto_adblock::Level::strong(),
                                               "! Title: test rules\n/tracker\\d+\\.js/\n"));
    fs::create_directories(profile.dir("zub-data") + "/config");
    std::ofstream(profile.dir("zub-data") + "/config/preferences.json") << "{ \"velto.blocking.level\": \"strong\" }\n";

    auto first = velto({ b }, "first.log");
    ASSERT_EQ(first->error(), "");
    ASSERT_TRUE(pump_until([&] { return requested(server, "/b-done.png"); }, 60s)) << log("first.log");
    // A script let through is asked for before the image that follows it.
    EXPECT_FALSE(requested(server, "/tracker1.js")) << log("first.log");
    EXPECT_NE(log("first.log").find("content blocking: Ready"), std::string::npos) << log("first.log");
    first->terminate();
    EXPECT_TRUE(first->wait(30s).has_value());
}

TEST_F(Desktop, AFirstLaunchOpensAPageOnDiskNamedByARelativePath)
{
    server.route("/from-file.png", [](const std::string&, SoupServerMessage*) { return Served { 200, "text/plain", "x", {} }; });
    fs::path dir = fs::path(profile.dir("home")) / "pages and notes";
    fs::create_directories(dir);
    std::ofstream(dir / "saved #1.html") << "<html><head><title>Saved</title></head><body><img src='" << server.url("/from-file.png")
                                         << "'></body></html>";
    // Started in the page's folder, with the name alone: spaces and "#" are part of it.
    std::vector<std::string> args { "/bin/sh", "-c", "cd \"$0\" && exec \"$1\" 'saved #1.html'", dir.string(), (usr / "bin/velto").string() };
    Process first(args, env(), profile.dir("first.log"));
    ASSERT_EQ(first.error(), "");
    EXPECT_TRUE(pump_until([&] { return requested(server, "/from-file.png"); }, 60s)) << log("first.log");
    first.terminate();
    EXPECT_TRUE(first.wait(30s).has_value());
}

// The ids the program's toplevels gave themselves on Wayland, in the order sent.
std::vector<std::string> app_ids_sent(const std::string& log)
{
    std::vector<std::string> ids;
    std::istringstream lines(log);
    const std::string call = ".set_app_id(\"";
    for (std::string line; std::getline(lines, line);) {
        std::size_t at = line.find(call);
        if (at == std::string::npos || line.find("xdg_toplevel@") == std::string::npos)
            continue;
        std::size_t start = at + call.size();
        std::size_t end = line.find('"', start);
        if (end != std::string::npos)
            ids.push_back(line.substr(start, end - start));
    }
    return ids;
}

// On Wayland the shell matches a window to its desktop entry by the app id:
// with a profile of its own (here outside the standard data folder) the
// program keeps a single-instance id per profile, and its window still
// carries the entry's name.
TEST_F(Desktop, OnWaylandTheWindowIsNamedAfterTheDesktopEntryWhateverTheProfile)
{
    server.route("/w.html",
                 [](const std::string&, SoupServerMessage*) { return page("Page W", "<h1>On Wayland</h1>"); });
    zub_base::testing::TempDir runtime { "velto-wayland" };
    fs::permissions(runtime.path(), fs::perms::owner_all, fs::perm_options::replace);
    std::string socket = "velto-test-" + std::to_string(getpid());
    auto with = [](std::vector<std::string> entries, const std::map<std::string, std::string>& set) {
        std::erase_if(entries, [&](const std::string& e) { return set.contains(e.substr(0, e.find('='))); });
        for (const auto& [k, v] : set)
            entries.push_back(k + "=" + v);
        return entries;
    };
    Process compositor({ "weston", "--backend=headless-backend.so", "--shell=kiosk-shell.so", "--no-config",
                         "--idle-time=0", "--socket=" + socket },
                       with(env(), { { "XDG_RUNTIME_DIR", runtime.path().string() } }), profile.dir("weston.log"));
    ASSERT_EQ(compositor.error(), "");
    ASSERT_TRUE(pump_until([&] { return fs::exists(runtime.path() / socket); }, 30s)) << log("weston.log");

    std::vector<std::string> args { (usr / "bin/velto").string(), server.url("/w.html") };
    Process browser(args,
                    with(env(),
                         { { "XDG_RUNTIME_DIR", runtime.path().string() },
                           { "WAYLAND_DISPLAY", socket },
                           { "GDK_BACKEND", "wayland" },
                           { "WAYLAND_DEBUG", "client" } }),
                    profile.dir("wayland.log"));
    ASSERT_EQ(browser.error(), "");
    ASSERT_TRUE(
        pump_until([&] { return requested(server, "/w.html") && !app_ids_sent(log("wayland.log")).empty(); }, 60s))
        << log("wayland.log").substr(0, 4000);
    webkitgtk_test::pump_for(1s);
    std::vector<std::string> ids = app_ids_sent(log("wayland.log"));
    ASSERT_FALSE(ids.empty());
    EXPECT_TRUE(ids.front().starts_with(std::string(APP_ID) + ".Profile"))
        << "GTK names the window by the profile's instance: " << ids.front();
    EXPECT_EQ(ids.back(), APP_ID) << "the window ends up with the entry's name";
    browser.terminate();
    EXPECT_TRUE(browser.wait(30s).has_value());
    compositor.terminate();
    EXPECT_TRUE(compositor.wait(30s).has_value());
}

} // namespace

int main(int argc, char** argv) { return webkitgtk_test::run_tests(argc, argv, "1600x1200"); }
