// The browser binary as a tester drives it: a session over the automation
// protocol while ZUB_RECORD records it, menu commands included, the recorded
// script played back against fresh profiles, the conformance run, closing
// the window, and ZUB_AUTODRIVE's launch-time snapshot. Each browser runs as
// a process of its own with private folders, on the display and session bus
// this test started, against a loopback test server.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include <zub_base/files.hpp>
#include <zub_part_http/test_server.hpp>
#include <zub_piece_webview/testing/environment.hpp>
#include <zub_persistence/statement.hpp>
#include <zub_script/png.hpp>
#include <zub_script_protocol/request.hpp>
#include <zub_script_protocol/script.hpp>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* TOKEN = "automation-gui";
constexpr const char* PASSWORD = "hunter2-secret";
constexpr const char* FIRST_TAB = "tab:1";

fs::path fresh_profile(const std::string& name)
{
    fs::path root = webkitgtk_test::private_root() / ("automation-" + name);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    for (const char* d : { "config", "data", "cache", "zub-data", "zub-cache", "home" }) {
        fs::create_directories(root / d);
        fs::permissions(root / d, fs::perms::owner_all, fs::perm_options::replace);
    }
    return root;
}

std::optional<fs::path> find_file(const fs::path& root, const std::string& name)
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == name)
            return it->path();
    return std::nullopt;
}

std::vector<std::string> history_rows(const fs::path& profile)
{
    auto db = find_file(profile, "library.db");
    if (!db)
        return { "‹no library.db›" };
    std::vector<std::string> out;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db->c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        auto stmt = zub_persistence::PreparedStatement::prepare(
            handle, "SELECT url || ' | ' || visits FROM history ORDER BY url");
        if (stmt.is_ok())
            while (stmt->step().value_or(false))
                out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt->get(), 0)));
    }
    sqlite3_close(handle);
    return out;
}

// One browser process with its automation server.
class Velto {
public:
    // `log`, when given, takes the browser's standard error.
    Velto(const fs::path& profile, std::map<std::string, std::string> extra, int log = -1)
        : m_port(zub_part_http::testing::unused_loopback_port())
    {
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (auto eq = entry.find('='); eq != std::string::npos)
                vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        for (auto [var, dir] : { std::pair { "XDG_CONFIG_HOME", "config" }, { "XDG_DATA_HOME", "data" },
                                 { "XDG_CACHE_HOME", "cache" }, { "ZUB_DATA_DIR", "zub-data" },
                                 { "ZUB_CACHE_DIR", "zub-cache" }, { "HOME", "home" } })
            vars[var] = (profile / dir).string();
        vars.erase("VELTO_START_URL");
        vars["ZUBSCRIPT_PORT"] = std::to_string(m_port);
        vars["ZUBSCRIPT_TOKEN"] = TOKEN;
        vars["ZUB_SCRIPT"] = "1";
        vars["VELTO_BLOCKING"] = "off";
        for (auto& [k, v] : extra)
            vars[k] = v;
        // A test that names the port (for a page to aim at) connects there too.
        m_port = static_cast<std::uint16_t>(std::stoi(vars["ZUBSCRIPT_PORT"]));
        std::vector<std::string> entries;
        for (const auto& [k, v] : vars)
            entries.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& e : entries)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string binary = VELTO_BINARY;
        char* argv[] = { binary.data(), nullptr };
        m_pid = ::fork();
        if (m_pid == 0) {
            if (log >= 0)
                ::dup2(log, STDERR_FILENO);
            ::execve(binary.c_str(), argv, envp.data());
            ::_exit(127);
        }
    }
    ~Velto() { stop(); }

    // Connects once the browser itself listens on its port; false when it
    // never does. The port was free when chosen, but until the browser binds
    // it any other process may take it for a while, and a connection there
    // would drive nothing here.
    bool connect()
    {
        for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
            if (!browser_listens()) {
                std::this_thread::sleep_for(200ms);
                continue;
            }
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons(m_port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                m_fd = fd;
                return true;
            }
            ::close(fd);
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    // One step, its reply.
    json step(const json& s)
    {
        std::string line = json { { "token", TOKEN }, { "step", s } }.dump() + "\n";
        if (::send(m_fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
            return { { "ok", false }, { "error", "send failed" } };
        for (;;) {
            if (auto lf = m_buffer.find('\n'); lf != std::string::npos) {
                std::string reply = m_buffer.substr(0, lf);
                m_buffer.erase(0, lf + 1);
                return json::parse(reply, nullptr, false);
            }
            pollfd p { m_fd, POLLIN, 0 };
            if (::poll(&p, 1, 120000) <= 0)
                return { { "ok", false }, { "error", "no reply" } };
            char chunk[65536];
            ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return { { "ok", false }, { "error", "connection closed" } };
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Closes the window and waits for the browser to end by itself; one
    // still running 20 s later is asked to end, then forced, and none is answered.
    std::optional<int> quit()
    {
        if (m_fd >= 0)
            (void)step({ { "op", "close_window" } });
        int status = wait_for_exit(20s, false);
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            (void)wait_for_exit(5s, true);
            return std::nullopt;
        }
        return status;
    }

private:
    // Whether the socket listening on 127.0.0.1 at the port is the browser's,
    // as the kernel's table of sockets and the browser's descriptors tell.
    // Until it runs the browser, the child is a copy of this process, holding
    // what this process holds.
    bool browser_listens() const
    {
        if (m_pid <= 0)
            return false;
        std::error_code ec;
        const fs::path running = fs::read_symlink(fs::path("/proc") / std::to_string(m_pid) / "exe", ec);
        if (ec || running != fs::canonical(VELTO_BINARY, ec) || ec)
            return false;
        char local[32];
        std::snprintf(local, sizeof local, "%08X:%04X", htonl(INADDR_LOOPBACK), m_port);
        std::ifstream table("/proc/net/tcp");
        std::string line;
        std::optional<std::string> listener;
        while (!listener && std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (address == local && state == "0A")
                listener = "socket:[" + inode + "]";
        }
        if (!listener)
            return false;
        for (auto it = fs::directory_iterator(fs::path("/proc") / std::to_string(m_pid) / "fd", ec);
             it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code unreadable;
            if (fs::read_symlink(it->path(), unreadable) == *listener)
                return true;
        }
        return false;
    }

    int wait_for_exit(std::chrono::seconds within, bool force = true)
    {
        if (m_pid <= 0)
            return -1;
        for (auto until = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < until;) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return status;
            }
            std::this_thread::sleep_for(100ms);
        }
        if (!force)
            return -1;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return -1;
    }
    void stop()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            (void)wait_for_exit(10s);
        }
    }

    std::uint16_t m_port;
    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_buffer;
};

std::string reply_text(const json& reply) { return reply.dump(); }

// True for a browser that ended by itself with status 0.
bool ended_cleanly(const std::optional<int>& status) { return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0; }

// The window as the browser captures it, written where the test's screenshots go.
void save_screenshot(Velto& browser, const std::string& name)
{
    json reply = browser.step({ { "op", "screenshot" }, { "name", name } });
    ASSERT_EQ(reply["ok"], true) << reply_text(reply);
    ASSERT_TRUE(reply.contains("png_base64")) << reply_text(reply);
    std::vector<std::uint8_t> png = zub_script::b64decode(reply["png_base64"].get<std::string>());
    fs::path file = fs::path(PLATFORM_SHELL_SHOT_DIR) / (name + ".png");
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(zub_base::write_file_atomically(file, std::string(png.begin(), png.end()), zub_base::FileMode::Private).is_ok());
}

// What the tester does, as automation steps: each reaches the browser as a
// user's input does, so the recorder sees it. Find and zoom are menu-bar
// commands, given while the page is shown; the tab's menu is the first tab's
// context menu.
std::vector<json> session(const zub_part_http::testing::Server& server)
{
    return {
        { { "op", "tap" }, { "id", "tab_new" } },
        { { "op", "input" }, { "id", "address" }, { "text", server.url("headers") } },
        { { "op", "submit" }, { "id", "address" } },
        { { "op", "input" }, { "id", "address" }, { "text", server.url("cookies") } },
        { { "op", "submit" }, { "id", "address" } },
        { { "op", "menu" }, { "id", "menu_find" } },
        { { "op", "input" }, { "id", "find_field" }, { "text", "cookies" } },
        { { "op", "tap" }, { "id", "find_done" } },
        { { "op", "menu" }, { "id", "menu_zoom_in" } },
        { { "op", "menu" }, { "id", "menu_zoom_in" } },
        { { "op", "menu" }, { "id", "menu_zoom_reset" } },
        { { "op", "tap" }, { "id", "back" } },
        { { "op", "tap" }, { "id", "library" } },
        { { "op", "context_menu" }, { "id", FIRST_TAB }, { "item", "Duplicate Tab" } },
        { { "op", "tap" }, { "id", "tab_new" } },
        { { "op", "input" }, { "id", "address" }, { "text", server.url("basic-auth/ada/" + std::string(PASSWORD)) } },
        { { "op", "submit" }, { "id", "address" } },
        { { "op", "input" }, { "id", "sign_in_user" }, { "text", "ada" } },
        { { "op", "input" }, { "id", "sign_in_password" }, { "text", PASSWORD } },
        { { "op", "tap" }, { "id", "sign_in_submit" } },
    };
}

// What the pages the address field opens in the second tab ("page:2") show
// once loaded, in order. The tester waits for each before going on, as a
// person would: a page left before it finished loading may or may not leave
// a visit. The waits are not input, so the recording holds none of them and
// playing waits the same way.
const std::vector<std::string> PAGE_SHOWS = { "Host: 127.0.0.1", "none" };

bool is_address_submit(const json& step) { return step["op"] == "submit" && step["id"] == "address"; }

// After the n-th submit of the address field: its page's text, then the
// load's end as the toolbar shows it; after the last, the sign-in the page
// asks for, which a person waits for before typing into it.
void wait_for_page(Velto& browser, std::size_t submitted)
{
    if (submitted >= PAGE_SHOWS.size()) {
        json asked = browser.step({ { "op", "wait_for" }, { "id", "sign_in_user" }, { "timeout_secs", 30 } });
        EXPECT_EQ(asked["ok"], true) << reply_text(asked);
        return;
    }
    json shown = browser.step({ { "op", "web_eval" }, { "id", "page:2" }, { "script", "document.body.innerText" },
                                { "contains", PAGE_SHOWS[submitted] }, { "timeout_secs", 30 } });
    EXPECT_EQ(shown["ok"], true) << reply_text(shown);
    json finished = browser.step({ { "op", "assert_text" }, { "id", "reload" }, { "text", "Reload Page" }, { "timeout_secs", 30 } });
    EXPECT_EQ(finished["ok"], true) << reply_text(finished);
}

// Lets the last page load and its visit reach the library before the window
// closes. The sheet's going does not tell that the signed-in page is in, nor
// does the toolbar's "Reload Page" read just then: the page's own text does,
// in the fourth tab (the first, a new one, the duplicate, a new one).
void settle(Velto& browser)
{
    json gone = browser.step({ { "op", "assert_missing" }, { "id", "sign_in_page" }, { "timeout_secs", 30 } });
    EXPECT_EQ(gone["ok"], true) << "the sign-in closes once answered: " << reply_text(gone);
    json signed_in = browser.step({ { "op", "web_eval" },
                                    { "id", "page:4" },
                                    { "script", "document.body.innerText" },
                                    { "contains", "authenticated ada" },
                                    { "timeout_secs", 30 } });
    EXPECT_EQ(signed_in["ok"], true) << "the signed-in page shows: " << reply_text(signed_in);
    json finished = browser.step(
        { { "op", "assert_text" }, { "id", "reload" }, { "text", "Reload Page" }, { "timeout_secs", 30 } });
    EXPECT_EQ(finished["ok"], true) << reply_text(finished);
    (void)browser.step({ { "op", "pause" }, { "secs", 1.5 } });
}

TEST(Automation, ARecordedSessionPlaysBackTenTimesAndLeavesTheSameHistory)
{
    auto server = zub_part_http::testing::Server::start();
    ASSERT_TRUE(server.is_ok()) << server.error();
    fs::path recording_profile = fresh_profile("record");
    fs::path script_path = recording_profile / "session.yaml";

    std::vector<std::string> recorded_rows;
    {
        Velto browser(recording_profile, { { "ZUB_RECORD", script_path.string() } });
        ASSERT_TRUE(browser.connect()) << "the automation server never answered";
        json ready = browser.step({ { "op", "wait_for" }, { "id", "address" }, { "timeout_secs", 60 } });
        ASSERT_EQ(ready["ok"], true) << reply_text(ready);
        std::size_t submitted = 0;
        for (const json& s : session(server.value())) {
            json reply = browser.step(s);
            ASSERT_EQ(reply["ok"], true) << s.dump() << " → " << reply_text(reply);
            if (is_address_submit(s))
                wait_for_page(browser, submitted++);
        }
        settle(browser);
        save_screenshot(browser, "recorded-session");
        EXPECT_TRUE(ended_cleanly(browser.quit())) << "closing the window ends the browser";
        recorded_rows = history_rows(recording_profile);
    }
    // Each page the tester opened, the one gone back to twice.
    const std::vector<std::string> visited = { server.value().url("basic-auth/ada/" + std::string(PASSWORD)) + " | 1",
                                               server.value().url("cookies") + " | 1", server.value().url("headers") + " | 2" };
    EXPECT_EQ(recorded_rows, visited);

    // The script: written whole, private, with the password's text nowhere in it.
    struct stat info {};
    ASSERT_EQ(::stat(script_path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto text = zub_base::read_file(script_path);
    ASSERT_TRUE(text.is_ok() && text.value());
    const std::string script = *text.value();
    // (The test server takes the credentials in its address too; the field's text is what must not leak.)
    EXPECT_EQ(script.find(std::string("text: ") + PASSWORD), std::string::npos) << script;
    EXPECT_NE(script.find("text: <redacted>"), std::string::npos) << script;
    auto steps = zub_script_protocol::format::steps_from_yaml(script);
    ASSERT_TRUE(steps.is_ok()) << steps.error();
    // Every action, by element id with its label, and the routes it led to;
    // nothing of where things were on screen.
    std::vector<std::string> acted;
    for (const zub_script_protocol::Step& s : steps.value())
        if (s.op() != "navigate")
            acted.push_back(std::string(s.op()) + " " + s.element_references().front());
    std::vector<std::string> done;
    for (const json& s : session(server.value()))
        done.push_back(s["op"].get<std::string>() + " " + s["id"].get<std::string>());
    EXPECT_EQ(acted, done) << script;
    EXPECT_EQ(done.size(), 20u);
    // Menu commands are named by their items, never by this run's action numbers.
    EXPECT_NE(script.find("- menu:\n    id: menu_find # \"Find on Page…\"\n"), std::string::npos) << script;
    EXPECT_NE(script.find("- context_menu:\n    id: \"tab:1\" # \"Duplicate Tab\"\n    if_present: false\n    item: Duplicate Tab\n"), std::string::npos)
        << script;
    EXPECT_EQ(script.find("\n    at:"), std::string::npos) << script;
    EXPECT_NE(script.find("id: tab_new # \"New Tab\""), std::string::npos) << script;

    // The tester writes the password into the copy they play; the script as
    // recorded does not carry it.
    std::string playable = script;
    playable.replace(playable.find("<redacted>"), std::string("<redacted>").size(), PASSWORD);
    auto replay = zub_script_protocol::format::steps_from_yaml(playable);
    ASSERT_TRUE(replay.is_ok()) << replay.error();

    int passed = 0;
    for (int run = 1; run <= 10; ++run) {
        fs::path profile = fresh_profile("play-" + std::to_string(run));
        bool ok = true;
        {
            Velto browser(profile, {});
            ok = browser.connect();
            EXPECT_TRUE(ok) << "run " << run << ": the automation server never answered";
            json ready = browser.step({ { "op", "wait_for" }, { "id", "address" }, { "timeout_secs", 60 } });
            EXPECT_EQ(ready["ok"], true) << "run " << run << ": " << reply_text(ready);
            ok = ok && ready["ok"] == true;
            std::size_t submitted = 0;
            for (const zub_script_protocol::Step& s : replay.value()) {
                if (!ok)
                    break;
                json step = json::parse(zub_script_protocol::step_value(s).text);
                json reply = browser.step(step);
                if (reply["ok"] != true) {
                    ADD_FAILURE() << "run " << run << ": " << s.op() << " → " << reply_text(reply);
                    ok = false;
                }
                if (is_address_submit(step))
                    wait_for_page(browser, submitted++);
            }
            settle(browser);
            if (run == 10)
                save_screenshot(browser, "played-session");
            const bool ended = ended_cleanly(browser.quit());
            EXPECT_TRUE(ended) << "run " << run << ": closing the window ends the browser";
            ok = ended && ok;
        }
        std::vector<std::string> rows = history_rows(profile);
        EXPECT_EQ(rows, recorded_rows) << "run " << run;
        if (ok && rows == recorded_rows)
            ++passed;
    }
    EXPECT_EQ(passed, 10);
}

// A page posts request lines carrying the right token to the automation
// port, as an attacking page would, before any driver is connected: none of
// them runs, and the driver that connects after it is served.
TEST(Automation, APageThatPostsTheTokenToThePortDrivesNothing)
{
    auto server = zub_part_http::testing::Server::start();
    ASSERT_TRUE(server.is_ok()) << server.error();
    fs::path profile = fresh_profile("attacked");
    const std::uint16_t port = zub_part_http::testing::unused_loopback_port();
    fs::path page = profile / "attack.html";
    std::ofstream(page) << "<html><body><script>"
                           "var line = JSON.stringify({ token: '"
                        << TOKEN
                        << "', step: { op: 'tap', id: 'tab_new' } }) + '\\n';"
                           "fetch('http://127.0.0.1:"
                        << port
                        << "/', { method: 'POST', mode: 'no-cors', body: line + line })"
                           "  .catch(function () {})"
                           "  .then(function () { return fetch('"
                        << server.value().url("status/204")
                        << "', { mode: 'no-cors' }); });"
                           "</script></body></html>";
    Velto browser(profile,
                  { { "ZUBSCRIPT_PORT", std::to_string(port) }, { "VELTO_START_URL", "file://" + page.string() } });
    // The page says when its post has ended, whatever became of it.
    for (auto until = std::chrono::steady_clock::now() + 60s;
         server.value().hits("status/204") == 0 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(100ms);
    ASSERT_GE(server.value().hits("status/204"), 1u) << "the page never ran, or its post to the port never ended";
    ASSERT_TRUE(browser.connect());
    json ready = browser.step({ { "op", "wait_for" }, { "id", "address" }, { "timeout_secs", 60 } });
    ASSERT_EQ(ready["ok"], true) << reply_text(ready);
    json second = browser.step({ { "op", "assert_missing" }, { "id", "tab:2" } });
    EXPECT_EQ(second["ok"], true) << "the page opened a tab: " << reply_text(second);
    save_screenshot(browser, "attacking-page");
    // What the page asked for, asked by the driver.
    EXPECT_EQ(browser.step({ { "op", "tap" }, { "id", "tab_new" } })["ok"], true);
    json opened = browser.step({ { "op", "wait_for" }, { "id", "tab:2" }, { "timeout_secs", 20 } });
    EXPECT_EQ(opened["ok"], true) << reply_text(opened);
    EXPECT_TRUE(ended_cleanly(browser.quit()));
}

// The port the tester chose may be taken by another program before the
// browser binds it. The browser waits for it; the tester drives the browser
// once it is there, never the program that held the port.
TEST(Automation, TheTesterDrivesItsOwnBrowserWhenAnotherProgramHeldItsPortFirst)
{
    std::atomic<int> other { ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) };
    ASSERT_GE(other.load(), 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(other, 8), 0);
    ASSERT_EQ(::getsockname(other, reinterpret_cast<sockaddr*>(&a), &length), 0);
    const std::uint16_t port = ntohs(a.sin_port);

    // The other program lets the port go once the browser has found it busy,
    // as its log tells.
    int log[2];
    ASSERT_EQ(::pipe2(log, O_CLOEXEC), 0);
    std::atomic<bool> done { false };
    std::atomic<bool> found_busy { false };
    std::thread reader([&] {
        std::string seen;
        while (!done) {
            pollfd p { log[0], POLLIN, 0 };
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char chunk[4096];
            ssize_t n = ::read(log[0], chunk, sizeof chunk);
            if (n <= 0)
                break;
            (void)!::write(STDERR_FILENO, chunk, static_cast<std::size_t>(n));
            if (found_busy)
                continue;
            seen.append(chunk, static_cast<std::size_t>(n));
            if (seen.find("still busy") != std::string::npos) {
                found_busy = true;
                ::close(other.exchange(-1));
            }
        }
    });
    {
        Velto browser(fresh_profile("taken-port"), { { "ZUBSCRIPT_PORT", std::to_string(port) } }, log[1]);
        ::close(log[1]);
        EXPECT_TRUE(browser.connect()) << "the browser never listened on its port";
        json ready = browser.step({ { "op", "wait_for" }, { "id", "address" }, { "timeout_secs", 60 } });
        EXPECT_EQ(ready["ok"], true) << "the tester reached the browser: " << reply_text(ready);
        EXPECT_TRUE(found_busy) << "the port was the other program's when the browser first tried it";
        EXPECT_TRUE(ended_cleanly(browser.quit()));
    }
    done = true;
    reader.join();
    ::close(log[0]);
    if (other >= 0)
        ::close(other);
}

TEST(Automation, ClosingTheMainWindowEndsTheBrowser)
{
    Velto browser(fresh_profile("close"), {});
    ASSERT_TRUE(browser.connect());
    json ready = browser.step({ { "op", "wait_for" }, { "id", "address" }, { "timeout_secs", 60 } });
    ASSERT_EQ(ready["ok"], true) << reply_text(ready);
    EXPECT_TRUE(ended_cleanly(browser.quit())) << "the browser was still running 20 s after its window closed";
}

// The browser registers no conformance cases of its own: its run reports the
// toolkit's answer for every capability and no case, with or without a filter.
TEST(Automation, TheBrowsersConformanceRunReportsEveryCapabilityAndNoCase)
{
    Velto browser(fresh_profile("conformance"), {});
    ASSERT_TRUE(browser.connect());
    json ready = browser.step({ { "op", "wait_for" }, { "id", "address" }, { "timeout_secs", 60 } });
    ASSERT_EQ(ready["ok"], true) << reply_text(ready);
    json listing = browser.step({ { "op", "tests" } });
    ASSERT_EQ(listing["ok"], true) << reply_text(listing);
    EXPECT_EQ(listing["data"], json::array());
    for (const json& filter : { json::array(), json::array({ "a*c" }) }) {
        // The run answers "tests running" at first; the step is repeated until the report comes.
        json reply = browser.step({ { "op", "run_tests" }, { "filter", filter }, { "shots", "always" }, { "timeout_secs", 30 } });
        ASSERT_EQ(reply["ok"], true) << reply_text(reply);
        const json& report = reply["data"];
        EXPECT_EQ(report["tests"], json::array()) << filter.dump();
        EXPECT_EQ(report["shots"], json::array());
        ASSERT_TRUE(report["caps"].is_object()) << report.dump();
        EXPECT_EQ(report["caps"].size(), 91u);
        for (const auto& [cap, answer] : report["caps"].items())
            EXPECT_TRUE(answer == "N" || answer == "E" || answer == "-") << cap << " " << answer;
        // The GTK toolkit's own answers: windows of its own, no window tabs.
        EXPECT_EQ(report["caps"].value("MultiWindow", ""), "N") << report["caps"].dump();
        EXPECT_EQ(report["caps"].value("WindowTabbing", ""), "-") << report["caps"].dump();
    }
    save_screenshot(browser, "conformance-run");
    EXPECT_TRUE(ended_cleanly(browser.quit()));
}

// The element-identifier catalog as the program declares it: every family,
// under the package and version that declares it, static or keyed.
struct Families {
    const char* package;
    const char* version;
    bool keyed;
    // The family names, one space between each.
    const char* names;
};

std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at)
            out.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

const Families CATALOG[] = {
    { "velto", "2.0.0", false,
      "add_list add_list_status add_list_url address address_bar address_cancel address_clear address_lock "
      "address_resting back blocking_reload blocking_status blocking_update bookmark bookmarks_empty bookmarks_list "
      "bottom_bar clear_bookmarks clear_downloads clear_history clear_history_all clear_website_data "
      "document_blocking downloads_empty downloads_list favorites_empty filter_lists filter_lists_reload "
      "filter_lists_restore filter_lists_status filter_lists_update find_bar find_count find_done find_field "
      "find_next find_previous forward history_empty history_list home library library_done library_edit "
      "library_page library_pane library_search menu_add_bookmark menu_back menu_bookmarks menu_close_tab menu_find "
      "menu_forward menu_history menu_home menu_new_private_tab menu_new_tab menu_next_tab menu_open_location "
      "menu_previous_tab menu_reload menu_reopen_tab menu_show_tabs menu_zoom_in menu_zoom_out menu_zoom_reset "
      "mini_bar more more_copy_link more_desktop_site more_find more_forward more_hide_toolbar more_history "
      "more_new_tab more_private_tab more_settings more_zoom_in more_zoom_out more_zoom_reset new_tab_button "
      "overview overview_done overview_new page_menu private_explainer progress reload same_site_blocking share "
      "sign_in_cancel sign_in_failed sign_in_message sign_in_page sign_in_password sign_in_submit sign_in_user "
      "suggestions tab_count tab_grid tab_new tab_strip tabs tabs_button toolbar top_bar" },
    { "velto", "2.0.0", true,
      "bookmark_row card_close download_dismiss download_name download_row download_status error_message error_page "
      "error_retry error_title error_visit_anyway favorite filter_list frequent history_remove history_row page "
      "remove_list restore_preset start_page suggestion tab tab_card tab_close" },
    { "zub-pieces", "0.7.8", false,
      "color_picker color_picker_cancel color_picker_done color_picker_hue color_picker_opacity color_picker_panel "
      "color_picker_presets color_picker_shade color_picker_value nav_menu nav_reorder_list nav_sections "
      "number_field stepper zub::search zub::sidebar_toggle zub_inspector_done zub_split_divider" },
    { "zub-pieces", "0.7.8", true,
      "document_close document_new document_strip document_tab sidebar stepper_decrement stepper_increment "
      "zub_menu_item" },
    { "zub-piece-settings", "0.7.8", false,
      "about_copyright about_done about_name about_page about_privacy about_tagline about_version language_picker "
      "prefs_nav settings_about settings_done settings_root settings_stack theme_picker" },
    { "zub-piece-settings", "0.7.8", true, "about_link pref pref_decrement pref_increment pref_value prefs_group" },
};

TEST(Automation, TheIdentifierCatalogHoldsEveryFamilyUnderItsPackage)
{
    Velto browser(fresh_profile("catalog"), {});
    ASSERT_TRUE(browser.connect());
    json reply = browser.step({ { "op", "id_catalog" } });
    ASSERT_EQ(reply["ok"], true) << reply_text(reply);
    std::map<std::string, json> declared;
    for (const json& d : reply["data"]["declarations"])
        declared[d.value("family", "")] = d;
    std::size_t rows = 0;
    std::size_t matching = 0;
    std::set<std::string> listed;
    for (const Families& group : CATALOG)
        for (const std::string& name : words(group.names)) {
            ++rows;
            listed.insert(name);
            auto found = declared.find(name);
            if (found == declared.end()) {
                ADD_FAILURE() << name << " is not declared";
                continue;
            }
            const json& d = found->second;
            bool same = d.value("package", "") == group.package && d.value("version", "") == group.version
                && d.value("keyed", !group.keyed) == group.keyed;
            EXPECT_TRUE(same) << name << " is declared as " << d.dump() << ", not "
                              << (group.keyed ? "keyed" : "static") << " in " << group.package << " " << group.version;
            matching += same ? 1 : 0;
        }
    EXPECT_EQ(rows, 176u) << "the table itself";
    EXPECT_EQ(matching, rows) << matching << " of " << rows << " families as the table gives them";
    for (const auto& [family, d] : declared)
        EXPECT_TRUE(listed.contains(family)) << family << " is declared but is no family of the catalog";
    EXPECT_TRUE(ended_cleanly(browser.quit()));
}

TEST(Automation, TheLaunchDriveWritesASnapshotOfTheWindow)
{
    fs::path profile = fresh_profile("autodrive");
    fs::path shot = fs::path(PLATFORM_SHELL_SHOT_DIR) / "autodrive.png";
    fs::create_directories(shot.parent_path());
    std::error_code ignored;
    fs::remove(shot, ignored);
    Velto browser(profile, { { "ZUB_AUTODRIVE", "address_bar:press;shot:" + shot.string() } });
    ASSERT_TRUE(browser.connect());
    // The drive runs 800 ms after launch; the file appears once it did.
    for (int i = 0; i < 100 && !fs::exists(shot); ++i)
        std::this_thread::sleep_for(100ms);
    (void)browser.quit();
    auto bytes = zub_base::read_file(shot);
    ASSERT_TRUE(bytes.is_ok() && bytes.value()) << shot;
    EXPECT_EQ(bytes.value()->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

} // namespace

int main(int argc, char** argv) { return webkitgtk_test::run_tests(argc, argv, "1600x1200"); }
