// Fixture mode as a tester uses it: the browser started with VELTO_FIXTURES=1
// visits every sample site with no network at all, blocks the sample
// advertising and trackers, offers the fixture suggestions and search
// results, and saves downloads in its scratch folder. Each run is a browser
// process of its own; two runs of the same visit must record the same.

#include <dirent.h>
#include <unistd.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include <velto_model/search.hpp>
#include <zub_base/env.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_part_preferences/preferences.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_piece_webview/testing/environment.hpp>
#include <zub_reactive/scope.hpp>
#include <zubapp/adblock.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/downloads.hpp>
#include <zubapp/fixtures.hpp>
#include <zubapp/settings.hpp>
#include <zubapp/testing/browser.hpp>
#include <zubapp/testing/widgets.hpp>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace browser_gui;

// ---- In the browser process

// Every sample site, by its public address and the title it shows.
const std::pair<const char*, const char*> SITES[] = {
    { "https://gazette.example.com/", "The Harbor Gazette" },
    { "https://recipes.example.org/", "Salt & Thyme" },
    { "https://recipes.example.org/recipes/bread", "Simple country bread – Salt & Thyme" },
    { "https://harbour.example.net/", "Harbour Stories" },
    { "https://gallery.example.com/", "Tidewater Gallery" },
    { "https://sky.example.org/", "Night Sky" },
    { "https://example.com/", "Example Domain" },
    { "https://example.org/", "Example Organization" },
    { "https://example.net/", "Example Network" },
    { "https://downloads.example.net/", "Sample Downloads" },
};

// What the tab's blocked count settles at once the page's loads are over.
std::size_t settled_blocked(const zubapp::browser::Tab& tab, std::size_t at_least)
{
    pump_until([&] { return tab.blocked.get_untracked() >= at_least; }, 20s);
    std::size_t last = tab.blocked.get_untracked();
    // Counts arrive in batches; two quiet seconds end them.
    for (int i = 0; i < 10; ++i) {
        pump_for(200ms);
        if (tab.blocked.get_untracked() != last) {
            last = tab.blocked.get_untracked();
            i = 0;
        }
    }
    return last;
}

// The lists come from the fixture transport and are compiled after the
// first page; web processes started once the level's engine is on disk
// decide with it, so the run goes on in a tab of its own.
void open_filtered_tab(const zubapp::browser::Browser& browser)
{
    check(pump_until([] {
              auto blocker = zubapp::adblock::engine();
              return blocker && !blocker->decider_files().empty();
          }, 60s),
          "the run's level is compiled");
    pump_for(500ms);
    browser.open("https://gazette.example.com/",
            zubapp::browser::Selection::Selected, zubapp::browser::Privacy::Normal, std::nullopt);
}

void scenario_news()
{
    auto& browser = *running_browser();
    await_page("The Harbor Gazette", "the news site loads from the fixture table");
    open_filtered_tab(browser);
    await_page("The Harbor Gazette", "the news site loads in a new tab");
    auto tab = *browser.current_untracked();
    note("address " + tab.url_untracked());
    note("resting " + zub_reactive::untrack([&] { return browser.omnibox.resting_text(browser); }));
    // The level of the run comes with the lists the fixture transport serves.
    check(pump_until([&] { return tab.blocked.get_untracked() >= 2; }, 60s), "the advertisement frame and the tracker pixel are blocked");
    note("blocked " + std::to_string(settled_blocked(tab, 2)));
    auto menu = zub_reactive::untrack([&] { return zubapp::chrome::blocking_menu(browser); });
    if (!menu.empty())
        note("menu " + zub_localization::strip_isolates(menu.front().title.initial()));
    note("frame " + page_value(tab, "(function(){var f=document.getElementById('ad-frame');"
                                    "try{return f.contentDocument&&f.contentDocument.getElementById('ad-creative')?'shown':'empty'}"
                                    "catch(e){return 'empty'}})()"));
    note("tracked " + page_value(tab, "document.documentElement.getAttribute('data-tracked') || 'no'"));
    save_screen("fixtures-news");

    // Suggestions come from the fixture transport as well.
    browser.omnibox.begin_editing(browser);
    browser.omnibox.edited(browser, "exa");
    check(pump_until([&] { return !browser.omnibox.remote.get_untracked().empty(); }, 20s), "typing offers suggestions");
    std::string remote;
    for (const auto& s : browser.omnibox.remote.get_untracked())
        remote += (remote.empty() ? "" : "|") + s;
    note("suggestions " + remote);
    browser.omnibox.escape(browser);
    browser.omnibox.end_editing(browser);

    // A search shows the results table.
    auto engine = velto_model::search::Engine::resolve(zubapp::settings::SEARCH_ENGINE.signal().get_untracked(),
                                                       zubapp::settings::CUSTOM_SEARCH.signal().get_untracked());
    browser.load_in_current(engine.query_url("Example"), true);
    std::string engine_name = engine.row() ? std::string(engine.row()->name) : std::string();
    await_page("Example – " + engine_name, "the search results page loads");
    note("results " + page_value(tab, "document.querySelectorAll('#results li').length"));
    note("stored level " + zub_part_preferences::get("velto.blocking.level").value_or("none"));
}

void scenario_tour()
{
    auto& browser = *running_browser();
    await_page("The Harbor Gazette", "the start address loads");
    open_filtered_tab(browser);
    for (const auto& [address, title] : SITES) {
        browser.load_in_current(address, true);
        await_page(title, std::string("the sample site ") + address + " loads");
        auto tab = *browser.current_untracked();
        std::size_t blocked = settled_blocked(tab, 0);
        note(std::string("visit ") + title + " | " + tab.url_untracked() + " | blocked " + std::to_string(blocked));
    }
    // The downloads site's file, from its own link.
    auto tab = *browser.current_untracked();
    page_value(tab, "document.getElementById('sample-text').click(), true");
    GtkWidget* dialog = nullptr;
    check(pump_until([&] { return (dialog = find_widget([](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w); })) != nullptr; }, 30s),
          "the browser asks before it downloads");
    if (GtkWidget* download = dialog ? button_titled("Download") : nullptr)
        g_signal_emit_by_name(download, "clicked");
    auto dir = zubapp::fixtures::downloads_dir();
    check(dir.has_value(), "fixture mode has its downloads folder");
    if (dir) {
        fs::path saved = *dir / "sample.txt";
        auto expected = zubapp::fixtures::file("downloads.example.net/download/sample.txt");
        check(pump_until([&] {
                  std::error_code ec;
                  return expected && fs::file_size(saved, ec) == expected->size();
              },
                         30s),
              "the file arrives whole in the fixture downloads folder");
        std::ifstream in(saved, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        note("downloaded " + std::to_string(bytes.str().size()) + " " + saved.parent_path().filename().string());
    }
    // The library's worker writes the visits after the loads.
    pump_for(1500ms);
}

void scenario_relaunch()
{
    auto& browser = *running_browser();
    pump_for(1s);
    note("tabs " + std::to_string(zub_reactive::untrack([&] { return browser.tabs.tabs.get().size(); })));
    note("downloads " + std::to_string(zubapp::downloads::list_signal().get_untracked().size()));
}

const bool registered = add_scenarios({
    { "fixtures-news", scenario_news },
    { "fixtures-tour", scenario_tour },
    { "fixtures-relaunch", scenario_relaunch },
});

// ---- In the test

// The process and every process below it.
std::set<int> process_tree(int root)
{
    std::map<int, int> parent;
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* entry = ::readdir(proc)) {
            int pid = std::atoi(entry->d_name);
            if (pid <= 0)
                continue;
            std::string text = read_text("/proc/" + std::to_string(pid) + "/stat");
            // The name in parentheses may hold spaces: the fields after it are read from its end.
            auto close = text.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(text.substr(close + 2));
            char state = 0;
            int ppid = 0;
            rest >> state >> ppid;
            parent[pid] = ppid;
        }
        ::closedir(proc);
    }
    std::set<int> tree { root };
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, ppid] : parent)
            if (tree.contains(ppid) && tree.insert(pid).second)
                grew = true;
    }
    return tree;
}

// The TCP and UDP sockets a process holds, as "tcp 0100007F:1F90" lines, read
// in the process's own network namespace.
std::vector<std::string> inet_sockets(int pid)
{
    std::set<std::string> inodes;
    std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (auto it = fs::directory_iterator(fd_dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code link_ec;
        std::string target = fs::read_symlink(it->path(), link_ec).string();
        if (target.starts_with("socket:["))
            inodes.insert(target.substr(8, target.size() - 9));
    }
    std::vector<std::string> found;
    for (const char* table : { "tcp", "tcp6", "udp", "udp6" }) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (inodes.contains(inode))
                found.push_back(std::string(table) + " " + local + " -> " + remote);
        }
    }
    return found;
}

const std::map<std::string, std::string> FIXTURES { { "VELTO_FIXTURES", "1" }, { "VELTO_START_URL", "https://gazette.example.com/" } };

TEST(Fixtures, TheNewsSiteShowsStyledWithItsAdvertisingBlockedAndTheStoredLevelKept)
{
    auto profile = fresh_profile("fixtures-news");
    auto env = FIXTURES;
    env["VELTO_BLOCKING"] = "strong";
    auto run = launch("fixtures-news", profile, env);
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE address "), "https://gazette.example.com/") << "the tab shows the public address";
    EXPECT_EQ(run.line_after("NOTE resting "), "gazette.example.com");
    EXPECT_EQ(run.line_after("NOTE frame "), "\"empty\"") << "the advertisement frame never loads";
    EXPECT_EQ(run.line_after("NOTE tracked "), "\"no\"") << "the tracker's script never runs";
    std::string blocked = run.line_after("NOTE blocked ");
    EXPECT_GE(std::stoi(blocked.empty() ? "0" : blocked), 2);
    EXPECT_EQ(run.line_after("NOTE menu "), blocked + " items blocked");
    EXPECT_EQ(run.line_after("NOTE suggestions "), "exa news|exa weather|exa history|exa recipes");
    EXPECT_EQ(run.line_after("NOTE results "), "4");
    // The test's own launch stores "off"; the run's level never replaces it.
    EXPECT_EQ(run.line_after("NOTE stored level "), "off");
    auto prefs = find_file(profile.root, "preferences.json");
    ASSERT_TRUE(prefs);
    EXPECT_EQ(read_text(*prefs).find("strong"), std::string::npos) << read_text(*prefs);
}

TEST(Fixtures, AVisitOfEverySiteOpensNoSocketAndRecordsTheSameEachRun)
{
    struct Outcome {
        std::vector<std::string> visits;
        std::vector<std::string> history;
        std::string downloaded;
        std::set<std::string> sockets;
        std::size_t processes = 0;
    };
    // The socket reader sees a socket this process holds.
    {
        webkitgtk_test::Server witness;
        EXPECT_FALSE(inet_sockets(::getpid()).empty()) << "a listening loopback socket is found";
    }
    auto tour = [&](const std::string& name) {
        Outcome out;
        auto profile = fresh_profile(name);
        auto env = FIXTURES;
        env["VELTO_BLOCKING"] = "strong";
        auto run = launch("fixtures-tour", profile, env, [&](int pid, const std::vector<std::string>&) {
            auto tree = process_tree(pid);
            out.processes = std::max(out.processes, tree.size());
            for (int p : tree)
                for (auto& s : inet_sockets(p))
                    out.sockets.insert(std::to_string(p) + " " + s);
        });
        EXPECT_FALSE(run.failed()) << run.text();
        for (const auto& line : run.report)
            if (line.starts_with("NOTE visit "))
                out.visits.push_back(line);
        out.downloaded = run.line_after("NOTE downloaded ");
        if (auto db = find_file(profile.root, "library.db"))
            out.history = query(*db, "SELECT url || ' | ' || title || ' | ' || visits FROM history ORDER BY url");
        // Downloads in fixture mode are neither listed after a restart nor kept.
        auto again = launch("fixtures-relaunch", profile, FIXTURES);
        EXPECT_FALSE(again.failed()) << again.text();
        EXPECT_EQ(again.line_after("NOTE downloads "), "0");
        return out;
    };
    Outcome first = tour("fixtures-tour-1");
    EXPECT_EQ(first.visits.size(), std::size(SITES)) << "every sample site loads";
    auto sample = zubapp::fixtures::file("downloads.example.net/download/sample.txt");
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(first.downloaded, std::to_string(sample->size()) + " fixture-downloads");
    EXPECT_EQ(first.history.size(), std::size(SITES)) << "one row per page";
    EXPECT_GE(first.processes, 3u) << "the browser's web and network processes are looked at too";
    EXPECT_TRUE(first.sockets.empty()) << "no socket of any kind: " << *first.sockets.begin();
    Outcome second = tour("fixtures-tour-2");
    EXPECT_EQ(second.visits, first.visits);
    EXPECT_EQ(second.history, first.history);
    EXPECT_EQ(second.downloaded, first.downloaded);
}

} // namespace
