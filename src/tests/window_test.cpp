// The browser window on the recording toolkit: the toolbar row, its enabled
// rules and widths, the layout's rows and the covers over the tabs.

#include <algorithm>

#include <gtest/gtest.h>

#include <zubapp/library.hpp>
#include <zubapp/settings.hpp>

#include "support/chrome_window.hpp"

using namespace zubapp;
using test_chrome::MockToolkit;
using test_chrome::RNode;
using test_chrome::Tree;

namespace {

using test_chrome::MockView;

const std::vector<std::string> TOOLBAR_IDS { "toolbar", "back", "forward", "home", "bookmark", "share", "library", "tab_new", "tabs_button", "more" };

class WindowTest : public test_chrome::ChromeWindowTest {
protected:
    // The window's six rows, top to bottom: whether each shows anything.
    std::vector<bool> rows()
    {
        // The column whose first row holds the toolbar.
        std::optional<RNode> at = node("toolbar");
        while (at && children(*at).size() != 6)
            at = parent(*at);
        std::vector<bool> out;
        if (!at) {
            ADD_FAILURE() << "no six-row column";
            return out;
        }
        for (RNode row : children(*at))
            out.push_back(shows(row));
        return out;
    }
    // The covers over the document tabs (overview, library, sign-in).
    std::vector<RNode> cover_nodes()
    {
        std::optional<RNode> stack = node("tabs");
        while (stack && children(*stack).size() != 4)
            stack = parent(*stack);
        std::vector<RNode> out;
        if (!stack)
            return out;
        auto layers = children(*stack);
        out.assign(layers.begin() + 1, layers.end());
        return out;
    }
    // Whether each cover is presented: the last word the toolkit was told.
    std::vector<bool> covers()
    {
        using P = zub_spec::props::CoverPatch;
        std::vector<bool> out;
        for (RNode n : cover_nodes()) {
            auto handle = with([&](Tree& t) { return t.node_handle_any(n); });
            bool presented = false;
            if (handle)
                for (const auto& patch : MockToolkit::view(*handle).patches_as<P>()) {
                    if (std::holds_alternative<P::Present>(patch.value))
                        presented = true;
                    else if (std::holds_alternative<P::Dismiss>(patch.value))
                        presented = false;
                }
            out.push_back(presented);
        }
        return out;
    }
    // The toolkit reports each dismissal as done.
    void finish_dismissals()
    {
        for (RNode n : cover_nodes())
            kit->emit(n.id(), zub_spec::events::CoverDismissed {});
        turn();
    }
    bool sign_in_page_shown()
    {
        auto nodes = cover_nodes();
        return nodes.size() == 3 && !children(nodes[2]).empty();
    }
    std::optional<zub_spec::Icon> icon(const std::string& id)
    {
        const MockView& v = view(id);
        std::optional<zub_spec::Icon> shown;
        if (const auto* p = v.props_as<zub_spec::props::ButtonProps>())
            shown = p->image;
        for (const auto& patch : v.patches_as<zub_spec::props::ButtonPatch>())
            if (const auto* c = std::get_if<zub_spec::props::ButtonPatch::Content>(&patch.value))
                shown = c->content.image;
        return shown;
    }
    std::string title(const std::string& id) { return zub_localization::strip_isolates(view(id).reading.text.value_or("")); }
    std::vector<std::string> own_ids()
    {
        auto all = ids_under(node("toolbar"));
        std::erase_if(all, [](const std::string& id) { return std::find(TOOLBAR_IDS.begin(), TOOLBAR_IDS.end(), id) == TOOLBAR_IDS.end(); });
        return all;
    }
};

} // namespace

TEST_F(WindowTest, TheToolbarRowHoldsItsControlsInOrderInsideTheTabs)
{
    EXPECT_EQ(own_ids(), TOOLBAR_IDS);
    // The toolbar is part of the tabs' layout, not above it.
    std::optional<RNode> at = node("toolbar");
    bool inside = false;
    for (; at && !inside; at = parent(*at))
        inside = *at == node("tabs");
    EXPECT_TRUE(inside);
    struct Case {
        const char* id;
        const char* title;
    };
    for (auto c : { Case { "back", "Back" }, Case { "forward", "Forward" }, Case { "home", "Home" }, Case { "bookmark", "Add Bookmark" },
                    Case { "share", "Share" }, Case { "library", "Bookmarks and History" }, Case { "tab_new", "New Tab" },
                    Case { "tabs_button", "Show All Tabs" }, Case { "more", "More" } }) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(title(c.id), c.title) << "the title is the tooltip and the accessibility label";
        const auto* p = view(c.id).props_as<zub_spec::props::ButtonProps>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->style.kind, zub_spec::props::ButtonStyleSpec::Kind::Borderless);
    }
    EXPECT_EQ(icon("back"), zub_spec::Icon::symbol(zub_spec::Symbol::Back));
    EXPECT_EQ(icon("library"), zub_spec::Icon::named("bookmarks"));
    EXPECT_EQ(icon("tabs_button"), zub_spec::Icon::named("tabs"));
    EXPECT_EQ(icon("more"), zub_spec::Icon::symbol(zub_spec::Symbol::More));
}

TEST_F(WindowTest, EnabledRulesFollowTheCurrentTab)
{
    auto states = [&] {
        std::vector<bool> out;
        for (std::size_t i = 1; i < TOOLBAR_IDS.size(); ++i)
            out.push_back(enabled(TOOLBAR_IDS[i]));
        return out;
    };
    //                                 back   fwd    home  bkmark share  lib   new   tabs  more
    EXPECT_EQ(states(), (std::vector { false, false, true, false, false, true, true, true, true })) << "the start page";
    browser->load_in_current("https://a.test/", true);
    turn();
    EXPECT_EQ(states(), (std::vector { true, false, true, true, false, true, true, true, true }))
        << "a page: back to the start page; share stays off where the platform cannot share";
    current().go_back();
    turn();
    EXPECT_FALSE(enabled("bookmark")) << "back on the start page";
    EXPECT_FALSE(enabled("back"));
}

TEST_F(WindowTest, TheBookmarkButtonFollowsTheLibrary)
{
    browser->load_in_current("https://marks.test/page#top", true);
    turn();
    EXPECT_EQ(title("bookmark"), "Add Bookmark");
    EXPECT_EQ(icon("bookmark"), zub_spec::Icon::symbol(zub_spec::Symbol::Bookmark));
    // Bookmarked without the fragment: the same page by its history key.
    library::toggle_bookmark("https://marks.test/page", "Marks");
    ASSERT_TRUE(settle([&] {
        turn();
        return title("bookmark") == "Remove Bookmark";
    }));
    EXPECT_EQ(icon("bookmark"), zub_spec::Icon::symbol(zub_spec::Symbol::Star));
    library::toggle_bookmark("https://marks.test/page", "Marks");
    ASSERT_TRUE(settle([&] {
        turn();
        return title("bookmark") == "Add Bookmark";
    }));
    EXPECT_EQ(icon("bookmark"), zub_spec::Icon::symbol(zub_spec::Symbol::Bookmark));
}

TEST_F(WindowTest, TheCapsuleTakesTheRestOfTheRowUpTo820Points)
{
    struct Case {
        double window;
        double slot; // what the ten other controls leave
        double capsule;
    };
    // Padding 10 + 10, nine buttons of 28 and nine gaps of 8 leave width − 344.
    for (auto c : { Case { 1000, 656, 656 }, Case { 2000, 1656, 820 }, Case { 1164, 820, 820 } }) {
        SCOPED_TRACE(c.window);
        turn(c.window);
        RNode home = node("home");
        RNode bookmark = node("bookmark");
        auto row = children(parent(home).value());
        auto after_home = std::find(row.begin(), row.end(), home) + 1;
        ASSERT_NE(after_home, row.end());
        zub_geometry::Rect slot = frame(*after_home);
        EXPECT_EQ(slot.x, frame(home).x + frame(home).width + 8);
        EXPECT_EQ(slot.width, c.slot);
        EXPECT_EQ(frame(bookmark).x, slot.x + slot.width + 8);
        // The capsule: the first wrapper inside the slot that does not fill it.
        RNode at = *after_home;
        while (children(at).size() == 1 && frame(at) == slot)
            at = children(at).front();
        zub_geometry::Rect capsule = frame(at);
        EXPECT_EQ(capsule.width, c.capsule);
        EXPECT_EQ(capsule.x - slot.x, (c.slot - c.capsule) / 2) << "centred between the buttons";
    }
}

TEST_F(WindowTest, TheRowsFollowTheTabsTheFindFlagAndTheSuggestions)
{
    // toolbar, top bar, strip, content, find bar, bottom bar
    EXPECT_EQ(rows(), (std::vector { true, false, false, true, false, false })) << "one tab: no strip";
    press("tab_new");
    turn();
    EXPECT_EQ(browser->tabs.ids().size(), 2u);
    EXPECT_EQ(rows(), (std::vector { true, false, true, true, false, false })) << "a second tab shows the strip";
    browser->load_in_current("https://find.test/", true);
    current().finding.set(true);
    turn();
    EXPECT_EQ(rows(), (std::vector { true, false, true, true, true, false })) << "the find bar is the last row";
    browser->close(browser->tabs.selected.get_untracked().value());
    turn();
    EXPECT_EQ(rows(), (std::vector { true, false, false, true, false, false })) << "the other tab is not finding";

    // The suggestion layer over the content: while editing with at least one row.
    auto suggestions_shown = [&] {
        std::optional<RNode> at = node("toolbar");
        while (at && children(*at).size() != 6)
            at = parent(*at);
        auto content = children(*at)[3];
        // The layered stack inside the growing wrapper.
        while (children(content).size() == 1)
            content = children(content)[0];
        auto layers = children(content);
        return layers.size() == 2 && shows(layers[1]);
    };
    EXPECT_FALSE(suggestions_shown());
    browser->omnibox.editing.set(true);
    turn();
    EXPECT_FALSE(suggestions_shown()) << "editing without rows";
    browser->omnibox.rows.set({ velto_model::complete::Row { velto_model::complete::Row::Go { "https://go.test/" } } });
    turn();
    EXPECT_TRUE(suggestions_shown());
    browser->omnibox.editing.set(false);
    turn();
    EXPECT_FALSE(suggestions_shown()) << "rows without editing";
}

TEST_F(WindowTest, NewTabButtonSelectsATabThatEditsItsAddress)
{
    auto first = browser->tabs.selected.get_untracked();
    press("tab_new");
    turn();
    ASSERT_EQ(browser->tabs.ids().size(), 2u);
    EXPECT_NE(browser->tabs.selected.get_untracked(), first);
    EXPECT_EQ(browser->tabs.selected.get_untracked(), browser->tabs.ids().back());
    EXPECT_TRUE(browser->omnibox.editing.get_untracked());
    EXPECT_TRUE(current().start_page.get_untracked());
}

TEST_F(WindowTest, TheCoversFollowTheirSignals)
{
    EXPECT_EQ(covers(), (std::vector { false, false, false }));
    browser->auth.set(zubapp::browser::AuthRequest { "site.test", "Members", false, 0 });
    browser->sign_in.set(chrome::SignIn {});
    turn();
    EXPECT_EQ(covers(), (std::vector { false, false, true })) << "the sign-in sheet over the tabs";
    EXPECT_TRUE(sign_in_page_shown());
    browser->sign_in.set(std::nullopt);
    turn();
    EXPECT_EQ(covers(), (std::vector { false, false, false }));
    EXPECT_TRUE(sign_in_page_shown()) << "the page stays until the sheet has gone";
    finish_dismissals();
    EXPECT_FALSE(sign_in_page_shown());

    // The overview stays while the browser's flag is set; clearing the flag
    // closes it, and a cover the user dismissed clears the flag.
    browser->overview.set(true);
    turn();
    EXPECT_EQ(covers(), (std::vector { true, false, false }));
    EXPECT_TRUE(browser->overview.get_untracked());
    EXPECT_TRUE(find("overview"));
    browser->overview.set(false);
    turn();
    EXPECT_EQ(covers(), (std::vector { false, false, false }));
    finish_dismissals();
    press("tabs_button");
    turn();
    EXPECT_EQ(covers(), (std::vector { true, false, false })) << "the tabs button opens it";
    EXPECT_TRUE(browser->overview.get_untracked());
    kit->emit(cover_nodes()[0].id(), zub_spec::events::Back {});
    turn();
    EXPECT_FALSE(browser->overview.get_untracked()) << "dismissed by the user";
    EXPECT_EQ(covers(), (std::vector { false, false, false }));

    press("library");
    EXPECT_EQ(browser->library_pane.get_untracked(), library::Pane::Bookmarks) << "the library opens on its bookmarks";
    turn();
    EXPECT_EQ(covers(), (std::vector { false, true, false })) << "the library sheet stays while its route holds";
    EXPECT_EQ(browser->library_pane.get_untracked(), library::Pane::Bookmarks);
    press("library_done");
    turn();
    EXPECT_EQ(browser->library_pane.get_untracked(), std::nullopt);
    EXPECT_EQ(covers(), (std::vector { false, false, false }));
}
