#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/ambient/ambient.hpp>
#include <zub_core/layout/navigation.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_core/toolbar/page_context.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/nav/back.hpp>
#include <zub_pieces/nav/gated_detail.hpp>
#include <zub_pieces/nav/selector.hpp>
#include <zub_reactive/flush.hpp>

#include <zub_pieces/testing/pieces_fixture.hpp>

namespace nav = zub_pieces::nav;
namespace props = zub_spec::props;
namespace rx = zub_reactive;
using nav::NavPresentation;
using pieces_support::RNode;
using zub_core::build::BuildCx;
using zub_spec::HeightClass;
using zub_spec::SizeClass;
using zub_spec::WidthClass;
using P = props::NavPatch;

namespace {

std::optional<SizeClass> width(WidthClass w) { return SizeClass { w, HeightClass::Expanded }; }

class GatedDetailTest : public pieces_support::PiecesTest {
protected:
    void TearDown() override
    {
        zub_core::nav::clear_controllers();
        PiecesTest::TearDown();
    }

    // A stack-like host node whose root page holds the gate.
    void build_gate(NavPresentation presentation, std::optional<SizeClass> size, bool shown_at_start,
                    std::optional<zub_pieces::sources::TextSource> detail_title = std::nullopt)
    {
        if (size)
            zub_core::ambient::set_window_size_class(root, *size);
        gate_scope = scope.enter([&] { return scope.create_child(); });
        gate_scope.enter([&] {
            shown = rx::Signal<bool>::create(shown_at_start);
            shown_binding = rx::AnyBinding<bool>::create(*shown);
            presentation_signal = rx::Signal<NavPresentation>::create(presentation);
        });
        auto built = detail_builds;
        auto disposed = detail_disposed;
        std::vector<nav::ItemSource> sources;
        sources.emplace_back(nav::item("d", "Detail").immersive(immersive_detail).page([built, disposed] {
            ++*built;
            rx::Scope::current().on_cleanup([disposed] { ++*disposed; });
            return zub_pieces::leaves::label("detail page");
        }));
        nav::GatedDetail gate(*shown_binding);
        gate.title = "Mail";
        gate.key = "d";
        gate.detail_title = std::move(detail_title);
        gate.list = [] { return nav::AnyPiece(zub_pieces::leaves::label("the list")); };
        gate.items = nav::SelItems::make(std::move(sources), {});
        gate_scope.enter([&] {
            BuildCx cx(root);
            props::NavProps host_props;
            host_props.title = "Host";
            host_node = cx.native("zub.nav", host_props,
                                  std::make_shared<zub_core::layout::NavLayout>(zub_core::layout::NavLayout::stack(host.page_sizes)),
                                  {}, true);
            host.node = host_node;
            BuildCx host_cx(host_node);
            host_page = nav::nav_page(host_cx, props::NavPageProps { "Host page", props::Pane::Content }, host.page_sizes);
            gate.host = host;
            zub_core::toolbar::with_page_in(host_page, {}, zub_spec::ToolbarColumn { 3 }, root, [&] {
                BuildCx page_cx(host_page);
                return zub_core::build::build(nav::gated_detail_piece(std::move(gate), *presentation_signal, root), page_cx);
            });
        });
        settle();
    }

    // The gate's own stack node, when the nested form is built.
    std::optional<RNode> nested_node() { return find_kind(host_page, "zub.nav"); }

    std::optional<RNode> find_kind(RNode node, const std::string& wanted)
    {
        for (RNode child : children(node)) {
            if (kind(child) == wanted)
                return child;
            if (auto found = find_kind(child, wanted))
                return found;
        }
        return std::nullopt;
    }

    std::size_t count(const std::vector<P>& sent, std::size_t variant)
    {
        std::size_t n = 0;
        for (const P& p : sent)
            n += p.value.index() == variant;
        return n;
    }
    static constexpr std::size_t PUSH = 0;
    static constexpr std::size_t POP = 1;
    static constexpr std::size_t SET_TITLE = 2;

    bool immersive_detail = false;
    rx::Scope gate_scope;
    std::optional<rx::Signal<bool>> shown;
    std::optional<rx::AnyBinding<bool>> shown_binding;
    std::optional<rx::Signal<NavPresentation>> presentation_signal;
    nav::NavHostCx host;
    RNode host_node;
    RNode host_page;
    std::shared_ptr<int> detail_builds = std::make_shared<int>(0);
    std::shared_ptr<int> detail_disposed = std::make_shared<int>(0);
};

TEST_F(GatedDetailTest, FormFollowsThePresentationAndTheWidth)
{
    struct Case {
        NavPresentation presentation;
        std::optional<SizeClass> size;
        bool nested;
    };
    const std::vector<Case> cases {
        { NavPresentation::Split, width(WidthClass::Compact), false },
        { NavPresentation::Stack, std::nullopt, false },
        { NavPresentation::Stack, width(WidthClass::Compact), false },
        { NavPresentation::Tabs, std::nullopt, true },
        { NavPresentation::Tabs, width(WidthClass::Compact), true },
        { NavPresentation::Tabs, width(WidthClass::Medium), false },
        { nav::SIDEBAR_TABS, width(WidthClass::Compact), true },
        { nav::SIDEBAR_TABS, width(WidthClass::Expanded), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "presentation " << static_cast<int>(c.presentation) << " size "
                                          << (c.size ? static_cast<int>(c.size->width) : -1));
        build_gate(c.presentation, c.size, false);
        EXPECT_EQ(nested_node().has_value(), c.nested);
        gate_scope.dispose();
        settle();
    }
}

TEST_F(GatedDetailTest, AnImmersiveDetailIsPushedWithItsFlag)
{
    immersive_detail = true;
    build_gate(NavPresentation::Stack, std::nullopt, true);
    EXPECT_EQ(patches<P>(host_node), (std::vector<P> { P { P::Push { "Mail", true } } }));
}

TEST_F(GatedDetailTest, DetailShownAtBuildIsPushedOnceOnTheHost)
{
    build_gate(NavPresentation::Stack, std::nullopt, true);
    EXPECT_EQ(*detail_builds, 1);
    EXPECT_EQ(patches<P>(host_node), (std::vector<P> { P { P::Push { "Mail" } } }));
    // Host page and detail page.
    EXPECT_EQ(children(host_node).size(), 2u);
    shown->set(true);
    settle();
    EXPECT_EQ(*detail_builds, 1);
    EXPECT_EQ(count(patches<P>(host_node), PUSH), 1u);
}

TEST_F(GatedDetailTest, WideningPastCompactPopsTheNestedDetailAndPushesItOnTheHost)
{
    build_gate(NavPresentation::Tabs, width(WidthClass::Compact), true);
    ASSERT_TRUE(nested_node().has_value());
    const RNode nested = *nested_node();
    EXPECT_EQ(count(patches<P>(nested), PUSH), 1u);
    EXPECT_TRUE(patches<P>(host_node).empty());

    zub_core::ambient::set_window_size_class(root, *width(WidthClass::Medium));
    settle();
    EXPECT_FALSE(nested_node().has_value());
    // The first detail was disposed, the merged form built its own.
    EXPECT_EQ(*detail_disposed, 1);
    EXPECT_EQ(*detail_builds, 2);
    EXPECT_EQ(patches<P>(host_node), (std::vector<P> { P { P::Push { "Mail" } } }));
    EXPECT_TRUE(shown->get_untracked());
}

TEST_F(GatedDetailTest, BackOnTheNodePopsUnlessTheToolkitPoppedItself)
{
    build_gate(NavPresentation::Tabs, std::nullopt, true);
    ASSERT_TRUE(nested_node().has_value());
    const RNode nested = *nested_node();
    const RNode list_page = children(nested).front();

    emit(nested, zub_spec::events::Back { false });
    settle();
    EXPECT_FALSE(shown->get_untracked());
    EXPECT_EQ(count(patches<P>(nested), POP), 1u);
    EXPECT_EQ(children(nested), std::vector<RNode> { list_page });

    // Popped by the toolkit: the page goes without a pop.
    shown->set(true);
    settle();
    emit(nested, zub_spec::events::Back { true });
    settle();
    EXPECT_FALSE(shown->get_untracked());
    EXPECT_EQ(count(patches<P>(nested), POP), 1u);
    EXPECT_EQ(children(nested).size(), 1u);

    // And the next one is sent again.
    shown->set(true);
    settle();
    emit(nested, zub_spec::events::Back { false });
    settle();
    EXPECT_EQ(count(patches<P>(nested), POP), 2u);
    EXPECT_EQ(count(patches<P>(nested), PUSH), 3u);
}

TEST_F(GatedDetailTest, NavigatingBackAndToTheEmptySegmentHidesTheDetail)
{
    build_gate(NavPresentation::Stack, std::nullopt, true);
    EXPECT_TRUE(nav::nav_back());
    settle();
    EXPECT_FALSE(shown->get_untracked());
    EXPECT_EQ(patches<P>(host_node).back(), P { P::Pop {} });
    // Hidden, the level refuses and nothing else goes back.
    EXPECT_FALSE(nav::nav_back());

    shown->set(true);
    settle();
    EXPECT_FALSE(zub_core::nav::navigate("other"));
    EXPECT_TRUE(shown->get_untracked());
    EXPECT_TRUE(zub_core::nav::navigate(""));
    settle();
    EXPECT_FALSE(shown->get_untracked());
    EXPECT_EQ(count(patches<P>(host_node), POP), 2u);
}

TEST_F(GatedDetailTest, TheHostsTitleFollowsTheDetailTitle)
{
    std::optional<rx::Signal<std::string>> text;
    scope.enter([&] { text = rx::Signal<std::string>::create("Message"); });
    build_gate(NavPresentation::Stack, std::nullopt, false, zub_pieces::sources::into_text(*text));
    // The title at wiring is not sent.
    EXPECT_TRUE(patches<P>(host_node).empty());

    shown->set(true);
    settle();
    EXPECT_EQ(patches<P>(host_node), (std::vector<P> { P { P::Push { "Message" } }, P { P::SetTitle { "Message" } } }));
    text->set("Reply");
    settle();
    EXPECT_EQ(patches<P>(host_node).back(), P { P::SetTitle { "Reply" } });
    shown->set(false);
    settle();
    // Without a list title the destination's title comes back.
    EXPECT_EQ(patches<P>(host_node).back(), P { P::SetTitle { "Mail" } });
    EXPECT_EQ(count(patches<P>(host_node), SET_TITLE), 3u);
}

TEST_F(GatedDetailTest, DisposingTheGatePopsAndRemovesTheDetail)
{
    build_gate(NavPresentation::Stack, std::nullopt, true);
    ASSERT_EQ(children(host_node).size(), 2u);
    gate_scope.dispose();
    settle();
    EXPECT_EQ(*detail_disposed, 1);
    EXPECT_EQ(patches<P>(host_node).back(), P { P::Pop {} });
    EXPECT_EQ(children(host_node).size(), 1u);
    EXPECT_TRUE(host.back_listeners->empty());
}

TEST_F(GatedDetailTest, DisposingAfterTheHostWentOnlyDisposesTheDetail)
{
    build_gate(NavPresentation::Stack, std::nullopt, true);
    zub_core::tree::with_tree([&](pieces_support::TreeOps& t) { t.remove_subtree(host_node); });
    kit->clear_calls();
    gate_scope.dispose();
    settle();
    EXPECT_EQ(*detail_disposed, 1);
    EXPECT_EQ(kit->count("update"), 0u);
    EXPECT_EQ(kit->count("remove"), 0u);
}

} // namespace
