#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/ambient/ambient.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/nav/selector.hpp>
#include <zub_reactive/flush.hpp>

#include <zub_pieces/testing/pieces_fixture.hpp>

namespace nav = zub_pieces::nav;
namespace props = zub_spec::props;
namespace rx = zub_reactive;
using nav::NavPresentation;
using nav::NavStyle;
using pieces_support::RNode;
using zub_spec::Cap;
using zub_spec::HeightClass;
using zub_spec::SizeClass;
using zub_spec::Support;
using zub_spec::WidthClass;
using P = props::NavPatch;

namespace {

SizeClass width(WidthClass w) { return SizeClass { w, HeightClass::Expanded }; }

// Destinations inbox and archive use the content list, notes does not.
class SelectorGatingTest : public pieces_support::PiecesTest {
protected:
    void TearDown() override
    {
        zub_core::nav::clear_controllers();
        PiecesTest::TearDown();
    }

    nav::Nav<std::string> selector(NavStyle style)
    {
        scope.enter([&] {
            selection = rx::Signal<std::string>::create("");
            detail = rx::Signal<bool>::create(false);
        });
        auto counts = builds;
        auto page = [counts](std::string key) {
            return [counts, key] {
                ++(*counts)[key];
                return zub_pieces::leaves::label(key + " page");
            };
        };
        return nav::nav(*selection)
            .style(style)
            .items(nav::item("inbox", "Inbox").page(page("inbox")))
            .items(nav::item("notes", "Notes").page(page("notes")))
            .items(nav::item("archive", "Archive").page(page("archive")))
            .content_list([counts] {
                ++(*counts)["list"];
                return zub_pieces::leaves::label("the list");
            })
            .content_list_for([](std::string_view key) { return key != "notes"; })
            .content_title("Message")
            .detail_shown(scope.enter([&] { return rx::AnyBinding<bool>::create(*detail); }));
    }

    void build_selector(nav::Nav<std::string> piece)
    {
        node = build(std::move(piece));
        settle();
    }

    // One flag of each patch of kind `Patch` sent to the node, in order.
    template <class Patch>
    std::vector<bool> sent_flags(bool Patch::*flag)
    {
        std::vector<bool> out;
        for (const P& p : patches<P>(node))
            if (const auto* v = std::get_if<Patch>(&p.value))
                out.push_back(v->*flag);
        return out;
    }

    std::vector<P> sent_since(std::size_t before)
    {
        std::vector<P> all = patches<P>(node);
        return std::vector<P>(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
    }

    // The nodes below `from`, depth first.
    std::vector<RNode> descendants(RNode from)
    {
        std::vector<RNode> out;
        for (RNode child : children(from)) {
            out.push_back(child);
            for (RNode below : descendants(child))
                out.push_back(below);
        }
        return out;
    }
    std::optional<RNode> first_of_kind(RNode from, const std::string& wanted)
    {
        for (RNode n : descendants(from))
            if (kind(n) == wanted)
                return n;
        return std::nullopt;
    }
    std::vector<std::string> label_texts(RNode from)
    {
        std::vector<std::string> out;
        for (RNode n : descendants(from))
            if (kind(n) == "zub.label")
                out.push_back(props_of<props::LabelProps>(n).text);
        return out;
    }
    // The page nodes of the selector's content pages, in order.
    std::vector<RNode> content_pages()
    {
        std::vector<RNode> out;
        for (RNode child : children(node))
            if (props_of<props::NavPageProps>(child).pane == props::Pane::Content)
                out.push_back(child);
        return out;
    }

    std::shared_ptr<std::map<std::string, int>> builds = std::make_shared<std::map<std::string, int>>();
    std::optional<rx::Signal<std::string>> selection;
    std::optional<rx::Signal<bool>> detail;
    RNode node;
};

TEST_F(SelectorGatingTest, AGatedDetailInATabShowsItsGatedTitle)
{
    // Tabs never give the list a column: each tab page gates its detail, and
    // with no width known yet it does so with a stack of its own.
    build_selector(selector(NavStyle::Tabbed));
    ASSERT_EQ(props_of<props::NavProps>(node).presentation, NavPresentation::Tabs);
    EXPECT_FALSE(props_of<props::NavProps>(node).content_list_width.has_value());
    const std::vector<RNode> pages = content_pages();
    ASSERT_EQ(pages.size(), 3u);
    const std::optional<RNode> nested = first_of_kind(pages[0], "zub.nav");
    ASSERT_TRUE(nested.has_value());
    EXPECT_EQ(props_of<props::NavProps>(*nested).title, "Inbox");
    // The ungated destination is an ordinary page.
    EXPECT_FALSE(first_of_kind(pages[1], "zub.nav").has_value());
    EXPECT_EQ((*builds)["inbox"], 0);

    detail->set(true);
    settle();
    EXPECT_EQ(patches<P>(*nested), (std::vector<P> { P { P::Push { "Message" } }, P { P::SetTitle { "Message" } } }));
    // Both gated tabs open their detail; only their own stacks hear of it.
    EXPECT_EQ((*builds)["inbox"], 1);
    EXPECT_EQ((*builds)["archive"], 1);
    for (const P& p : patches<P>(node))
        EXPECT_NE(p.value.index(), 0u) << "a push on the selector itself";
}

TEST_F(SelectorGatingTest, TabsPutListAndPageSideBySideFromSixHundredPoints)
{
    zub_core::ambient::set_window_size_class(root, width(WidthClass::Medium));
    build_selector(selector(NavStyle::Tabbed));
    RNode inbox = content_pages()[0];
    EXPECT_FALSE(first_of_kind(inbox, "zub.nav").has_value());
    EXPECT_EQ(label_texts(inbox), (std::vector<std::string> { "the list", "inbox page" }));

    // Narrower than 600 points: one at a time.
    zub_core::ambient::set_window_size_class(root, width(WidthClass::Compact));
    settle();
    ASSERT_TRUE(first_of_kind(inbox, "zub.nav").has_value());
    EXPECT_EQ(label_texts(inbox), std::vector<std::string> { "the list" });
}

TEST_F(SelectorGatingTest, InAStackTheDetailJoinsTheSelectorsBar)
{
    kit->set_capability(Cap::NavSplit, Support::Emulated);
    kit->set_capability(Cap::NavContentList, Support::Unsupported);
    build_selector(selector(NavStyle::Sidebar));
    ASSERT_EQ(props_of<props::NavProps>(node).presentation, NavPresentation::Stack);
    selection->set("inbox");
    settle();
    EXPECT_EQ(patches<P>(node), (std::vector<P> { P { P::Push { "Inbox" } } }));
    EXPECT_EQ(label_texts(content_pages()[0]), std::vector<std::string> { "the list" });

    detail->set(true);
    settle();
    EXPECT_EQ(patches<P>(node), (std::vector<P> { P { P::Push { "Inbox" } }, P { P::Push { "Message" } },
                                                  P { P::SetTitle { "Message" } } }));
    // The node's back button closes the detail first, then the destination.
    emit(node, zub_spec::events::Back { false });
    settle();
    EXPECT_FALSE(detail->get_untracked());
    EXPECT_EQ(selection->get_untracked(), "inbox");
    EXPECT_EQ(sent_since(3), (std::vector<P> { P { P::Pop {} }, P { P::SetTitle { "Inbox" } } }));
    emit(node, zub_spec::events::Back { false });
    settle();
    EXPECT_EQ(selection->get_untracked(), "");
}

TEST_F(SelectorGatingTest, ANativeContentColumnFollowsTheShownDestination)
{
    build_selector(selector(NavStyle::Sidebar).content_width(250));
    const props::NavProps& shown = props_of<props::NavProps>(node);
    ASSERT_EQ(shown.presentation, NavPresentation::Split);
    EXPECT_EQ(shown.content_list_width, std::optional<double>(250));
    EXPECT_TRUE(shown.content_list_shown);
    // Sidebar, content list, and the first destination's detail page.
    std::vector<props::Pane> panes;
    for (RNode child : children(node))
        panes.push_back(props_of<props::NavPageProps>(child).pane);
    EXPECT_EQ(panes, (std::vector<props::Pane> { props::Pane::Sidebar, props::Pane::ContentList, props::Pane::Content }));
    EXPECT_EQ(label_texts(children(node)[1]), std::vector<std::string> { "the list" });
    EXPECT_EQ(selection->get_untracked(), "inbox");
    // A content-list destination's page carries the content title.
    EXPECT_EQ(patches<P>(node), (std::vector<P> { P { P::Push { "Message" } } }));

    auto columns = [&] { return sent_flags(&P::ShowContentList::shown); };
    selection->set("archive");
    settle();
    EXPECT_TRUE(columns().empty());
    selection->set("notes");
    settle();
    EXPECT_EQ(columns(), std::vector<bool> { false });
    EXPECT_EQ(patches<P>(node).back(), P { P::Push { "Notes" } });
    selection->set("inbox");
    settle();
    EXPECT_EQ(columns(), (std::vector<bool> { false, true }));
}

TEST_F(SelectorGatingTest, AComposedListWithholdsTheDetailInAStackUntilItIsShown)
{
    kit->set_capability(Cap::NavSplit, Support::Emulated);
    kit->set_capability(Cap::NavContentList, Support::Emulated);
    build_selector(selector(NavStyle::Sidebar));
    ASSERT_EQ(props_of<props::NavProps>(node).presentation, NavPresentation::Stack);
    // With a content list the first destination is chosen even in a stack;
    // its list level is pushed and no detail page is built.
    EXPECT_EQ(selection->get_untracked(), "inbox");
    EXPECT_EQ(patches<P>(node), std::vector<P> { P { P::Pushed { true } } });
    EXPECT_EQ((*builds)["inbox"], 0);
    EXPECT_TRUE(content_pages().empty());

    detail->set(true);
    settle();
    EXPECT_EQ((*builds)["inbox"], 1);
    EXPECT_EQ(sent_since(1), std::vector<P> { P { P::Push { "Message" } } });

    // Back on the detail closes it; the row and its list level stay.
    emit(node, zub_spec::events::Back { false });
    settle();
    EXPECT_FALSE(detail->get_untracked());
    EXPECT_EQ(sent_since(2), std::vector<P> { P { P::Pop {} } });
    EXPECT_TRUE(content_pages().empty());
    EXPECT_EQ(selection->get_untracked(), "inbox");

    // An ungated destination is an ordinary page: the list level is
    // withdrawn; back from the page clears the selection.
    selection->set("notes");
    settle();
    EXPECT_EQ(sent_since(3), (std::vector<P> { P { P::ShowContentList { false } }, P { P::Pushed { false } },
                                               P { P::Push { "Notes" } } }));
    emit(node, zub_spec::events::Back { false });
    settle();
    EXPECT_EQ(selection->get_untracked(), "");
    EXPECT_EQ(patches<P>(node).back(), P { P::Pop {} });
}

TEST_F(SelectorGatingTest, ChoosingAListRowInANativeStackPushesItsListLevel)
{
    kit->set_capability(Cap::NavSplit, Support::Emulated);
    build_selector(selector(NavStyle::Sidebar));
    ASSERT_EQ(props_of<props::NavProps>(node).presentation, NavPresentation::Stack);
    const std::optional<RNode> menu = first_of_kind(node, "zub.nav_menu");
    ASSERT_TRUE(menu.has_value());
    auto pushed = [&] { return sent_flags(&P::Pushed::pushed); };
    // notes has no content list; archive has, and its detail is closed.
    emit(*menu, zub_spec::events::Selected { 1 });
    settle();
    EXPECT_EQ(selection->get_untracked(), "notes");
    EXPECT_TRUE(pushed().empty());
    emit(*menu, zub_spec::events::Selected { 2 });
    settle();
    EXPECT_EQ(selection->get_untracked(), "archive");
    EXPECT_EQ(pushed(), std::vector<bool> { true });
    // With the detail open the row shows its detail, not its list.
    detail->set(true);
    settle();
    emit(*menu, zub_spec::events::Selected { 0 });
    settle();
    EXPECT_EQ(pushed(), std::vector<bool> { true });
}

TEST_F(SelectorGatingTest, LeavingTheStackBuildsAWithheldDetail)
{
    // The node shows a split and reports what it really shows.
    kit->set_capability(Cap::NavRepresent, Support::Emulated);
    kit->set_capability(Cap::NavContentList, Support::Emulated);
    zub_core::ambient::set_window_size_class(root, width(WidthClass::Compact));
    build_selector(selector(NavStyle::Sidebar));
    EXPECT_EQ((*builds)["inbox"], 0);
    emit(node, zub_spec::events::PresentationChanged { 0 });
    settle();
    EXPECT_EQ((*builds)["inbox"], 1);
    EXPECT_EQ(patches<P>(node).back(), P { P::Push { "Message" } });
    EXPECT_EQ(content_pages().size(), 1u);
}

TEST_F(SelectorGatingTest, AnOpenSideBySideDetailVotesAndBackClosesIt)
{
    kit->set_capability(Cap::NavContentList, Support::Unsupported);
    build_selector(selector(NavStyle::Sidebar));
    ASSERT_EQ(props_of<props::NavProps>(node).presentation, NavPresentation::Split);
    EXPECT_EQ(label_texts(content_pages()[0]), (std::vector<std::string> { "the list", "inbox page" }));
    auto votes = [&] {
        std::vector<bool> out;
        for (const P& p : patches<P>(node))
            if (const auto* v = std::get_if<P::HostVote>(&p.value))
                out.push_back(v->vote);
        return out;
    };
    EXPECT_TRUE(votes().empty());
    detail->set(true);
    settle();
    EXPECT_EQ(votes(), std::vector<bool> { true });
    emit(node, zub_spec::events::Back { false });
    settle();
    EXPECT_FALSE(detail->get_untracked());
    EXPECT_EQ(selection->get_untracked(), "inbox");
    EXPECT_EQ(votes(), (std::vector<bool> { true, false }));
    // An ungated destination never votes.
    selection->set("notes");
    detail->set(true);
    settle();
    EXPECT_EQ(votes(), (std::vector<bool> { true, false }));
}

TEST_F(SelectorGatingTest, SidebarHeaderAndFooterFrameTheList)
{
    scope.enter([&] { selection = rx::Signal<std::string>::create("a"); });
    node = build(nav::nav(*selection)
                     .items(nav::item("a", "A"))
                     .sidebar_header([] { return zub_pieces::leaves::label("Header"); })
                     .sidebar_footer([] { return zub_pieces::leaves::label("Footer"); }));
    settle();
    const RNode sidebar_page = children(node).front();
    std::vector<std::string> order;
    for (RNode n : descendants(sidebar_page)) {
        if (kind(n) == "zub.label")
            order.push_back(props_of<props::LabelProps>(n).text);
        else if (kind(n) == "zub.nav_menu")
            order.push_back("menu");
    }
    EXPECT_EQ(order, (std::vector<std::string> { "Header", "menu", "Footer" }));

    // A header alone sits above the list in one column.
    rx::Signal<std::string> other = scope.enter([] { return rx::Signal<std::string>::create("a"); });
    RNode second = build(nav::nav(other).items(nav::item("a", "A")).sidebar_header([] {
        return zub_pieces::leaves::label("Only header");
    }));
    settle();
    const std::vector<RNode> column = children(children(children(second).front()).front());
    ASSERT_EQ(column.size(), 2u);
    EXPECT_EQ(kind(column[0]), "zub.label");
    EXPECT_EQ(kind(column[1]), "zub.nav_menu");
}

} // namespace
