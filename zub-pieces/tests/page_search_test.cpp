#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/edit/edit.hpp>
#include <zub_core/layout/pass_through.hpp>
#include <zub_core/toolbar/toolbar.hpp>
#include <zub_pieces/nav/search.hpp>
#include <zub_reactive/binding.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/signal.hpp>

#include <zub_pieces/testing/pieces_fixture.hpp>

namespace tb = zub_core::toolbar;
namespace rx = zub_reactive;
namespace props = zub_spec::props;
using zub_pieces::nav::install_page_search;
using zub_pieces::nav::SearchPlacement;
using zub_pieces::nav::SearchSpec;
using zub_pieces::sources::TextSource;
using zub_spec::Cap;
using zub_spec::Support;
using zub_spec::ToolbarItem;
using zub_spec::ToolbarValue;
using pieces_support::BuildCx;
using pieces_support::RNode;
using Suggestions = std::vector<std::string>;

namespace {

class PageSearch : public pieces_support::PiecesTest {
protected:
    void SetUp() override
    {
        PiecesTest::SetUp();
        query = scope.enter([] { return rx::Signal<std::string>::create(""); });
        binding = scope.enter([&] { return rx::AnyBinding<std::string>::create(*query); });
    }
    void TearDown() override
    {
        PiecesTest::TearDown();
        tb::reset_toolbars();
    }

    SearchSpec spec() const { return SearchSpec(*binding); }

    // Installs the field as the page `page_scope` builds would, in a page frame of the root window.
    void install_page(rx::Scope in, std::optional<zub_pieces::canvas::Reactive<bool>> shown, SearchSpec field,
                      tb::PageGate gate = {}, zub_spec::ToolbarColumn column = 2)
    {
        in.enter([&] {
            tb::with_page_gated(root, std::move(gate), column, [&] { install_page_search(std::move(shown), std::move(field)); });
        });
        settle();
    }
    rx::Scope page_scope()
    {
        return scope.enter([this] { return scope.create_child(); });
    }

    std::optional<ToolbarItem> bar_search()
    {
        std::optional<ToolbarItem> found;
        for (const ToolbarItem& item : tb::delivered(root))
            if (item.id == zub_spec::SEARCH_ITEM_ID) {
                EXPECT_FALSE(found) << "one search item per bar";
                found = item;
            }
        return found;
    }
    const zub_spec::ToolbarItemKind::Search& search_kind(const ToolbarItem& item)
    {
        const auto* kind = std::get_if<zub_spec::ToolbarItemKind::Search>(&item.kind.value);
        EXPECT_NE(kind, nullptr);
        static const zub_spec::ToolbarItemKind::Search none {};
        return kind ? *kind : none;
    }
    // The user acts on the bar's field.
    void report(ToolbarValue value)
    {
        std::optional<ToolbarItem> item = bar_search();
        ASSERT_TRUE(item);
        tb::dispatch_toolbar_value(item->action, value);
        settle();
    }
    std::size_t bar_patches() { return kit->count("update_toolbar"); }

    RNode nav_node(std::optional<props::SearchProps> search)
    {
        props::NavProps described;
        described.search = std::move(search);
        return scope.enter([&] {
            BuildCx cx(root);
            return cx.native("zub.nav", described, std::make_shared<zub_core::layout::PassThrough>(),
                             zub_core::layout::Flex {}, true);
        });
    }

    std::optional<rx::Signal<std::string>> query;
    std::optional<rx::AnyBinding<std::string>> binding;
};

TEST_F(PageSearch, PlacementFollowsTheToolkitsAnswersAskedInOrder)
{
    const auto N = Support::Native;
    const auto U = Support::Unsupported;
    struct Case {
        SearchPlacement wanted;
        Support toolbar;
        Support toolbar_search;
        SearchPlacement expected;
        std::vector<std::string> asked;
        const char* why;
    };
    const Case cases[] = {
        { SearchPlacement::Automatic, N, N, SearchPlacement::Toolbar, { "Toolbar", "ToolbarSearch" }, "both supported" },
        { SearchPlacement::Automatic, N, U, SearchPlacement::Node, { "Toolbar", "ToolbarSearch" }, "a bar without a field" },
        { SearchPlacement::Automatic, U, N, SearchPlacement::Node, { "Toolbar" }, "no bar: the field is not asked" },
        { SearchPlacement::Automatic, Support::Emulated, Support::Emulated, SearchPlacement::Toolbar,
          { "Toolbar", "ToolbarSearch" }, "anything but unsupported counts" },
        { SearchPlacement::Toolbar, U, N, SearchPlacement::Toolbar, { "ToolbarSearch" }, "the bar is not asked" },
        { SearchPlacement::Toolbar, N, U, SearchPlacement::Node, { "ToolbarSearch" }, "no field in the bar" },
        { SearchPlacement::Node, N, N, SearchPlacement::Node, {}, "nothing asked" },
    };
    for (const Case& c : cases) {
        kit->set_capability(Cap::Toolbar, c.toolbar);
        kit->set_capability(Cap::ToolbarSearch, c.toolbar_search);
        kit->clear_calls();
        SearchSpec field = spec();
        field.placement = c.wanted;
        props::SearchProps lowered = scope.enter([&] { return SearchSpec::lower(field); });
        EXPECT_EQ(lowered.placement, c.expected) << c.why;
        std::vector<std::string> asked;
        for (const auto& call : kit->calls_named("capability"))
            asked.push_back(call.detail);
        EXPECT_EQ(asked, c.asked) << c.why;
    }
}

TEST_F(PageSearch, LoweringDescribesTheFieldWithoutTracking)
{
    auto title = scope.enter([] { return rx::Signal<std::string>::create("Mine"); });
    auto hint = scope.enter([] { return rx::Signal<std::string>::create("Search mail"); });
    auto chosen = scope.enter([] { return rx::Signal<std::size_t>::create(1); });
    query->set("ca");
    SearchSpec field = spec();
    field.scopes = { TextSource::fixed("All"), TextSource::dynamic([title] { return title.get(); }) };
    field.placeholder = TextSource::dynamic([hint] { return hint.get(); });
    field.scope = scope.enter([&] { return rx::AnyBinding<std::size_t>::create(chosen); });
    field.suggestions = [](const std::string& text) { return Suggestions { text + "t", text + "r" }; };
    field.second_flag = true;
    field.placement = SearchPlacement::Node;

    int runs = 0;
    props::SearchProps lowered;
    scope.enter([&] {
        rx::Effect::create([&] {
            ++runs;
            lowered = SearchSpec::lower(field);
        });
    });
    EXPECT_EQ(lowered, (props::SearchProps { "ca", "Search mail", { "All", "Mine" }, { "cat", "car" }, 1, false, true,
                                             SearchPlacement::Node }));
    query->set("do");
    title.set("Theirs");
    hint.set("Find");
    chosen.set(0);
    settle();
    EXPECT_EQ(runs, 1) << "describing the field adds no dependency";

    SearchSpec bare = spec();
    props::SearchProps empty = scope.enter([&] { return SearchSpec::lower(bare); });
    EXPECT_EQ(empty.placeholder, "");
    EXPECT_EQ(empty.scope, 0u) << "no scope binding";
    EXPECT_TRUE(empty.suggestions.empty());
}

TEST_F(PageSearch, TheItemSitsInThePagesColumnBehindItsGate)
{
    auto open = scope.enter([] { return rx::Signal<bool>::create(true); });
    SearchSpec field = spec();
    field.placeholder = TextSource::fixed("Search history");
    field.first_flag = true; // not used by a page's field
    install_page(scope, std::nullopt, std::move(field), [open] { return open.get(); }, 2);

    std::optional<ToolbarItem> item = bar_search();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "Search history");
    EXPECT_EQ(search_kind(*item), (zub_spec::ToolbarItemKind::Search { "", "Search history", {} }));
    EXPECT_EQ(item->column, 2);
    EXPECT_EQ(item->placement, 4);
    EXPECT_TRUE(item->enabled);
    EXPECT_FALSE(item->first_flag);
    EXPECT_FALSE(item->second_flag);
    EXPECT_NE(item->action, 0u);
    EXPECT_FALSE(item->tooltip);
    EXPECT_FALSE(item->icon);

    open.set(false);
    settle();
    EXPECT_FALSE(bar_search()) << "the closed gate hides the field";
    open.set(true);
    settle();
    EXPECT_TRUE(bar_search()) << "what the gate reads recomposes the bar";
}

TEST_F(PageSearch, TypingWritesTheBindingAndOnlyTheApplicationsTextGoesBack)
{
    std::vector<std::string> submitted;
    SearchSpec field = spec();
    field.on_submit = [&submitted](const std::string& text) { submitted.push_back(text); };
    install_page(scope, std::nullopt, std::move(field));
    kit->clear_calls();

    report(ToolbarValue { ToolbarValue::Text { "ca" } });
    EXPECT_EQ(query->get_untracked(), "ca");
    EXPECT_EQ(bar_patches(), 0u) << "the field's own text is not sent back to it";

    query->set("dogs");
    settle();
    EXPECT_EQ(bar_patches(), 1u);
    EXPECT_EQ(search_kind(*bar_search()).text, "dogs");

    report(ToolbarValue { ToolbarValue::Submit { "dogs!" } });
    EXPECT_EQ(submitted, (std::vector<std::string> { "dogs!" }));
    EXPECT_EQ(query->get_untracked(), "dogs") << "a submission does not write the binding";
    report(ToolbarValue { ToolbarValue::Toggle { true } });
    EXPECT_EQ(query->get_untracked(), "dogs") << "other values are ignored";
    EXPECT_EQ(bar_patches(), 1u);
}

TEST_F(PageSearch, AFieldShownLaterTakesTheCurrentTextPlaceholderAndSuggestions)
{
    auto shown = scope.enter([] { return rx::Signal<bool>::create(false); });
    auto hint = scope.enter([] { return rx::Signal<std::string>::create("Search"); });
    SearchSpec field = spec();
    field.placeholder = TextSource::dynamic([hint] { return hint.get(); });
    field.suggestions = [](const std::string& text) { return text.empty() ? Suggestions {} : Suggestions { text + "t" }; };
    install_page(scope, zub_pieces::canvas::Reactive<bool>([shown] { return shown.get(); }), std::move(field));
    EXPECT_FALSE(bar_search()) << "registered with no items";

    query->set("ca");
    hint.set("Search tabs");
    settle();
    EXPECT_FALSE(bar_search());
    shown.set(true);
    settle();
    std::optional<ToolbarItem> item = bar_search();
    ASSERT_TRUE(item);
    EXPECT_EQ(search_kind(*item), (zub_spec::ToolbarItemKind::Search { "ca", "Search tabs", { "cat" } }));
    EXPECT_EQ(item->title, "Search tabs");

    hint.set("Find");
    settle();
    EXPECT_EQ(bar_search()->title, "Find") << "a shown field follows its placeholder";
}

TEST_F(PageSearch, AFieldHiddenAndShownAgainStillWritesTheBinding)
{
    auto shown = scope.enter([] { return rx::Signal<bool>::create(true); });
    install_page(scope, zub_pieces::canvas::Reactive<bool>([shown] { return shown.get(); }), spec());
    report(ToolbarValue { ToolbarValue::Text { "a" } });
    EXPECT_EQ(query->get_untracked(), "a");

    shown.set(false);
    settle();
    EXPECT_FALSE(bar_search());
    shown.set(true);
    settle();
    report(ToolbarValue { ToolbarValue::Text { "ab" } });
    EXPECT_EQ(query->get_untracked(), "ab") << "the handler outlives the field being hidden";
    EXPECT_EQ(search_kind(*bar_search()).text, "ab");
}

TEST_F(PageSearch, SuggestionsSendOnlyAChangedList)
{
    auto known = scope.enter([] { return rx::Signal<Suggestions>::create(Suggestions { "cat", "car" }); });
    SearchSpec field = spec();
    field.suggestions = [known](const std::string&) { return known.get(); };
    install_page(scope, std::nullopt, std::move(field));
    EXPECT_EQ(search_kind(*bar_search()).suggestions, (Suggestions { "cat", "car" }));
    kit->clear_calls();

    known.set(Suggestions { "cat", "car" });
    settle();
    EXPECT_EQ(bar_patches(), 0u) << "an equal list";
    known.set(Suggestions { "cat", "cart" });
    settle();
    EXPECT_EQ(bar_patches(), 1u);
    EXPECT_EQ(search_kind(*bar_search()).suggestions, (Suggestions { "cat", "cart" }));
    known.set(Suggestions { "cat" });
    settle();
    EXPECT_EQ(bar_patches(), 2u) << "a shorter list differs";
}

TEST_F(PageSearch, TheItemGoesWithItsPageAndTwoPagesShowOneField)
{
    pieces_support::LogCapture log;
    rx::Scope first = page_scope();
    rx::Scope second = page_scope();
    SearchSpec one = spec();
    one.placeholder = TextSource::fixed("first");
    SearchSpec two = spec();
    two.placeholder = TextSource::fixed("second");
    install_page(first, std::nullopt, std::move(one));
    install_page(second, std::nullopt, std::move(two));
    ASSERT_TRUE(bar_search());
    EXPECT_EQ(bar_search()->title, "first");
    bool warned = false;
    for (const std::string& line : log.lines())
        warned = warned || line.find("zub::search") != std::string::npos;
    EXPECT_TRUE(warned) << "the toolbar service reports the duplicate";

    first.dispose();
    settle();
    ASSERT_TRUE(bar_search());
    EXPECT_EQ(bar_search()->title, "second");
    second.dispose();
    settle();
    EXPECT_FALSE(bar_search());
}

TEST_F(PageSearch, TheSelectorsToolbarFieldFollowsItsPlaceholderAndScope)
{
    auto hint = scope.enter([] { return rx::Signal<std::string>::create("Search"); });
    auto chosen = scope.enter([] { return rx::Signal<std::size_t>::create(0); });
    SearchSpec field = spec();
    field.placeholder = TextSource::dynamic([hint] { return hint.get(); });
    field.scopes = { TextSource::fixed("All"), TextSource::fixed("Open") };
    field.scope = scope.enter([&] { return rx::AnyBinding<std::size_t>::create(chosen); });
    field.suggestions = [](const std::string& text) { return Suggestions { text }; };
    props::SearchProps lowered = scope.enter([&] { return SearchSpec::lower(field); });
    ASSERT_EQ(lowered.placement, SearchPlacement::Toolbar);
    RNode node = nav_node(lowered);
    scope.enter([&] { SearchSpec::install(field, node, tb::Chrome::window(root), lowered); });
    settle();

    std::optional<ToolbarItem> item = bar_search();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->column, 3);
    EXPECT_FALSE(zub_core::inline_search_host()) << "a toolbar field registers no host";
    report(ToolbarValue { ToolbarValue::Text { "ca" } });
    EXPECT_EQ(query->get_untracked(), "ca");
    hint.set("Find");
    settle();
    EXPECT_EQ(search_kind(*bar_search()), (zub_spec::ToolbarItemKind::Search { "ca", "Find", { "ca" } }))
        << "a new placeholder keeps the text and the suggestions for it, not those of the installation";

    chosen.set(1);
    settle();
    EXPECT_EQ(patches<props::SearchPatch>(node),
              (std::vector<props::SearchPatch> { { props::SearchPatch::Scope { 1 } } }))
        << "the scope lives on the node in both placements";
}

TEST_F(PageSearch, TheNodeHostsTheFieldWhereTheBarHasNone)
{
    kit->set_capability(Cap::ToolbarSearch, Support::Unsupported);
    auto chosen = scope.enter([] { return rx::Signal<std::size_t>::create(0); });
    query->set("c");
    SearchSpec field = spec();
    field.scopes = { TextSource::fixed("All"), TextSource::fixed("Open") };
    field.scope = scope.enter([&] { return rx::AnyBinding<std::size_t>::create(chosen); });
    field.suggestions = [](const std::string& text) { return Suggestions { text + "at" }; };
    rx::Scope page = page_scope();
    props::SearchProps lowered = page.enter([&] { return SearchSpec::lower(field); });
    ASSERT_EQ(lowered.placement, SearchPlacement::Node);
    RNode node = nav_node(lowered);
    page.enter([&] { SearchSpec::install(field, node, tb::Chrome::window(root), lowered); });
    settle();
    EXPECT_FALSE(bar_search());
    EXPECT_EQ(zub_core::inline_search_host(), node);
    EXPECT_TRUE(patches<props::SearchPatch>(node).empty()) << "nothing sent while nothing changed";

    query->set("d");
    chosen.set(1);
    settle();
    using P = props::SearchPatch;
    EXPECT_EQ(patches<P>(node), (std::vector<P> { { P::Text { "d" } }, { P::Scope { 1 } }, { P::Suggestions { { "dat" } } } }));
    EXPECT_EQ(*view(node).hosted_search, (props::SearchProps { "d", "", { "All", "Open" }, { "dat" }, 1, false, false,
                                                               SearchPlacement::Node }));

    zub_core::focus_search();
    EXPECT_EQ(view(node).search_focus_requests, 1u) << "the window's search command reaches the hosted field";

    page.dispose();
    settle();
    EXPECT_FALSE(zub_core::inline_search_host()) << "disposal removes the search host";
}

} // namespace
