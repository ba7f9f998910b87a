// The application menu bar: its six menus with titles, shortcuts, roles and
// ids, the enabled rules, the actions on the window's tabs, and the Recently
// Closed submenu.

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include <zub_core/element_id/registry.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_pieces/menus/menus.hpp>
#include <zub_reactive/reaction.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/menus.hpp>

#include "support/catalogs.hpp"
#include "support/chrome_window.hpp"
#include "support/window.hpp"

using namespace zubapp;
using zub_pieces::menus::MenuEntry;

namespace {

// ⌘T, ⇧⌘N, ⌥⌘B: the notation of the menus' table.
std::string notation(const std::optional<zub_spec::Shortcut>& s)
{
    if (!s)
        return "";
    std::string out;
    if (s->control)
        out += "⌃";
    if (s->option)
        out += "⌥";
    if (s->shift)
        out += "⇧";
    if (s->command)
        out += "⌘";
    for (char c : s->key)
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

class MenuBarTest : public test_window::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        test_catalogs::install();
    }
    std::vector<MenuEntry> bar() { return zub_reactive::untrack([&] { return zubapp::menus(*browser); }); }
    std::vector<MenuEntry> menu(std::size_t index) { return bar().at(index).submenu.value(); }
    static std::string title(const MenuEntry& e) { return zub_localization::strip_isolates(e.title.initial()); }
    static bool on(const MenuEntry& e) { return zub_reactive::untrack([&] { return e.m_enabled.get(); }); }
    const MenuEntry& by_id(const std::vector<MenuEntry>& m, const char* id)
    {
        for (const auto& e : m)
            if (e.m_id == id)
                return e;
        ADD_FAILURE() << "no entry " << id;
        return m.front();
    }
    std::vector<MenuEntry> closed_menu() { return menu(3).at(4).submenu.value(); }
    // Opens a page in a new selected tab and closes it.
    void open_and_close(const std::string& url, const std::string& page_title)
    {
        auto id = open(url);
        tab(id).title.set(page_title);
        browser->close(id);
        build();
    }
};

} // namespace

TEST_F(MenuBarTest, SixMenusWithTheirTitlesShortcutsAndIds)
{
    auto menus = bar();
    std::vector<std::string> titles;
    std::vector<std::size_t> sizes;
    for (const auto& m : menus) {
        titles.push_back(title(m));
        sizes.push_back(m.submenu.value().size());
    }
    EXPECT_EQ(titles, (std::vector<std::string> { "File", "Edit", "View", "History", "Bookmarks", "Tabs" }));
    EXPECT_EQ(sizes, (std::vector<std::size_t> { 10, 9, 6, 7, 2, 14 }));

    struct Case {
        std::size_t menu;
        std::size_t entry;
        const char* title; // "" for a standard role's own title
        const char* shortcut;
        const char* id; // "" for none
    };
    const Case cases[] = {
        { 0, 0, "", "", "" },
        { 0, 1, "New Tab", "⌘T", "menu_new_tab" },
        { 0, 2, "New Private Tab", "⇧⌘N", "menu_new_private_tab" },
        { 0, 3, "Open Location…", "⌘L", "menu_open_location" },
        { 0, 5, "Close Tab", "⌘W", "menu_close_tab" },
        { 0, 6, "Reopen Closed Tab", "⇧⌘T", "menu_reopen_tab" },
        { 0, 7, "", "⇧⌘W", "" },
        { 0, 9, "Share", "", "" },
        { 1, 8, "Find on Page…", "⌘F", "menu_find" },
        { 2, 0, "Reload Page", "⌘R", "menu_reload" },
        { 2, 1, "Stop Loading", "⌘.", "" },
        { 2, 3, "Zoom In", "⌘+", "menu_zoom_in" },
        { 2, 4, "Zoom Out", "⌘-", "menu_zoom_out" },
        { 2, 5, "Actual Size", "⌘0", "menu_zoom_reset" },
        { 3, 0, "Back", "⌘[", "menu_back" },
        { 3, 1, "Forward", "⌘]", "menu_forward" },
        { 3, 2, "Home", "⇧⌘H", "menu_home" },
        { 3, 4, "Recently Closed", "", "" },
        { 3, 6, "Show All History", "⌘Y", "menu_history" },
        { 4, 0, "Add Bookmark", "⌘D", "menu_add_bookmark" },
        { 4, 1, "Show Bookmarks", "⌥⌘B", "menu_bookmarks" },
        { 5, 0, "Show All Tabs", "⇧⌘\\", "menu_show_tabs" },
        { 5, 2, "Next Tab", "⇧⌘]", "menu_next_tab" },
        { 5, 3, "Previous Tab", "⇧⌘[", "menu_previous_tab" },
        { 5, 5, "Tab 1", "⌘1", "" },
        { 5, 12, "Tab 8", "⌘8", "" },
        { 5, 13, "Last Tab", "⌘9", "" },
    };
    for (const Case& c : cases) {
        const MenuEntry& e = menus[c.menu].submenu->at(c.entry);
        SCOPED_TRACE(std::string(c.title) + " " + c.shortcut);
        EXPECT_EQ(title(e), c.title);
        EXPECT_EQ(notation(e.m_shortcut), c.shortcut);
        EXPECT_EQ(e.m_id.value_or(""), c.id);
    }
    // The standard entries: New Window (Ctrl+N from its role) and the window's Close, then Undo … Select All.
    EXPECT_EQ(menus[0].submenu->at(0).m_role, zub_spec::MenuBarRole::NewWindow);
    EXPECT_EQ(menus[0].submenu->at(7).m_role, zub_spec::MenuBarRole::Close);
    std::vector<std::optional<zub_spec::MenuBarRole>> edit;
    for (const auto& e : *menus[1].submenu)
        edit.push_back(e.m_role);
    using R = zub_spec::MenuBarRole;
    EXPECT_EQ(edit, (std::vector<std::optional<R>> { R::Undo, R::Redo, std::nullopt, R::Cut, R::Copy, R::Paste, R::SelectAll, std::nullopt,
                                                     std::nullopt }));
    for (auto [menu, entry] : { std::pair { 0u, 4u }, { 0u, 8u }, { 1u, 2u }, { 2u, 2u }, { 3u, 3u }, { 3u, 5u }, { 5u, 1u }, { 5u, 4u } })
        EXPECT_TRUE(menus[menu].submenu->at(entry).separator) << menu << "/" << entry;
}

TEST_F(MenuBarTest, NoTwoEntriesOfTheLoweredBarShareAShortcut)
{
    auto lowered = zub_reactive::untrack([&] { return zub_pieces::menus::lower_menu_scoped(zubapp::menus(*browser)); });
    std::set<std::string> seen;
    std::size_t count = 0;
    std::function<void(const std::vector<zub_spec::MenuItem>&)> walk = [&](const std::vector<zub_spec::MenuItem>& items) {
        for (const auto& item : items) {
            if (const auto* sub = std::get_if<zub_spec::MenuItem::Submenu>(&item.value))
                walk(sub->children);
            else if (const auto* entry = std::get_if<zub_spec::MenuItem::Item>(&item.value); entry && entry->shortcut) {
                ++count;
                EXPECT_TRUE(seen.insert(notation(entry->shortcut)).second) << notation(entry->shortcut) << " twice";
            }
        }
    };
    walk(lowered);
    EXPECT_GT(count, 30u);
    for (const char* key : { "⌘N", "⌘W", "⇧⌘W", "⌘Z", "⇧⌘Z", "⌘X", "⌘C", "⌘V", "⌘A" })
        EXPECT_TRUE(seen.contains(key)) << key << ": the standard entries keep their keys";
}

TEST_F(MenuBarTest, PageEntriesAreDisabledWithoutAPageAndStopOnlyWhileLoading)
{
    // Share also asks the platform (see the installed bar's test).
    auto page_entries = [&] {
        auto edit = menu(1);
        auto view = menu(2);
        auto marks = menu(4);
        return std::vector { on(by_id(edit, "menu_find")), on(by_id(view, "menu_reload")), on(by_id(view, "menu_zoom_in")),
                             on(by_id(view, "menu_zoom_out")), on(by_id(view, "menu_zoom_reset")), on(by_id(marks, "menu_add_bookmark")) };
    };
    auto stop = [&] { return on(menu(2).at(1)); };
    const std::vector<bool> none(6, false);
    EXPECT_EQ(page_entries(), none) << "the start page";
    EXPECT_FALSE(stop());
    browser->load_in_current("about:blank", true);
    build();
    EXPECT_EQ(page_entries(), none) << "an empty page";
    browser->load_in_current("https://a.test/", true);
    build();
    EXPECT_EQ(page_entries(), std::vector<bool>(6, true));
    current().report(true, 0.3);
    EXPECT_TRUE(stop());

    // One tab operation, guarded both ways.
    int reloads = 0;
    int stops = 0;
    in_scope([&] {
        zub_reactive::watch([t = current()] { t.reload_trigger.track(); return 0; }, [&](int, int) { ++reloads; });
        zub_reactive::watch([t = current()] { t.stop_trigger.track(); return 0; }, [&](int, int) { ++stops; });
    });
    zub_reactive::flush_sync();
    by_id(menu(2), "menu_reload").m_action();
    zub_reactive::flush_sync();
    EXPECT_EQ(reloads, 0) << "Reload never stops a load";
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(current().loading());
    menu(2).at(1).m_action();
    zub_reactive::flush_sync();
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(current().loading());
    menu(2).at(1).m_action();
    zub_reactive::flush_sync();
    EXPECT_EQ(stops, 1) << "Stop never starts a load";
    EXPECT_EQ(reloads, 0);
    by_id(menu(2), "menu_reload").m_action();
    zub_reactive::flush_sync();
    EXPECT_EQ(reloads, 1);
}

TEST_F(MenuBarTest, FileEntriesOpenCloseAndReopenTabs)
{
    auto file = menu(0);
    by_id(file, "menu_new_tab").m_action();
    build();
    ASSERT_EQ(order().size(), 2u);
    EXPECT_EQ(selected(), order().back());
    EXPECT_TRUE(browser->omnibox.editing.get_untracked()) << "the new tab's address takes the focus";
    EXPECT_FALSE(current().is_private);

    by_id(file, "menu_new_private_tab").m_action();
    build();
    EXPECT_TRUE(current().is_private);

    browser->omnibox.editing.set(false);
    by_id(file, "menu_open_location").m_action();
    EXPECT_TRUE(browser->omnibox.editing.get_untracked());

    EXPECT_FALSE(on(by_id(menu(0), "menu_reopen_tab"))) << "nothing closed yet";
    // A private tab is not remembered: close the other new one.
    browser->select(order()[1]);
    browser->load_in_current("https://closing.test/", true);
    build();
    auto closing = selected();
    by_id(file, "menu_close_tab").m_action();
    build();
    auto left = order();
    EXPECT_EQ(left.size(), 2u);
    EXPECT_EQ(std::count(left.begin(), left.end(), closing), 0);
    EXPECT_TRUE(on(by_id(menu(0), "menu_reopen_tab")));
}

TEST_F(MenuBarTest, TabEntriesSelectByPosition)
{
    open("https://b.test/");
    open("https://c.test/");
    auto ids = order();
    ASSERT_EQ(ids.size(), 3u);
    auto tabs = menu(5);
    tabs.at(5).m_action(); // Tab 1
    EXPECT_EQ(selected(), ids[0]);
    tabs.at(9).m_action(); // Tab 5 of three
    EXPECT_EQ(selected(), ids[0]) << "a position past the end changes nothing";
    tabs.at(13).m_action(); // Last Tab
    EXPECT_EQ(selected(), ids[2]);
    by_id(tabs, "menu_next_tab").m_action();
    EXPECT_EQ(selected(), ids[0]) << "next wraps";
    by_id(tabs, "menu_previous_tab").m_action();
    EXPECT_EQ(selected(), ids[2]);
    by_id(tabs, "menu_show_tabs").m_action();
    EXPECT_TRUE(browser->overview.get_untracked());
}

TEST_F(MenuBarTest, RecentlyClosedListsTheNewestTwelve)
{
    auto empty = closed_menu();
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(title(empty[0]), "No Recently Closed Tabs");
    EXPECT_FALSE(on(empty[0]));

    open_and_close("https://untitled.test/path?q=1", "  ");
    auto one = closed_menu();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(title(one[0]), velto_model::address::display("https://untitled.test/path?q=1", velto_model::address::DisplayForm::Full))
        << "a blank title gives the full address";
    EXPECT_TRUE(on(one[0]));

    for (int i = 1; i <= 14; ++i)
        open_and_close("https://p" + std::to_string(i) + ".test/", "Page " + std::to_string(i));
    auto listed = closed_menu();
    ASSERT_EQ(listed.size(), RECENTLY_CLOSED_SHOWN);
    EXPECT_EQ(title(listed[0]), "Page 14") << "newest first";
    EXPECT_EQ(title(listed[11]), "Page 3");
    for (const auto& e : listed) {
        EXPECT_FALSE(e.m_id.has_value());
        EXPECT_FALSE(e.m_shortcut.has_value());
    }
    listed[2].m_action();
    build();
    EXPECT_EQ(current().url_untracked(), "https://p12.test/") << "the third most recently closed";
    EXPECT_EQ(title(closed_menu()[2]), "Page 11");
}

namespace {

class InstalledMenuBar : public test_chrome::ChromeWindowTest {};

std::vector<std::string> titles(const std::vector<zub_spec::MenuItem>& items)
{
    std::vector<std::string> out;
    for (const auto& item : items) {
        if (const auto* sub = std::get_if<zub_spec::MenuItem::Submenu>(&item.value))
            out.push_back(zub_localization::strip_isolates(sub->title));
        else if (const auto* entry = std::get_if<zub_spec::MenuItem::Item>(&item.value))
            out.push_back(zub_localization::strip_isolates(entry->title));
    }
    return out;
}

const std::vector<zub_spec::MenuItem>& children_titled(const std::vector<zub_spec::MenuItem>& items, const std::string& title)
{
    for (const auto& item : items)
        if (const auto* sub = std::get_if<zub_spec::MenuItem::Submenu>(&item.value); sub && zub_localization::strip_isolates(sub->title) == title)
            return sub->children;
    ADD_FAILURE() << "no menu " << title;
    static const std::vector<zub_spec::MenuItem> none;
    return none;
}

} // namespace

TEST_F(InstalledMenuBar, TheApplicationMenuFollowsTheClosedTabs)
{
    // As the root installs it.
    zub_pieces::menus::app_menu([b = *browser] { return b.tabs.tabs.is_live() ? zubapp::menus(b) : std::vector<MenuEntry> {}; });
    turn();
    EXPECT_EQ(titles(kit->app_menu()), (std::vector<std::string> { "File", "Edit", "View", "History", "Bookmarks", "Tabs" }));
    auto recent = [&] { return titles(children_titled(children_titled(kit->app_menu(), "History"), "Recently Closed")); };
    EXPECT_EQ(recent(), (std::vector<std::string> { "No Recently Closed Tabs" }));
    auto id = open("https://gone.test/");
    current().title.set("Gone");
    browser->close(id);
    turn();
    EXPECT_EQ(recent(), (std::vector<std::string> { "Gone" }));
    browser->reopen_closed();
    turn();
    EXPECT_EQ(recent(), (std::vector<std::string> { "No Recently Closed Tabs" }));
    // Once the window is gone the bar acts on nothing: no menu of the browser's
    // stays, only the framework's own entries if a settings window was registered.
    window.dispose();
    turn();
    for (const auto& item : kit->app_menu())
        EXPECT_FALSE(std::holds_alternative<zub_spec::MenuItem::Submenu>(item.value)) << titles({ item }).front();
}

// The bar is made again on a switch only when what its entries show of the
// current tab changes: two loaded pages leave it as it is, a tab on the start
// page turns its page entries off, and coming back turns them on.
TEST_F(InstalledMenuBar, ASwitchMakesTheBarAgainOnlyWhenWhatItShowsOfTheTabChanges)
{
    auto made = std::make_shared<int>(0);
    zub_pieces::menus::app_menu([made, b = *browser] {
        ++*made;
        return b.tabs.tabs.is_live() ? zubapp::menus(b) : std::vector<MenuEntry> {};
    });
    // Two pages that have loaded.
    auto first = open("https://a.test/");
    current().report(false, 1);
    auto second = open("https://b.test/");
    current().report(false, 1);
    turn();
    auto reload = [&] {
        for (const auto& item : children_titled(kit->app_menu(), "View"))
            if (const auto* entry = std::get_if<zub_spec::MenuItem::Item>(&item.value);
                entry && zub_localization::strip_isolates(entry->title) == "Reload Page")
                return entry->enabled;
        ADD_FAILURE() << "no Reload Page entry";
        return false;
    };
    // As the toolkit reports it, the keyboard focus follows to the shown page.
    auto focus_follows = [&] {
        auto shown = current().id;
        for (const auto& tab : zub_reactive::untrack([&] { return browser->all(); }))
            tab.page_keys.set(tab.id == shown);
        turn();
    };
    focus_follows();
    ASSERT_TRUE(reload());
    const int before = *made;
    for (int i = 0; i < 3; ++i) {
        browser->select(first);
        turn();
        focus_follows();
        browser->select(second);
        turn();
        focus_follows();
    }
    EXPECT_EQ(*made, before) << "switches between two pages made the bar again";
    EXPECT_TRUE(reload());

    browser->new_tab(browser::Privacy::Normal);
    turn();
    EXPECT_FALSE(reload()) << "the start page has nothing to reload";
    browser->select(first);
    turn();
    EXPECT_TRUE(reload());
    EXPECT_GT(*made, before);
}

TEST_F(InstalledMenuBar, ShareInTheFileMenuFollowsTheSameAnswerAsTheToolbarButton)
{
    auto entry = [&] {
        auto file = zub_reactive::untrack([&] { return zubapp::menus(*browser); }).at(0).submenu.value();
        auto share = std::find_if(file.begin(), file.end(), [](const auto& item) {
            return zub_localization::strip_isolates(item.title.initial()) == "Share";
        });
        EXPECT_NE(share, file.end()) << "the File menu has no Share entry";
        return share != file.end() && zub_reactive::untrack([&] { return share->m_enabled.get(); });
    };
    struct Case {
        bool platform_shares;
        const char* address;
        bool enabled;
    };
    const Case cases[] = {
        { false, "", false },
        { false, "https://share.test/a", false },
        { true, "about:blank", false },
        { true, "https://share.test/b", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + (c.platform_shares ? " sharing" : " no sharing"));
        kit->set_share_support(c.platform_shares);
        if (*c.address)
            browser->load_in_current(c.address, true);
        turn();
        EXPECT_EQ(entry(), c.enabled);
        EXPECT_EQ(enabled("share"), c.enabled);
    }
}

namespace {

std::set<std::string> declared_names()
{
    std::set<std::string> out;
    const auto& registry = zub_core::element_id::registry();
    EXPECT_TRUE(registry.is_ok()) << (registry.is_error() ? registry.error() : std::string());
    if (registry.is_ok())
        for (const auto& entry : registry.value())
            out.insert(entry.name);
    return out;
}

void collect_ids(const std::vector<MenuEntry>& entries, std::vector<std::string>& out)
{
    for (const auto& e : entries) {
        if (e.m_id)
            out.push_back(*e.m_id);
        if (e.submenu)
            collect_ids(*e.submenu, out);
    }
}

} // namespace

TEST_F(MenuBarTest, EveryIdTheMenusCarryIsDeclared)
{
    std::vector<std::string> ids;
    collect_ids(bar(), ids);
    collect_ids(zub_reactive::untrack([&] { return chrome::page_menu(*browser); }), ids);
    EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](const std::string& id) { return id.starts_with("menu_"); }), 19);
    EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](const std::string& id) { return id.starts_with("more_"); }), 11);
    auto declared = declared_names();
    for (const auto& id : ids)
        EXPECT_TRUE(declared.contains(id)) << id << " is not in the identifier catalog";
}

TEST_F(InstalledMenuBar, EveryIdTheWindowMountsIsDeclared)
{
    auto mounted = with([](zub_core::tree::Tree& t) { return t.mounted_id_families(); });
    EXPECT_GT(mounted.size(), 10u);
    auto declared = declared_names();
    for (const auto& family : mounted)
        EXPECT_TRUE(declared.contains(family)) << family << " is mounted but not in the identifier catalog";
}
