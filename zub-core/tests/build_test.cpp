// Building pieces: order, optional and type-erased pieces, handlers bound to
// their scope, and the catch-up between creating a node and attaching it.

#include "tree_support.hpp"

#include <zub_core/ambient/ambient.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/layout/engine.hpp>
#include <zub_core/layout/pass_through.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_reactive/signal.hpp>

using namespace tree_support;
using namespace zub_core::build;
namespace ev = zub_spec::events;
namespace props = zub_spec::props;

namespace {

struct Label {
    std::string text;
    RNode build(BuildCx& cx) &&
    {
        return cx.leaf("zub.label", props::LabelProps { .text = std::move(text) }, Flex {});
    }
};

template <class Children>
struct Column {
    Children children;
    RNode build(BuildCx& cx) &&
    {
        RNode self = cx.native("zub.container", props::ContainerProps {}, column(), Flex {}, false);
        BuildCx inner(self);
        build_each(std::move(children), inner);
        return self;
    }
};
template <class C>
Column(C) -> Column<C>;

class Build : public TreeFixture {
protected:
    std::vector<std::string> texts(RNode parent)
    {
        return with([&](Tree& t) {
            std::vector<std::string> out;
            for (RNode child : t.node(parent)->children)
                out.push_back(t.node_probe(child)->text);
            return out;
        });
    }
};

TEST_F(Build, ATupleBuildsItsChildrenInOrderAfterTheParentsOwn)
{
    BuildCx cx(root);
    RNode col = zub_core::build::build(Column { std::tuple { Label { "a" } } }, cx);
    BuildCx more(col);
    build_each(std::tuple { Label { "b" }, AnyPiece(Label { "c" }), PieceFn([](BuildCx& c) {
                               return c.leaf("zub.label", props::LabelProps { .text = "d" }, Flex {});
                           }) },
               more);
    EXPECT_EQ(texts(col), (std::vector<std::string> { "a", "b", "c", "d" }));
    EXPECT_EQ(native_children(col).size(), 4u);
}

TEST_F(Build, EmptySequencesBuildNothing)
{
    BuildCx cx(root);
    RNode a = zub_core::build::build(Column { std::tuple<> {} }, cx);
    RNode b = zub_core::build::build(Column { std::vector<Label> {} }, cx);
    with([&](Tree& t) {
        EXPECT_EQ(t.child_count(a), 0u);
        EXPECT_EQ(t.child_count(b), 0u);
    });
}

TEST_F(Build, AnAbsentPieceIsATransparentHostThatMeasuresZero)
{
    BuildCx cx(root);
    std::optional<Label> absent;
    std::optional<Label> present = Label { "here" };
    RNode col = zub_core::build::build(Column { std::tuple { Label { "x" }, std::move(absent), std::move(present) } }, cx);
    with([&](Tree& t) {
        auto children = t.node(col)->children;
        ASSERT_EQ(children.size(), 3u);
        EXPECT_EQ(t.node_kind(children[1]), "zub.layout");
        EXPECT_TRUE(t.node(children[1])->flex.transparent);
        EXPECT_FALSE(t.node(children[1])->has_view());
        EXPECT_EQ(zub_core::layout::measure_node(t, children[1], Proposal { 100, 100 }), (Size { 0, 0 }));
        EXPECT_EQ(t.node_probe(children[2])->text, "here");
    });
}

TEST_F(Build, AnAnyPieceInsideAnAnyPieceBuildsTheInnerPieceOnce)
{
    int builds = 0;
    AnyPiece inner(PieceFn([&](BuildCx& c) {
        ++builds;
        return c.layout_only(std::make_shared<zub_core::layout::PassThrough>(), Flex {}, false);
    }));
    AnyPiece outer = AnyPiece::make(std::move(inner));
    BuildCx cx(root);
    RNode node = std::move(outer).build(cx);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(with([&](Tree& t) { return t.parent_of(node); }), root);
}

TEST_F(Build, HandlersActOnlyWhileTheirScopeLivesAndRunInIt)
{
    BuildCx cx(root);
    RNode l = zub_core::build::build(Label { "tap me" }, cx);
    zub_reactive::Scope content = zub_reactive::Scope::child();
    int calls = 0;
    std::optional<zub_reactive::Signal<int>> made;
    content.enter([&] {
        cx.on(l, Handler([&](const zub_spec::Event&) {
            ++calls;
            EXPECT_EQ(zub_reactive::Scope::current(), content);
            made = zub_reactive::Signal<int>::create(1);
        }));
    });
    zub_core::tree::enqueue_event(l.id(), ev::Pressed {});
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(made);
    content.dispose();
    // The signal the handler made belonged to the handler's scope.
    EXPECT_FALSE(made->try_with([](const int& v) { return v; }).has_value());
    zub_core::tree::enqueue_event(l.id(), ev::Pressed {});
    EXPECT_EQ(calls, 1);
}

TEST_F(Build, AnEventQueuedWhileANodeIsCreatedIsHandledBeforeItIsAttached)
{
    RNode l = label(root);
    std::vector<std::string> order;
    with([&](Tree& t) {
        t.on_event(l, zub_core::tree::EventHandler([&](const zub_spec::Event&) {
            order.push_back(with([&](Tree& tt) { return tt.node(tt.root_node())->children.size(); }) == 1
                                ? "handled before attach"
                                : "handled after attach");
        }));
    });
    // The toolkit raises an event from inside realize, as a backend may.
    zub_spec::Renderer raiser;
    raiser.kind = "test.raiser";
    raiser.make = [l](zub_spec::Toolkit& toolkit, const std::any&, zub_spec::NodeId) {
        static_cast<MockToolkit&>(toolkit).emit(l.id(), ev::Pressed {});
        return MockToolkit::make_view();
    };
    kit->renderers().register_renderer(std::move(raiser));
    BuildCx cx(root);
    cx.native("test.raiser", std::any {}, column(), Flex {}, false);
    EXPECT_EQ(order, (std::vector<std::string> { "handled before attach" }));
}

TEST(BuildDeathTest, BuildingWithoutATreeStops)
{
    EXPECT_DEATH(
        {
            BuildCx cx(RNode { 1, 1 });
            zub_core::build::build(Label { "x" }, cx);
        },
        "zub: no tree installed on this thread");
}

} // namespace

namespace {

struct LabelWidth {
    int points = 0;
};

// A label that shows the nearest provided width, or "none".
PieceFn shows_width()
{
    return PieceFn([](BuildCx& cx) {
        auto found = zub_reactive::Scope::current().use_context<LabelWidth>();
        std::string text = found ? std::to_string(found->points) : "none";
        return cx.leaf("zub.label", props::LabelProps { .text = std::move(text) }, Flex {});
    });
}

} // namespace

TEST_F(Build, WithEnvironmentProvidesTheValueToWhatItBuildsAndNothingElse)
{
    BuildCx cx(root);
    RNode col = zub_core::build::build(
        Column { std::tuple {
            zub_core::ambient::with_environment(LabelWidth { 120 }, AnyPiece(shows_width())), shows_width(),
            zub_core::ambient::with_environment(
                LabelWidth { 1 },
                AnyPiece(Column { std::tuple {
                    shows_width(),
                    zub_core::ambient::with_environment(LabelWidth { 2 }, AnyPiece(shows_width())) } })) } },
        cx);
    EXPECT_EQ(texts(col)[0], "120");
    EXPECT_EQ(texts(col)[1], "none") << "a sibling built after it sees no value";
    auto nested = with([&](Tree& t) { return t.node(col)->children.at(2); });
    EXPECT_EQ(texts(nested), (std::vector<std::string> { "1", "2" })) << "the nearest value wins";
    EXPECT_FALSE(zub_reactive::Scope::current().use_context<LabelWidth>().has_value())
        << "the building scope is left as it was";
}
