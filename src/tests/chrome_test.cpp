// The chrome's own logic: the progress line's drawing, zoom steps, the page
// menu's entries and rules, and the blocking submenu with its checkmarks.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <gtest/gtest.h>

#include <velto_adblock/prefs.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>
#include <zubapp/adblock.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/res.hpp>
#include <zubapp/settings.hpp>

#include "support/catalogs.hpp"
#include "support/window.hpp"

using namespace zubapp;
using namespace zubapp::browser;
using zubapp::chrome::MenuEntry;

namespace {

const zub_geometry::Color ACCENT { 0.1, 0.4, 0.9, 1 };

std::optional<zub_geometry::Rect> filled(const std::vector<zub_spec::DrawOp>& ops)
{
    if (ops.empty())
        return std::nullopt;
    EXPECT_EQ(ops.size(), 1u) << "the line is one fill or nothing";
    const auto& fill = std::get<zub_spec::draw::Fill>(ops[0].op);
    EXPECT_EQ(fill.paint, zub_spec::Paint { ACCENT });
    return std::get<zub_spec::shape::Rect>(fill.shape.form).rect;
}

class MenuTest : public test_window::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        test_catalogs::install();
    }
    static std::string title(const MenuEntry& e) { return zub_localization::strip_isolates(e.title.initial()); }
    static const MenuEntry& by_id(const std::vector<MenuEntry>& menu, const char* id)
    {
        for (const auto& e : menu)
            if (e.m_id == id)
                return e;
        ADD_FAILURE() << "no entry " << id;
        return menu.front();
    }
    template <class F>
    auto read(F&& f)
    {
        return zub_reactive::untrack(std::forward<F>(f));
    }
};

} // namespace

TEST(ProgressLine, DrawsTheLoadedShareOnlyWhileLoading)
{
    const zub_geometry::Size size { 400, 2.5 };
    struct Case {
        std::optional<LoadProgress> progress;
        zub_geometry::Size size;
        std::optional<double> width;
        const char* why;
    };
    const Case cases[] = {
        { std::nullopt, size, std::nullopt, "no selected tab" },
        { LoadProgress { 1.0, false }, size, std::nullopt, "a finished load is not drawn, though its fraction is 1" },
        { LoadProgress { 0.25, true }, size, 100.0, "a quarter of the width" },
        { LoadProgress { -0.5, true }, size, 0.0, "below 0 draws a zero-width fill" },
        { LoadProgress { 3.0, true }, size, 400.0, "above 1 draws the full width" },
        { LoadProgress { std::nan(""), true }, size, 0.0, "NaN is nothing loaded" },
        { LoadProgress { 0.5, true }, zub_geometry::Size { 0, 0 }, 0.0, "no frame yet: one fill of zero size" },
    };
    for (const auto& c : cases) {
        auto rect = filled(chrome::progress_ops(c.progress, c.size, ACCENT));
        ASSERT_EQ(rect.has_value(), c.width.has_value()) << c.why;
        if (rect) {
            EXPECT_DOUBLE_EQ(rect->width, *c.width) << c.why;
            EXPECT_DOUBLE_EQ(rect->height, c.size.height) << c.why;
            EXPECT_EQ(rect->x, 0) << c.why;
        }
    }
}

TEST(Zoom, StepsInAndOut)
{
    struct Case {
        std::int64_t from;
        int direction;
        std::int64_t to;
    };
    const Case cases[] = { { 100, 1, 115 }, { 115, 1, 125 }, { 110, 1, 115 }, { 40, 1, 50 },   { 300, 1, 300 },
                           { 320, 1, 320 }, { 100, -1, 85 }, { 85, -1, 75 },  { 75, -1, 50 },  { 60, -1, 50 },
                           { 50, -1, 50 },  { 40, -1, 40 },  { 320, -1, 300 } };
    for (const auto& c : cases)
        EXPECT_EQ(chrome::zoom_step(c.from, c.direction), c.to) << c.from << " " << c.direction;
}

TEST_F(MenuTest, PageMenuEntriesFollowThePage)
{
    auto menu = chrome::page_menu(*browser);
    ASSERT_EQ(menu.size(), 16u);
    const char* ids[] = { "more_new_tab", "more_private_tab", "more_find", "more_zoom_in", "more_zoom_out", "more_zoom_reset",
                          "more_desktop_site", "more_hide_toolbar", "more_copy_link", "more_history", "more_settings" };
    for (const char* id : ids)
        by_id(menu, id);
    EXPECT_TRUE(menu[2].separator && menu[7].separator && menu[11].separator && menu[14].separator);
    EXPECT_EQ(title(menu[9]), "Blocking on This Site");
    ASSERT_TRUE(menu[9].submenu.has_value());
    EXPECT_EQ(menu[9].submenu->size(), 7u);

    // The start page: every page entry is off, the others stay on.
    EXPECT_EQ(title(by_id(menu, "more_zoom_reset")), "Actual Size (100%)");
    for (const char* id : { "more_find", "more_zoom_in", "more_zoom_out", "more_zoom_reset", "more_desktop_site", "more_copy_link" })
        EXPECT_FALSE(read([&] { return by_id(menu, id).m_enabled.get(); })) << id;
    for (const char* id : { "more_new_tab", "more_private_tab", "more_history", "more_settings" })
        EXPECT_TRUE(read([&] { return by_id(menu, id).m_enabled.get(); })) << id;

    open("https://zoom.test/");
    for (const char* id : { "more_find", "more_zoom_in", "more_desktop_site", "more_copy_link" })
        EXPECT_TRUE(read([&] { return by_id(menu, id).m_enabled.get(); })) << id;
    EXPECT_FALSE(read([&] { return by_id(menu, "more_hide_toolbar").m_enabled.get(); })) << "the desktop layout keeps its toolbar";

    by_id(menu, "more_zoom_in").m_action();
    EXPECT_EQ(current().zoom.get_untracked(), 115);
    by_id(menu, "more_zoom_out").m_action();
    by_id(menu, "more_zoom_out").m_action();
    EXPECT_EQ(current().zoom.get_untracked(), 85);
    settings::PAGE_ZOOM.set(125);
    by_id(menu, "more_zoom_reset").m_action();
    EXPECT_EQ(current().zoom.get_untracked(), 125) << "Actual Size is the default zoom";
    EXPECT_EQ(title(by_id(menu, "more_zoom_reset")), "Actual Size (125%)");
    // A zoom beyond the steps (one the engine or an older profile left) never moves against the command.
    for (auto [from, id] : { std::pair<std::int64_t, const char*> { 301, "more_zoom_in" }, { 40, "more_zoom_out" } }) {
        current().zoom.set(from);
        by_id(menu, id).m_action();
        EXPECT_EQ(current().zoom.get_untracked(), from) << id;
    }

    EXPECT_EQ(title(by_id(menu, "more_desktop_site")), "Request Desktop Website");
    by_id(menu, "more_desktop_site").m_action();
    EXPECT_TRUE(current().desktop.get_untracked());
    EXPECT_EQ(title(by_id(menu, "more_desktop_site")), "Request Mobile Website");

    by_id(menu, "more_find").m_action();
    EXPECT_TRUE(current().finding.get_untracked());
    by_id(menu, "more_history").m_action();
    EXPECT_EQ(browser->library_pane.get_untracked(), library::Pane::History);

    auto before = order().size();
    by_id(menu, "more_new_tab").m_action();
    build();
    EXPECT_EQ(order().size(), before + 1);
    EXPECT_TRUE(browser->omnibox.editing.get_untracked()) << "a new tab starts editing the address";
}

TEST_F(MenuTest, ChromeMenuHasItsFourteenEntriesAndTheirRules)
{
    auto menu = chrome::chrome_menu(*browser);
    std::vector<std::string> titles;
    for (const auto& e : menu)
        if (!e.separator)
            titles.push_back(title(e));
    EXPECT_EQ(titles,
              (std::vector<std::string> { "Forward", "Reload Page", "New Tab", "New Private Tab", "History",
                                          "Bookmarks", "Share", "Find on Page…", "Text Size", "Zoom In", "Zoom Out",
                                          "Blocking on This Site", "Request Desktop Website", "Settings" }));
    auto enabled = [&](const char* id) { return read([&] { return by_id(menu, id).m_enabled.get(); }); };

    // The start page: nothing to go forward to, reload, find or zoom.
    for (const char* id :
         { "more_forward", "reload", "share", "more_find", "more_zoom_in", "more_zoom_out", "more_desktop_site" })
        EXPECT_FALSE(enabled(id)) << id;
    for (const char* id : { "more_new_tab", "more_private_tab", "more_history", "more_settings" })
        EXPECT_TRUE(enabled(id)) << id;

    open("https://zoom.test/");
    for (const char* id : { "reload", "more_find", "more_zoom_in", "more_zoom_out", "more_desktop_site" })
        EXPECT_TRUE(enabled(id)) << id;
    EXPECT_FALSE(enabled("more_forward")) << "a first page has nothing ahead of it";

    by_id(menu, "more_zoom_in").m_action();
    EXPECT_EQ(current().zoom.get_untracked(), 115);
    by_id(menu, "more_zoom_out").m_action();
    by_id(menu, "more_zoom_out").m_action();
    EXPECT_EQ(current().zoom.get_untracked(), 85);
    by_id(menu, "more_desktop_site").m_action();
    EXPECT_TRUE(current().desktop.get_untracked());
    EXPECT_EQ(title(by_id(menu, "more_desktop_site")), "Request Mobile Website");
    by_id(menu, "more_find").m_action();
    EXPECT_TRUE(current().finding.get_untracked());

    auto bookmarks = std::find_if(menu.begin(), menu.end(),
                                  [](const MenuEntry& e) { return !e.separator && title(e) == "Bookmarks"; });
    ASSERT_NE(bookmarks, menu.end());
    bookmarks->m_action();
    EXPECT_EQ(browser->library_pane.get_untracked(), library::Pane::Bookmarks);
    by_id(menu, "more_history").m_action();
    EXPECT_EQ(browser->library_pane.get_untracked(), library::Pane::History);

    auto blocking = std::find_if(menu.begin(), menu.end(), [](const MenuEntry& e) { return e.submenu.has_value(); });
    ASSERT_NE(blocking, menu.end());
    EXPECT_EQ(blocking->submenu->size(), chrome::blocking_menu(*browser).size());

    auto before = order().size();
    by_id(menu, "more_private_tab").m_action();
    build();
    EXPECT_EQ(order().size(), before + 1);
    ASSERT_TRUE(browser->current_untracked());
    EXPECT_TRUE(browser->current_untracked()->is_private) << "the private entry opens a private tab";
}

TEST_F(MenuTest, BlockingMenuCountsAndPinsTheSiteLevel)
{
    velto_adblock::prefs::LEVEL.set("light");
    velto_adblock::prefs::SITE_LEVELS.set("");
    auto www = open("https://www.example.com/page");
    auto menu = chrome::blocking_menu(*browser);
    ASSERT_EQ(menu.size(), 7u);
    EXPECT_EQ(title(menu[0]), "0 items blocked");
    EXPECT_FALSE(read([&] { return menu[0].m_enabled.get(); })) << "an information line";
    current().blocked.set(3);
    EXPECT_EQ(title(menu[0]), "3 items blocked");
    current().blocked.set(1);
    EXPECT_EQ(title(menu[0]), "1 item blocked");
    EXPECT_EQ(title(menu[2]), "Use Default (Light)");
    EXPECT_EQ(title(menu[5]), "Strong");

    auto checks = [&] {
        std::vector<bool> out;
        for (std::size_t i = 2; i < menu.size(); ++i)
            out.push_back(read([&] { return menu[i].m_checked->get(); }));
        return out;
    };
    EXPECT_EQ(checks(), (std::vector<bool> { true, false, false, false, false })) << "no entry of its own: the default";

    menu[5].m_action();
    std::string sites = velto_adblock::prefs::SITE_LEVELS.signal().get_untracked();
    EXPECT_NE(sites.find("example.com"), std::string::npos) << sites;
    EXPECT_EQ(sites.find("www."), std::string::npos) << "the site drops the web-host label: " << sites;
    EXPECT_EQ(checks(), (std::vector<bool> { false, false, false, true, false }));

    open("https://shop.example.com/");
    EXPECT_EQ(checks(), (std::vector<bool> { false, false, false, true, false })) << "a subdomain falls back to the site";

    browser->select(www);
    build();
    menu[2].m_action();
    EXPECT_EQ(checks(), (std::vector<bool> { true, false, false, false, false })) << "the default clears the site's level";

    velto_adblock::prefs::SITE_LEVELS.set("{not json");
    EXPECT_EQ(checks(), (std::vector<bool> { true, false, false, false, false })) << "unreadable text: the default";
}

TEST_F(MenuTest, BlockingMenuSaysWhenTheRequestFilterIsOff)
{
    velto_adblock::prefs::LEVEL.set("light");
    open("https://www.example.com/page");
    auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& entry : chrome::blocking_menu(*browser))
            out.push_back(title(entry));
        return out;
    };
    auto before = titles();
    EXPECT_EQ(std::find(before.begin(), before.end(), "Blocking is off: the request filter could not load"), before.end());
    adblock::signals().filter_failure.set("the request decider cannot be loaded: gone.so");
    auto menu = chrome::blocking_menu(*browser);
    ASSERT_EQ(menu.size(), before.size() + 1);
    EXPECT_EQ(title(menu[0]), "0 items blocked");
    EXPECT_EQ(title(menu[1]), "Blocking is off: the request filter could not load") << "right under the count";
    EXPECT_FALSE(read([&] { return menu[1].m_enabled.get(); })) << "an information line";
    adblock::signals().filter_failure.set(std::nullopt);
    EXPECT_EQ(titles(), before);
}

TEST_F(MenuTest, TheProgressLineIsACanvasFollowingTheSelectedTab)
{
    auto toolkit = std::make_unique<zub_spec::testing::MockToolkit>();
    auto* kit = toolkit.get();
    int window = 0;
    zub_spec::Handle root_view = kit->adopt(&window);
    zub_core::tree::install_tree(std::make_unique<zub_core::tree::Tree>(std::move(toolkit), root_view, 800, 600));
    auto root = zub_core::tree::with_tree([](zub_core::tree::TreeOps& t) { return t.root_node(); });
    auto node = this->window.enter([&] {
        zub_core::build::BuildCx cx(root);
        return zub_core::build::build(chrome::progress_line(*browser), cx);
    });
    auto leaf_kind = [&](zub_core::tree::RNode n) {
        return zub_core::tree::with_tree([&](zub_core::tree::TreeOps& t) { return std::string(t.node_kind(n).value_or("")); });
    };
    EXPECT_FALSE(leaf_kind(node).empty());
    open("https://slow.test/");
    current().report(true, 0.5);
    loop().run_ready();
    zub_reactive::flush_sync();
    // The canvas leaf lies inside the wrappers the decorators add.
    std::optional<zub_core::tree::RNode> canvas;
    std::vector<zub_core::tree::RNode> todo { node };
    while (!todo.empty() && !canvas) {
        auto n = todo.back();
        todo.pop_back();
        if (leaf_kind(n) == "zub.canvas")
            canvas = n;
        zub_core::tree::with_tree([&](zub_core::tree::TreeOps& t) {
            if (auto* data = static_cast<zub_core::tree::Tree&>(t).node(n))
                todo.insert(todo.end(), data->children.begin(), data->children.end());
        });
    }
    ASSERT_TRUE(canvas.has_value()) << "the line is a canvas";
    auto handle = zub_core::tree::with_tree([&](zub_core::tree::TreeOps& t) { return t.node_handle_any(*canvas); });
    ASSERT_TRUE(handle.has_value());
    auto& view = zub_spec::testing::MockToolkit::view(*handle);
    ASSERT_TRUE(view.display_list);
    EXPECT_EQ(view.display_list->size(), 1u) << "a loading tab draws one fill";
    current().report(false, 1.0);
    loop().run_ready();
    zub_reactive::flush_sync();
    EXPECT_TRUE(view.display_list->empty()) << "a finished load draws nothing";
    (void)kit;
    this->window.dispose();
    zub_core::tree::uninstall_tree();
}
