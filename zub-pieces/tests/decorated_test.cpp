// The modifier wrapper: the order in which its operations wrap the inner
// piece, what it reports to the tree, nesting, map_inner and the forwarded
// builder steps, dropping unbuilt, and the node handle.

#include "modifier_support.hpp"

#include <zub_core/layout/pass_through.hpp>
#include <zub_spec/props.hpp>

using namespace modifier_support;
using namespace zub_pieces::decorators;
using zub_spec::GestureKind;

namespace {

// A wrap operation that puts a native container named by its text around
// what it wraps and logs when it runs.
WrapOp tagged(std::string tag, std::shared_ptr<std::vector<std::string>> log)
{
    return [tag = std::move(tag), log](Builder inner) -> Builder {
        return [tag, log, inner = std::move(inner)](BuildCx& cx) mutable {
            log->push_back("create " + tag);
            RNode node = cx.native("zub.container", zub_spec::props::ContainerProps {}, std::make_shared<zub_core::layout::PassThrough>(),
                                   Flex {}, false);
            BuildCx below(node);
            inner(below);
            log->push_back("after " + tag);
            return node;
        };
    };
}

// A wrap operation that builds what it wraps and hands back that node.
WrapOp same_node(std::shared_ptr<std::vector<std::string>> log)
{
    return [log](Builder inner) -> Builder {
        return [log, inner = std::move(inner)](BuildCx& cx) mutable {
            RNode n = inner(cx);
            log->push_back("handler");
            return n;
        };
    };
}

NodeOp noted(std::string what, std::shared_ptr<std::vector<std::string>> log)
{
    return [what = std::move(what), log](RNode) { log->push_back(what); };
}

using Log = std::shared_ptr<std::vector<std::string>>;
Log new_log() { return std::make_shared<std::vector<std::string>>(); }

// A piece with a builder step of its own, like a button's action.
struct Stepped : Decorate<Stepped> {
    std::shared_ptr<int> steps = std::make_shared<int>(0);
    Stepped action(int n) &&
    {
        *steps += n;
        return std::move(*this);
    }
    RNode build(BuildCx& cx) && { return Tile("stepped").build(cx); }
};

// Hides a decorated piece under a piece type of its own.
template <class P>
struct Hidden : Decorate<Hidden<P>> {
    explicit Hidden(P p) : piece(std::move(p)) {}
    P piece;
    RNode build(BuildCx& cx) && { return std::move(piece).build(cx); }
};

class DecoratedBuild : public ModifierFixture {
protected:
    // The node the tree routes a tap aimed at `inner` to, once `outer` enabled taps.
    std::optional<RNode> tap_target(RNode inner, RNode outer)
    {
        return with([&](Tree& t) {
            t.enable_gesture(outer, GestureKind::Tap);
            return t.gesture_target(inner, GestureKind::Tap);
        });
    }
};

TEST_F(DecoratedBuild, WithoutOperationsItBuildsLikeItsInnerPieceAndReportsNothing)
{
    RNode n = build(Decorated(Tile("plain")));
    EXPECT_EQ(kind(n), "zub.label");
    EXPECT_EQ(parent(n), root);
    EXPECT_EQ(children(root).size(), 1u);
}

TEST_F(DecoratedBuild, TheFirstWrapAddedSitsClosestToTheInnerPieceAndTheOuterIsReported)
{
    Log log = new_log();
    RNode inner_node;
    RNode outer = build(Decorated(Tile()).push(tagged("first", log)).push(tagged("second", log)).push_node(
        [&](RNode n) { inner_node = n; }));
    RNode middle = children(outer).at(0);
    EXPECT_EQ(parent(outer), root);
    EXPECT_EQ(children(middle), std::vector<RNode> { inner_node });
    EXPECT_EQ(kind(inner_node), "zub.label");
    // Outer wrappers are created before what they hold, and finish after it.
    EXPECT_EQ(*log, (std::vector<std::string> { "create second", "create first", "after first", "after second" }));
    EXPECT_EQ(tap_target(inner_node, outer), outer);
}

TEST_F(DecoratedBuild, NodeOperationsRunInOrderOnTheInnerNodeBeforeAnyWrapperFinishes)
{
    Log log = new_log();
    RNode seen = RNode::null();
    RNode outer = build(Decorated(Tile())
                            .push(tagged("pad", log))
                            .push_node(noted("id one", log))
                            .push_node([&, log](RNode n) {
                                seen = n;
                                log->push_back("id two");
                            }));
    EXPECT_EQ(*log, (std::vector<std::string> { "create pad", "id one", "id two", "after pad" }));
    EXPECT_EQ(parent(seen), outer);
}

TEST_F(DecoratedBuild, AChainOfSameNodeOperationsReportsTheInnerNodeAsItsOwnOuterWhichTheTreeIgnores)
{
    Log log = new_log();
    RNode n = build(Decorated(Tile()).push(same_node(log)));
    EXPECT_EQ(kind(n), "zub.label");
    EXPECT_EQ(*log, std::vector<std::string> { "handler" });
    // Nothing links the label to its native parent chain.
    RNode holder = build(Decorated(Tile()).push(tagged("box", log)));
    RNode label = children(holder).at(0);
    EXPECT_EQ(tap_target(n, holder), std::nullopt);
    EXPECT_EQ(tap_target(label, holder), holder);
}

TEST_F(DecoratedBuild, AWrapThatDropsItsBuilderCutsTheChain)
{
    Log log = new_log();
    bool inner_built = false;
    struct Watch : Decorate<Watch> {
        bool* built;
        RNode build(BuildCx& cx) &&
        {
            *built = true;
            return Tile().build(cx);
        }
    };
    Watch w;
    w.built = &inner_built;
    RNode n = build(Decorated(std::move(w)).push_node(noted("id", log)).push([](Builder) -> Builder {
        return [](BuildCx& cx) { return zub_core::build::build_absent(cx); };
    }));
    EXPECT_FALSE(inner_built);
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(kind(n), "zub.layout");
}

TEST_F(DecoratedBuild, DroppedUnbuiltItRunsNothing)
{
    Log log = new_log();
    {
        auto d = Decorated(Tile()).push(tagged("never", log)).push_node(noted("never", log));
        (void)d;
    }
    EXPECT_TRUE(log->empty());
    EXPECT_TRUE(children(root).empty());
}

TEST_F(DecoratedBuild, AHiddenDecoratedPieceGivesTwoLevelsAndTwoReports)
{
    Log log = new_log();
    RNode innermost = RNode::null();
    RNode middle_seen = RNode::null();
    auto inner_level = Decorated(Tile()).push(tagged("inner", log)).push_node([&](RNode n) { innermost = n; });
    RNode outer = build(Decorated(Hidden(std::move(inner_level)))
                            .push(tagged("outer", log))
                            .push_node([&](RNode n) { middle_seen = n; }));
    RNode middle = children(outer).at(0);
    EXPECT_EQ(middle_seen, middle);
    EXPECT_EQ(parent(innermost), middle);
    // The two records lead from the innermost node out to the outermost wrapper.
    EXPECT_EQ(tap_target(innermost, outer), outer);
}

TEST_F(DecoratedBuild, MapInnerAndForwardedStepsKeepTheOperationsInPlace)
{
    Log log = new_log();
    Stepped s;
    auto steps = s.steps;
    auto d = Decorated(std::move(s)).push(tagged("a", log)).action(2).push(tagged("b", log)).action(3);
    EXPECT_EQ(*steps, 5);
    ASSERT_EQ(d.wraps.size(), 2u);
    auto mapped = std::move(d).map_inner([](Stepped p) { return Hidden(std::move(p)); });
    static_assert(std::is_same_v<decltype(mapped), Decorated<Hidden<Stepped>>>);
    RNode outer = build(std::move(mapped).push(tagged("c", log)));
    EXPECT_EQ(*log, (std::vector<std::string> { "create c", "create b", "create a", "after a", "after b", "after c" }));
    EXPECT_EQ(kind(children(children(children(outer).at(0)).at(0)).at(0)), "zub.label");
}

TEST_F(DecoratedBuild, ApplyIfAppliesTheStepOnlyWhenTheFlagIsSet)
{
    Log log = new_log();
    auto step = [&](Decorated<Stepped> d) { return std::move(d).action(1); };
    Stepped on;
    auto on_steps = on.steps;
    auto d_on = Decorated(std::move(on)).push(tagged("x", log)).apply_if(true, step);
    Stepped off;
    auto off_steps = off.steps;
    auto d_off = Decorated(std::move(off)).push(tagged("x", log)).apply_if(false, step);
    EXPECT_EQ(*on_steps, 1);
    EXPECT_EQ(*off_steps, 0);
    EXPECT_EQ(d_on.wraps.size(), 1u);
    EXPECT_EQ(d_off.wraps.size(), 1u);
}

TEST_F(DecoratedBuild, AnyBuildsTheSameNodesAndReports)
{
    Log log = new_log();
    RNode inner_node = RNode::null();
    AnyPiece boxed = Decorated(Tile()).push(tagged("bg", log)).push_node([&](RNode n) { inner_node = n; }).any();
    EXPECT_TRUE(log->empty());
    RNode outer = build(std::move(boxed));
    EXPECT_EQ(children(outer), std::vector<RNode> { inner_node });
    EXPECT_EQ(tap_target(inner_node, outer), outer);
    // On a plain piece `any` boxes the piece itself.
    RNode plain = build(Tile().any());
    EXPECT_EQ(kind(plain), "zub.label");
}

TEST_F(DecoratedBuild, ANativeRefFollowsItsNode)
{
    NativeRef ref = scope.enter([] { return NativeRef(); });
    EXPECT_EQ(ref.node(), std::nullopt);
    RNode n = build(Tile());
    ref.transition(n);
    EXPECT_EQ(ref.node(), n);
    // While the tree is borrowed the handle reads as none.
    with([&](Tree&) { EXPECT_EQ(ref.node(), std::nullopt); });
    with([&](Tree& t) { t.remove_subtree(n); });
    EXPECT_EQ(ref.node(), std::nullopt);
}

TEST_F(DecoratedBuild, AReactionThatReadsANativeRefRunsAgainAfterATransition)
{
    auto seen = std::make_shared<std::vector<std::optional<RNode>>>();
    NativeRef ref = scope.enter([] { return NativeRef(); });
    scope.enter([&] {
        zub_reactive::Effect::create([ref, seen] { seen->push_back(ref.node()); });
    });
    RNode n = build(Tile());
    ref.transition(n);
    flush();
    EXPECT_EQ(*seen, (std::vector<std::optional<RNode>> { std::nullopt, n }));
}

} // namespace
