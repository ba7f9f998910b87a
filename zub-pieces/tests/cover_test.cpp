#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/ambient/ambient.hpp>
#include <zub_core/nav/back.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_core/shield/shield.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/nav/back.hpp>
#include <zub_pieces/nav/cover.hpp>

#include <zub_pieces/testing/pieces_fixture.hpp>

namespace nav = zub_pieces::nav;
namespace props = zub_spec::props;
namespace rx = zub_reactive;
using pieces_support::RNode;
using P = props::CoverPatch;
using Key = std::optional<std::string>;

namespace {

// What a page saw of its cover when it was built.
struct PageSeen {
    std::uint64_t layer = 0;
    std::uint64_t depth = 0;
};

class CoverTest : public pieces_support::PiecesTest {
protected:
    void TearDown() override
    {
        PiecesTest::TearDown();
        zub_core::nav::clear_controllers();
    }

    struct Built {
        rx::Signal<Key> presented;
        RNode node;
    };

    template <class Configure>
    Built build_cover(Key initial, Configure configure)
    {
        auto presented = scope.enter([&] { return rx::Signal<Key>::create(std::move(initial)); });
        auto seen = this->seen;
        auto disposed = this->disposed;
        auto c = nav::cover(presented, [seen, disposed](const std::string& key) {
            rx::Scope here = rx::Scope::current();
            nav::NavLayer layer = here.use_context<nav::NavLayer>().value_or(nav::NavLayer {});
            (*seen)[key].push_back(PageSeen { *layer.layer, layer.depth });
            here.on_cleanup([disposed, key] { ++(*disposed)[key]; });
            return zub_pieces::leaves::label(key);
        });
        RNode node = build(configure(std::move(c)));
        settle();
        return Built { presented, node };
    }
    Built build_cover(Key initial)
    {
        return build_cover(std::move(initial), [](nav::Cover<std::string> c) { return c; });
    }

    std::vector<P> sent(RNode node) { return patches<P>(node); }
    static bool is_present(const P& p) { return std::holds_alternative<P::Present>(p.value); }
    static bool is_dismiss(const P& p) { return std::holds_alternative<P::Dismiss>(p.value); }
    std::size_t count(RNode node, bool (*which)(const P&))
    {
        std::size_t n = 0;
        for (const P& p : sent(node))
            n += which(p) ? 1 : 0;
        return n;
    }

    std::shared_ptr<std::map<std::string, std::vector<PageSeen>>> seen = std::make_shared<std::map<std::string, std::vector<PageSeen>>>();
    std::shared_ptr<std::map<std::string, int>> disposed = std::make_shared<std::map<std::string, int>>();
};

TEST_F(CoverTest, AKeyPresentAtBuildShowsItsPageDuringTheBuild)
{
    Built c = build_cover(Key("a"), [](nav::Cover<std::string> cover) {
        return std::move(cover).background([](const std::string&) { return zub_geometry::Color { 0.5, 0.5, 0.5, 1 }; });
    });
    ASSERT_EQ((*seen)["a"].size(), 1u);
    EXPECT_GT((*seen)["a"][0].layer, 0u);
    EXPECT_EQ((*seen)["a"][0].depth, 1u);
    EXPECT_EQ(children(c.node).size(), 1u);
    // The shield's first binding run tells the shown page its state too.
    EXPECT_EQ(sent(c.node), (std::vector<P> { P { P::Present { zub_geometry::Color { 0.5, 0.5, 0.5, 1 } } },
                                               P { P::DismissDisabled { false } } }));
    EXPECT_EQ(props_of<props::CoverProps>(c.node), (props::CoverProps {}));
}

TEST_F(CoverTest, LayersAreNeverReused)
{
    Built first = build_cover(Key());
    Built second = build_cover(Key());
    first.presented.set(Key("a"));
    settle();
    second.presented.set(Key("b"));
    settle();
    const std::uint64_t base = (*seen)["a"].at(0).layer;
    EXPECT_EQ((*seen)["b"].at(0).layer, base + 1);

    first.presented.set(Key());
    settle();
    emit(first.node, zub_spec::events::CoverDismissed {});
    settle();
    EXPECT_EQ(children(first.node).size(), 0u);
    EXPECT_EQ((*disposed)["a"], 1);
    first.presented.set(Key("a"));
    settle();
    EXPECT_EQ((*seen)["a"].at(1).layer, base + 2);
}

TEST_F(CoverTest, TheSameKeyKeepsThePageAndAnotherReplacesItAtOnce)
{
    Built c = build_cover(Key("a"));
    c.presented.set(Key("a"));
    settle();
    EXPECT_EQ((*seen)["a"].size(), 1u);
    EXPECT_EQ(count(c.node, is_present), 1u);

    c.presented.set(Key("b"));
    settle();
    // No dismissal: the old page went at once, with its scope.
    EXPECT_EQ(count(c.node, is_dismiss), 0u);
    EXPECT_EQ((*disposed)["a"], 1);
    EXPECT_EQ(children(c.node).size(), 1u);
    ASSERT_EQ((*seen)["b"].size(), 1u);
    EXPECT_EQ((*seen)["b"][0].layer, (*seen)["a"][0].layer + 1);
    EXPECT_EQ(count(c.node, is_present), 2u);
}

TEST_F(CoverTest, ADismissalKeepsThePageUntilTheToolkitReportsIt)
{
    Built c = build_cover(Key("a"));
    c.presented.set(Key());
    settle();
    EXPECT_EQ(count(c.node, is_dismiss), 1u);
    EXPECT_EQ(children(c.node).size(), 1u);
    EXPECT_EQ((*disposed)["a"], 0);

    // Shown again before the report: rebuilt at once, and the late report is ignored.
    c.presented.set(Key("a"));
    settle();
    EXPECT_EQ((*seen)["a"].size(), 2u);
    EXPECT_EQ((*disposed)["a"], 1);
    EXPECT_EQ(count(c.node, is_present), 2u);
    emit(c.node, zub_spec::events::CoverDismissed {});
    settle();
    EXPECT_EQ(children(c.node).size(), 1u);
    EXPECT_EQ((*disposed)["a"], 1);
}

TEST_F(CoverTest, NothingShownSendsNothing)
{
    Built c = build_cover(Key());
    c.presented.set(Key());
    settle();
    emit(c.node, zub_spec::events::CoverDismissed {});
    emit(c.node, zub_spec::events::Back { false });
    settle();
    EXPECT_TRUE(sent(c.node).empty());
    EXPECT_EQ(children(c.node).size(), 0u);
}

TEST_F(CoverTest, TheShieldStopsBackButNotTheApplication)
{
    Built c = build_cover(Key("a"));
    std::uint64_t token = zub_core::shield::push_dismiss_disabled();
    settle();
    EXPECT_EQ(sent(c.node).back(), (P { P::DismissDisabled { true } }));
    emit(c.node, zub_spec::events::Back { false });
    settle();
    EXPECT_EQ(c.presented.get_untracked(), Key("a"));

    zub_core::shield::pop_dismiss_disabled(token);
    settle();
    EXPECT_EQ(sent(c.node).back(), (P { P::DismissDisabled { false } }));
    emit(c.node, zub_spec::events::Back { false });
    settle();
    EXPECT_EQ(c.presented.get_untracked(), Key());

    // With the shield up the application still closes it.
    c.presented.set(Key("b"));
    settle();
    token = zub_core::shield::push_dismiss_disabled();
    settle();
    c.presented.set(Key());
    settle();
    EXPECT_TRUE(is_dismiss(sent(c.node).back()));
    zub_core::shield::pop_dismiss_disabled(token);
    settle();
}

TEST_F(CoverTest, ASheetWithoutNativeSheetsIsComposedAboveCompactWidth)
{
    using zub_spec::Cap;
    using zub_spec::Support;
    kit->set_capability(Cap::CoverSheet, Support::Unsupported);
    auto sheet = [](nav::Cover<std::string> c) { return std::move(c).sheet(); };

    // No size class yet counts as wide.
    Built wide = build_cover(Key("a"), sheet);
    ASSERT_EQ(children(wide.node).size(), 1u);
    RNode composed = children(wide.node)[0];
    EXPECT_EQ(kind(composed), "zub.container");
    EXPECT_EQ(children(composed).size(), 2u);
    EXPECT_EQ(sent(wide.node).at(0), (P { P::Present { zub_geometry::Color { 0, 0, 0, 0 } } }));
    EXPECT_TRUE(props_of<props::CoverProps>(wide.node).sheet);

    zub_core::ambient::set_window_size_class(root, zub_spec::SizeClass::for_content(400, 800));
    Built narrow = build_cover(Key("b"), sheet);
    ASSERT_EQ(children(narrow.node).size(), 1u);
    EXPECT_EQ(kind(children(narrow.node)[0]), "zub.label");
    EXPECT_EQ(sent(narrow.node).at(0), (P { P::Present { std::nullopt } }));

    // A half-width sheet never asks.
    kit->clear_calls();
    Built half = build_cover(Key("c"), [](nav::Cover<std::string> c) { return std::move(c).sheet().half_width(); });
    EXPECT_TRUE(kit->calls_named("capability").empty());
    EXPECT_EQ(kind(children(half.node).at(0)), "zub.label");
}

TEST_F(CoverTest, TheCoverIsANavigationLevelUnlessRoutingIsOff)
{
    Built c = build_cover(Key());
    EXPECT_TRUE(zub_core::nav::navigate("settings"));
    settle();
    EXPECT_EQ(c.presented.get_untracked(), Key("settings"));
    EXPECT_EQ(zub_core::nav::current_route(), std::optional<std::string>("settings"));
    EXPECT_TRUE(zub_core::nav::nav_back());
    settle();
    EXPECT_EQ(c.presented.get_untracked(), Key());
    EXPECT_FALSE(zub_core::nav::nav_back());
    scope.dispose();
    settle();
    zub_core::nav::clear_controllers();

    scope = rx::Scope::root().create_child();
    Built quiet = build_cover(Key(), [](nav::Cover<std::string> cover) { return std::move(cover).routable(false); });
    EXPECT_FALSE(zub_core::nav::navigate("settings"));
    EXPECT_EQ(quiet.presented.get_untracked(), Key());
}

} // namespace
