// Rows, columns, layered stacks and scroll views: the nodes and layout
// objects they make, the order of their children, and programmatic scrolling.

#include <zub_pieces/testing/pieces_fixture.hpp>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <zub_core/build/build.hpp>
#include <zub_core/layout/engine.hpp>
#include <zub_core/layout/flow.hpp>
#include <zub_core/layout/modifiers.hpp>
#include <zub_core/layout/overlay.hpp>
#include <zub_core/layout/stack.hpp>
#include <zub_pieces/containers/scroll.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/leaves/label.hpp>

using namespace pieces_support;
using namespace zub_pieces::containers;
using zub_pieces::Space;
using zub_pieces::leaves::label;
namespace layout = zub_core::layout;
namespace props = zub_spec::props;

namespace {

// A leaf of a built-in kind, whose natural size the toolkit is told per kind.
struct Leaf {
    std::string_view kind;
    RNode build(BuildCx& cx) && { return cx.leaf(kind, std::any {}, layout::Flex {}); }
};

class Containers : public PiecesTest {
protected:
    layout::LayoutRef layout_of(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return static_cast<Tree&>(t).node(node)->layout; });
    }
    layout::Flex flex_of(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return static_cast<Tree&>(t).node(node)->flex; });
    }
    bool barrier(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return static_cast<Tree&>(t).node(node)->measure_barrier; });
    }
    std::vector<std::string> texts(RNode parent)
    {
        std::vector<std::string> out;
        for (RNode child : children(parent)) {
            auto handle = zub_core::tree::with_tree([&](TreeOps& t) { return t.node_handle_any(child); });
            const auto* p = handle ? MockToolkit::view(*handle).props_as<props::LabelProps>() : nullptr;
            out.push_back(p ? p->text : kind(child));
        }
        return out;
    }
    std::optional<zub_geometry::Rect> frame(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return t.node_frame(node); });
    }
};

template <class L>
const L* as(const layout::LayoutRef& ref)
{
    return dynamic_cast<const L*>(ref.get());
}

} // namespace

TEST_F(Containers, EachFormMakesOnePlainContainerWithItsLayout)
{
    RNode line = build(row(label("a"), label("b")).spacing(6).align(CrossAlignment::End));
    RNode flow = build(row(label("a"), label("b")).spacing(3).flow(5));
    RNode fill = build(row(label("a"), label("b")).spacing(3).flow_fill(5));
    RNode col = build(column(label("a"), label("b")).spacing(2));
    RNode stack = build(zstack(label("a"), label("b")).align(Alignment::BottomTrailing));

    for (RNode n : { line, flow, fill, col, stack }) {
        EXPECT_EQ(kind(n), "zub.container");
        EXPECT_EQ(props_of<props::ContainerProps>(n), props::ContainerProps {}) << "no fill, no radius, no clip, not a card";
        EXPECT_EQ(props_of<props::ContainerProps>(n).surface_style, 255);
        EXPECT_EQ(flex_of(n), layout::Flex {});
        EXPECT_FALSE(barrier(n));
        EXPECT_EQ(texts(n), (std::vector<std::string> { "a", "b" })) << "children attach straight under it, in order";
        EXPECT_TRUE(view(n).patches.empty());
    }
    auto* s = as<layout::StackLayout>(layout_of(line));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::tuple(s->spacing, s->alignment, s->axis), std::tuple(6.0, layout::Across::End, layout::Axis::Horizontal));
    auto* f = as<layout::FlowLayout>(layout_of(flow));
    auto* ff = as<layout::FlowLayout>(layout_of(fill));
    ASSERT_TRUE(f && ff);
    EXPECT_EQ(std::tuple(f->spacing, f->line_spacing, f->alignment, f->fill), std::tuple(3.0, 5.0, std::uint8_t { 1 }, false));
    EXPECT_EQ(std::tuple(ff->spacing, ff->line_spacing, ff->alignment, ff->fill), std::tuple(3.0, 5.0, std::uint8_t { 1 }, true))
        << "the two flow forms differ only in the fill flag";
    auto* c = as<layout::StackLayout>(layout_of(col));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::tuple(c->spacing, c->alignment, c->axis), std::tuple(2.0, layout::Across::Start, layout::Axis::Vertical))
        << "a new column is leading-aligned";
    auto* o = as<layout::OverlayLayout>(layout_of(stack));
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(o->sized_by_first);
    EXPECT_EQ(o->alignment, 8);
}

TEST_F(Containers, DefaultsOfNewContainers)
{
    auto* r = as<layout::StackLayout>(layout_of(build(row())));
    auto* z = as<layout::OverlayLayout>(layout_of(build(zstack())));
    ASSERT_TRUE(r && z);
    EXPECT_EQ(std::tuple(r->spacing, r->alignment), std::tuple(0.0, layout::Across::Centre)) << "a row centres its children";
    EXPECT_EQ(z->alignment, 4) << "a layered stack centres its children";
}

TEST_F(Containers, EmptyContainersStillMakeTheirNode)
{
    RNode r = build(row());
    RNode c = build(column(std::vector<zub_core::build::AnyPiece> {}));
    RNode s = build(row(std::tuple<> {}).scrolling());
    EXPECT_EQ(kind(r), "zub.container");
    EXPECT_TRUE(children(r).empty());
    EXPECT_TRUE(children(c).empty());
    ASSERT_EQ(children(s).size(), 1u);
    EXPECT_TRUE(children(children(s)[0]).empty());
}

TEST_F(Containers, AScrollingRowIsAScrollViewWithTheLineAsItsOnlyChild)
{
    for (RowMode mode : { RowMode::Scrolling, static_cast<RowMode>(7) }) {
        SCOPED_TRACE(static_cast<int>(mode));
        RNode scroll = build(row(label("a"), label("b"), label("c")).spacing(4).align(CrossAlignment::Start).with_mode(mode, 0));
        EXPECT_EQ(kind(scroll), "zub.scroll");
        EXPECT_EQ(props_of<props::ScrollProps>(scroll), props::ScrollProps { true });
        auto* sl = as<layout::ScrollLayout>(layout_of(scroll));
        ASSERT_NE(sl, nullptr);
        EXPECT_EQ(sl->axis, layout::Axis::Horizontal);
        EXPECT_TRUE(barrier(scroll));
        EXPECT_TRUE(flex_of(scroll).grows_horizontally);
        EXPECT_FALSE(flex_of(scroll).grows_vertically);

        std::vector<RNode> inner = children(scroll);
        ASSERT_EQ(inner.size(), 1u);
        EXPECT_EQ(kind(inner[0]), "zub.container");
        EXPECT_EQ(texts(inner[0]), (std::vector<std::string> { "a", "b", "c" }));
        auto* line = as<layout::StackLayout>(layout_of(inner[0]));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(std::tuple(line->spacing, line->alignment, line->axis),
                  std::tuple(4.0, layout::Across::Start, layout::Axis::Horizontal))
            << "the line carries the row's spacing and alignment";
    }
}

TEST_F(Containers, SpacingTokens)
{
    struct Case {
        Space token;
        double points;
    };
    for (Case c : { Case { Space::XSmall, 4 }, Case { Space::Small, 8 }, Case { Space::Medium, 12 },
                    Case { Space::Large, 16 }, Case { Space::XLarge, 24 } }) {
        EXPECT_EQ(zub_pieces::points(c.token), c.points);
        auto* r = as<layout::StackLayout>(layout_of(build(row().spacing(c.token))));
        auto* k = as<layout::StackLayout>(layout_of(build(column().spacing(c.token))));
        ASSERT_TRUE(r && k);
        EXPECT_EQ(r->spacing, c.points);
        EXPECT_EQ(k->spacing, c.points);
    }
}

TEST_F(Containers, ChildFormsAndAbsentOptionalChildren)
{
    std::vector<zub_core::build::AnyPiece> boxed;
    boxed.emplace_back(label("x"));
    boxed.emplace_back(row(label("y")));
    RNode any = build(column(std::move(boxed)));
    EXPECT_EQ(texts(any), (std::vector<std::string> { "x", "zub.container" }));

    RNode same = build(column(std::vector { label("1"), label("2"), label("3") }));
    EXPECT_EQ(texts(same), (std::vector<std::string> { "1", "2", "3" }));

    std::optional<zub_pieces::leaves::Label> none;
    RNode holes = build(row(label("first"), std::move(none), std::optional(label("last"))));
    std::vector<RNode> kids = children(holes);
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(kind(kids[1]), "zub.layout") << "an absent child keeps its place as an empty transparent host";
    EXPECT_TRUE(flex_of(kids[1]).transparent);
    EXPECT_EQ(texts(holes).back(), "last");
}

TEST_F(Containers, LayeredStackMeasuresTheLargestChildAndAlignsEach)
{
    kit->set_natural_size("zub.toggle", { 100, 20 });
    kit->set_natural_size("zub.slider", { 40, 60 });
    // The outer stack hands the inner one its measured size at the origin.
    RNode outer = build(zstack(zstack(Leaf { "zub.toggle" }, Leaf { "zub.slider" }).align(Alignment::Center))
                            .align(Alignment::TopLeading));
    RNode stack = children(outer).at(0);
    zub_geometry::Size measured = zub_core::tree::with_tree(
        [&](TreeOps& t) { return layout::measure_node(static_cast<Tree&>(t), stack, zub_spec::Proposal {}); });
    EXPECT_EQ(measured, (zub_geometry::Size { 100, 60 }));
    zub_core::tree::with_tree([](TreeOps& t) { t.layout_if_needed(); });
    EXPECT_EQ(frame(stack), (zub_geometry::Rect { 0, 0, 100, 60 }));
    std::vector<RNode> kids = children(stack);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(frame(kids[0]), (zub_geometry::Rect { 0, 20, 100, 20 }));
    EXPECT_EQ(frame(kids[1]), (zub_geometry::Rect { 30, 0, 40, 60 }));
}

TEST_F(Containers, AScrollViewScrollsVerticallyAndGrowsBothWays)
{
    RNode v = build(scroll(label("content")));
    RNode h = build(scroll(label("content")).horizontal());
    EXPECT_EQ(kind(v), "zub.scroll");
    EXPECT_EQ(props_of<props::ScrollProps>(v), props::ScrollProps { false });
    EXPECT_EQ(props_of<props::ScrollProps>(h), props::ScrollProps { true });
    auto* vl = as<layout::ScrollLayout>(layout_of(v));
    auto* hl = as<layout::ScrollLayout>(layout_of(h));
    ASSERT_TRUE(vl && hl);
    EXPECT_EQ(vl->axis, layout::Axis::Vertical);
    EXPECT_EQ(hl->axis, layout::Axis::Horizontal);
    EXPECT_TRUE(flex_of(v).grows_horizontally && flex_of(v).grows_vertically);
    EXPECT_TRUE(barrier(v));
    EXPECT_EQ(texts(v), (std::vector<std::string> { "content" }));
}

TEST_F(Containers, ScrollTargetsActOnceOnALaterTurnAndAreResetAtOnce)
{
    using Target = std::optional<ScrollTarget>;
    auto [signal, binding] = scope.enter([] {
        auto s = zub_reactive::Signal<Target>::create(ScrollTarget { ScrollTarget::Top {} });
        return std::pair(s, ScrollTargetBinding::create(s));
    });
    RNode node = build(scroll(label("content")).scroll_target(binding));
    settle();
    EXPECT_EQ(signal.get_untracked(), Target(ScrollTarget { ScrollTarget::Top {} }))
        << "a target present at build is left in the binding";
    EXPECT_EQ(kit->count("scroll_to"), 0u);

    zub_core::tree::with_tree([](TreeOps& t) { t.layout_if_needed(); });
    signal.set(ScrollTarget { ScrollTarget::Bottom {} });
    zub_reactive::flush_sync();
    EXPECT_EQ(signal.get_untracked(), Target {}) << "reset as soon as the request is handled";
    EXPECT_EQ(main_queue().size(), 1u);
    EXPECT_EQ(kit->count("scroll_to"), 0u) << "the scroll itself waits for a later turn";
    main_queue().run_all();
    EXPECT_EQ(kit->count("scroll_to"), 1u);
    EXPECT_TRUE(view(node).scrolled_to.has_value());

    signal.set(ScrollTarget { ScrollTarget::Bottom {} });
    settle();
    EXPECT_EQ(kit->count("scroll_to"), 2u) << "the same target written again scrolls again";
    EXPECT_EQ(main_queue().size(), 0u) << "the reset itself posts nothing";
}
