#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/tree/tree_ops.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/tabs/document_tabs.hpp>

#include <zub_pieces/testing/pieces_fixture.hpp>

namespace tabs = zub_pieces::tabs;
namespace transfer = zub_spec::transfer;
namespace rx = zub_reactive;
using pieces_support::RNode;
using Ids = std::vector<std::string>;

namespace {

TEST(DocumentTabIds, KeysAreTheStripIdAndTheTabEncoded)
{
    const std::string strip = tabs::document_strip_id(1);
    EXPECT_EQ(strip, "document_strip:1");
    EXPECT_EQ(tabs::document_tab_id(strip, "7"), "document_tab:document_strip%3A1%3A7");
    EXPECT_EQ(tabs::document_close_id(strip, "7"), "document_close:document_strip%3A1%3A7");
    EXPECT_EQ(tabs::document_new_id(strip), "document_new:document_strip%3A1");
    EXPECT_EQ(tabs::document_tab_payload(1, "5"), "1:5");
    EXPECT_EQ(tabs::window_tab_group(1), "zub.documents.1");
    EXPECT_EQ(tabs::STRIP_HEIGHT, 44);
}

TEST(DocumentTabMove, NumbersAreTruncatedAndSaturated)
{
    struct Case {
        double number;
        std::optional<std::size_t> index;
    };
    const std::vector<Case> cases {
        { 2.9, 2 },
        { 0.0, 0 },
        { -0.0, 0 },
        { -1, std::nullopt },
        { -0.5, std::nullopt },
        { std::numeric_limits<double>::infinity(), std::nullopt },
        { std::numeric_limits<double>::quiet_NaN(), std::nullopt },
        { 1e30, std::numeric_limits<std::size_t>::max() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(tabs::tab_move_index(c.number), c.index);
    }
}

transfer::Drop drop_of(std::string payload)
{
    transfer::Item item;
    item.representations.push_back(
        transfer::Representation::make(tabs::DOCUMENT_TAB_TYPE, transfer::Bytes(payload.begin(), payload.end())));
    transfer::Drop drop;
    drop.offer.items.push_back(std::move(item));
    return drop;
}

class DocumentTabsTest : public pieces_support::PiecesTest {
protected:
    tabs::TextTabs make_tabs(Ids ids, std::optional<std::string> selected)
    {
        return scope.enter([&] {
            auto set = tabs::TextTabs::create();
            set.tabs.set(std::move(ids));
            set.selected.set(std::move(selected));
            return set;
        });
    }
    std::optional<RNode> find(const std::string& id)
    {
        return zub_core::tree::with_tree([&](zub_core::tree::TreeOps& t) { return t.find_by_id(id); });
    }
    // The strip's id: host numbers count per process.
    std::optional<std::string> strip_id()
    {
        for (RNode n : descendants(root)) {
            auto id = zub_core::tree::with_tree([&](zub_core::tree::TreeOps& t) { return t.node_id(n); });
            if (id && id->rfind("document_strip:", 0) == 0)
                return id;
        }
        return std::nullopt;
    }
    RNode nav_node()
    {
        for (RNode n : descendants(root))
            if (kind(n) == "zub.nav")
                return n;
        return root;
    }
    std::vector<RNode> descendants(RNode from)
    {
        std::vector<RNode> out;
        std::vector<RNode> todo { from };
        while (!todo.empty()) {
            RNode n = todo.back();
            todo.pop_back();
            out.push_back(n);
            for (RNode c : children(n))
                todo.push_back(c);
        }
        return out;
    }
};

TEST_F(DocumentTabsTest, DropsFromThisHostMoveAndOthersAreRefused)
{
    auto set = make_tabs({ "5", "7", "9" }, "5");
    EXPECT_FALSE(tabs::drop_tab(set, 1, "9", drop_of("2:5")));
    EXPECT_EQ(set.ids(), (Ids { "5", "7", "9" }));
    EXPECT_TRUE(tabs::drop_tab(set, 1, "9", drop_of("1:5")));
    EXPECT_EQ(set.ids(), (Ids { "7", "9", "5" }));
    // Onto an unlisted tab, or an unlisted dragged tab: nothing.
    EXPECT_FALSE(tabs::drop_tab(set, 1, "4", drop_of("1:5")));
    EXPECT_FALSE(tabs::drop_tab(set, 1, "7", drop_of("1:4")));
    EXPECT_FALSE(tabs::drop_tab(set, 1, "7", drop_of("1:\xff")));
    EXPECT_FALSE(tabs::drop_tab(set, 1, "7", transfer::Drop {}));
    EXPECT_EQ(set.ids(), (Ids { "7", "9", "5" }));
}

TEST_F(DocumentTabsTest, BuildsTheStripAndEveryPageOnce)
{
    // As on GTK: no native window tabs, so the composed strip shows.
    kit->set_capability(zub_spec::Cap::WindowTabbing, zub_spec::Support::Unsupported);
    auto set = make_tabs({ "1", "2" }, "1");
    auto built = std::make_shared<std::vector<std::string>>();
    int added = 0;
    build(tabs::document_tabs(set, "New Tab", "Close", [](const std::string& id) { return "Tab " + id; },
                              [built](const std::string& id) {
                                  built->push_back(id);
                                  return zub_pieces::leaves::label(id);
                              })
              .on_new([&added] { ++added; }));
    settle();
    EXPECT_EQ(*built, (Ids { "1", "2" }));
    set.select("2");
    settle();
    EXPECT_EQ(*built, (Ids { "1", "2" }));

    ASSERT_TRUE(strip_id().has_value());
    const std::string strip = *strip_id();
    EXPECT_TRUE(find(tabs::document_tab_id(strip, "2")).has_value());
    EXPECT_TRUE(find(tabs::document_close_id(strip, "1")).has_value());
    ASSERT_TRUE(find(tabs::document_new_id(strip)).has_value());

    zub_core::tree::with_tree([](zub_core::tree::TreeOps& t) {
        t.mark_layout_dirty();
        t.layout_if_needed();
    });
    std::optional<double> strip_height;
    for (RNode n : descendants(root)) {
        if (kind(n) == "zub.scroll") {
            auto frame = zub_core::tree::with_tree([&](zub_core::tree::TreeOps& t) { return t.node_frame(n); });
            if (frame)
                strip_height = frame->height;
        }
    }
    EXPECT_EQ(strip_height, 44.0);

    // Closing through the close button without a close handler closes the tab.
    emit(*find(tabs::document_close_id(strip, "1")), zub_spec::events::Pressed {});
    settle();
    EXPECT_EQ(set.ids(), (Ids { "2" }));
    EXPECT_FALSE(find(tabs::document_tab_id(strip, "1")).has_value());
}

// Tabs the application names are built when first shown, not at once: a
// set of thousands of restored tabs builds the pages on screen. Once built,
// a page stays, as every page does, until its tab is closed.
TEST_F(DocumentTabsTest, TabsThatWaitAreBuiltWhenFirstShownAndThenStay)
{
    kit->set_capability(zub_spec::Cap::WindowTabbing, zub_spec::Support::Unsupported);
    auto set = make_tabs({ "1", "2", "3", "4", "5" }, "1");
    auto built = std::make_shared<std::vector<std::string>>();
    auto ended = std::make_shared<std::vector<std::string>>();
    auto waiting = std::make_shared<std::set<std::string>>(std::set<std::string> { "1", "3", "4", "5" });
    build(tabs::document_tabs(
              set, "New Tab", "Close", [](const std::string& id) { return "Tab " + id; },
              [built, ended](const std::string& id) {
                  built->push_back(id);
                  rx::Scope::current().on_cleanup([ended, id] { ended->push_back(id); });
                  return zub_pieces::leaves::label(id);
              })
              .built_when_shown([waiting](const std::string& id) { return waiting->contains(id); }));
    settle();
    auto pages = [&] {
        std::size_t n = 0;
        for (RNode page : children(nav_node()))
            n += kind(page) == "zub.nav_page" ? 1 : 0;
        return n;
    };
    EXPECT_EQ(*built, (Ids { "2", "1" })) << "the one that does not wait, and the selected tab";
    const std::size_t at_start = pages();

    set.select("4");
    settle();
    set.select("1");
    set.select("4");
    settle();
    EXPECT_EQ(*built, (Ids { "2", "1", "4" })) << "shown once, built once";
    EXPECT_EQ(pages(), at_start + 1);

    // New tabs: one that waits, one that does not.
    waiting->insert("7");
    set.open("6", tabs::Selection::Behind);
    set.open("7", tabs::Selection::Behind);
    settle();
    EXPECT_EQ(*built, (Ids { "2", "1", "4", "6" }));

    // Moving tabs moves no page; closing one never shown ends nothing, a built one its page.
    set.select("1");
    set.move_to("5", 0);
    set.move_to("4", 6);
    set.close("3");
    settle();
    EXPECT_TRUE(ended->empty());
    set.close("4");
    settle();
    EXPECT_EQ(*ended, (Ids { "4" }));
    set.select("5");
    settle();
    EXPECT_EQ(*built, (Ids { "2", "1", "4", "6", "5" }));
    EXPECT_EQ(pages(), at_start + 2) << "pages 1, 2, 6 and 5";
}

// A page whose layout counts the times it is placed.
struct CountedPage {
    struct Counting final : zub_core::layout::Layout {
        std::shared_ptr<int> placed;
        zub_geometry::Size measure(zub_core::layout::LayoutOps&, const std::vector<RNode>&,
                                   zub_spec::Proposal proposal) const override
        {
            return { proposal.width.value_or(0), proposal.height.value_or(0) };
        }
        void place(zub_core::layout::LayoutOps&, const std::vector<RNode>&, zub_geometry::Rect) const override
        {
            ++*placed;
        }
    };
    std::shared_ptr<int> placed;
    RNode build(zub_core::build::BuildCx& cx) &&
    {
        auto layout = std::make_shared<Counting>();
        layout->placed = placed;
        return cx.layout_only(layout, zub_core::layout::Flex {}, false);
    }
};

TEST_F(DocumentTabsTest, SelectingABuiltPageLaysOutNothingAgain)
{
    kit->set_capability(zub_spec::Cap::WindowTabbing, zub_spec::Support::Unsupported);
    auto set = make_tabs({ "1", "2", "3" }, "1");
    auto placed = std::make_shared<int>(0);
    build(tabs::document_tabs(
        set, "New Tab", "Close", [](const std::string& id) { return "Tab " + id; },
        [placed](const std::string&) { return CountedPage { placed }; }));
    settle();
    // Every page built and laid out once: the selection then only moves between them.
    for (const char* id : { "2", "3" }) {
        set.select(id);
        settle();
    }
    const int once = *placed;
    ASSERT_GT(once, 0);
    for (const char* id : { "1", "3", "2", "1" }) {
        set.select(id);
        settle();
        EXPECT_EQ(*placed, once) << "selecting " << id;
    }
    // A layout pass of the window still reaches every page.
    zub_core::tree::with_tree([](zub_core::tree::TreeOps& t) {
        t.mark_layout_dirty();
        t.layout_if_needed();
    });
    EXPECT_EQ(*placed, once + 3) << "each of the three pages once more";
}

TEST_F(DocumentTabsTest, BuildingEveryPageLaysThemOutTogether)
{
    // Laid out after each page was built, the first page would be placed once
    // for every page after it, the pages' layouts growing with their square.
    kit->set_capability(zub_spec::Cap::WindowTabbing, zub_spec::Support::Unsupported);
    const Ids ids { "1", "2", "3", "4", "5", "6" };
    auto set = make_tabs(ids, "3");
    std::map<std::string, std::shared_ptr<int>> placed;
    for (const std::string& id : ids)
        placed[id] = std::make_shared<int>(0);
    build(tabs::document_tabs(
        set, "New Tab", "Close", [](const std::string& id) { return "Tab " + id; },
        [placed](const std::string& id) { return CountedPage { placed.at(id) }; }));
    settle();
    ASSERT_GT(*placed.at("6"), 0);
    for (const std::string& id : ids)
        EXPECT_EQ(*placed.at(id), *placed.at("6")) << "page " << id;
}

TEST_F(DocumentTabsTest, NodeEventsCreateMoveAndClose)
{
    auto set = make_tabs({ "a", "b", "c", "d" }, "a");
    std::vector<std::string> closed;
    int added = 0;
    build(tabs::document_tabs(set, "New", "Close", [](const std::string& id) { return id; },
                              [](const std::string& id) { return zub_pieces::leaves::label(id); })
              .on_close([&closed](std::string id) { closed.push_back(std::move(id)); }));
    settle();
    RNode nav = nav_node();
    ASSERT_EQ(kind(nav), "zub.nav");
    using zub_spec::events::Custom;
    namespace ev = zub_spec::events;
    emit(nav, Custom { "a", ev::TAB_MOVE, 2.9 });
    settle();
    EXPECT_EQ(set.ids(), (Ids { "b", "c", "a", "d" }));
    emit(nav, Custom { "b", ev::TAB_MOVE, 1e30 });
    emit(nav, Custom { "c", ev::TAB_MOVE, -1 });
    emit(nav, Custom { "c", ev::TAB_MOVE, std::nan("") });
    settle();
    EXPECT_EQ(set.ids(), (Ids { "c", "a", "d", "b" }));
    // Without a new-tab handler nothing happens; a close handler decides.
    emit(nav, Custom { "", ev::TAB_NEW, 0 });
    emit(nav, Custom { "d", ev::TAB_CLOSE, 0 });
    emit(nav, Custom { "zz", ev::TAB_CLOSE, 0 });
    settle();
    EXPECT_EQ(added, 0);
    EXPECT_EQ(closed, (Ids { "d" }));
    EXPECT_EQ(set.ids(), (Ids { "c", "a", "d", "b" }));
}

TEST(DocumentTabKeys, NumbersAreKeyedByTheirDigitsAlone)
{
    using Numbers = zub_pieces::nav::Route<std::uint64_t>;
    EXPECT_EQ(Numbers::key(7), "7");
    EXPECT_EQ(Numbers::from_key("18446744073709551615"), std::uint64_t { 18446744073709551615u });
    for (const char* other : { "", "+7", "07", "-7", "7 ", "x", "18446744073709551616" })
        EXPECT_EQ(Numbers::from_key(other), std::nullopt) << '"' << other << '"';
    using Selected = zub_pieces::nav::Route<std::optional<std::uint64_t>>;
    EXPECT_EQ(Selected::key(std::nullopt), "");
    EXPECT_EQ(Selected::from_key(""), std::optional<std::optional<std::uint64_t>>(std::optional<std::uint64_t>()));
    EXPECT_EQ(Selected::from_key("3"), std::optional<std::optional<std::uint64_t>>(std::uint64_t { 3 }));
    EXPECT_EQ(Selected::from_key("03"), std::nullopt) << "no route, not the none route";
}

// The tabs of a numbered set: the strip, payloads and node events speak the
// numbers' text, and a text that names no number moves and closes nothing.
TEST_F(DocumentTabsTest, NumberedTabsKeepTheirKeysThroughEveryText)
{
    kit->set_capability(zub_spec::Cap::WindowTabbing, zub_spec::Support::Unsupported);
    using Numbers = std::vector<std::uint64_t>;
    auto set = scope.enter([] {
        auto made = tabs::TabSet<std::uint64_t>::create();
        made.tabs.set({ 5, 7, 9 });
        made.selected.set(std::uint64_t { 5 });
        return made;
    });
    std::vector<std::uint64_t> closed;
    build(tabs::document_tabs(
              set, "New", "Close", [](std::uint64_t id) { return "Tab " + std::to_string(id); },
              [](std::uint64_t id) { return zub_pieces::leaves::label(std::to_string(id)); })
              .on_close([&closed](std::uint64_t id) { closed.push_back(id); }));
    settle();
    ASSERT_TRUE(strip_id().has_value());
    EXPECT_TRUE(find(tabs::document_tab_id(*strip_id(), "7")).has_value());
    emit(*find(tabs::document_tab_id(*strip_id(), "9")), zub_spec::events::Pressed {});
    settle();
    EXPECT_EQ(set.selected_id(), std::optional<std::uint64_t>(9)) << "a title button selects its tab";

    EXPECT_TRUE(tabs::drop_tab(set, 1, 9, drop_of("1:5")));
    EXPECT_EQ(set.ids(), (Numbers { 7, 9, 5 }));
    EXPECT_FALSE(tabs::drop_tab(set, 1, 7, drop_of("1:05"))) << "not the digits of 5";

    RNode nav = nav_node();
    using zub_spec::events::Custom;
    namespace ev = zub_spec::events;
    emit(nav, Custom { "+5", ev::TAB_MOVE, 0 });
    emit(nav, Custom { "5", ev::TAB_MOVE, 0 });
    emit(nav, Custom { "07", ev::TAB_CLOSE, 0 });
    emit(nav, Custom { "7", ev::TAB_CLOSE, 0 });
    settle();
    EXPECT_EQ(set.ids(), (Numbers { 5, 7, 9 }));
    EXPECT_EQ(closed, (Numbers { 7 }));
}

} // namespace

namespace {

TEST_F(DocumentTabsTest, NativeWindowTabsOpenOneWindowPerTabAndReturnTheContents)
{
    auto set = make_tabs({ "a", "b" }, "a");
    auto native = scope.enter([] { return rx::Signal<bool>::create(true); });
    build(tabs::document_tabs(set, "New", "Close", [](const std::string& id) { return "Tab " + id; },
                              [](const std::string& id) { return zub_pieces::leaves::label(id); })
              .native([native] { return native.get(); }));
    settle();
    // No composed strip while the tabs are native windows.
    EXPECT_FALSE(strip_id().has_value());
    const std::size_t before = kit->windows().size();
    EXPECT_GE(kit->count("group_windows"), 1u);
    EXPECT_GE(before, 2u);

    // Leaving native mode closes the tab windows and builds the strip.
    native.set(false);
    settle();
    kit->deliver_pending();
    settle();
    ASSERT_TRUE(strip_id().has_value());
    EXPECT_TRUE(find(tabs::document_tab_id(*strip_id(), "b")).has_value());
}

} // namespace
