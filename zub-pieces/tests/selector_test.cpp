#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/ambient/ambient.hpp>
#include <zub_core/edit/edit.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_core/nav/requests.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/nav/selector.hpp>
#include <zub_reactive/flush.hpp>

#include "support/memory_nav_store.hpp"
#include <zub_pieces/testing/pieces_fixture.hpp>

namespace nav = zub_pieces::nav;
namespace props = zub_spec::props;
namespace rx = zub_reactive;
using nav::NavPresentation;
using nav::NavStyle;
using zub_spec::Cap;
using zub_spec::SizeClass;
using zub_spec::Support;
using zub_spec::WidthClass;
using pieces_support::RNode;

namespace {

constexpr Support N = Support::Native;
constexpr Support C = Support::Emulated;
constexpr Support U = Support::Unsupported;

std::optional<SizeClass> width(WidthClass w) { return SizeClass { w, zub_spec::HeightClass::Expanded }; }

TEST(ChoosePresentation, FollowsTheAnswersTheStyleAndTheWidth)
{
    const auto split = NavPresentation::Split;
    const auto stack = NavPresentation::Stack;
    const auto tabs = NavPresentation::Tabs;
    const auto side_tabs = nav::SIDEBAR_TABS;
    struct Case {
        const char* why;
        nav::NavAnswers answers;
        NavStyle style;
        std::optional<NavPresentation> requested;
        std::optional<SizeClass> size;
        nav::PresentationChoice expected;
    };
    const std::vector<Case> cases {
        { "split asked without a native split", { C, N, N, N, N }, NavStyle::Sidebar, split, {}, { stack, stack, false } },
        { "sidebar tabs asked without tabs", { N, U, N, N, N }, NavStyle::Sidebar, side_tabs, {}, { split, split, false } },
        { "tabs asked without tabs or split", { C, U, N, N, N }, NavStyle::Sidebar, tabs, {}, { stack, stack, false } },
        { "stack asked", { N, N, N, N, N }, NavStyle::Tabbed, stack, {}, { stack, stack, false } },
        { "adaptive, compact, adaptive tabs", { N, N, N, N, N }, NavStyle::Adaptive, {}, width(WidthClass::Compact), { tabs, tabs, true } },
        { "adaptive, compact, no adaptive tabs", { N, N, U, N, N }, NavStyle::Adaptive, {}, width(WidthClass::Compact), { stack, stack, true } },
        { "adaptive, medium", { N, N, U, N, N }, NavStyle::Adaptive, {}, width(WidthClass::Medium), { side_tabs, side_tabs, true } },
        { "adaptive, expanded", { N, N, N, N, N }, NavStyle::Adaptive, {}, width(WidthClass::Expanded), { split, split, true } },
        { "adaptive, no size class", { N, N, N, N, N }, NavStyle::Adaptive, {}, {}, { split, split, true } },
        { "adaptive without tabs is the sidebar style", { N, U, N, N, N }, NavStyle::Adaptive, {}, width(WidthClass::Compact), { stack, stack, true } },
        { "adaptive, nobody re-decides", { U, N, N, U, N }, NavStyle::Adaptive, {}, width(WidthClass::Expanded), { tabs, tabs, true } },
        { "tabbed without tabs still gets tabs", { N, U, U, N, N }, NavStyle::Tabbed, {}, {}, { tabs, tabs, true } },
        { "sidebar, compact", { N, N, N, N, N }, NavStyle::Sidebar, {}, width(WidthClass::Compact), { stack, stack, true } },
        { "sidebar, medium", { N, N, N, N, N }, NavStyle::Sidebar, {}, width(WidthClass::Medium), { split, split, true } },
        { "sidebar, compact, nobody re-decides", { N, N, N, U, N }, NavStyle::Sidebar, {}, width(WidthClass::Compact), { split, split, true } },
        { "sidebar without split", { C, N, N, N, N }, NavStyle::Sidebar, {}, {}, { stack, stack, true } },
        { "node decides, adaptive with tabs", { N, N, N, C, N }, NavStyle::Adaptive, {}, width(WidthClass::Expanded), { tabs, tabs, true } },
        { "node decides, sidebar style starts split", { N, N, N, C, N }, NavStyle::Sidebar, {}, width(WidthClass::Compact), { split, stack, true } },
        { "node decides, tabbed keeps tabs", { N, N, U, C, N }, NavStyle::Tabbed, {}, {}, { tabs, tabs, true } },
        { "node decides, adaptive medium without adaptive tabs", { N, N, U, C, N }, NavStyle::Adaptive, {}, width(WidthClass::Medium), { split, side_tabs, true } },
        { "node decides, no split", { C, N, U, C, N }, NavStyle::Sidebar, {}, {}, { stack, stack, true } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(nav::choose_presentation(c.answers, c.style, c.requested, c.size), c.expected);
    }
}

// ---- Item derivation

nav::SelItem sel_item(std::string key, std::string title)
{
    nav::SelItem made;
    made.key = std::move(key);
    made.title = zub_pieces::sources::into_text(title);
    return made;
}

TEST(SelItems, NoItemsDeriveTenEmptyColumns)
{
    auto items = nav::SelItems::make({}, {});
    EXPECT_EQ(items->derive(), nav::NavRows {});
}

TEST(SelItems, ColumnsComeFromStaticAndDynamicItemsInOrder)
{
    std::vector<nav::ItemSource> sources;
    sources.emplace_back(nav::item("a", "Alpha").icon("star").caption("").section(std::string("s"), "Section"));
    sources.emplace_back(nav::nav_items([] {
        auto b = sel_item("b", "Beta");
        b.meta.caption = zub_pieces::sources::into_text("two");
        return std::vector<nav::SelItem> { b };
    }));
    auto items = nav::SelItems::make(std::move(sources), {});
    nav::NavRows rows = items->derive();
    EXPECT_EQ(rows.keys, (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(rows.titles, (std::vector<std::string> { "Alpha", "Beta" }));
    EXPECT_EQ(rows.icons[0], "star");
    // An empty caption is no caption.
    EXPECT_EQ(rows.captions, (std::vector<std::optional<std::string>> { std::nullopt, "two" }));
    EXPECT_EQ(rows.section_titles, (std::vector<std::optional<std::string>> { "Section", std::nullopt }));
    EXPECT_EQ(rows.section_keys, (std::vector<std::optional<std::string>> { "s", std::nullopt }));
    EXPECT_EQ(rows.menus.size(), 2u);
}

TEST(SelItems, PagesTitlesAndImmersiveFlags)
{
    auto built = std::make_shared<std::vector<std::string>>();
    auto page = [built](std::string name) {
        return nav::PageBuilder([built, name] {
            built->push_back(name);
            return nav::AnyPiece(zub_core::build::PieceFn([](zub_core::build::BuildCx& cx) { return zub_core::build::build_absent(cx); }));
        });
    };
    auto dynamic_keys = std::make_shared<std::vector<std::string>>(std::vector<std::string> { "a", "d" });
    std::vector<nav::ItemSource> sources;
    nav::NavItem a = nav::item("a", "Alpha");
    a.page_builder = page("static a");
    sources.emplace_back(std::move(a));
    sources.emplace_back(nav::nav_items([dynamic_keys, page] {
        std::vector<nav::SelItem> list;
        for (const std::string& key : *dynamic_keys) {
            auto entry = sel_item(key, key);
            entry.page = page("dynamic " + key + std::to_string(dynamic_keys->size()));
            entry.immersive = key == "a";
            list.push_back(std::move(entry));
        }
        return list;
    }));
    auto items = nav::SelItems::make(std::move(sources), nav::DestinationBuilder([page](std::string_view key) {
        return page("destination " + std::string(key))();
    }));
    static_cast<void>(items->derive());

    // The static page wins over a dynamic one of the same key.
    static_cast<void>(items->build_page("a"));
    static_cast<void>(items->build_page("d"));
    static_cast<void>(items->build_page("z"));
    EXPECT_EQ(*built, (std::vector<std::string> { "static a", "dynamic d2", "destination z" }));

    // An item that leaves its list keeps its page builder; a new one with the key replaces it.
    *dynamic_keys = { "x" };
    static_cast<void>(items->derive());
    static_cast<void>(items->build_page("d"));
    *dynamic_keys = { "d" };
    static_cast<void>(items->derive());
    static_cast<void>(items->build_page("d"));
    EXPECT_EQ(built->at(3), "dynamic d2");
    EXPECT_EQ(built->at(4), "dynamic d1");

    // A non-immersive static item does not end the walk.
    *dynamic_keys = { "a" };
    EXPECT_TRUE(items->immersive_of("a"));
    EXPECT_FALSE(items->immersive_of("d"));
    EXPECT_TRUE(items->static_title("a").has_value());
    EXPECT_FALSE(items->static_title("d").has_value());
}

// ---- The built selector

using Keys = std::vector<std::string>;

class SelectorTest : public pieces_support::PiecesTest {
protected:
    // Destinations from a signal of keys, each page counting its builds.
    nav::NavItems listed(rx::Signal<Keys> keys, rx::Signal<std::map<std::string, std::string>> titles)
    {
        auto counts = builds;
        return nav::nav_items([keys, titles, counts] {
            std::vector<nav::SelItem> list;
            auto names = titles.get();
            for (const std::string& key : keys.get()) {
                nav::SelItem entry = sel_item(key, names.count(key) ? names[key] : key);
                entry.page = nav::PageBuilder([counts, key] {
                    ++(*counts)[key];
                    return nav::AnyPiece(zub_pieces::leaves::label(key));
                });
                list.push_back(std::move(entry));
            }
            return list;
        });
    }

    RNode build_nav(NavStyle style, Keys initial, std::optional<std::string> selected)
    {
        scope.enter([&] {
            keys = rx::Signal<Keys>::create(std::move(initial));
            titles = rx::Signal<std::map<std::string, std::string>>::create({});
            selection = rx::Signal<std::string>::create(selected.value_or(""));
        });
        node = build(nav::nav(*selection).style(style).items(listed(*keys, *titles)));
        settle();
        return node;
    }

    std::vector<props::NavPatch> nav_patches() { return patches<props::NavPatch>(node); }
    std::vector<props::NavPatch> nav_patches_since(std::size_t before)
    {
        std::vector<props::NavPatch> all = nav_patches();
        return std::vector<props::NavPatch>(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
    }
    RNode menu_node()
    {
        RNode sidebar_page = children(node).front();
        return children(sidebar_page).front();
    }

    std::shared_ptr<std::map<std::string, int>> builds = std::make_shared<std::map<std::string, int>>();
    std::optional<rx::Signal<Keys>> keys;
    std::optional<rx::Signal<std::map<std::string, std::string>>> titles;
    std::optional<rx::Signal<std::string>> selection;
    RNode node;
};

props::NavPatch select(std::uint64_t i) { return props::NavPatch { props::NavPatch::Select { i } }; }
props::NavPatch reorder(std::vector<std::size_t> order) { return props::NavPatch { props::NavPatch::Reorder { std::move(order) } }; }

TEST_F(SelectorTest, AsksTheNavigationCapabilitiesInOrder)
{
    build_nav(NavStyle::Sidebar, { "a" }, std::nullopt);
    std::vector<std::string> asked;
    for (const auto& call : kit->calls_named("capability"))
        asked.push_back(call.detail);
    const std::vector<Cap> order { Cap::NavSplit, Cap::NavTabs, Cap::NavTabsAdaptive, Cap::NavRepresent,
                                   Cap::NavContentList, Cap::Toolbar, Cap::NavReorder };
    ASSERT_GE(asked.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(asked[i], zub_spec::debug_text(order[i])) << i;
}

TEST_F(SelectorTest, TheNodeSaysWhetherItsPresentationIsAutomaticAndItHasASidebarToggle)
{
    struct Case {
        NavStyle style;
        std::optional<NavPresentation> requested;
        bool toggle;
        bool automatic;
        bool shown_toggle;
    };
    const Case cases[] = {
        { NavStyle::Sidebar, std::nullopt, true, true, true },
        { NavStyle::Sidebar, NavPresentation::Split, true, false, true },
        { NavStyle::Sidebar, std::nullopt, false, true, false },
        { NavStyle::Tabbed, std::nullopt, true, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "style " << static_cast<int>(c.style) << " toggle " << c.toggle);
        rx::Signal<std::string> chosen = scope.enter([] { return rx::Signal<std::string>::create("a"); });
        RNode built = build(nav::nav(chosen).style(c.style).presentation(c.requested).sidebar_toggle(c.toggle).items(
            nav::item("a", "A")));
        settle();
        const props::NavProps& shown = props_of<props::NavProps>(built);
        EXPECT_EQ(shown.automatic, c.automatic);
        EXPECT_EQ(shown.sidebar_toggle, c.shown_toggle);
    }
}

TEST_F(SelectorTest, TabbedStyleNeverAsksForTheSidebarToggle)
{
    build_nav(NavStyle::Tabbed, { "a" }, std::nullopt);
    for (const auto& call : kit->calls_named("capability"))
        EXPECT_NE(call.detail, zub_spec::debug_text(Cap::Toolbar));
}

TEST_F(SelectorTest, TabsBuildEveryPageOnceAndThenOnlySelect)
{
    build_nav(NavStyle::Tabbed, { "a", "b" }, "a");
    EXPECT_EQ(props_of<props::NavProps>(node).presentation, NavPresentation::Tabs);
    kit->clear_calls();
    const std::size_t before = nav_patches().size();
    selection->set("b");
    settle();
    selection->set("a");
    settle();
    EXPECT_EQ((*builds)["a"], 1);
    EXPECT_EQ((*builds)["b"], 1);
    std::vector<props::NavPatch> sent = nav_patches_since(before);
    EXPECT_EQ(sent, (std::vector<props::NavPatch> { select(1), select(0) }));
    // Two pages and the sidebar page.
    EXPECT_EQ(children(node).size(), 3u);
}

TEST_F(SelectorTest, ANewSelectedDestinationInTheMiddleIsShownAtItsIndex)
{
    build_nav(NavStyle::Tabbed, { "a", "b" }, "a");
    const std::size_t before = nav_patches().size();
    rx::batch([&] {
        keys->set({ "a", "c", "b" });
        selection->set("c");
    });
    settle();
    std::vector<props::NavPatch> sent = nav_patches_since(before);
    EXPECT_EQ(sent, (std::vector<props::NavPatch> { reorder({ 0, 2, 1 }), select(1) }));
    EXPECT_EQ((*builds)["c"], 1);
}

TEST_F(SelectorTest, ReorderSendsTheOldIndicesThenSelectsAgain)
{
    build_nav(NavStyle::Tabbed, { "a", "b", "c" }, "a");
    const std::size_t before = nav_patches().size();
    keys->set({ "c", "a", "b" });
    settle();
    std::vector<props::NavPatch> sent = nav_patches_since(before);
    EXPECT_EQ(sent, (std::vector<props::NavPatch> { reorder({ 2, 0, 1 }), select(1) }));
}

TEST_F(SelectorTest, RetitlingARowKeepsTheSelectionAndReloadsOnlyThatRow)
{
    build_nav(NavStyle::Sidebar, { "a", "b" }, "b");
    const std::size_t before = patches<props::NavMenuPatch>(menu_node()).size();
    titles->set({ { "a", "First" } });
    settle();
    EXPECT_EQ(selection->get_untracked(), "b");
    auto sent = patches<props::NavMenuPatch>(menu_node());
    ASSERT_GT(sent.size(), before);
    const auto* rows = std::get_if<props::NavMenuPatch::Items>(&sent[before].value);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->reload, (std::optional<std::vector<std::size_t>>(std::vector<std::size_t> { 0 })));
    EXPECT_EQ(rows->items.selected, std::optional<std::uint64_t>(1));
    EXPECT_EQ(rows->items.labels, (std::vector<std::string> { "First", "b" }));
}

TEST_F(SelectorTest, RemovingTheSelectedDestinationSelectsTheFirst)
{
    build_nav(NavStyle::Tabbed, { "a", "b" }, "b");
    keys->set({ "a" });
    settle();
    EXPECT_EQ(selection->get_untracked(), "a");
    // The sidebar page and a's page.
    EXPECT_EQ(children(node).size(), 2u);
}

TEST_F(SelectorTest, StackPushesOnePageAtATime)
{
    kit->set_capability(Cap::NavSplit, Support::Emulated);
    build_nav(NavStyle::Sidebar, { "a", "b" }, std::nullopt);
    EXPECT_EQ(props_of<props::NavProps>(node).presentation, NavPresentation::Stack);
    // In a stack nothing is selected by default.
    EXPECT_EQ(selection->get_untracked(), "");
    selection->set("a");
    settle();
    selection->set("b");
    settle();
    using P = props::NavPatch;
    EXPECT_EQ(nav_patches(), (std::vector<P> { P { P::Push { "a" } }, P { P::Pop {} }, P { P::Push { "b" } } }));
    EXPECT_EQ(children(node).size(), 2u);

    // Back clears the selection, which releases the page.
    emit(node, zub_spec::events::Back { false });
    settle();
    EXPECT_EQ(selection->get_untracked(), "");
    EXPECT_EQ(children(node).size(), 1u);
    EXPECT_EQ(nav_patches().back(), P { P::Pop {} });
}

TEST_F(SelectorTest, AnImmersiveDestinationIsPushedWithItsFlagInAStackOnly)
{
    using P = props::NavPatch;
    auto selector = [&](NavStyle style) {
        return nav::nav(*selection).style(style).items(nav::item("plain", "Plain")).items(
            nav::item("wide", "Wide").immersive());
    };
    kit->set_capability(Cap::NavSplit, Support::Emulated);
    scope.enter([&] { selection = rx::Signal<std::string>::create(""); });
    node = build(selector(NavStyle::Sidebar));
    settle();
    ASSERT_EQ(props_of<props::NavProps>(node).presentation, NavPresentation::Stack);
    selection->set("wide");
    settle();
    selection->set("plain");
    settle();
    EXPECT_EQ(nav_patches(), (std::vector<P> { P { P::Push { "Wide", true } }, P { P::Pop {} }, P { P::Push { "Plain", false } } }));

    // Tabs build every page up front: nothing is pushed, so no flag is sent.
    scope.enter([&] { selection = rx::Signal<std::string>::create("wide"); });
    node = build(selector(NavStyle::Tabbed));
    settle();
    ASSERT_EQ(props_of<props::NavProps>(node).presentation, NavPresentation::Tabs);
    for (const P& p : nav_patches())
        EXPECT_FALSE(std::holds_alternative<P::Push>(p.value));
}

TEST_F(SelectorTest, ChoosingARowSelectsItsDestination)
{
    build_nav(NavStyle::Sidebar, { "a", "b" }, "a");
    emit(menu_node(), zub_spec::events::Selected { 1 });
    settle();
    EXPECT_EQ(selection->get_untracked(), "b");
    EXPECT_EQ((*builds)["b"], 1);
    // Out of range: nothing.
    emit(menu_node(), zub_spec::events::Selected { 7 });
    settle();
    EXPECT_EQ(selection->get_untracked(), "b");
}

using MemoryStore = pieces_support::MemoryNavStore;

TEST_F(SelectorTest, SelectionIsRestoredAndSaved)
{
    auto store = std::make_shared<MemoryStore>();
    store->values["settings"] = "b";
    zub_core::nav::set_nav_store(store);
    scope.enter([&] {
        keys = rx::Signal<Keys>::create({ "a", "b" });
        titles = rx::Signal<std::map<std::string, std::string>>::create({});
        selection = rx::Signal<std::string>::create("");
    });
    node = build(nav::nav(*selection).persist_key("settings").items(listed(*keys, *titles)));
    settle();
    EXPECT_EQ(selection->get_untracked(), "b");
    selection->set("a");
    settle();
    EXPECT_EQ(store->values["settings"], "a");

    // A saved text that names no destination changes nothing.
    store->values["other"] = "zzz";
    rx::Signal<std::string> other = scope.enter([] { return rx::Signal<std::string>::create("a"); });
    build(nav::nav(other).persist_key("other").items(nav::item("a", "A")));
    settle();
    EXPECT_EQ(other.get_untracked(), "a");
    zub_core::nav::set_nav_store(nullptr);
}

TEST_F(SelectorTest, ItsOwnSearchFieldIsDescribedOnTheNodeAndWritesItsBindings)
{
    kit->set_capability(Cap::ToolbarSearch, Support::Unsupported);
    auto submitted = std::make_shared<std::vector<std::string>>();
    scope.enter([&] {
        keys = rx::Signal<Keys>::create({ "a", "b" });
        titles = rx::Signal<std::map<std::string, std::string>>::create({});
        selection = rx::Signal<std::string>::create("a");
    });
    auto query = scope.enter([] { return rx::Signal<std::string>::create("ki"); });
    auto chosen = scope.enter([] { return rx::Signal<std::size_t>::create(0); });
    nav::SearchSpec field(scope.enter([&] { return rx::AnyBinding<std::string>::create(query); }));
    field.scopes = { zub_pieces::sources::TextSource::fixed("All"), zub_pieces::sources::TextSource::fixed("Open") };
    field.scope = scope.enter([&] { return rx::AnyBinding<std::size_t>::create(chosen); });
    field.on_submit = [submitted](const std::string& text) { submitted->push_back(text); };
    node = build(nav::nav(*selection).items(listed(*keys, *titles)).search(std::move(field)));
    settle();

    const auto* described = view(node).props_as<props::NavProps>();
    ASSERT_NE(described, nullptr);
    ASSERT_TRUE(described->search.has_value()) << "the node carries the field's description";
    EXPECT_EQ(described->search->text, "ki");
    EXPECT_EQ(described->search->scopes, (std::vector<std::string> { "All", "Open" }));
    EXPECT_EQ(described->search->placement, nav::SearchPlacement::Node);
    EXPECT_EQ(zub_core::inline_search_host(), node);

    emit(node, zub_spec::events::SearchChanged { "kiwi" });
    emit(node, zub_spec::events::SearchScope { 1 });
    emit(node, zub_spec::events::SearchSubmitted { "kiwi" });
    EXPECT_EQ(query.get_untracked(), "kiwi");
    EXPECT_EQ(chosen.get_untracked(), 1u);
    EXPECT_EQ(*submitted, (std::vector<std::string> { "kiwi" }));
    EXPECT_EQ(selection->get_untracked(), "a") << "search events leave the selection alone";
}

TEST_F(SelectorTest, DocumentModeForwardsEveryEvent)
{
    auto seen = std::make_shared<std::vector<std::string>>();
    scope.enter([&] {
        keys = rx::Signal<Keys>::create({ "1" });
        titles = rx::Signal<std::map<std::string, std::string>>::create({});
        selection = rx::Signal<std::string>::create("1");
    });
    node = build(nav::nav(*selection)
                     .style(NavStyle::Tabbed)
                     .document_mode(props::DocumentTabsConfig { "New Tab", "Close", true },
                                    [seen](const zub_spec::Event& e) { seen->push_back(std::string(e.name())); })
                     .items(listed(*keys, *titles)));
    settle();
    ASSERT_TRUE(props_of<props::NavProps>(node).document.has_value());
    EXPECT_EQ(props_of<props::NavProps>(node).document->new_tab_label, "New Tab");
    emit(node, zub_spec::events::Custom { "1", zub_spec::events::TAB_CLOSE, 0 });
    emit(node, zub_spec::events::Back { false });
    settle();
    EXPECT_EQ(*seen, (std::vector<std::string> { "Custom", "Back" }));
}

} // namespace

namespace {

TEST_F(SelectorTest, AdaptiveStyleFollowsTheWindowWidth)
{
    build_nav(NavStyle::Adaptive, { "a", "b" }, "a");
    EXPECT_EQ(props_of<props::NavProps>(node).presentation, NavPresentation::Split);
    using P = props::NavPatch;
    auto presents = [&] {
        std::vector<NavPresentation> out;
        for (const P& p : nav_patches())
            if (const auto* present = std::get_if<P::Present>(&p.value))
                out.push_back(present->presentation);
        return out;
    };
    zub_core::ambient::set_window_size_class(root, { WidthClass::Expanded, zub_spec::HeightClass::Expanded });
    settle();
    EXPECT_TRUE(presents().empty());
    zub_core::ambient::set_window_size_class(root, { WidthClass::Medium, zub_spec::HeightClass::Expanded });
    settle();
    zub_core::ambient::set_window_size_class(root, { WidthClass::Medium, zub_spec::HeightClass::Compact });
    settle();
    EXPECT_EQ(presents(), std::vector<NavPresentation> { nav::SIDEBAR_TABS });
    // Both pages are built once the presentation keeps every page.
    EXPECT_EQ((*builds)["b"], 1);
    EXPECT_EQ(selection->get_untracked(), "a");
}

TEST_F(SelectorTest, ARoutedSelectorTakesItsSegment)
{
    scope.enter([&] {
        keys = rx::Signal<Keys>::create({ "a", "b" });
        titles = rx::Signal<std::map<std::string, std::string>>::create({});
        selection = rx::Signal<std::string>::create("a");
    });
    node = build(nav::nav(*selection).routed().items(listed(*keys, *titles)));
    settle();
    EXPECT_TRUE(nav::navigate("b"));
    settle();
    EXPECT_EQ(selection->get_untracked(), "b");
    EXPECT_EQ(nav::current_route(), "b");
    EXPECT_FALSE(nav::navigate("zzz"));
    EXPECT_EQ(selection->get_untracked(), "b");
    zub_core::nav::clear_controllers();
}

} // namespace
