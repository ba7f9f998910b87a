// The window's tabs on the recording toolkit: the strip's chips (keyed, so
// one tab's change touches only its chip), hovering and closing a chip, the
// tab menus, the overview's grid and cards, the site and tab icons, and the
// window title that follows the selected tab.

#include <algorithm>
#include <limits>

#include <gtest/gtest.h>

#include <velto_model/tabs.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/system/system.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_spec/scroll_report.hpp>
#include <zubapp/clock.hpp>
#include <zubapp/favicons.hpp>
#include <zubapp/tab.hpp>

#include "browser/windows.hpp"
#include "chrome/strip.hpp"
#include "lib/stored.hpp"
#include "support/chrome_window.hpp"
#include "support/png.hpp"

using namespace zubapp;
using test_chrome::MockToolkit;
using test_chrome::MockView;
using test_chrome::RNode;
using test_chrome::Tree;
using zubapp::browser::TabKey;

namespace {

class TabChromeTest : public test_chrome::ChromeWindowTest {
protected:
    // The nodes under `n` in tree order.
    std::vector<RNode> subtree(RNode n)
    {
        std::vector<RNode> out;
        std::vector<RNode> todo { n };
        while (!todo.empty()) {
            RNode at = todo.back();
            todo.pop_back();
            out.push_back(at);
            auto kids = children(at);
            todo.insert(todo.end(), kids.rbegin(), kids.rend());
        }
        return out;
    }
    std::optional<MockView*> native(RNode n)
    {
        auto handle = with([&](Tree& t) { return t.node_handle_any(n); });
        if (!handle)
            return std::nullopt;
        return &MockToolkit::view(*handle);
    }
    // Sends the event to the first native view under the element that handles the gesture.
    template <class E>
    void gesture(const std::string& id, zub_spec::GestureKind kind, E event)
    {
        for (RNode n : subtree(node(id)))
            if (auto v = native(n); v && std::find((*v)->gestures.begin(), (*v)->gestures.end(), kind) != (*v)->gestures.end()) {
                kit->emit(n.id(), event);
                turn();
                return;
            }
        ADD_FAILURE() << id << " handles no such gesture";
    }
    void hover(const std::string& id, zub_spec::Phase phase) { gesture(id, zub_spec::GestureKind::Hover, zub_spec::events::Hover { 5, 5, phase }); }
    void tap(const std::string& id) { gesture(id, zub_spec::GestureKind::Tap, zub_spec::events::Tap { 5, 5 }); }

    // The texts shown at and under the element, in tree order.
    std::vector<std::string> texts_under(const std::string& id)
    {
        std::vector<std::string> out;
        for (RNode n : subtree(node(id)))
            if (auto v = native(n); v && (*v)->reading.text && !(*v)->reading.text->empty())
                out.push_back(zub_localization::strip_isolates(*(*v)->reading.text));
        return out;
    }
    // The ids of the elements named `prefix:…` under the element, in tree order.
    std::vector<std::string> keyed_ids(const std::string& within, const std::string& prefix)
    {
        auto all = ids_under(node(within));
        std::erase_if(all, [&](const std::string& id) { return !id.starts_with(prefix + ":"); });
        return all;
    }
    // The background colours the element's own wrappers show now, outermost first.
    std::vector<zub_geometry::Color> backgrounds(const std::string& id)
    {
        std::vector<zub_geometry::Color> out;
        RNode at = node(id);
        for (int depth = 0; depth < 12; ++depth) {
            if (auto v = native(at)) {
                std::optional<zub_geometry::Color> shown;
                if (const auto* p = (*v)->props_as<zub_spec::props::ContainerProps>())
                    shown = p->background;
                for (const auto& patch : (*v)->patches_as<zub_spec::props::ContainerPatch>())
                    if (patch.surface.background)
                        shown = patch.surface.background;
                if (shown)
                    out.push_back(*shown);
            }
            auto kids = children(at);
            if (kids.size() != 1)
                break;
            at = kids[0];
        }
        return out;
    }
    bool opaque_white_among(const std::vector<zub_geometry::Color>& colours)
    {
        return std::any_of(colours.begin(), colours.end(), [](const zub_geometry::Color& c) { return c.a == 1 && c.r == 1 && c.g == 1 && c.b == 1; });
    }
    std::string chip(TabKey id) { return "tab:" + std::to_string(id); }
    std::string card(TabKey id) { return "tab_card:" + std::to_string(id); }
    std::vector<TabKey> open_tabs(std::size_t n)
    {
        std::vector<TabKey> ids { browser->tabs.selected.get_untracked().value() };
        while (ids.size() < n)
            ids.push_back(open("https://site" + std::to_string(ids.size()) + ".test/"));
        return ids;
    }
    std::vector<std::string> entry_titles(const std::vector<zub_pieces::menus::MenuEntry>& entries)
    {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.separator ? "—" : zub_localization::strip_isolates(e.title.resolve()));
        return out;
    }
    std::string text(const std::string& id) { return zub_localization::strip_isolates(view(id).reading.text.value_or("")); }
    void run(const zub_pieces::menus::MenuEntry& entry)
    {
        ASSERT_TRUE(entry.m_action);
        entry.m_action();
        turn();
    }
};

} // namespace

TEST_F(TabChromeTest, TheStripShowsOneChipPerTabAndOnlyWithSeveral)
{
    EXPECT_FALSE(find("tab_strip")) << "one tab hides the strip";
    auto ids = open_tabs(3);
    ASSERT_TRUE(find("tab_strip"));
    EXPECT_EQ(keyed_ids("tab_strip", "tab"), (std::vector<std::string> { chip(ids[0]), chip(ids[1]), chip(ids[2]) }));
    for (const auto& id : ids)
        EXPECT_GE(frame(node(chip(id))).width, 140) << "chips keep their own width";

    // The selected chip is the white pill; the others have none.
    EXPECT_TRUE(opaque_white_among(backgrounds(chip(ids[2]))));
    EXPECT_FALSE(opaque_white_among(backgrounds(chip(ids[0]))));
    tap(chip(ids[0]));
    EXPECT_EQ(browser->tabs.selected.get_untracked(), ids[0]) << "a click on a chip selects its tab";
    EXPECT_TRUE(opaque_white_among(backgrounds(chip(ids[0]))));
    EXPECT_FALSE(opaque_white_among(backgrounds(chip(ids[2]))));

    browser->close(ids[1]);
    turn();
    browser->close(ids[2]);
    turn();
    EXPECT_FALSE(find("tab_strip")) << "back to one tab";
}

TEST_F(TabChromeTest, HoveringAChipShowsItsCloseControlWithoutMovingTheTitle)
{
    auto ids = open_tabs(2);
    const TabKey target = ids[0];
    const std::string close = "tab_close:" + std::to_string(target);
    auto title_x = [&] {
        for (RNode n : subtree(node(chip(target))))
            if (auto v = native(n); v && (*v)->kind == "zub.label")
                return frame(n).x;
        return -1.0;
    };
    double before = title_x();
    EXPECT_FALSE(find(close));
    hover(chip(target), zub_spec::Phase::Began);
    ASSERT_TRUE(find(close));
    EXPECT_FALSE(find("tab_close:" + std::to_string(ids[1]))) << "only the hovered chip";
    EXPECT_EQ(title_x(), before) << "the close control takes the slot that held its place";
    hover(chip(target), zub_spec::Phase::Ended);
    EXPECT_FALSE(find(close));

    // Closing the background chip's tab leaves the selected one.
    hover(chip(target), zub_spec::Phase::Began);
    tap(close);
    EXPECT_EQ(browser->tabs.ids(), (std::vector<TabKey> { ids[1] }));
    EXPECT_EQ(browser->tabs.selected.get_untracked(), ids[1]);
}

TEST_F(TabChromeTest, AChipsTitleIsOneLineCutAtTheEnd)
{
    auto ids = open_tabs(2);
    browser->tab(ids[1])->title.set("A title of many words, far longer than a chip holds on one line or two");
    turn();
    // The title is the chip's last label; the site's monogram comes before it.
    const zub_spec::props::LabelProps* title = nullptr;
    for (RNode n : subtree(node(chip(ids[1]))))
        if (auto v = native(n); v && (*v)->kind == "zub.label")
            title = (*v)->props_as<zub_spec::props::LabelProps>();
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(title->max_lines.has_value()) << "a long title wrapped onto lines the chip's height clips";
}

TEST_F(TabChromeTest, OneTabsChangeTouchesOnlyItsChip)
{
    auto ids = open_tabs(4);
    auto view_of_chip = [&](TabKey id) { return native(node(chip(id))).value_or(nullptr); };
    std::vector<MockView*> before;
    for (const auto& id : ids)
        before.push_back(view_of_chip(id));
    std::size_t made = kit->count("realize");
    auto extra = open("https://added.test/");
    EXPECT_EQ(view_of_chip(ids[0]), before[0]);
    EXPECT_EQ(view_of_chip(ids[3]), before[3]) << "chips of other tabs are kept";
    EXPECT_GT(kit->count("realize"), made);
    browser->close(ids[1]);
    turn();
    EXPECT_EQ(view_of_chip(ids[2]), before[2]);
    EXPECT_EQ(keyed_ids("tab_strip", "tab"), (std::vector<std::string> { chip(ids[0]), chip(ids[2]), chip(ids[3]), chip(extra) }));
}

// A window of many tabs that wait to load, as a restored one has, with
// titles "Site 1"… and the strip scrolled as a person scrolls it.
class ManyTabsTest : public TabChromeTest {
protected:
    // `count` tabs in all, the first one the window's own.
    std::vector<TabKey> open_waiting(std::size_t count)
    {
        std::vector<TabKey> ids = browser->tabs.ids();
        while (ids.size() < count)
            ids.push_back(browser->open_titled("https://site" + std::to_string(ids.size()) + ".test/",
                                               "Site " + std::to_string(ids.size()), zubapp::browser::Selection::Behind,
                                               std::nullopt, zubapp::browser::Loading::WhenShown));
        turn();
        return ids;
    }
    // The scroll view of the strip.
    RNode strip_scroll()
    {
        for (RNode n : subtree(node("tab_strip")))
            if (auto v = native(n); v && (*v)->kind == "zub.scroll")
                return n;
        ADD_FAILURE() << "the strip has no scroll view";
        return root;
    }
    // What the toolkit reports as the strip is scrolled to `offset`.
    void scroll_strip(double offset)
    {
        kit->emit(strip_scroll().id(), zub_spec::events::Custom { "", zub_spec::events::SCROLL_OFFSET, offset });
        turn();
    }
    double content_width()
    {
        auto v = native(strip_scroll());
        return v && (*v)->scroll_content ? (*v)->scroll_content->width : -1;
    }
    std::vector<std::string> chips() { return keyed_ids("tab_strip", "tab"); }
    bool has_chip(TabKey id)
    {
        auto all = chips();
        return std::find(all.begin(), all.end(), chip(id)) != all.end();
    }
};

// However many tabs, the strip builds the chips its view shows and a few
// either way, wherever it is scrolled and whatever time passes; blanks stand
// for the others, so the strip scrolls as far and every chip stands where it
// would.
TEST_F(ManyTabsTest, TheStripBuildsTheChipsItShowsWhereverItIsScrolled)
{
    std::vector<TabKey> ids = open_waiting(400);
    browser->select(ids[200]);
    turn();
    // Before the strip's view says what it shows, ten chips either way of the selected one.
    EXPECT_LE(chips().size(), 21u);
    EXPECT_TRUE(has_chip(ids[200]));
    EXPECT_TRUE(has_chip(ids[193]) && has_chip(ids[207]));
    EXPECT_FALSE(has_chip(ids[0]) || has_chip(ids[399]));
    EXPECT_DOUBLE_EQ(content_width(), 400 * 144 - 4) << "every chip 140 wide, 4 apart";
    EXPECT_DOUBLE_EQ(frame(node(chip(ids[207]))).x - frame(node(chip(ids[200]))).x, 7 * 144);

    // Scrolled to the 300th chip: the chips there, none left where it was.
    scroll_strip(300 * 144);
    EXPECT_TRUE(has_chip(ids[300]) && has_chip(ids[306]));
    EXPECT_FALSE(has_chip(ids[200]));
    EXPECT_LE(chips().size(), 9u + 1 + 2 * 4) << "what 1,264 points show, and four either way";
    EXPECT_DOUBLE_EQ(frame(node(chip(ids[306]))).x - frame(node(chip(ids[300]))).x, 6 * 144);
    EXPECT_DOUBLE_EQ(content_width(), 400 * 144 - 4);
    const std::size_t built = kit->count("realize");
    loop().advance(10'000);
    turn();
    EXPECT_EQ(kit->count("realize"), built) << "nothing more is built as time passes";

    // A tab chosen elsewhere brings its chip; a chip's tab not built yet is selected by a tap.
    browser->select(ids[10]);
    turn();
    EXPECT_TRUE(has_chip(ids[10]));
    EXPECT_FALSE(browser->tab(ids[12]).has_value());
    tap(chip(ids[12]));
    EXPECT_EQ(browser->tabs.selected.get_untracked(), ids[12]);
    ASSERT_TRUE(browser->tab(ids[12]).has_value()) << "shown, the tab is built";
    EXPECT_TRUE(browser->tab(ids[12])->live.get_untracked());
    EXPECT_TRUE(has_chip(ids[12]));
}

// A chip that leaves the strip's view leaves a blank as wide as it was, so
// that nothing after it moves as the strip scrolls.
TEST_F(ManyTabsTest, AWideChipThatGoesLeavesABlankOfItsWidth)
{
    // Labels as wide as their text, seven points a letter; buttons as the window has them.
    kit->set_measure([](const MockView& v, zub_spec::Proposal) {
        if (v.kind == "zub.label")
            return zub_geometry::Size { 7.0 * static_cast<double>(v.reading.text.value_or("").size()), 16 };
        if (v.kind == "zub.button")
            return zub_geometry::Size { 28, 28 };
        return zub_geometry::Size {};
    });
    std::vector<TabKey> ids = open_waiting(60);
    browser->select(ids[2]);
    turn();
    ASSERT_TRUE(browser->tab(ids[2]).has_value());
    browser->tab(ids[2])->title.set("A title long enough to make its chip far wider than the rest");
    turn();
    turn();
    const double wide = frame(node(chip(ids[2]))).width;
    ASSERT_GT(wide, 300);
    const double whole = content_width();
    EXPECT_DOUBLE_EQ(whole, 59 * 144 + wide);

    // Where chip 40 starts: after 39 chips of 140 and the wide one, each with 4 after it.
    const double fortieth = 39 * 144 + wide + 4;
    scroll_strip(fortieth);
    ASSERT_FALSE(has_chip(ids[2]));
    EXPECT_TRUE(has_chip(ids[40]) && has_chip(ids[45]));
    EXPECT_DOUBLE_EQ(content_width(), whole) << "the blank is as wide as the chip was";
    EXPECT_DOUBLE_EQ(frame(node(chip(ids[40]))).x, fortieth) << "chip 40 stands where it stood";
    scroll_strip(0);
    EXPECT_TRUE(has_chip(ids[2]));
    EXPECT_DOUBLE_EQ(content_width(), whole);
}

TEST_F(TabChromeTest, ATabsPageHoldsOnlyWhatItShowsAndARestoredTabNothingUntilShown)
{
    using zubapp::browser::Loading;
    using zubapp::browser::PageError;
    using zubapp::browser::Selection;
    const TabKey first = browser->tabs.selected.get_untracked().value();
    const TabKey restored = browser->open_titled("https://restored.test/", "Restored", Selection::Behind, std::nullopt,
                                                 Loading::WhenShown);
    const TabKey loading
        = browser->open("https://loading.test/", Selection::Behind, zubapp::browser::Privacy::Normal, std::nullopt);
    const TabKey blank = browser->open_titled("", "", Selection::Behind, std::nullopt, Loading::WhenShown);
    const TabKey crashed
        = browser->open("https://crashed.test/", Selection::Behind, zubapp::browser::Privacy::Normal, std::nullopt);
    turn();
    browser->tab(crashed)->unload();
    browser->tab(crashed)->error.set(PageError { "https://crashed.test/", PageError::Kind::Crashed });
    turn();

    // Each tab behind the selected one: the layers its page holds.
    struct Case {
        TabKey id;
        std::vector<std::string> layers;
    };
    const std::vector<Case> cases {
        { restored, {} },
        { loading, { "page" } },
        { blank, {} },
        { crashed, { "error_page" } },
    };
    auto layers_of = [&](TabKey id) {
        std::vector<std::string> out;
        auto ids = ids_under(root);
        for (const std::string layer : { "page", "error_page", "start_page" })
            if (std::find(ids.begin(), ids.end(), layer + ":" + std::to_string(id)) != ids.end())
                out.push_back(layer);
        return out;
    };
    for (const auto& c : cases)
        EXPECT_EQ(layers_of(c.id), c.layers) << "tab " << c.id;
    // The tabs that wait to be shown are records: no model, no page.
    for (const auto& id : { restored, blank })
        EXPECT_FALSE(browser->tab(id).has_value()) << "tab " << id;
    EXPECT_EQ(texts_under(chip(restored)), (std::vector<std::string> { "R", "Restored" }))
        << "its chip shows its record";

    // Shown, the restored tab loads; shown again, the first keeps its page.
    browser->select(restored);
    turn();
    EXPECT_EQ(layers_of(restored), std::vector<std::string> { "page" });
    ASSERT_TRUE(browser->tab(restored).has_value());
    EXPECT_TRUE(browser->tab(restored)->live.get_untracked());
    EXPECT_EQ(browser->tab(restored)->title.get_untracked(), "Restored");
    browser->select(first);
    turn();
    EXPECT_EQ(layers_of(restored), std::vector<std::string> { "page" }) << "a loaded tab keeps its page behind";
    EXPECT_EQ(layers_of(first), std::vector<std::string> { "start_page" });
    browser->select(blank);
    turn();
    EXPECT_EQ(layers_of(blank), std::vector<std::string> { "start_page" });
}

// A tab not built yet is a tab all the same: its card, its menu's duplicate,
// and its closing, which keeps it among the recently closed, read its record.
TEST_F(TabChromeTest, ATabNotBuiltYetActsFromItsRecord)
{
    using zubapp::browser::Loading;
    using zubapp::browser::Selection;
    const TabKey restored = browser->open_titled("https://restored.test/", "Restored", Selection::Behind, std::nullopt,
                                                 Loading::WhenShown);
    turn();
    browser->overview.set(true);
    turn();
    auto shown = texts_under(card(restored));
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Restored"), shown.end()) << "the card shows the record's title";
    browser->overview.set(false);
    turn();

    browser->duplicate(restored);
    turn();
    auto copy = browser->current_untracked();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->url_untracked(), "https://restored.test/");
    EXPECT_EQ(copy->opener, restored);

    ASSERT_FALSE(browser->tab(restored).has_value());
    browser->close(restored);
    turn();
    EXPECT_FALSE(browser->seed(restored).has_value()) << "its record goes with it";
    ASSERT_EQ(browser->recently_closed().size(), 1u);
    EXPECT_EQ(browser->recently_closed().front(),
              (std::pair<std::string, std::string> { "Restored", "https://restored.test/" }));
    browser->reopen_closed();
    turn();
    EXPECT_EQ(browser->current_untracked()->title.get_untracked(), "Restored");
}

TEST(TabStripTest, TheChipsBuiltAtOnceAreThoseTheWindowsWidthHolds)
{
    // Chips are 140 wide with 4 between them: how many fit side by side, as
    // many as a wide window shows at most, and that many for a window of no
    // known or no sensible width.
    struct Case {
        std::optional<double> width;
        std::ptrdiff_t each_way;
    };
    const Case cases[] {
        { std::nullopt, 10 },
        { 1032, 7 },
        { 287.9, 1 },
        { 288, 2 },
        { 143, 0 },
        { 0, 10 },
        { 1440, 10 },
        { 1e9, 10 },
        { -1, 10 },
        { std::numeric_limits<double>::quiet_NaN(), 10 },
        { std::numeric_limits<double>::infinity(), 10 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zubapp::chrome::detail::chips_each_way(c.width), c.each_way)
            << (c.width ? std::to_string(*c.width) : "none");
}

TEST_F(TabChromeTest, TheTabMenuActsOnItsOwnTab)
{
    auto ids = open_tabs(3);
    auto menu = chrome::tab_menu(*browser, ids[1]);
    EXPECT_EQ(entry_titles(menu), (std::vector<std::string> { "Duplicate Tab", "—", "Close Tab", "Close Other Tabs", "Reopen Closed Tab" }));
    EXPECT_FALSE(menu[4].m_enabled.get()) << "nothing closed yet in a new window";
    run(menu[2]);
    EXPECT_EQ(browser->tabs.ids(), (std::vector<TabKey> { ids[0], ids[2] }))
        << "the background tab, not the selected one";
    EXPECT_EQ(browser->tabs.selected.get_untracked(), ids[2]);
    EXPECT_TRUE(chrome::tab_menu(*browser, ids[0])[4].m_enabled.get());
    run(chrome::tab_menu(*browser, ids[0])[4]);
    EXPECT_EQ(current().url.get_untracked(), "https://site1.test/") << "reopened and selected";

    run(chrome::tab_menu(*browser, ids[2])[0]);
    EXPECT_EQ(browser->tabs.ids().size(), 4u);
    EXPECT_EQ(current().url.get_untracked(), "https://site2.test/") << "the duplicate is selected";

    run(chrome::tab_menu(*browser, ids[2])[3]);
    EXPECT_EQ(browser->tabs.ids(), (std::vector<TabKey> { ids[2] }));
    run(chrome::tab_menu(*browser, ids[2])[3]);
    EXPECT_EQ(browser->tabs.ids(), (std::vector<TabKey> { ids[2] })) << "Close Other Tabs on the only tab leaves it";

    auto tabs = chrome::tabs_menu(*browser);
    EXPECT_EQ(entry_titles(tabs), (std::vector<std::string> { "New Tab", "New Private Tab", "—", "Close Tab" }));
    run(tabs[1]);
    EXPECT_TRUE(current().is_private);
    run(tabs[3]);
    EXPECT_EQ(browser->tabs.ids(), (std::vector<TabKey> { ids[2] })) << "the tabs menu closes the selected tab";
}

TEST_F(TabChromeTest, TheOverviewShowsACardPerTabInRowsOfFour)
{
    auto ids = open_tabs(5);
    browser->show_overview();
    turn();
    ASSERT_TRUE(find("overview"));
    EXPECT_EQ(keyed_ids("tab_grid", "tab_card"),
              (std::vector<std::string> { card(ids[0]), card(ids[1]), card(ids[2]), card(ids[3]), card(ids[4]) }));
    // Rows: the first holds cards 1 to 4, the second card 5 and three growing spacers.
    auto row_of = [&](const std::string& card) -> std::optional<RNode> {
        for (auto at = parent(node(card)); at; at = parent(*at))
            if (children(*at).size() == 4)
                return at;
        return std::nullopt;
    };
    auto first = row_of(card(ids[0]));
    auto second = row_of(card(ids[4]));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(row_of(card(ids[i])), first) << i;
    auto in_second = ids_under(*second);
    EXPECT_EQ(std::count_if(in_second.begin(), in_second.end(), [](const std::string& id) { return id.starts_with("tab_card:"); }), 1);
    EXPECT_EQ(text("tab_count"), "5 Tabs");

    // Closing a card's tab rebuilds the grid without it; Done closes the overview.
    tap("card_close:" + std::to_string(ids[1]));
    turn();
    EXPECT_FALSE(find(card(ids[1])));
    EXPECT_EQ(text("tab_count"), "4 Tabs");
    press("overview_done");
    turn();
    EXPECT_FALSE(browser->overview.get_untracked());
}

TEST_F(TabChromeTest, TappingACardSelectsItAndClosesTheOverview)
{
    auto ids = open_tabs(3);
    browser->show_overview();
    turn();
    tap(card(ids[0]));
    EXPECT_EQ(browser->tabs.selected.get_untracked(), ids[0]);
    EXPECT_FALSE(browser->overview.get_untracked());

    browser->show_overview();
    turn();
    press("overview_new");
    turn();
    EXPECT_EQ(browser->tabs.ids().size(), 4u);
    EXPECT_TRUE(browser->omnibox.editing.get_untracked()) << "the new tab's address field takes the focus";
    EXPECT_FALSE(browser->overview.get_untracked());
}

TEST_F(TabChromeTest, TheRingAndBorderAreOverlaysOfThePreview)
{
    auto ids = open_tabs(3);
    browser->select(ids[1]);
    browser->show_overview();
    turn();
    // The drawings under a card.
    auto drawings = [&](const std::string& card) {
        std::vector<RNode> out;
        for (RNode n : subtree(node(card)))
            if (with([&](Tree& t) { return t.node_kind(n); }) == "zub.canvas")
                out.push_back(n);
        return out;
    };
    struct Case {
        std::string card;
        std::size_t drawn;
        const char* why;
    };
    for (const Case& c : { Case { card(ids[1]), 2u, "the selected card: ring and border" },
                           Case { card(ids[0]), 1u, "another card: the border alone" } }) {
        auto drawn = drawings(c.card);
        ASSERT_EQ(drawn.size(), c.drawn) << c.why;
        // Each is an overlay: the second child of a container that lays it
        // over the whole of its first, where the preview is.
        for (RNode d : drawn) {
            RNode branch = d;
            std::optional<RNode> up = parent(d);
            while (up && children(*up).size() != 2) {
                branch = *up;
                up = parent(*up);
            }
            ASSERT_TRUE(up) << c.why;
            auto pair = children(*up);
            EXPECT_EQ(pair[1], branch) << c.why;
            EXPECT_GT(subtree(pair[0]).size(), 1u) << c.why << ": laid over the preview";
            EXPECT_TRUE(ids_under(branch).empty()) << c.why << ": the drawing holds no control";
        }
    }
    // Drawn over the preview, the close button and the card still take their taps.
    tap(card(ids[0]));
    EXPECT_EQ(browser->tabs.selected.get_untracked(), ids[0]);
    browser->show_overview();
    turn();
    tap("card_close:" + std::to_string(ids[2]));
    turn();
    EXPECT_EQ(browser->tabs.ids().size(), 2u);
}

TEST_F(TabChromeTest, SiteIconsShowTheCachedIconElseTheMonogram)
{
    favicons::clear();
    // The views under the icon alone: the window's own pages may rebuild
    // meanwhile, when the library answers them.
    auto kinds = [&](const std::string& address) {
        RNode built = root;
        in_scope([&] {
            zub_core::build::BuildCx cx(root);
            built = zub_core::build::build(chrome::site_icon([address] { return address; }, 40), cx);
        });
        turn();
        std::vector<std::string> out;
        for (RNode n : subtree(built)) {
            auto found = native(n);
            if (!found)
                continue;
            const MockView& v = **found;
            if (const auto* p = v.props_as<zub_spec::props::LabelProps>())
                out.push_back("label " + p->text);
            else if (v.kind == "zub.image")
                out.push_back("image");
        }
        return out;
    };
    auto icon = favicons::normalize(test_png::png(30, 30));
    ASSERT_TRUE(icon);
    favicons::write_disk("kept.test", *icon);
    EXPECT_EQ(kinds("https://kept.test/a"), (std::vector<std::string> { "image" })) << "the cached icon";
    EXPECT_EQ(kinds("https://www.mono.test/"), (std::vector<std::string> { "label M" })) << "no icon: the monogram of the site";
    favicons::clear();
    turn();
}

TEST(WindowTitle, FollowsTheTabTitle)
{
    EXPECT_EQ(chrome::window_title("Page A", "Velto"), "Page A \u2014 Velto");
    EXPECT_EQ(chrome::window_title("", "Velto"), "Velto");
}

namespace {

// The chrome bar built alone, as no window layout places it.
class ChromeBarTest : public TabChromeTest {
protected:
    zub_core::build::AnyPiece content(browser::Browser b) override { return chrome::chrome_bar(std::move(b)); }
};

} // namespace

TEST_F(ChromeBarTest, ShowsHomeTheCapsuleAndItsGroupUntilTheAddressIsEdited)
{
    for (const char* id : { "home", "address_bar", "new_tab_button", "tabs_button", "more" })
        EXPECT_TRUE(find(id)) << id;
    EXPECT_FALSE(find("address_cancel"));
    // The bar's height is its outermost frame's, round the row that holds Home.
    double tallest = 0;
    for (std::optional<RNode> at = parent(node("home")); at && *at != root; at = parent(*at))
        tallest = std::max(tallest, frame(*at).height);
    EXPECT_EQ(tallest, 56);
    // The row that holds Home is that height itself, and the capsule in it 40 high.
    std::optional<RNode> row = parent(node("home"));
    while (row && frame(*row).width < frame(node("address_bar")).width)
        row = parent(*row);
    ASSERT_TRUE(row);
    EXPECT_EQ(frame(*row).height, 56) << "the row, not only what is round it";
    // The capsule: the wrappers from the address field up to the row.
    double capsule = 0, radius = 0;
    for (std::optional<RNode> at = node("address_bar"); at && *at != *row; at = parent(*at)) {
        capsule = std::max(capsule, frame(*at).height);
        if (auto v = native(*at))
            if (const auto* p = (*v)->props_as<zub_spec::props::ContainerProps>())
                radius = std::max(radius, p->corner_radius);
    }
    EXPECT_EQ(capsule, 40);
    EXPECT_EQ(radius, 20) << "the capsule's corners are round";
    EXPECT_EQ(texts_under("tabs_button"), (std::vector<std::string> { "1" })) << "the tab count";
    // More opens the chrome menu, whose first entry goes forward.
    std::vector<std::string> more_ids;
    for (RNode n : subtree(node("more")))
        if (auto v = native(n); v && (*v)->button_menu)
            for (const auto& item : (*v)->button_menu(zub_geometry::Point { 0, 0 }))
                if (const auto* entry = std::get_if<zub_spec::MenuItem::Item>(&item.value); entry && entry->id)
                    more_ids.push_back(*entry->id);
    ASSERT_FALSE(more_ids.empty()) << "More has no menu";
    EXPECT_EQ(more_ids.front(), "more_forward");
    EXPECT_EQ(std::count(more_ids.begin(), more_ids.end(), "more_hide_toolbar"), 0) << "the page menu's entry";

    press("new_tab_button");
    turn();
    EXPECT_EQ(browser->tabs.ids().size(), 2u);
    // A new tab starts editing its address: the group gives way to Cancel.
    ASSERT_TRUE(browser->omnibox.editing.get_untracked());
    for (const char* id : { "home", "new_tab_button", "tabs_button", "more" })
        EXPECT_FALSE(find(id)) << id << " while editing";
    ASSERT_TRUE(find("address_cancel"));
    press("address_cancel");
    turn();
    EXPECT_FALSE(browser->omnibox.editing.get_untracked());
    EXPECT_EQ(texts_under("tabs_button"), (std::vector<std::string> { "2" }));

    tap("tabs_button");
    EXPECT_TRUE(browser->overview.get_untracked()) << "a tap on the count opens the overview";
}

TEST_F(TabChromeTest, TheBarColourFollowsTheAppearance)
{
    auto dark = zub_core::dark_signal();
    bool was = dark.get_untracked();
    struct Case {
        bool dark;
        zub_geometry::Color color;
    };
    for (const auto& c : { Case { true, zub_geometry::Color::rgba(28 / 255.0, 28 / 255.0, 30 / 255.0, 1) },
                           Case { false, zub_geometry::Color::rgba(242 / 255.0, 242 / 255.0, 247 / 255.0, 1) } }) {
        dark.set(c.dark);
        EXPECT_EQ(chrome::bar_color(), c.color) << (c.dark ? "dark" : "light");
    }
    dark.set(was);
}

namespace {

// A window restoring a session of `count` tabs, the one in the middle
// selected, built by hand so that one test can hold two of them.
class RestoredWindow : public TabChromeTest {
public:
    explicit RestoredWindow(std::size_t count) : m_count(count) { SetUp(); }
    ~RestoredWindow() override { TearDown(); }
    RestoredWindow(const RestoredWindow&) = delete;
    RestoredWindow& operator=(const RestoredWindow&) = delete;

    using TabChromeTest::browser;
    using TabChromeTest::chip;
    using TabChromeTest::keyed_ids;
    using TabChromeTest::kit;
    using TabChromeTest::loop;
    using TabChromeTest::turn;
    using TabChromeTest::with;

    // The elements named `prefix:…` in the whole window.
    std::size_t elements(const std::string& prefix)
    {
        auto all = ids_under(root);
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [&](const std::string& id) { return id.starts_with(prefix + ":"); }));
    }
    std::size_t live_nodes()
    {
        return with([](Tree& t) { return t.live_node_count(); });
    }

private:
    void TestBody() override { }
    void prepare() override
    {
        zubapp::browser::detail::reset_primary();
        velto_model::tabs::Session session;
        const std::int64_t now = zubapp::clock::now_ms();
        for (std::size_t i = 1; i <= m_count; ++i)
            session.tabs.push_back({ "https://site" + std::to_string(i) + ".test/", "Site " + std::to_string(i),
                                     now - static_cast<std::int64_t>(i) });
        session.selected = m_count / 2;
        zubapp::stored::session_store()->set("velto.session", session.encode());
    }

    std::size_t m_count;
};

} // namespace

// A session of 10,000 tabs starts as records: one tab built, the shown one,
// with its page's views, and the chips the strip shows, as one of 200 does;
// nothing more is built as time passes, and nothing is lost: the session the
// window saves holds every tab, in order, with its address and title.
TEST(RestoredTabs, TenThousandTabsStartAsRecordsAndAreAllSavedBack)
{
    struct Made {
        std::size_t models = 0;
        std::size_t views = 0;
        std::size_t nodes = 0;
    };
    auto made = [](RestoredWindow& w) {
        return Made { w.browser->built.get_untracked().size(), w.kit->count("realize"), w.live_nodes() };
    };
    Made many;
    {
        RestoredWindow w(10000);
        std::vector<TabKey> ids = w.browser->tabs.ids();
        ASSERT_EQ(ids.size(), 10000u);
        EXPECT_EQ(w.browser->tabs.selected.get_untracked(), ids[5000]);
        many = made(w);
        EXPECT_EQ(many.models, 1u) << "only the shown tab is built";
        EXPECT_EQ(w.elements("page"), 1u) << "only the shown tab has a page view";
        std::size_t chips = w.keyed_ids("tab_strip", "tab").size();
        EXPECT_LE(chips, 21u) << "the chips around the selected one";
        EXPECT_GE(chips, 1u);
        w.loop().advance(10'000);
        w.turn();
        EXPECT_EQ(w.kit->count("realize"), many.views) << "nothing more is built as time passes";
        EXPECT_EQ(w.browser->built.get_untracked().size(), 1u);

        // A switch is saved: every tab, in order, with its address and title.
        w.browser->select(ids[7]);
        w.turn();
        w.loop().advance(1'000);
        auto saved
            = velto_model::tabs::Session::decode(zubapp::stored::session_store()->get("velto.session").value_or(""));
        ASSERT_EQ(saved.tabs.size(), 10000u);
        for (std::size_t i = 0; i < saved.tabs.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            if (saved.tabs[i].url != "https://site" + n + ".test/" || saved.tabs[i].title != "Site " + n) {
                ADD_FAILURE() << "tab " << i << " is saved as " << saved.tabs[i].url << " " << saved.tabs[i].title;
                break;
            }
        }
        EXPECT_EQ(saved.selected, 7u);
    }
    // One of 200 tabs starts with as much.
    RestoredWindow w(200);
    ASSERT_EQ(w.browser->tabs.ids().size(), 200u);
    Made few = made(w);
    EXPECT_EQ(many.views, few.views) << "views made: " << few.views << " for 200 tabs, " << many.views << " for 10,000";
    EXPECT_EQ(many.nodes, few.nodes) << "nodes: " << few.nodes << " for 200 tabs, " << many.nodes << " for 10,000";
}
