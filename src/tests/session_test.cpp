// The start of a window and its saved session: restoring, the start address,
// expiry, private tabs, a session that cannot be read, second windows, and
// the rule that hides the bars while reading down a page.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <zub_base/files.hpp>
#include <zub_part_preferences/file_store.hpp>
#include <zub_part_preferences/store.hpp>
#include <zub_process/storage.hpp>
#include <zub_reactive/flush.hpp>
#include <zubapp/clock.hpp>
#include <zubapp/settings.hpp>

#include "browser/session.hpp"
#include "browser/windows.hpp"
#include "lib/stored.hpp"
#include "support/window.hpp"

using namespace zubapp;
using namespace zubapp::browser;
using velto_model::tabs::SavedTab;
using velto_model::tabs::Session;

namespace {

constexpr std::int64_t DAY = 86'400'000;
// Longer than the saver waits before it writes a change.
constexpr std::int64_t SAVE_WAIT_MS = 1000;

// The session's own store, where the window keeps it.
std::optional<std::string> kept(std::string_view key) { return zubapp::stored::session_store()->get(key); }
void put(std::string_view key, std::string_view text) { zubapp::stored::session_store()->set(key, text); }

// Windows opened by the test itself, after it has prepared the preferences;
// the first one of each test is the primary window.
class StartTest : public test_loop::LoopTest {
protected:
    struct Window {
        zub_reactive::Scope scope;
        Browser browser;
        std::map<TabKey, zub_reactive::Scope> contents;
    };

    void SetUp() override
    {
        LoopTest::SetUp();
        ::unsetenv("VELTO_START_URL");
        detail::reset_primary();
    }
    void TearDown() override
    {
        for (auto& w : windows)
            w->scope.dispose();
        windows.clear();
        ::unsetenv("VELTO_START_URL");
        LoopTest::TearDown();
    }

    Window& open_window()
    {
        auto scope = this->scope.create_child();
        Browser b = scope.enter([] { return Browser::create(); });
        windows.push_back(std::make_unique<Window>(Window { scope, b, {} }));
        build(*windows.back());
        return *windows.back();
    }
    // Builds each tab's content as the chrome does.
    void build(Window& w)
    {
        loop().run_ready();
        for (const auto& id : w.browser.tabs.tabs.get_untracked()) {
            if (w.contents.contains(id))
                continue;
            auto content = w.scope.create_child();
            content.enter([&] { w.browser.make_tab(id); });
            w.contents.emplace(id, content);
        }
        settle();
    }
    // Runs the loop past the wait of the session's write.
    static void settle() { loop().advance(SAVE_WAIT_MS); }
    static std::vector<std::string> urls(const Browser& b)
    {
        std::vector<std::string> out;
        for (const auto& t : zub_reactive::untrack([&] { return b.all(); }))
            out.push_back(t.url.get_untracked());
        return out;
    }
    static Session saved() { return Session::decode(kept("velto.session").value_or("")); }

    std::vector<std::unique_ptr<Window>> windows;
};

// A store in memory that counts the writes of each key.
class CountingStore final : public zub_part_preferences::typed::Store {
public:
    std::optional<std::string> get(std::string_view key) override { return m_values.get(key); }
    bool set(std::string_view key, std::string_view text) override
    {
        ++writes[std::string(key)];
        return m_values.set(key, text);
    }
    bool remove(std::string_view key) override { return m_values.remove(key); }

    std::map<std::string, int> writes;

private:
    zub_part_preferences::typed::MemoryStore m_values;
};

// A store in memory that saves as the session's file does: at the end of the
// turn that set it, or at once, on the caller's thread, when no turn is open.
class TurnEndStore final : public zub_part_preferences::typed::Store {
public:
    std::optional<std::string> get(std::string_view key) override { return m_values.get(key); }
    bool set(std::string_view key, std::string_view text) override
    {
        auto returned = std::make_shared<bool>(false);
        zub_reactive::at_turn_end(
            [this, key = std::string(key), returned] { (*returned ? at_turn_end : at_once).push_back(key); });
        *returned = true;
        return m_values.set(key, text);
    }
    bool remove(std::string_view key) override { return m_values.remove(key); }

    std::vector<std::string> at_once;
    std::vector<std::string> at_turn_end;

private:
    zub_part_preferences::typed::MemoryStore m_values;
};

Session five_tabs(std::size_t selected, std::int64_t viewed)
{
    Session s;
    for (int i = 1; i <= 5; ++i)
        s.tabs.push_back(SavedTab { "https://t" + std::to_string(i) + ".test/", "T" + std::to_string(i), viewed });
    s.selected = selected;
    return s;
}

} // namespace

TEST_F(StartTest, FirstLaunchOpensOneStartPageTabAndSavesOnlyOnChange)
{
    auto& w = open_window();
    ASSERT_EQ(urls(w.browser), (std::vector<std::string> { "about:blank" }));
    EXPECT_TRUE(w.browser.current_untracked()->start_page.get_untracked());
    Session after_build = saved();
    ASSERT_EQ(after_build.tabs.size(), 1u) << "building the tab is the first change";
    EXPECT_EQ(after_build.tabs[0].url, "") << "a start-page tab is saved with an empty address";

    w.browser.open("https://a.test/", Selection::Selected, Privacy::Normal, std::nullopt);
    build(w);
    Session s = saved();
    ASSERT_EQ(s.tabs.size(), 2u);
    EXPECT_EQ(s.tabs[1].url, "https://a.test/");
    EXPECT_EQ(s.selected, 1u);
}

TEST_F(StartTest, AChangeThatLeavesTheSavedTextAsItIsWritesNothing)
{
    auto counting = std::make_shared<CountingStore>();
    zubapp::stored::install_session_store(counting);
    auto& w = open_window();
    w.browser.open("https://a.test/", Selection::Selected, Privacy::Normal, std::nullopt);
    build(w);
    int before = counting->writes["velto.session"];
    ASSERT_GT(before, 0);

    // What the session reads changes, to what it was: as a load's steps do.
    auto tab = *w.browser.current_untracked();
    tab.title.set(tab.title.get_untracked());
    tab.url.set(tab.url.get_untracked());
    build(w);
    EXPECT_EQ(counting->writes["velto.session"], before);

    tab.title.set("A title");
    build(w);
    EXPECT_EQ(counting->writes["velto.session"], before + 1);
    EXPECT_EQ(saved().tabs.at(1).title, "A title");
}

TEST_F(StartTest, ARestoredSessionIsNotSavedShortWhileItsTabsAreBuilt)
{
    put("velto.session", five_tabs(3, 1000).encode());
    // As the chrome does it: the selected tab first, the others a turn later.
    auto scope = this->scope.create_child();
    Browser b = scope.enter([] { return Browser::create(); });
    auto build_tab = [&](TabKey id) {
        scope.create_child().enter([&] { b.make_tab(id); });
        settle();
    };
    build_tab(b.tabs.selected.get_untracked().value());
    EXPECT_EQ(saved().tabs.size(), 5u) << "the tabs not built yet are still saved";

    for (const auto& id : b.tabs.tabs.get_untracked())
        if (id != b.tabs.selected.get_untracked())
            build_tab(id);
    ASSERT_EQ(saved().tabs.size(), 5u);
    EXPECT_EQ(saved().tabs[4].url, "https://t5.test/");
    EXPECT_EQ(saved().selected, 3u);
    b.select(2);
    settle();
    EXPECT_EQ(saved().selected, 1u) << "once built, changes are saved";
    scope.dispose();
}

// A switch's own turn and the loop's turns right after it only show the tab:
// the session is written a moment later, once for the turns before the
// write, with the latest of them, and a change still waiting when the window
// goes is written all the same.
TEST_F(StartTest, ASwitchIsSavedAfterItsTurnWithTheLatestSelectionAndBeforeTheWindowGoes)
{
    auto counting = std::make_shared<CountingStore>();
    zubapp::stored::install_session_store(counting);
    auto& w = open_window();
    w.browser.open("https://a.test/", Selection::Selected, Privacy::Normal, std::nullopt);
    w.browser.open("https://b.test/", Selection::Selected, Privacy::Normal, std::nullopt);
    build(w);
    ASSERT_EQ(saved().selected, 2u);
    int before = counting->writes["velto.session"];
    auto ids = w.browser.tabs.ids();

    // Each switch in a turn of its own, as keys come.
    w.browser.select(ids[0]);
    zub_reactive::flush_sync();
    EXPECT_EQ(saved().selected, 2u) << "the switch's turn writes nothing";
    w.browser.select(ids[1]);
    zub_reactive::flush_sync();
    loop().run_ready();
    EXPECT_EQ(saved().selected, 2u) << "the turns that draw the switch write nothing";
    settle();
    EXPECT_EQ(saved().selected, 1u);
    EXPECT_EQ(counting->writes["velto.session"], before + 1) << "one write for both turns";

    w.browser.select(ids[0]);
    zub_reactive::flush_sync();
    ASSERT_EQ(saved().selected, 1u);
    w.scope.dispose();
    windows.pop_back();
    EXPECT_EQ(saved().selected, 0u) << "the window's last switch is kept";
    EXPECT_EQ(saved().tabs.size(), 3u);
    settle();
    EXPECT_EQ(counting->writes["velto.session"], before + 2) << "the write left posted finds nothing to do";
}

// The write that follows a switch runs from the loop, in no turn of the
// reactive graph: the native store would then save there and then, on the
// main thread, before the frame that shows the tab. It is made as a turn of
// its own, whose end hands the file to the store's thread.
TEST_F(StartTest, TheSessionWrittenAfterASwitchIsSavedAtTheEndOfATurn)
{
    auto turns = std::make_shared<TurnEndStore>();
    zubapp::stored::install_session_store(turns);
    auto& w = open_window();
    w.browser.open("https://a.test/", Selection::Selected, Privacy::Normal, std::nullopt);
    build(w);
    auto ids = w.browser.tabs.ids();
    ASSERT_EQ(ids.size(), 2u);
    turns->at_once.clear();
    turns->at_turn_end.clear();

    w.browser.select(ids[0]);
    zub_reactive::flush_sync();
    settle();
    EXPECT_EQ(saved().selected, 0u);
    EXPECT_EQ(std::count(turns->at_once.begin(), turns->at_once.end(), "velto.session"), 0) << "saved on the spot";
    EXPECT_EQ(std::count(turns->at_turn_end.begin(), turns->at_turn_end.end(), "velto.session"), 1);
}

TEST_F(StartTest, RestoresLazilyAndOnlyTheSelectedTabLoads)
{
    put("velto.session", five_tabs(3, 1000).encode());
    auto& w = open_window();
    auto tabs = zub_reactive::untrack([&] { return w.browser.all(); });
    ASSERT_EQ(tabs.size(), 5u);
    EXPECT_EQ(w.browser.tabs.selected.get_untracked(), TabKey { 4 });
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        EXPECT_EQ(tabs[i].live.get_untracked(), i == 3) << "only the selected tab gets a web view: " << i;
        EXPECT_EQ(tabs[i].title.get_untracked(), "T" + std::to_string(i + 1));
    }
    EXPECT_EQ(w.browser.viewed.get_untracked().at(2), 1000);

    w.browser.select(2);
    build(w);
    auto second = zub_reactive::untrack([&] { return w.browser.tab(2); }).value();
    EXPECT_TRUE(second.live.get_untracked()) << "selecting wakes it";
    auto times = w.browser.viewed.get_untracked();
    EXPECT_GT(times.at(2), 1000);
    EXPECT_GT(times.at(4), 1000) << "the previous selection's time is written too";
    Session s = saved();
    EXPECT_EQ(s.selected, 1u);
    EXPECT_EQ(s.tabs.size(), 5u);
}

TEST_F(StartTest, StartAddressWinsOverTheSavedSession)
{
    std::string text = five_tabs(0, 0).encode();
    put("velto.session", text);
    ::setenv("VELTO_START_URL", "http://127.0.0.1:1/a.html", 1);
    auto& w = open_window();
    EXPECT_EQ(urls(w.browser), (std::vector<std::string> { "http://127.0.0.1:1/a.html" })) << "used unchanged, not upgraded";
    Session s = saved();
    ASSERT_EQ(s.tabs.size(), 1u) << "the first change saves the new window's tabs";
    EXPECT_EQ(s.tabs[0].url, "http://127.0.0.1:1/a.html");

    // An empty start address is the start page, still without restoring.
    for (auto& win : windows)
        win->scope.dispose();
    windows.clear();
    detail::reset_primary();
    put("velto.session", text);
    ::setenv("VELTO_START_URL", "", 1);
    auto& empty = open_window();
    EXPECT_EQ(urls(empty.browser), (std::vector<std::string> { "about:blank" }));
}

TEST_F(StartTest, OldTabsExpireButNeverTheSelectedOrNeverViewedOnes)
{
    std::int64_t now = clock::now_ms();
    Session s;
    s.tabs = { SavedTab { "https://old.test/", "old", now - 8 * DAY }, SavedTab { "https://never.test/", "never", 0 },
               SavedTab { "https://old-selected.test/", "sel", now - 9 * DAY }, SavedTab { "https://new.test/", "new", now - DAY } };
    s.selected = 2;
    put("velto.session", s.encode());
    settings::CLOSE_TABS_DAYS.set(7);
    auto& w = open_window();
    EXPECT_EQ(urls(w.browser), (std::vector<std::string> { "https://never.test/", "https://old-selected.test/", "https://new.test/" }));
    EXPECT_EQ(w.browser.tabs.selected.get_untracked(), TabKey { 2 }) << "the selection stays on the same tab";
}

TEST_F(StartTest, RestoringOffOpensTheHomePage)
{
    put("velto.session", five_tabs(0, 0).encode());
    settings::RESTORE_TABS.set(false);
    settings::HOME_PAGE.set("home.test");
    auto& w = open_window();
    ASSERT_EQ(urls(w.browser).size(), 1u);
    EXPECT_EQ(urls(w.browser)[0], velto_model::address::home_page("home.test").value_or(""));
}

TEST_F(StartTest, AnUnreadableSessionIsMovedAsideBeforeItIsReplaced)
{
    const std::string broken = "{\"tabs\":[{\"url\":\"https://lost.test/\"";
    put("velto.session", broken);
    test_loop::LogLines log({ "zubapp::browser" });
    auto& w = open_window();
    EXPECT_EQ(urls(w.browser), (std::vector<std::string> { "about:blank" }));
    EXPECT_EQ(kept("velto.session.corrupt"), broken);
    EXPECT_EQ(saved().tabs.size(), 1u) << "a fresh session is written over the moved value";
    auto lines = log.take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "WARN zubapp::browser: velto.session could not be read; it is kept as velto.session.corrupt");
}

TEST_F(StartTest, TheEmptySessionWeWroteIsNotMovedAside)
{
    put("velto.session", Session {}.encode());
    open_window();
    EXPECT_EQ(kept("velto.session.corrupt"), std::nullopt);
}

TEST_F(StartTest, APrivateSelectionSavesTheNearestTabBeforeIt)
{
    auto& w = open_window();
    w.browser.open("https://one.test/", Selection::Selected, Privacy::Normal, std::nullopt);
    w.browser.open("https://secret.test/", Selection::Selected, Privacy::Private, std::nullopt);
    build(w);
    Session s = saved();
    ASSERT_EQ(s.tabs.size(), 2u) << "private tabs are never saved";
    EXPECT_EQ(s.tabs[1].url, "https://one.test/");
    EXPECT_EQ(s.selected, 1u);
}

TEST_F(StartTest, ASecondWindowNeitherRestoresNorSaves)
{
    put("velto.session", five_tabs(0, 0).encode());
    auto& first = open_window();
    EXPECT_EQ(urls(first.browser).size(), 5u);
    std::string after_first = kept("velto.session").value_or("");
    auto& second = open_window();
    EXPECT_EQ(urls(second.browser), (std::vector<std::string> { "about:blank" }));
    second.browser.open("https://second.test/", Selection::Selected, Privacy::Normal, std::nullopt);
    build(second);
    EXPECT_EQ(kept("velto.session"), after_first);
}

TEST_F(StartTest, WhileAnotherProcessHoldsTheSessionThisOneNeverSavesOverIt)
{
    put("velto.session", five_tabs(0, 0).encode());
    std::string theirs = kept("velto.session").value_or("");
    // The other process: a descriptor of its own with the lock taken.
    auto dir = zub_process::storage::data_dir();
    ASSERT_TRUE(dir.has_value());
    std::filesystem::create_directories(*dir);
    std::string path = (*dir / "session.lock").string();
    int other = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    {
        test_loop::LogLines log({ "zubapp::browser" });
        auto& mine = open_window();
        mine.browser.open("https://mine.test/", Selection::Selected, Privacy::Normal, std::nullopt);
        build(mine);
        EXPECT_EQ(kept("velto.session"), theirs) << "the other process's tabs stay saved";
        EXPECT_EQ(log.take(), (std::vector<std::string> { "WARN zubapp::browser: another process has this profile's session; this one does not save its tabs" }));
        windows.back()->scope.dispose();
        windows.pop_back();
    }
    ::close(other);

    // Once it has ended, the next primary window saves again, and holds the lock meanwhile.
    detail::reset_primary();
    auto& next = open_window();
    next.browser.open("https://next.test/", Selection::Selected, Privacy::Normal, std::nullopt);
    build(next);
    EXPECT_NE(kept("velto.session"), theirs);
    int again = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(again, 0);
    EXPECT_NE(::flock(again, LOCK_EX | LOCK_NB), 0) << "this process holds the lock now";
    ::close(again);
}

namespace {

// The session's own file, as the window keeps it: "session.json" in the data directory.
std::filesystem::path session_path()
{
    auto dir = zub_process::storage::data_dir();
    return dir ? *dir / "session.json" : std::filesystem::path();
}

// The files themselves: the session's and the preferences', both as a user's
// profile has them, with no session saved in either yet.
class FilesTest : public StartTest {
protected:
    void SetUp() override
    {
        StartTest::SetUp();
        zub_part_preferences::typed::install_store(std::make_shared<zub_part_preferences::typed::NativeStore>());
        zubapp::stored::install_session_store(nullptr);
        forget_sessions();
    }
    void TearDown() override
    {
        StartTest::TearDown();
        forget_sessions();
    }
    static void forget_sessions()
    {
        using zub_part_preferences::FileStore;
        zubapp::stored::session_store()->remove("velto.session");
        zubapp::stored::wait_for_session_saves();
        FileStore::native().stage_remove("velto.session");
        FileStore::native().stage_remove(LARGE_KEY);
        ASSERT_TRUE(FileStore::native().save());
    }
    static constexpr std::string_view LARGE_KEY = "someone.elses.cache";
    static std::string session_in(const std::filesystem::path& file)
    {
        auto text = zub_base::read_file(file);
        if (!text.is_ok() || !text.value())
            return "";
        auto json = nlohmann::json::parse(*text.value(), nullptr, false);
        return json.is_object() ? json.value("velto.session", std::string()) : std::string();
    }
    static void wait_for_files()
    {
        zubapp::stored::wait_for_session_saves();
        zub_part_preferences::FileStore::native().wait_for_saves();
    }
};

// The bytes this process has written so far, whichever thread wrote them.
std::uint64_t bytes_written()
{
    std::ifstream io("/proc/self/io");
    std::string name;
    std::uint64_t value = 0;
    while (io >> name >> value)
        if (name == "wchar:")
            return value;
    return 0;
}

} // namespace

// The session's write goes to its file's own thread: a disk that is slow to
// take it (here, the file's lock held elsewhere) never holds the window. A
// watcher sees whether this thread ever waits for that lock, and lets it go
// if it does, so that the old behaviour fails instead of hanging.
TEST_F(FilesTest, TheSessionIsWrittenWithoutTheWindowWaitingForTheFile)
{
    auto& w = open_window();
    wait_for_files();
    const std::filesystem::path file = session_path();
    ASSERT_FALSE(file.empty());

    int held = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::atomic<bool> done { false };
    std::atomic<bool> waited { false };
    const std::string syscall_of_this_thread = "/proc/self/task/" + std::to_string(::gettid()) + "/syscall";
    std::thread watcher([&] {
        while (!done.load()) {
            std::ifstream in(syscall_of_this_thread);
            long number = -1;
            if (in >> number && number == SYS_flock && !waited.exchange(true))
                ::flock(held, LOCK_UN);
            std::this_thread::yield();
        }
    });
    w.browser.open("https://a.test/", Selection::Selected, Privacy::Normal, std::nullopt);
    build(w);
    done = true;
    watcher.join();
    EXPECT_FALSE(waited.load()) << "the window waited for the session's file";

    ::close(held);
    wait_for_files();
    EXPECT_NE(session_in(file).find("https://a.test/"), std::string::npos)
        << "the write reached the file once the lock was free";
}

// A large preferences file (here 100 MB under a key the browser does not
// know) is not written again when a tab changes: only the session's file is,
// whole, private to the user, with nothing left beside it.
TEST_F(FilesTest, ATabChangeWritesTheSessionFileNotALargePreferencesFile)
{
    using zub_part_preferences::FileStore;
    constexpr std::size_t LARGE = 100u << 20;
    ASSERT_TRUE(FileStore::native().stage_set(LARGE_KEY, std::string(LARGE, 'x')));
    ASSERT_TRUE(FileStore::native().save());
    auto& w = open_window();
    w.browser.open("https://a.test/", Selection::Selected, Privacy::Normal, std::nullopt);
    build(w);
    wait_for_files();

    std::uint64_t before = bytes_written();
    w.browser.open("https://b.test/", Selection::Selected, Privacy::Normal, std::nullopt);
    build(w);
    w.browser.select(w.browser.tabs.ids().front());
    build(w);
    wait_for_files();
    std::uint64_t written = bytes_written() - before;
    EXPECT_LT(written, 64u << 10) << "a new tab and a switch wrote " << written << " bytes";

    const std::filesystem::path file = session_path();
    EXPECT_NE(session_in(file).find("https://b.test/"), std::string::npos) << "the change is in the session's file";
    EXPECT_EQ(session_in(*FileStore::native().path()), "") << "and none in the preferences";
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with("session.json") && entry.path() != file
            && entry.path().filename() != "session.json.lock")
            beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string> {}) << "no temporary file stays";
}

// A profile whose session is still in its preferences file starts with its
// tabs: the session is moved once to its own file, and the preferences let
// go of it; the next start restores from the new file.
TEST_F(FilesTest, ASessionKeptInThePreferencesIsRestoredAndMovedToItsOwnFile)
{
    using zub_part_preferences::FileStore;
    const std::string text = five_tabs(3, 1000).encode();
    ASSERT_TRUE(FileStore::native().stage_set("velto.session", text));
    ASSERT_TRUE(FileStore::native().save());

    auto& w = open_window();
    EXPECT_EQ(urls(w.browser).size(), 5u) << "the tabs of the preferences come back";
    EXPECT_EQ(w.browser.tabs.selected.get_untracked(), TabKey { 4 });
    wait_for_files();
    EXPECT_EQ(Session::decode(session_in(session_path())), five_tabs(3, 1000)) << "the session's file holds them";
    EXPECT_EQ(session_in(*FileStore::native().path()), "") << "the preferences no longer do";

    for (auto& win : windows)
        win->scope.dispose();
    windows.clear();
    detail::reset_primary();
    auto& again = open_window();
    EXPECT_EQ(urls(again.browser).size(), 5u) << "the next start restores them from the new file";
}

// The saver keeps the session's text a tab at a time. Fed one session after
// another, as the window changes, it must give what the whole encoding gives
// every time: a part kept for a tab that changed, or one cut in the wrong
// place, shows here.
TEST(SessionTextTest, EveryTextIsTheWholeEncodingThroughTheWindowsChanges)
{
    Session s = five_tabs(0, 1000);
    const std::string awkward = "\"quoted\" back\\slash \t\n\x01 Gr\xC3\xBC\xC3\x9F\xE2\x80\x94\xE6\x97\xA5";
    struct Step {
        const char* what;
        std::function<void(Session&)> change;
    };
    const Step steps[] = {
        { "first text", [](Session&) {} },
        { "a switch: the selection and two viewed times",
          [](Session& s) {
              s.selected = 3;
              s.tabs[0].viewed = 2000;
              s.tabs[3].viewed = 2000;
          } },
        { "nothing changed", [](Session&) {} },
        { "a title that needs escapes", [&](Session& s) { s.tabs[1].title = awkward; } },
        { "bytes that are no UTF-8 and a cut character",
          [](Session& s) { s.tabs[2].title = "cut \xE2\x82 and \xFF\xFE"; } },
        { "an address of other characters",
          [](Session& s) {
              s.tabs[4].url = "https://b\xC3\xBC"
                              "cher.test/?q=\"x\"#\xE2\x80\x94";
          } },
        { "a tab opened in front",
          [](Session& s) {
              s.tabs.insert(s.tabs.begin(), SavedTab { "https://new.test/", "New", 0 });
          } },
        { "a tab closed in the middle", [](Session& s) { s.tabs.erase(s.tabs.begin() + 2); } },
        { "two tabs swapped", [](Session& s) { std::swap(s.tabs[0], s.tabs[1]); } },
        { "times at their extremes",
          [](Session& s) {
              s.tabs[0].viewed = std::numeric_limits<std::int64_t>::max();
              s.tabs[1].viewed = std::numeric_limits<std::int64_t>::min();
          } },
        { "an empty address and title",
          [](Session& s) {
              s.tabs[3] = SavedTab { "", "", 0 };
          } },
        { "a selection past the tabs", [](Session& s) { s.selected = 99; } },
        { "every tab closed", [](Session& s) { s = Session {}; } },
        { "tabs again", [](Session& s) { s = five_tabs(4, 7); } },
    };
    session::Text text;
    for (const auto& step : steps) {
        step.change(s);
        EXPECT_EQ(text.encode(s), s.encode()) << step.what;
    }
}

namespace {

using ScrollTest = test_window::WindowTest;

} // namespace

TEST_F(ScrollTest, BarsHideReadingDownAndComeBack)
{
    auto t = current();
    auto scroll = [&](double offset, bool flag, double content = 5000, double viewport = 800) {
        t.scroll.set(ScrollState { offset, content, viewport, flag });
        loop().run_ready();
        return browser->bars_hidden.get_untracked();
    };
    EXPECT_FALSE(scroll(90, true));
    EXPECT_TRUE(scroll(100, true)) << "down by 10 past 80 with the flag hides";
    EXPECT_TRUE(scroll(93, true)) << "up by 7 within 350 ms of the change holds still";
    std::this_thread::sleep_for(std::chrono::milliseconds(360));
    EXPECT_FALSE(scroll(86, true)) << "once 350 ms have passed it shows";
    std::this_thread::sleep_for(std::chrono::milliseconds(360));
    EXPECT_TRUE(scroll(200, true));
    EXPECT_FALSE(scroll(193, false)) << "with the flag clear it shows at once";
    EXPECT_FALSE(scroll(198, false)) << "5 points changes nothing";
    EXPECT_FALSE(scroll(198, false, 5000, 700)) << "a resize changes nothing";
    EXPECT_FALSE(scroll(198, false));

    browser->bars_hidden.set(true);
    EXPECT_TRUE(scroll(195, false)) << "5 points up changes nothing";
    EXPECT_FALSE(scroll(4200, false)) << "the end of the page shows them";
    browser->bars_hidden.set(true);
    EXPECT_FALSE(scroll(0.3, false)) << "the top shows them";

    browser->bars_hidden.set(true);
    open("https://other.test/");
    EXPECT_FALSE(browser->bars_hidden.get_untracked()) << "switching tabs shows them";
}
